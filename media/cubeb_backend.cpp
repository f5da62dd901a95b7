#include "media/cubeb_backend.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <string_view>
#include <vector>

#include "media/callback_gate.h"
#include "media/error_log.h"
#include "media/sample_conversion.h"
#include "media/sound_server.h"

// cubeb takes S16NE; the element's 16-bit samples are little-endian as the file stores them.
static_assert(std::endian::native == std::endian::little, "16-bit PCM is passed to cubeb as stored");

namespace {

struct ContextDeleter {
  void operator()(cubeb* context) const { cubeb_destroy(context); }
};
struct StreamDeleter {
  void operator()(cubeb_stream* stream) const { cubeb_stream_destroy(stream); }
};

// A cubeb result by its name and number, as a bug report wants it.
std::string resultCode(int result) {
  const char* name = "CUBEB_ERROR";
  switch (result) {
    case CUBEB_OK: name = "CUBEB_OK"; break;
    case CUBEB_ERROR_INVALID_FORMAT: name = "CUBEB_ERROR_INVALID_FORMAT"; break;
    case CUBEB_ERROR_INVALID_PARAMETER: name = "CUBEB_ERROR_INVALID_PARAMETER"; break;
    case CUBEB_ERROR_NOT_SUPPORTED: name = "CUBEB_ERROR_NOT_SUPPORTED"; break;
    case CUBEB_ERROR_DEVICE_UNAVAILABLE: name = "CUBEB_ERROR_DEVICE_UNAVAILABLE"; break;
    default: break;
  }
  return std::string(name) + " (" + std::to_string(result) + ")";
}

class CubebBackend final : public AudioBackend {
 public:
  ~CubebBackend() override { closeStream(); }

  DeviceError openStream(StreamDirection direction, const WaveFormat& format, AudioEngine* engine,
                         std::string* detail) override {
    closeStream();
    const bool capture = direction == StreamDirection::kCapture;
    // A context per stream: a sound server restarted since the last stream is found again.
    cubeb* rawContext = nullptr;
    int rv = cubeb_init(&rawContext, "Ternwick", nullptr);
    if (rv != CUBEB_OK || !rawContext) {
      *detail = ErrorDetail().call("cubeb_init").code(resultCode(rv)).str();
      return DeviceError::kNoSoundServer;
    }
    std::unique_ptr<cubeb, ContextDeleter> context(rawContext);
    // cubeb tries the sound server first and falls back to the bare device layer (ALSA) when there
    // is none; a stream that the fallback cannot open means no sound server to speak of.
    const char* backendId = cubeb_get_backend_id(context.get());
    backend_ = backendId ? backendId : "?";
    const bool soundServer = backendId && std::string_view(backendId).starts_with("pulse");

    // Name a missing device before the stream is even tried; a backend that cannot list its
    // devices is left to the stream's own answer.
    cubeb_device_collection devices{};
    if (cubeb_enumerate_devices(context.get(), capture ? CUBEB_DEVICE_TYPE_INPUT : CUBEB_DEVICE_TYPE_OUTPUT,
                                &devices) == CUBEB_OK) {
      size_t usable = 0;
      for (size_t i = 0; i < devices.count; ++i) {
        if (devices.device[i].state == CUBEB_DEVICE_STATE_ENABLED) ++usable;
      }
      cubeb_device_collection_destroy(context.get(), &devices);
      if (usable == 0) {
        *detail = ErrorDetail()
                      .backend(backend_)
                      .call("cubeb_enumerate_devices")
                      .text(capture ? "no enabled input device" : "no enabled output device")
                      .str();
        return capture ? DeviceError::kNoInputDevice : DeviceError::kNoOutputDevice;
      }
    }

    cubeb_stream_params params{};
    params.format = CUBEB_SAMPLE_S16NE;
    params.rate = format.rate;
    params.channels = format.channels;
    params.layout = format.channels == 1 ? CUBEB_LAYOUT_MONO : CUBEB_LAYOUT_STEREO;
    params.prefs = CUBEB_STREAM_PREF_NONE;
    const uint32_t latencyMs = capture ? kCaptureLatencyMs : playbackLatencyMs(soundServer);
    uint32_t latency = std::max<uint32_t>(format.rate * latencyMs / 1000, 1);
    uint32_t minLatency = 0;
    if (cubeb_get_min_latency(context.get(), &params, &minLatency) == CUBEB_OK) {
      latency = std::max(latency, minLatency);
    }

    engine_ = engine;
    format_ = format;
    failed_.store(false);
    drained_.store(false);
    // 8-bit samples are converted here, a block at a time, in a buffer that the callback reuses.
    scratch_.assign(format.bits == 8 ? size_t{kScratchFrames} * format.channels : 0, 0);

    cubeb_stream* rawStream = nullptr;
    rv = cubeb_stream_init(context.get(), &rawStream, capture ? "Ternwick recording" : "Ternwick playback",
                           nullptr, capture ? &params : nullptr, nullptr, capture ? nullptr : &params,
                           latency, &CubebBackend::dataCallback, &CubebBackend::stateCallback, this);
    if (rv != CUBEB_OK || !rawStream) {
      *detail = ErrorDetail().backend(backend_).call("cubeb_stream_init").code(resultCode(rv)).str();
      engine_ = nullptr;
      if (!soundServer) return DeviceError::kNoSoundServer;
      if (rv == CUBEB_ERROR_DEVICE_UNAVAILABLE) {
        return capture ? DeviceError::kNoInputDevice : DeviceError::kNoOutputDevice;
      }
      return DeviceError::kStreamRefused;
    }
    context_ = std::move(context);
    stream_.reset(rawStream);
    return DeviceError::kNone;
  }

