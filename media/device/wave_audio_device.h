#pragma once
// WaveAudioDevice: the open element and the commands on it. It never throws: every command returns
// a DeviceError, and errorMessage() gives the text of the last failure.
//
// The element is head + take + tail: while recording, the new frames go into a take of their own
// (a drain is an append, position and length are arithmetic), and the take is spliced into the
// element once, when recording stops, by inserting its pieces (its spool, and memory for what the
// spool does not have). Recording inserts at the position: nothing recorded before is overwritten.
//
// Threads: the capture callback only writes into the ring; the capture writer drains the ring into
// the take and spools it; the playback callback only copies from what the playback reader's thread
// read ahead; the window thread gives every command, and drains too in catchUp (the poll's first
// step, and each command's), so a position or a length read after it is not behind what was
// captured. A query only reads: it never drains, stops or reports anything.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "media/sound/audio_backend.h"
#include "media/device/capture_writer.h"
#include "media/device/playback_reader.h"
#include "media/core/device_error.h"
#include "media/files/element.h"
#include "media/sound/spsc_ring.h"
#include "media/files/unsaved_audio.h"
#include "media/files/unsaved_keeper.h"
#include "media/files/wave_file.h"
#include "media/core/wave_format.h"
#include "media/device/stopped_recording.h"

enum class TimeFormat { kMilliseconds };

// A wave file read and checked, with the ring its recording will need, ready to become the open
// element. Holds nothing of any device's until WaveAudioDevice::install takes it.
struct LoadedWave {
  WaveFormat format;
  Element element;
  std::unique_ptr<SpscRing> ring;
  std::string path;
};

class WaveAudioDevice : private AudioEngine {
 public:
  enum class Mode { kIdle, kPlaying, kRecording };

  explicit WaveAudioDevice(std::unique_ptr<AudioBackend> backend);
  ~WaveAudioDevice() override;
  WaveAudioDevice(const WaveAudioDevice&) = delete;
  WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

  // Every command below: window thread only. Each first catches up (catchUp below).

  // Closes any open element (keeping its unsaved audio, see below), then opens the wave file
  // `path`. A failed open leaves no element open.
  DeviceError open(const std::string& path);
  // The same in two steps, so that a file that cannot be opened leaves the open element alone:
  // load reads and checks `path` into `loaded` and touches nothing that is open (recording and
  // playing go on); install closes any open element unsaved and opens `loaded` in its place.
  DeviceError load(const std::string& path, LoadedWave* loaded);
  DeviceError install(LoadedWave&& loaded);
  // Told how each open's read goes (not owned; nullptr for none).
  void setReadProgress(ReadProgress* progress) { readProgress_ = progress; }
  // Told how each save goes, and may cancel it (not owned; nullptr for none).
  void setSaveProgress(SaveProgress* progress) { saveProgress_ = progress; }
  // Drops the element; audio recorded into it since it was opened or last saved is kept first.
  DeviceError close();
  bool isOpen() const { return open_; }
  // Records at the position, inserting, until stopped. Recording again while recording goes on.
  DeviceError record();
  // Plays from the position to the end of the element, and stops there by itself.
  DeviceError play();
  // Ends playing or recording; the position stays where it was.
  DeviceError stop();
  // Moves to `ms`, clamped to [0, length]: to the first frame at or after it, so the position
  // reads `ms` back; a target at or past the length is the end. Playing goes on from there in the
  // same stream; recording goes on inserting there, the capture never stopping, so nothing that
  // arrives meanwhile is lost.
  DeviceError seek(int64_t ms);
  // Goes on with what was going on before the device stopped at a seek, from the position; a
  // stream that runs already goes on as it is. kNothingToResume when nothing was going on, or
  // stop or the end of playback came in between.
  DeviceError resume();
  // Queries: they read what the device knows since the last catch-up, and change nothing.
  DeviceError position(int32_t* ms) const;
  DeviceError length(int32_t* ms) const;
  DeviceError setTimeFormat(TimeFormat format);
  // Writes head + take + tail as they are now, without stopping anything. kSaveCancelled when
  // the save's progress cancelled it.
  DeviceError save(const std::string& path);

  // The last failure's text with its detail (a file name, the system's words); empty after a
  // command that succeeded.
  const std::string& errorMessage() const { return message_; }
  DeviceError lastError() const { return lastError_; }
  // Window thread only. Brings the device up to what the stream did meanwhile: drains the ring
  // into the take, picks up a playback that ran to its end, and turns a failed stream, lost frames
  // or memory that ran out into a pending report (and stops what can no longer go on). The poll
  // calls it on each tick, and every command before it acts.
  void catchUp();
  // Window thread only. A report waiting to be told once, with its cause: a stream that failed
  // mid-way, frames the ring or the server dropped, memory that ran out. True, and its text, the
  // first time it is asked after it arose.
  bool takePendingReport(std::string* message);
  // Window thread only. A change of the device under the running stream (the server moved it),
  // to be told once without a box, in a desktop notice: true, and its text, the first time it
  // is asked after the move. Never a loss.
  bool takeDeviceNotice(std::string* notice);
  // Window thread only. A stream lost to a server that went away, waiting to go on by itself:
  // true from the catch-up that found the loss until one that went on, or a command.
  bool awaitingServer() const { return afterLoss_ != Mode::kIdle; }
  // Window thread only. The times a lost stream went on by itself, on this device so far.
  uint64_t resumesAfterLoss() const { return resumesAfterLoss_; }

