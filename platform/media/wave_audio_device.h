#pragma once
// WaveAudioDevice: the open element and the commands on it. It never throws: every command returns
// a DeviceError, and errorMessage() gives the text of the last failure.
//
// The element is head + take + tail: while recording, the new frames go into a take of their own
// (a drain is an append, position and length are arithmetic), and the take is spliced into the
// element once, when recording stops, by moving block handles. Recording inserts at the position:
// nothing recorded before is overwritten.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/media/audio_backend.h"
#include "platform/media/device_error.h"
#include "platform/media/element.h"
#include "platform/media/spsc_ring.h"
#include "platform/media/wave_file.h"
#include "platform/media/wave_format.h"

enum class TimeFormat { kMilliseconds };

class WaveAudioDevice : private AudioEngine {
 public:
  enum class Mode { kIdle, kPlaying, kRecording };

  explicit WaveAudioDevice(std::unique_ptr<AudioBackend> backend);
  ~WaveAudioDevice() override;
  WaveAudioDevice(const WaveAudioDevice&) = delete;
  WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

  // Every command below: window thread only. Each first drains what was captured and picks up a
  // playback that ended or a stream that failed.

  // Closes any open element unsaved, then opens the wave file `path`. A failed open leaves no
  // element open.
  DeviceError open(const std::string& path);
  // Told how each open's read goes (not owned; nullptr for none).
  void setReadProgress(ReadProgress* progress) { readProgress_ = progress; }
  DeviceError close();
  bool isOpen() const { return open_; }
  // Records at the position, inserting, until stopped. Recording again while recording goes on.
  DeviceError record();
  // Plays from the position to the end of the element, and stops there by itself.
  DeviceError play();
  // Ends playing or recording; the position stays where it was.
  DeviceError stop();
  // Stops, then moves to `ms`, clamped to [0, length]: to the first frame at or after it, so the
  // position reads `ms` back; a target at or past the length is the end.
  DeviceError seek(int64_t ms);
  // Goes on with what the last seek interrupted, from the position; kNothingToResume when
  // nothing was going on then, or stop or the end of playback came in between.
  DeviceError resume();
  DeviceError position(int32_t* ms);
  DeviceError length(int32_t* ms);
  DeviceError setTimeFormat(TimeFormat format);
  // Writes head + take + tail as they are now, without stopping anything.
  DeviceError save(const std::string& path);

  // The last failure's text with its detail (a file name, the system's words); empty after a
  // command that succeeded.
  const std::string& errorMessage() const { return message_; }
  DeviceError lastError() const { return lastError_; }
  // Window thread only. A stream that failed mid-way, reported once: returns true and its text the
  // first time it is asked after the failure.
  bool takeStreamFailure(std::string* message);

  // Window thread only; these also drain and pick up events.
  Mode mode();
  uint64_t positionFrames();
  uint64_t lengthFrames();
  // The element as it is now (head + take + tail), for tests and checks.
  std::vector<uint8_t> elementBytes();

  const WaveFormat& format() const { return format_; }
  // Any thread. Frames the capture callback could not keep because the ring was full.
  uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
  AudioBackend& backend() { return *backend_; }

  // The ring holds this much audio, so a window thread busy for a while (a modal dialog, a long
  // save) does not lose any. With the rates and formats an open accepts it is at most
  // kMaxRate x 4 bytes a frame x kRingSeconds (46,080,000 bytes).
  static constexpr uint32_t kRingSeconds = 30;

 private:
  // Audio thread; wait-free.
  long process(const uint8_t* input, uint8_t* output, long frames) override;

  void service();
  void drainRing();
  void reportDroppedFrames();
  // Stops a running stream and brings the element and position to rest.
  void halt();
  DeviceError startStream(Mode mode);
  uint64_t playedPosition();
  std::vector<std::span<const uint8_t>> elementParts() const;
  uint64_t bytesPerFrame() const { return format_.bytesPerFrame(); }
  uint64_t elementFrames() const { return element_.bytes() / bytesPerFrame(); }

  DeviceError finish(DeviceError code, const std::string& detail = {});

  std::unique_ptr<AudioBackend> backend_;
  ReadProgress* readProgress_ = nullptr;
  bool open_ = false;
  std::string name_;
  WaveFormat format_;
  Element element_;  // head + tail while recording, the whole element otherwise
  Mode mode_ = Mode::kIdle;
  Mode resumable_ = Mode::kIdle;
  uint64_t position_ = 0;  // frames, while idle

  // Recording.
  uint64_t insertFrame_ = 0;
  Take take_;
  std::unique_ptr<SpscRing> ring_;
  std::atomic<uint64_t> dropped_{0};
  uint64_t reportedDropped_ = 0;  // window thread: the dropped frames already told to the user

  // Playback. Set before the stream starts and left alone until it has stopped, except the
  // read cursor, which only the audio thread moves while the stream runs.
  Element::Cursor playRead_;
  uint64_t playStart_ = 0;
  uint64_t playEnd_ = 0;
  std::atomic<uint64_t> playCursor_{0};  // advanced by the audio thread

  DeviceError lastError_ = DeviceError::kNone;
  std::string message_;
  bool streamFailed_ = false;
  std::string streamFailureMessage_;
};