  DeviceError start(std::string* detail) override {
    if (!stream_) return DeviceError::kUnknown;
    gate_.open();
    const int rv = cubeb_stream_start(stream_.get());
    if (rv != CUBEB_OK) {
      gate_.close();
      *detail = ErrorDetail().backend(backend_).call("cubeb_stream_start").code(resultCode(rv)).str();
      return DeviceError::kStreamRefused;
    }
    return DeviceError::kNone;
  }

  void stop() override {
    // The gate, not cubeb_stream_stop, keeps the promise that no callback runs after this.
    gate_.close();
    if (stream_) cubeb_stream_stop(stream_.get());
  }

  void closeStream() override {
    stop();
    stream_.reset();   // the stream before its context
    context_.reset();
    engine_ = nullptr;
  }

  uint64_t playedFrames() override {
    uint64_t position = 0;
    if (stream_ && cubeb_stream_get_position(stream_.get(), &position) != CUBEB_OK) position = 0;
    return position;
  }

  bool streamFailed() const override { return failed_.load(std::memory_order_acquire); }
  bool playbackDrained() const override { return drained_.load(std::memory_order_acquire); }
  std::string streamFailureDetail() const override {
    return ErrorDetail().backend(backend_).call("state_callback").code("CUBEB_STATE_ERROR").str();
  }

 private:
  // What each stream asks the sound server to buffer. A deep playback buffer wakes this process
  // seldom: at 500 ms the pulse thread costs a fifth of what it costs at 100 ms, where it alone
  // costs as much as paplay. PulseAudio keeps the played position right at any depth. PipeWire's
  // pulse server does not: at 500 ms its position ran up to 300 ms ahead of what was heard on a
  // busy machine, and after a seek near the end it never played the last half second (it waits
  // for a full buffer before it starts). There playback asks for 100 ms, as capture does on both:
  // PipeWire runs the graph in periods of a quarter of what a stream asks, and at 20 ms its 5 ms
  // periods ran dry on a busy machine and played or recorded gaps (bench_dropouts,
  // bench_position_offset; figures in bench/README.md).
  static constexpr uint32_t kDeepPlaybackLatencyMs = 500;
  static constexpr uint32_t kPlaybackLatencyMs = 100;
  static constexpr uint32_t kCaptureLatencyMs = 100;
  // Long enough for a server that is up to answer on a loaded machine; one that does not answer
  // gets the shallow buffer, which is right on either server.
  static constexpr std::chrono::milliseconds kServerQueryTimeout{500};