  // Window thread only. Queries, as of the last catch-up or command.
  Mode mode() const { return mode_; }
  uint64_t positionFrames() const;
  uint64_t lengthFrames() const;
  // The element as it is now (head + take + tail), read whole, for tests and checks.
  std::vector<uint8_t> elementBytes() const;
  // Window thread only. Bytes of PCM the element and the running take hold in memory: what is
  // not on disk yet.
  uint64_t pcmBytesInMemory() const;
  // Window thread only. The memory the playback reader holds ahead of and behind the cursor.
  size_t playbackMemoryBytes() const { return reader_.capacity(); }

  const WaveFormat& format() const { return format_; }
  // Window thread only. The last recording that stopped (serial 0: none has yet).
  const StoppedRecording& lastStoppedRecording() const { return lastStopped_; }
  // Any thread; wait-free. Frames of the running take that have left the ring.
  uint64_t takenFrames() const { return take_.bytes() / bytesPerFrame(); }
  // Any thread. Frames lost to the recordings so far: those the ring had
  // no room for, and those the sound server dropped before they reached us.
  uint64_t droppedFrames() const {
    return dropped_.load(std::memory_order_relaxed) + serverDroppedFrames();
  }
  // Any thread. Of those, the frames the sound server dropped or never sent: found against the
  // clock, or told by the server as a hole in the stream.
  uint64_t serverDroppedFrames() const {
    return serverDropped_ + writer_.serverDroppedFrames() + backend_->lostFrames();
  }

  // Window thread only. From now on, audio recorded and never saved is kept in `store` before
  // its element is dropped, and each take is spooled there while it is recorded. Without a store
  // (tests, tools) nothing is kept.
  void setUnsavedAudioStore(std::unique_ptr<UnsavedAudioStore> store) { keeper_.setStore(std::move(store)); }
  // Window thread only. Stops recording or playing and keeps the unsaved audio now, as a close
  // would. False when some of it fits in no folder (a full disk): it is then still in the element,
  // and still unsaved, for a save elsewhere.
  bool keepUnsavedAudio();
  // Window thread only. Whether the element holds audio recorded since it was opened or saved.
  bool hasUnsavedAudio() const;
  // Window thread only, before record: how often the capture writer drains the ring.
  void setCaptureWriterPeriod(std::chrono::milliseconds period) { writer_.setPeriod(period); }

  // The ring holds this much audio. The writer drains it ten times a second, but a process
  // that was stopped (SIGSTOP, a suspended session) gets the whole backlog the sound server kept
  // meanwhile in one burst when it goes on, faster than any drain: the ring holds the largest
  // such burst. Measured on PulseAudio (bench/sigstop_backlog.sh): after 10 s and 40 s stops it
  // handed over 10 s and 40 s, after 120 s the 96 s that its 4 MiB record buffer holds at
  // 11025 Hz stereo (it dropped the rest itself, which the capture writer finds against the clock
  // and reports as a gap). That buffer counts bytes of the stream's samples (16-bit or float),
  // so the backlog is never more than 8 MiB of our frames either (a 64-bit float element is twice
  // its float stream): past kRingMaxBytes, twice that, more seconds would only cost memory. At
  // the template's format the ring is 100 s (2,205,000 bytes); at 48000 Hz 24-bit stereo it is
  // the cap, 16,777,216 bytes (58 s), and at the widest we open (192000 Hz, 8 channels, 64-bit
  // float) 1.4 s, against the server's 0.7 s.
  static constexpr uint32_t kRingSeconds = 100;
  static constexpr uint64_t kRingMaxBytes = uint64_t{16} << 20;
  // Window thread only; from the next open. Only tests and tools make the ring another size.
  void setCaptureRingSeconds(uint32_t seconds) { ringSeconds_ = seconds; }

 private:
  // As AudioEngine::process says: the backend's audio thread, or the window thread inside its
  // start(), stop() and seekPlayback(); wait-free.
  long process(const uint8_t* input, uint8_t* output, long frames) override;
  // Audio thread; wait-free. Playback's part: copies what the reader has ready.
  long playOut(uint8_t* output, long frames);
  // A file of the element found shorter than when it was opened: told once.
  void reportShrunkFile();

