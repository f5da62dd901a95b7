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
#include "media/sound_server.h"

// cubeb takes S16NE and FLOAT32NE; the device hands over little-endian samples.
static_assert(std::endian::native == std::endian::little, "stream samples are passed to cubeb as made");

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

  DeviceError openStream(StreamDirection direction, const StreamFormat& format, AudioEngine* engine,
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
    params.format = format.sample == StreamSample::kS16 ? CUBEB_SAMPLE_S16NE : CUBEB_SAMPLE_FLOAT32NE;
    params.rate = format.rate;
    params.channels = format.channels;
    params.layout = layoutFor(format.channels);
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

  DeviceError checkFormat(const StreamFormat& format, std::string* detail) override {
    // A context and a stream of their own, never started: the running stream is not touched.
    cubeb* rawContext = nullptr;
    if (cubeb_init(&rawContext, "Ternwick", nullptr) != CUBEB_OK || !rawContext) return DeviceError::kNone;
    std::unique_ptr<cubeb, ContextDeleter> context(rawContext);
    cubeb_stream_params params{};
    params.format = format.sample == StreamSample::kS16 ? CUBEB_SAMPLE_S16NE : CUBEB_SAMPLE_FLOAT32NE;
    params.rate = format.rate;
    params.channels = format.channels;
    params.layout = layoutFor(format.channels);
    params.prefs = CUBEB_STREAM_PREF_NONE;
    cubeb_stream* rawStream = nullptr;
    const int rv = cubeb_stream_init(context.get(), &rawStream, "Ternwick format check", nullptr, nullptr, nullptr,
                                     &params, std::max<uint32_t>(format.rate / 10, 1), &CubebBackend::idleCallback,
                                     &CubebBackend::idleStateCallback, nullptr);
    if (rawStream) cubeb_stream_destroy(rawStream);
    if (rv == CUBEB_ERROR_INVALID_FORMAT || rv == CUBEB_ERROR_INVALID_PARAMETER) {
      const char* id = cubeb_get_backend_id(context.get());
      *detail = ErrorDetail().backend(id ? id : "?").call("cubeb_stream_init").code(resultCode(rv)).str();
      return DeviceError::kFormatNotPlayable;
    }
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
  // The speakers of a wave file's channels, in its order, where the file names none: the order
  // WAVE_FORMAT_EXTENSIBLE gives them (front left, right, centre, low-frequency, back, side).
  static cubeb_channel_layout layoutFor(uint16_t channels) {
    switch (channels) {
      case 1: return CUBEB_LAYOUT_MONO;
      case 2: return CUBEB_LAYOUT_STEREO;
      case 3: return CUBEB_LAYOUT_3F;
      case 4: return CUBEB_LAYOUT_QUAD;
      case 5: return CUBEB_LAYOUT_3F2_BACK;
      case 6: return CUBEB_LAYOUT_3F2_LFE_BACK;
      case 7: return CUBEB_LAYOUT_3F3R_LFE;
      case 8: return CUBEB_LAYOUT_3F4_LFE;
      default: return CUBEB_LAYOUT_UNDEFINED;
    }
  }

  // Audio thread; wait-free.
  static long dataCallback(cubeb_stream*, void* user, const void* input, void* output, long frames) {
    auto* self = static_cast<CubebBackend*>(user);
    const CallbackGate::Pass pass(self->gate_);
    if (!pass) return 0;  // stopped: fewer frames than asked ends the stream
    if (input) return self->engine_->process(static_cast<const uint8_t*>(input), nullptr, frames);
    const long played = self->engine_->process(nullptr, static_cast<uint8_t*>(output), frames);
    // Past the end the stream gets silence, not fewer frames: a stream that ended before the
    // server had enough to start on was never started (PulseAudio, playing from 80 ms before the
    // end), so a play or a seek near the end was never heard. The device ends playback when the
    // played position reaches the end, which the silence after it does not change.
    const long bytesPerFrame = self->format_.bytesPerFrame();
    std::fill_n(static_cast<uint8_t*>(output) + played * bytesPerFrame, (frames - played) * bytesPerFrame, uint8_t{0});
    return frames;
  }

  // The format check's stream never starts.
  static long idleCallback(cubeb_stream*, void*, const void*, void*, long) { return 0; }
  static void idleStateCallback(cubeb_stream*, void*, cubeb_state) {}

  // Audio thread; wait-free.
  static void stateCallback(cubeb_stream*, void* user, cubeb_state state) {
    auto* self = static_cast<CubebBackend*>(user);
    if (state == CUBEB_STATE_ERROR) self->failed_.store(true, std::memory_order_release);
    if (state == CUBEB_STATE_DRAINED) self->drained_.store(true, std::memory_order_release);
  }

  std::string backend_;  // cubeb's backend of the last stream opened ("pulse", "alsa")
  std::unique_ptr<cubeb, ContextDeleter> context_;
  std::unique_ptr<cubeb_stream, StreamDeleter> stream_;
  AudioEngine* engine_ = nullptr;
  StreamFormat format_;
  CallbackGate gate_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> drained_{false};
};

}  // namespace

std::unique_ptr<AudioBackend> makeCubebBackend() { return std::make_unique<CubebBackend>(); }