  static uint32_t playbackLatencyMs(bool soundServer) {
    if (!soundServer) return kPlaybackLatencyMs;
    return askSoundServerKind(kServerQueryTimeout) == SoundServerKind::kPulseAudio ? kDeepPlaybackLatencyMs
                                                                                    : kPlaybackLatencyMs;
  }
  static constexpr long kScratchFrames = 4096;

  // Audio thread; wait-free.
  static long dataCallback(cubeb_stream*, void* user, const void* input, void* output, long frames) {
    auto* self = static_cast<CubebBackend*>(user);
    const CallbackGate::Pass pass(self->gate_);
    if (!pass) return 0;  // stopped: fewer frames than asked ends the stream
    if (input) {
      if (self->format_.bits == 16) return self->engine_->process(static_cast<const uint8_t*>(input), nullptr, frames);
      return self->capture8(static_cast<const int16_t*>(input), frames);
    }
    const long played = self->format_.bits == 16
                            ? self->engine_->process(nullptr, static_cast<uint8_t*>(output), frames)
                            : self->play8(static_cast<int16_t*>(output), frames);
    // Past the end the stream gets silence, not fewer frames: a stream that ended before the
    // server had enough to start on was never started (PulseAudio, playing from 80 ms before the
    // end), so a play or a seek near the end was never heard. The device ends playback when the
    // played position reaches the end, which the silence after it does not change.
    std::fill_n(static_cast<int16_t*>(output) + played * self->format_.channels,
                (frames - played) * self->format_.channels, int16_t{0});
    return frames;
  }

  // Audio thread; wait-free.
  static void stateCallback(cubeb_stream*, void* user, cubeb_state state) {
    auto* self = static_cast<CubebBackend*>(user);
    if (state == CUBEB_STATE_ERROR) self->failed_.store(true, std::memory_order_release);
    if (state == CUBEB_STATE_DRAINED) self->drained_.store(true, std::memory_order_release);
  }

  // Audio thread; wait-free.
  long capture8(const int16_t* input, long frames) {
    const long channels = format_.channels;
    uint8_t* scratch = scratch_.data();
    for (long done = 0; done < frames;) {
      const long n = std::min(frames - done, kScratchFrames);
      pcm16ToPcm8(input + done * channels, scratch, static_cast<size_t>(n * channels));
      engine_->process(scratch, nullptr, n);
      done += n;
    }
    return frames;
  }

  // Audio thread; wait-free.
  long play8(int16_t* output, long frames) {
    const long channels = format_.channels;
    uint8_t* scratch = scratch_.data();
    long done = 0;
    while (done < frames) {
      const long want = std::min(frames - done, kScratchFrames);
      const long got = engine_->process(nullptr, scratch, want);
      pcm8ToPcm16(scratch, output + done * channels, static_cast<size_t>(got * channels));
      done += got;
      if (got < want) break;
    }
    return done;
  }

  std::string backend_;  // cubeb's backend of the last stream opened ("pulse", "alsa")
  std::unique_ptr<cubeb, ContextDeleter> context_;
  std::unique_ptr<cubeb_stream, StreamDeleter> stream_;
  AudioEngine* engine_ = nullptr;
  WaveFormat format_;
  std::vector<uint8_t> scratch_;
  CallbackGate gate_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> drained_{false};
};

}  // namespace

std::unique_ptr<AudioBackend> makeCubebBackend() { return std::make_unique<CubebBackend>(); }