  void drainRing();
  void reportDroppedFrames();
  void reportUnspooled();
  // Memory ran out (for the take, or for splicing it): told once, with no more to say.
  void reportOutOfMemory();
  // Moves the take into the element at the insert frame; false, the take dropped and the element
  // as it was, when memory ran out for it.
  bool spliceTake();
  // Stops a running stream and brings the element and position to rest.
  void halt();
  // A take's spools, as the keeper counts them: frames of the take.
  std::vector<UnsavedAudioKeeper::SpoolPart> spoolParts(const std::vector<SpooledPiece>& pieces) const;
  DeviceError startStream(Mode mode, bool quiet = false);
  // After a stream lost mid-way (the server went away): the take or playback goes on by itself
  // once the server is back, tried at most every kResumeTry, silently; any command forgets it.
  void resumeAfterLoss();
  void noteDeviceMove();
  void forgetLoss() { afterLoss_ = Mode::kIdle; resuming_ = false; }
  static constexpr std::chrono::milliseconds kResumeTry{500};
  uint64_t playedPosition() const;
  // Frames of the take being recorded; 0 when not recording.
  uint64_t runningTakeFrames() const;
  uint64_t seekTarget(int64_t ms) const;
  DeviceError seekWhilePlaying(uint64_t target);
  DeviceError seekWhileRecording(int64_t ms);
  // Window thread only. The element as it is now, head + take + tail, as pieces (nothing copied).
  Element elementNow() const;
  uint64_t bytesPerFrame() const { return format_.bytesPerFrame(); }
  uint64_t elementFrames() const { return element_.bytes() / bytesPerFrame(); }

  // The outcome of a command, as errorMessage() and lastError() will tell it; returns `code`.
  DeviceError setResult(DeviceError code, const std::string& detail = {});

  std::unique_ptr<AudioBackend> backend_;
  ReadProgress* readProgress_ = nullptr;
  SaveProgress* saveProgress_ = nullptr;
  // A save is under way: its progress lets the window's events run (a poll among them), and a
  // catch-up meanwhile could finish the take the save is counting. The capture writer drains.
  bool saving_ = false;
  bool open_ = false;
  std::string name_;
  WaveFormat format_;
  Element element_;  // head + tail while recording, the whole element otherwise
  Mode mode_ = Mode::kIdle;
  Mode resumable_ = Mode::kIdle;
  uint64_t position_ = 0;  // frames, while idle

  // Recording.
  uint64_t insertFrame_ = 0;
  mutable std::mutex takeLock_;  // the ring's reading side and the take's growth: writer and window thread
  Take take_;
  std::unique_ptr<SpscRing> ring_;
  CaptureWriter writer_;
  // The takes that seeks cut from this recording, as the writer counts its bytes ([from, to)
  // over the recording), awaiting where they are on disk.
  std::vector<std::pair<uint64_t, uint64_t>> cutTakes_;
  uint64_t cutBytes_ = 0;
  uint32_t ringSeconds_ = kRingSeconds;
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> arrived_{0};   // frames the capture callback has had, this take
  std::atomic<uint64_t> serverDropped_{0};  // of the takes before this one
  uint64_t reportedDropped_ = 0;  // window thread: the dropped frames already told to the user
  uint64_t reportedServerDropped_ = 0;  // of those, the server's
  bool unspooledTold_ = false;  // window thread: the take's report that no folder takes its spool was given
  CapturePeak capturePeak_;  // of the whole recording, across the takes that seeks cut
  StoppedRecording lastStopped_;

  // The audio thread's conversions between the element's samples and the stream's: room for
  // 1024 frames of the widest format (8 channels of 64-bit float).
  static constexpr size_t kScratchBytes = 1024 * 8 * 8;
  std::vector<uint8_t> scratch_;

  // Playback. Set before the stream starts and left alone until it has stopped, except the
  // cursor, which only the audio thread moves while the stream runs; the reader thread fills
  // what the callback copies.
  PlaybackReader reader_;
  bool paced_ = true;
  uint64_t playStart_ = 0;
  uint64_t playEnd_ = 0;
  std::atomic<uint64_t> playCursor_{0};  // advanced by the audio thread
  std::atomic<uint64_t> starved_{0};  // frames of silence played while the reader was behind
  bool shrunkTold_ = false;  // window thread: a file cut short under us was told

  UnsavedAudioKeeper keeper_;

  DeviceError lastError_ = DeviceError::kNone;
  std::string message_;
  bool reportPending_ = false;
  std::string pendingReport_;

  // Window thread: what a lost stream was doing, to go on with once the server is back; whether
  // the stream now running is such a try (its failure to open is told to nobody).
  uint64_t movesTold_ = 0;    // the stream's moves already noted
  std::string deviceNotice_;  // the last move, not told yet
  Mode afterLoss_ = Mode::kIdle;
  bool resuming_ = false;
  uint64_t resumesAfterLoss_ = 0;
  std::chrono::steady_clock::time_point nextResumeTry_;
};
