#pragma once
// TMediaPlayer: the component the form owns and the handlers drive. It turns the device's error
// codes into EMCIDeviceError where the program reports them, and keeps the rest as its last error.
// Window thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/core/device_error.h"
#include "media/core/exception.h"
#include "media/device/stopped_recording.h"
#include "media/files/unsaved_audio.h"

class AudioBackend;
class ReadProgress;
class SaveProgress;
class WaveAudioDevice;
struct LoadedWave;

class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

// A wave file that TMediaPlayer::Read has read and checked, not yet the open element.
class TMediaFile {
 public:
  TMediaFile(TMediaFile&&) noexcept;
  TMediaFile& operator=(TMediaFile&&) noexcept;
  ~TMediaFile();

 private:
  friend class TMediaPlayer;
  explicit TMediaFile(std::unique_ptr<LoadedWave> wave);
  std::unique_ptr<LoadedWave> wave_;
};

enum TMPDeviceTypes { dtAutoSelect, dtWaveAudio };
enum TMPTimeFormats { tfMilliseconds };

class TMediaPlayer {
 public:
  // The backend decides where the sound goes: PulseBackend in the program, VirtualBackend in tests.
  explicit TMediaPlayer(std::unique_ptr<AudioBackend> backend);
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  // Properties, as plain members: they have no side effects of their own.
  std::string FileName;  // UTF-8; a bare name resolves against the current directory
  int32_t Tag = 0;
  TMPDeviceTypes DeviceType = dtWaveAudio;
  bool AutoOpen = false;
  bool AutoRewind = true;
  bool Shareable = false;

  // Closes any open device unsaved, then opens FileName. Raises EMCIDeviceError with the device's
  // text (or "原因不明のｴﾗｰ") on failure, leaving no device open. Waits until the whole file is
  // read, telling OpenProgress how it goes.
  void Open();
  // Open in two steps, for a file the user picks: Read raises as Open does when the device would
  // refuse `fileName`, and then nothing has changed (the open element, FileName, the position,
  // a recording or playback going on); Open(file) closes any open device unsaved and opens the
  // file in its place. FileName is left to the caller.
  TMediaFile Read(const std::string& fileName);
  void Open(TMediaFile file);
  // Shown what a long open is doing (the window shows it is busy); owned, may be empty.
  void SetOpenProgress(std::unique_ptr<ReadProgress> progress);
  // The box a long save shows, which may cancel it.
  void SetSaveProgress(std::unique_ptr<SaveProgress> progress);
  void Close();
  bool IsOpen() const;

  // Each raises EMCIDeviceError "MCI ﾃﾞﾊﾞｲｽがありません" when no device is open.
  void StartRecording();     // records at the current position, inserting
  void Play();               // from the current position; from the start when at the end
  void Stop();
  void Resume();             // goes on with what the seek interrupted; plays when nothing was
  // Writes the element to FileName; nothing when FileName is empty. False when the user
  // cancelled it (the file under that name is as it was).
  bool Save();
  // Length and Position only read: what the device knew at the last command or Poll.
  int32_t Length();          // milliseconds
  void SetPosition(int32_t ms);  // the seek
  // No check: 0 when no device is open.
  int32_t Position();
  // The poll's first step: brings the device up to what the stream did since the last command
  // (captured audio drained, a playback that ran to its end, a stream that failed) and raises the
  // report that arose, once. Nothing when no device is open.
  void Poll();
  // After a Poll: the device under the running stream changed, in words for a desktop notice;
  // true the first time it is asked after the change.
  bool TakeDeviceNotice(std::string* notice);
  // After a Poll: the stream was lost to a server that went away and waits to go on by itself;
  // and the times one went on so far. No check.
  bool AwaitingServer() const;
  uint64_t ResumesAfterLoss() const;
  void SetTimeFormat(TMPTimeFormats format);

  // The code of the last device command (0 when it succeeded) and its text.
  DeviceError Error() const { return error_; }
  std::string ErrorMessage() const;

  // From now on, audio recorded and never saved is written to "未保存" of `workingFolder` (or of
  // the state folder) before its element is dropped (a close, an open, the player's end), and
  // spooled there while it is recorded; `listener` hears of each file kept. Returns the job that
  // makes the recordings an earlier run left behind there playable: it may run on any thread,
  // so a start-up with many does not wait for them, and returns the wave files it made.
  std::function<std::vector<std::string>()> KeepUnsavedAudioIn(const std::string& workingFolder,
                                                               KeptAudioListener listener = {});

  // Stops and keeps the unsaved audio now, as closing would; false when some of it fits in no
  // folder (a full disk) and is still only in the element. Nothing raised.
  bool KeepUnsavedAudioNow();
  bool HasUnsavedAudio() const;

  // The last recording that stopped, by any command (serial 0: none has yet). No check.
  const StoppedRecording& LastStoppedRecording() const;

  // For tests and the real-sound checks: the device underneath.
  WaveAudioDevice& Device() { return *device_; }

 private:
  void CheckOpen() const;
  // The device's text for the open that just failed, or "原因不明のｴﾗｰ" when it has none.
  [[noreturn]] void RaiseOpenFailure() const;
  // A pending report (a stream that failed mid-way, frames lost) is raised once, by the command
  // or the Poll that found it, or by the next one after it.
  void RaisePendingReport();

  std::unique_ptr<ReadProgress> openProgress_;
  std::unique_ptr<SaveProgress> saveProgress_;
  std::unique_ptr<WaveAudioDevice> device_;
  mutable DeviceError error_ = DeviceError::kNone;
};
