#pragma once
// VirtualBackend: a sound system that a test drives by hand. Nothing runs by itself: pump() moves
// frames through the engine's callback on the calling thread, in blocks of a chosen size, feeding
// a known input and collecting what was played. Open and start can be made to fail, and the
// device can vanish mid-stream.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/audio_backend.h"
#include "media/sound/callback_gate.h"

class VirtualBackend : public AudioBackend {
 public:
  DeviceError openStream(StreamDirection direction, const StreamFormat& format, AudioEngine* engine,
                         std::string* detail) override;
  DeviceError checkFormat(const StreamFormat& format, std::string* detail) override;
  DeviceError start(std::string* detail) override;
  void stop() override;
  void closeStream() override;
  uint64_t playedFrames() override;
  DeviceError seekPlayback(const std::function<void()>& moveCursor, std::string* detail) override;
  bool streamFailed() const override { return failed_.load(std::memory_order_acquire); }
  bool playbackDrained() const override { return drained_.load(std::memory_order_acquire); }
  bool paced() const override { return false; }
  uint64_t lostFrames() const override { return serverLost_.load(std::memory_order_acquire); }
  std::string streamFailureDetail() const override;
  std::string captureSourceName() const override { return sourceName_; }

  // The test's side. pump() stands in for the audio thread: it may run on a thread of its own
  // while the window thread queries; everything else here is for the test's main thread.

  // Moves `frames` frames of time through a running stream in blocks of `block` frames. Capture
  // feeds the input signal (silence once it has run out); playback appends what the engine gives
  // to played(). Returns the frames the engine took or gave; 0 when no stream runs.
  uint64_t pump(uint64_t frames, long block);
  // The capture input, in the stream's samples; it is consumed across streams.
  void setInput(std::vector<uint8_t> pcm);
  std::vector<uint8_t> played() const;
  // The same in the samples of an element of format `as`, converted as the device converts them:
  // what an element records from the input, and what of it the stream played.
  void setInput(const WaveFormat& as, const std::vector<uint8_t>& pcm);
  std::vector<uint8_t> played(const WaveFormat& as) const;
  void clearPlayed();

  // Streams faster than `rate` are refused, by checkFormat and by openStream, as a sound system
  // that cannot play them would.
  void setHighestRate(uint32_t rate) { highestRate_ = rate; }
  // The name captureSourceName() gives, as a server names its microphone.
  void setSourceName(std::string name) { sourceName_ = std::move(name); }
  // The next openStream or start fails with `code` (once).
  void failNextOpen(DeviceError code) { failOpen_ = code; }
  void failNextStart(DeviceError code) { failStart_ = code; }
  // The device goes away: the running stream enters its error state and no callback runs again.
  void vanish() { failed_.store(true, std::memory_order_release); }
  // The server says it never sent `frames` more frames of this stream (a hole, as after a stall).
  void dropAtServer(uint64_t frames) { serverLost_.fetch_add(frames, std::memory_order_release); }
  // Frames handed over that are not heard yet: played frames lag the engine by this much.
  void setPlaybackLatency(uint64_t frames) { latency_ = frames; }
  // Runs inside each callback, after the engine's block: a slow or busy callback. Set it while
  // no pump() runs.
  void setBlockHook(std::function<void()> hook) { blockHook_ = std::move(hook); }

  bool running() const { return running_.load(std::memory_order_acquire); }
  bool hasStream() const { return engine_ != nullptr; }
  StreamDirection direction() const { return direction_; }
  const StreamFormat& format() const { return format_; }
  int streamsOpened() const { return streamsOpened_; }
  int seeksInStream() const { return seeksInStream_; }

 private:
  AudioEngine* engine_ = nullptr;
  StreamDirection direction_ = StreamDirection::kPlayback;
  StreamFormat format_;
  DeviceError failOpen_ = DeviceError::kNone;
  DeviceError failStart_ = DeviceError::kNone;
  uint64_t latency_ = 0;
  uint32_t highestRate_ = UINT32_MAX;
  std::string sourceName_ = "virtual-microphone";
  int streamsOpened_ = 0;
  int seeksInStream_ = 0;

  // Shared between pump() and the window thread. The mutex guards the test's buffers only; the
  // engine's callback runs outside it, exactly as it would on a real audio thread.
  mutable std::mutex buffers_;
  // Entered by pump() around each block; stop() closes it, as PulseBackend keeps its callbacks out with its lock.
  CallbackGate gate_;
  std::function<void()> blockHook_;
  std::vector<uint8_t> input_;
  size_t inputAt_ = 0;
  std::vector<uint8_t> played_;

  std::atomic<bool> running_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> drained_{false};
  std::atomic<bool> ending_{false};
  std::atomic<uint64_t> handed_{0};
  std::atomic<uint64_t> elapsed_{0};
  std::atomic<uint64_t> serverLost_{0};  // from openStream, as a real backend counts its holes
};
