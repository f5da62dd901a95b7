#pragma once
// TMediaPlayer: the component the form owns and the handlers drive. It turns the device's error
// codes into EMCIDeviceError where the program reports them, and keeps the rest as its last error.
// Window thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/media/device_error.h"

class AudioBackend;
class ReadProgress;
class WaveAudioDevice;

class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

enum TMPDeviceTypes { dtAutoSelect, dtWaveAudio };
enum TMPTimeFormats { tfMilliseconds };

class TMediaPlayer {
 public:
  // The backend decides where the sound goes: CubebBackend in the program, VirtualBackend in tests.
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
  // Shown what a long open is doing (the window shows it is busy); owned, may be empty.
  void SetOpenProgress(std::unique_ptr<ReadProgress> progress);
  void Close();
  bool IsOpen() const;

  // Each raises EMCIDeviceError "MCI ﾃﾞﾊﾞｲｽがありません" when no device is open.
  void StartRecording();     // records at the current position, inserting
  void Play();               // from the current position; from the start when at the end
  void Stop();
  void Resume();             // goes on with what the seek interrupted; plays when nothing was
  void Save();               // writes the element to FileName; nothing when FileName is empty
  int32_t Length() const;    // milliseconds
  void SetPosition(int32_t ms);  // the seek
  // No check: 0 when no device is open.
  int32_t Position() const;
  void SetTimeFormat(TMPTimeFormats format);

  // The code of the last device command (0 when it succeeded) and its text.
  DeviceError Error() const { return error_; }
  std::string ErrorMessage() const;

  // Makes the recordings that an earlier run left behind in "未保存" of `workingFolder` (or of
  // the state folder) playable; from then on, audio recorded and never saved is written there
  // before its element is dropped (a close, an open, the player's end), and spooled there while
  // it is recorded.
  void KeepUnsavedAudioIn(const std::string& workingFolder);

  // For tests and the real-sound checks: the device underneath.
  WaveAudioDevice& Device() { return *device_; }

 private:
  void CheckOpen() const;
  // A stream that failed mid-way is raised once, by the next command after it.
  void RaisePendingStreamFailure() const;

  std::unique_ptr<ReadProgress> openProgress_;
  std::unique_ptr<WaveAudioDevice> device_;
  mutable DeviceError error_ = DeviceError::kNone;
};
