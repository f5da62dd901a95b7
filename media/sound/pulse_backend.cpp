#include "media/sound/pulse_backend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "media/core/error_log.h"

// The stream takes S16LE or FLOAT32LE; the device hands over little-endian samples.
static_assert(std::endian::native == std::endian::little, "stream samples are passed to the server as made");

namespace {

// A pulse error by its name and number, as a bug report wants it.
std::string resultCode(int error) {
  const char* name = "PA_ERR_UNKNOWN";
  switch (error) {
    case PA_ERR_ACCESS: name = "PA_ERR_ACCESS"; break;
    case PA_ERR_INVALID: name = "PA_ERR_INVALID"; break;
    case PA_ERR_EXIST: name = "PA_ERR_EXIST"; break;
    case PA_ERR_NOENTITY: name = "PA_ERR_NOENTITY"; break;
    case PA_ERR_CONNECTIONREFUSED: name = "PA_ERR_CONNECTIONREFUSED"; break;
    case PA_ERR_PROTOCOL: name = "PA_ERR_PROTOCOL"; break;
    case PA_ERR_TIMEOUT: name = "PA_ERR_TIMEOUT"; break;
    case PA_ERR_CONNECTIONTERMINATED: name = "PA_ERR_CONNECTIONTERMINATED"; break;
    case PA_ERR_KILLED: name = "PA_ERR_KILLED"; break;
    case PA_ERR_BADSTATE: name = "PA_ERR_BADSTATE"; break;
    case PA_ERR_NOTSUPPORTED: name = "PA_ERR_NOTSUPPORTED"; break;
    case PA_ERR_NODATA: name = "PA_ERR_NODATA"; break;
    case PA_ERR_IO: name = "PA_ERR_IO"; break;
    default: break;
  }
  return std::string(name) + " (" + std::to_string(error) + ")";
}

// The mainloop's lock for one scope. Every call into the context or a stream holds it; the
// callbacks run with it held, so holding it also keeps every callback out.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

class PulseBackend final : public AudioBackend {
 public:
  ~PulseBackend() override {
    closeStream();
    if (!loop_) return;
    {
      const Locked lock(loop_);
      dropContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  DeviceError openStream(StreamDirection direction, const StreamFormat& format, AudioEngine* engine,
                         std::string* detail) override {
    closeStream();
    holeFrames_.store(0);
    if (const DeviceError e = connect(detail); e != DeviceError::kNone) return e;
    const bool capture = direction == StreamDirection::kCapture;
    const Locked lock(loop_);

    const pa_sample_spec sampleFormat = sampleFormatOf(format);
    pa_channel_map map;
    if (!pa_sample_spec_valid(&sampleFormat) ||
        !pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_WAVEEX)) {
      *detail = ErrorDetail().backend(server_).call("pa_sample_spec_valid").code(resultCode(PA_ERR_INVALID)).str();
      return DeviceError::kStreamRefused;
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, capture ? "production" : "music");
    stream_ = pa_stream_new_with_proplist(context_, capture ? "Ternwick recording" : "Ternwick playback", &sampleFormat,
                                          &map, props);
    pa_proplist_free(props);
    if (!stream_) {
      *detail = ErrorDetail().backend(server_).call("pa_stream_new").code(resultCode(pa_context_errno(context_))).str();
      return DeviceError::kStreamRefused;
    }
    engine_ = engine;
    format_ = format;
    capture_ = capture;
    running_ = false;
    failed_.store(false);
    failure_.clear();
    written_ = 0;
    heard_ = 0;
    partial_.clear();
    capturedBytes_ = 0;
    captureEnd_ = UINT64_MAX;
    pa_stream_set_state_callback(stream_, &PulseBackend::streamState, this);
    if (capture) {
      pa_stream_set_read_callback(stream_, &PulseBackend::readCallback, this);
    } else {
      pa_stream_set_write_callback(stream_, &PulseBackend::writeCallback, this);
    }

    const auto bytes = [&](uint32_t ms) { return static_cast<uint32_t>(pa_usec_to_bytes(ms * PA_USEC_PER_MSEC, &sampleFormat)); };
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = capture ? static_cast<uint32_t>(-1) : bytes(kPlaybackBufferMs);
    // No prebuffering: the stream plays whatever it holds and never stops to wait for a full
    // buffer (PipeWire's pulse server did, after a seek near the end, and never played it).
    attr.prebuf = capture ? static_cast<uint32_t>(-1) : 0;
    attr.minreq = capture ? static_cast<uint32_t>(-1) : bytes(kPlaybackRequestMs);
    attr.fragsize = capture ? bytes(kCaptureFragmentMs) : static_cast<uint32_t>(-1);
    // Corked until start(); timing interpolated between the server's updates, so the position
    // moves smoothly between them.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    const int rv = capture ? pa_stream_connect_record(stream_, nullptr, &attr, flags)
                           : pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr);
    const char* call = capture ? "pa_stream_connect_record" : "pa_stream_connect_playback";
    const bool ready = rv >= 0 && waitFor([&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; },
                                          kServerTimeout);
    if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
      const int error = !ready && rv >= 0 ? PA_ERR_TIMEOUT : pa_context_errno(context_);
      *detail = ErrorDetail().backend(server_).call(call).code(resultCode(error)).text(pa_strerror(error)).str();
      dropStream();
      // PulseAudio says "no such entity" when there is no device to connect to; PipeWire's pulse
      // server says "input/output error".
      if (error == PA_ERR_NOENTITY || error == PA_ERR_IO) {
        return capture ? DeviceError::kNoInputDevice : DeviceError::kNoOutputDevice;
      }
      if (pa_context_get_state(context_) != PA_CONTEXT_READY) return DeviceError::kNoSoundServer;
      return DeviceError::kStreamRefused;
    }
    ++streamsOpened_;
    // Known once the stream is connected; kept, since it is asked of a take after its stream closed.
    if (capture) {
      const char* source = pa_stream_get_device_name(stream_);
      sourceName_ = source ? source : "";
    }
    return DeviceError::kNone;
  }

  DeviceError checkFormat(const StreamFormat& format, std::string* detail) override {
    // What the pulse API takes, which both servers speak: a rate up to PA_RATE_MAX, up to
    // PA_CHANNELS_MAX channels (the device streams 8 at most), S16LE and FLOAT32LE. Asked of the
    // library, not the server: nothing is opened, and no server is needed to answer. The library's
    // own check lets a rate 1% past PA_RATE_MAX through (for clock adjustments); a stream is held
    // to PA_RATE_MAX itself.
    const pa_sample_spec sampleFormat = sampleFormatOf(format);
    if (pa_sample_spec_valid(&sampleFormat) && format.rate <= PA_RATE_MAX && format.channels >= 1 && format.channels <= std::min(8u, PA_CHANNELS_MAX) &&
        (format.sample == StreamSample::kS16 || format.sample == StreamSample::kFloat32)) {
      return DeviceError::kNone;
    }
    *detail = ErrorDetail()
                  .backend("pulse")
                  .call("pa_sample_spec_valid")
                  .code(resultCode(PA_ERR_INVALID))
                  .text("rate=" + std::to_string(format.rate) + " channels=" + std::to_string(format.channels) +
                        " rate_max=" + std::to_string(PA_RATE_MAX))
                  .str();
    return DeviceError::kFormatNotPlayable;
  }

  DeviceError start(std::string* detail) override {
    if (!stream_) return DeviceError::kUnknown;
    const Locked lock(loop_);
    running_ = true;
    if (!capture_) fill(pa_stream_writable_size(stream_));
    pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (!op) {
      running_ = false;
      const int error = pa_context_errno(context_);
      *detail = ErrorDetail().backend(server_).call("pa_stream_cork").code(resultCode(error)).str();
      return DeviceError::kStreamRefused;
    }
    pa_operation_unref(op);
    return DeviceError::kNone;
  }

  void stop() override {
    if (!stream_) return;
    // The lock, which every callback runs under, keeps the promise that no callback touches the
    // engine after this; the cork only stops the server asking.
    const Locked lock(loop_);
    if (!running_) return;
    if (capture_) awaitCaptureUpToNow();
    running_ = false;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
      if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
    }
  }

  void closeStream() override {
    if (!stream_) return;
    const Locked lock(loop_);
    running_ = false;
    dropStream();
    engine_ = nullptr;
  }

  DeviceError seekPlayback(const std::function<void()>& moveCursor, std::string* detail) override {
    if (!stream_) {
      moveCursor();
      return DeviceError::kNone;
    }
    const Locked lock(loop_);
    moveCursor();
    if (!running_ || capture_) return DeviceError::kNone;
    // The new place is written over what the server holds, from the frame it plays next: the
    // server plays it from there at once, and the old frames are never heard. A flush would
    // empty the stream first, and the sink, finding it empty, would play silence until the
    // refill came back. What is overwritten must cover all the server holds: at most what was
    // handed over and not heard yet, which is the deep buffer itself when nothing was heard.
    const size_t frameBytes = format_.bytesPerFrame();
    const uint64_t held = written_ > heard_ ? written_ - heard_ : 0;
    const uint64_t buffer = uint64_t{format_.rate} * kPlaybackBufferMs / 1000;
    const uint64_t cover = std::max(held + uint64_t{format_.rate} * kPlaybackRequestMs / 1000, buffer);
    written_ = 0;
    heard_ = 0;
    seek_ = PA_SEEK_RELATIVE_ON_READ;
    seekOffset_ = 0;
    // PulseAudio rewinds its sink to the frame such a write lands on. PipeWire's pulse server
    // does not: what its graph has taken from the stream (up to a request, by where in its cycle
    // the press falls) plays on, and the step fell short by that much, 0 to 66 ms. Its timing
    // does not tell how much it is (it gives a sink latency of 3 ms whatever the graph holds), so
    // there the new place goes in where the server cannot have read yet, a request past the
    // frame heard now, and starts that far past the target: the old place plays on up to there
    // and the new one comes in where it would be by then. The skipped frames count as handed
    // over, so the position is the target at once and moves on with what is heard.
    pa_usec_t heardUsec = 0;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_);
    if (server_ == "pipewire-pulse" && attr && pa_stream_get_time(stream_, &heardUsec) == 0) {
      const uint64_t ahead = attr->minreq / frameBytes;
      const uint64_t heardFrame = heardUsec * format_.rate / PA_USEC_PER_SEC;
      skip(ahead);
      written_ = ahead;
      seek_ = PA_SEEK_ABSOLUTE;
      seekOffset_ = static_cast<int64_t>((heardFrame + ahead) * frameBytes);
    }
    fill(static_cast<size_t>(cover) * frameBytes);
    if (seek_ != PA_SEEK_RELATIVE) {
      seek_ = PA_SEEK_RELATIVE;
      seekOffset_ = 0;
      const int error = pa_context_errno(context_);
      *detail = ErrorDetail().backend(server_).call("pa_stream_write").code(resultCode(error)).str();
      return DeviceError::kStreamRefused;
    }
    // Such a write leaves the write index unknown until the next timing update; ask for one now
    // rather than wait for the automatic one, which comes up to 1.5 s apart.
    if (pa_operation* update = pa_stream_update_timing_info(stream_, nullptr, nullptr)) pa_operation_unref(update);
    return DeviceError::kNone;
  }

  uint64_t playedFrames() override {
    if (!stream_ || capture_) return 0;
    const Locked lock(loop_);
    // Heard = handed over less what is still ahead of the speaker. Until the first timing update
    // after a start or a seek the latency is not known: the last answer stands.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) == 0) {
      const uint64_t ahead = negative ? 0 : latency * format_.rate / PA_USEC_PER_SEC;
      const uint64_t heard = written_ > ahead ? written_ - ahead : 0;
      heard_ = std::max(heard_, heard);
    }
    return heard_;
  }

  bool streamFailed() const override { return failed_.load(std::memory_order_acquire); }
  bool playbackDrained() const override { return false; }  // silence follows the end: see fill()
  std::string streamFailureDetail() const override {
    const Locked lock(loop_);
    return failure_.empty() ? ErrorDetail().backend(server_).call("state_callback").code("PA_STREAM_FAILED").str()
                            : failure_;
  }

  uint64_t lostFrames() const override { return holeFrames_.load(std::memory_order_acquire); }
  std::string captureSourceName() const override { return sourceName_; }

 private:
  // Playback keeps half a second at the server and is asked for more a tenth of a second at a
  // time: the process wakes ten times a second while playing. A seek drops the buffer (a flush),
  // so its depth costs no delay there.
  static constexpr uint32_t kPlaybackBufferMs = 500;
  static constexpr uint32_t kPlaybackRequestMs = 100;
  static constexpr uint32_t kCaptureFragmentMs = 100;
  // At a stop the frames captured before it are still on their way: PipeWire's pulse server hands
  // them over a whole fragment at a time. The stop waits for them at most this long.
  static constexpr std::chrono::milliseconds kCaptureEndWait{kCaptureFragmentMs + 50};
  // A server that is up answers within this on a loaded machine; one that does not is no server
  // to speak of, and the window does not wait longer for it.
  static constexpr std::chrono::milliseconds kServerTimeout{3000};

  static pa_sample_spec sampleFormatOf(const StreamFormat& format) {
    return {format.sample == StreamSample::kS16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE, format.rate,
            static_cast<uint8_t>(std::min<uint32_t>(format.channels, 255))};
  }

  // Window thread. The one connection: made when first needed, and again only when the server
  // went away since.
  DeviceError connect(std::string* detail) {
    if (!loop_) {
      loop_ = pa_threaded_mainloop_new();
      if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
        if (loop_) pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        *detail = ErrorDetail().backend("pulse").call("pa_threaded_mainloop_start").str();
        return DeviceError::kNoSoundServer;
      }
    }
    const Locked lock(loop_);
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return DeviceError::kNone;
    dropContext();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Ternwick");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "ternwick");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "ternwick");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Ternwick", props);
    pa_proplist_free(props);
    if (!context_) {
      *detail = ErrorDetail().backend("pulse").call("pa_context_new").str();
      return DeviceError::kNoSoundServer;
    }
    pa_context_set_state_callback(context_, &PulseBackend::contextState, this);
    int error = 0;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = pa_context_errno(context_);
    } else if (!waitFor([&] { return !connecting(); }, kServerTimeout)) {
      error = PA_ERR_TIMEOUT;
    } else if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      error = pa_context_errno(context_);
    }
    if (error != 0) {
      *detail = ErrorDetail().backend("pulse").call("pa_context_connect").code(resultCode(error)).text(pa_strerror(error)).str();
      dropContext();
      return DeviceError::kNoSoundServer;
    }
    ++connectionsMade_;
    // Which server this is, for the technical detail of later failures: asked once per connection.
    server_ = "pulse";
    if (pa_operation* op = pa_context_get_server_info(context_, &PulseBackend::serverInfo, this)) {
      waitFor([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kServerTimeout);
      pa_operation_cancel(op);
      pa_operation_unref(op);
    }
    return DeviceError::kNone;
  }

  bool connecting() const {
    const pa_context_state_t state = pa_context_get_state(context_);
    return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
  }

  // Lock held. Waits until `done()`, or at most `timeout`; false when the time ran out.
  template <class Done>
  bool waitFor(Done done, std::chrono::milliseconds timeout) {
    if (done()) return true;
    struct Alarm {
      pa_threaded_mainloop* loop;
      bool rang = false;
    } alarm{loop_};
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
          auto* a = static_cast<Alarm*>(user);
          a->rang = true;
          pa_threaded_mainloop_signal(a->loop, 0);
        },
        &alarm);
    while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_);
    if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return done();
  }

  // Lock held, capture running. The take ends at the moment of the stop, not at the last fragment
  // the server happened to send before it: what the source captured up to now (the stream's time,
  // interpolated from the server's timing) is waited for, and what the fragment that brings it
  // holds past that is left out. What has arrived already always stays. Without a time, or when
  // it does not come in time, the take ends at what has arrived.
  void awaitCaptureUpToNow() {
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    drainServer();
    pa_usec_t now = 0;
    if (pa_stream_get_time(stream_, &now) < 0) return;
    const uint64_t frameBytes = format_.bytesPerFrame();
    const uint64_t due = pa_usec_to_bytes(now, pa_stream_get_sample_spec(stream_)) / frameBytes * frameBytes;
    captureEnd_ = std::max(due, capturedBytes_);
    waitFor([&] { return capturedBytes_ >= captureEnd_ || pa_stream_get_state(stream_) != PA_STREAM_READY; },
            kCaptureEndWait);
  }

  // Lock held.
  void dropStream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  // Lock held.
  void dropContext() {
    dropStream();
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void fail(const std::string& detail) {
    if (failure_.empty()) failure_ = detail;
    failed_.store(true, std::memory_order_release);
  }

  // Mainloop thread, lock held.
  static void contextState(pa_context* context, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state) && self->stream_) {
      const int error = pa_context_errno(context);
      self->fail(ErrorDetail().backend(self->server_).call("context_state").code(resultCode(error)).text(pa_strerror(error)).str());
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void streamState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
      const int error = pa_context_errno(self->context_);
      self->fail(ErrorDetail().backend(self->server_).call("stream_state").code(resultCode(error)).text(pa_strerror(error)).str());
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void serverInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    // PipeWire's pulse server names itself "PulseAudio (on PipeWire 0.3.65)"; PulseAudio says
    // "pulseaudio".
    if (info && info->server_name) {
      self->server_ = std::string_view(info->server_name).find("PipeWire") != std::string_view::npos
                          ? "pipewire-pulse"
                          : "pulseaudio";
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // Mainloop thread, lock held; never blocks.
  static void writeCallback(pa_stream*, size_t bytes, void* user) { static_cast<PulseBackend*>(user)->fill(bytes); }

  void fill(size_t bytes) {
    if (!running_ || !engine_) return;
    const size_t streamFrameBytes = format_.bytesPerFrame();
    while (bytes >= streamFrameBytes) {
      void* buffer = nullptr;
      size_t size = bytes;
      if (pa_stream_begin_write(stream_, &buffer, &size) < 0 || !buffer) return;
      const long frames = static_cast<long>(std::min(size, bytes) / streamFrameBytes);
      if (frames == 0) {
        pa_stream_cancel_write(stream_);
        return;
      }
      auto* out = static_cast<uint8_t*>(buffer);
      const long played = engine_->process(nullptr, out, frames);
      // Past the end the stream gets silence, not fewer frames, so the server never waits for a
      // full buffer that never comes: a play or a seek near the end is heard to its last frame.
      // The device ends playback when the played position reaches the end.
      std::fill_n(out + size_t(played) * streamFrameBytes, size_t(frames - played) * streamFrameBytes, uint8_t{0});
      const size_t n = static_cast<size_t>(frames) * streamFrameBytes;
      if (pa_stream_write(stream_, buffer, n, nullptr, seekOffset_, seek_) < 0) return;
      seek_ = PA_SEEK_RELATIVE;
      seekOffset_ = 0;
      written_ += static_cast<uint64_t>(frames);
      bytes -= n;
    }
  }

  // Lock held: the engine's cursor moves on by `frames`, as though they had been played.
  void skip(uint64_t frames) {
    static constexpr uint64_t kBlock = 1024;
    scratch_.resize(kBlock * format_.bytesPerFrame());
    while (frames > 0 && engine_) {
      const long n = static_cast<long>(std::min(frames, kBlock));
      engine_->process(nullptr, scratch_.data(), n);
      frames -= static_cast<uint64_t>(n);
    }
  }

  static void readCallback(pa_stream*, size_t, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    self->drainServer();
    // A stop may be waiting for the last frames.
    if (self->captureEnd_ != UINT64_MAX) pa_threaded_mainloop_signal(self->loop_, 0);
  }

  void drainServer() {
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      if (pa_stream_peek(stream_, &data, &size) < 0 || size == 0) return;
      // Past where a stop ends the take, nothing belongs to it.
      const uint64_t room = captureEnd_ > capturedBytes_ ? captureEnd_ - capturedBytes_ : 0;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(size, room));
      capturedBytes_ += size;
      if (running_ && engine_ && take > 0) {
        if (data) {
          deliver(static_cast<const uint8_t*>(data), take);
        } else {
          // A hole: the server had nothing for this stretch. It stays in the take as silence, so
          // what follows keeps its time, and is counted as lost.
          const uint64_t frames = take / format_.bytesPerFrame();
          holeFrames_.fetch_add(frames, std::memory_order_release);
          deliverSilence(frames);
        }
      }
      pa_stream_drop(stream_);
    }
  }

  // A peeked fragment may end inside a frame; the rest of that frame waits for the next one.
  void deliver(const uint8_t* data, size_t size) {
    const size_t frameBytes = format_.bytesPerFrame();
    if (!partial_.empty()) {
      const size_t need = frameBytes - partial_.size();
      const size_t take = std::min(need, size);
      partial_.insert(partial_.end(), data, data + take);
      data += take;
      size -= take;
      if (partial_.size() < frameBytes) return;
      engine_->process(partial_.data(), nullptr, 1);
      partial_.clear();
    }
    const long frames = static_cast<long>(size / frameBytes);
    if (frames > 0) engine_->process(data, nullptr, frames);
    partial_.insert(partial_.end(), data + size_t(frames) * frameBytes, data + size);
  }

  void deliverSilence(uint64_t frames) {
    static constexpr uint8_t kZero[4096] = {};
    const long perBlock = static_cast<long>(sizeof kZero / format_.bytesPerFrame());
    while (frames > 0) {
      const long n = static_cast<long>(std::min<uint64_t>(frames, static_cast<uint64_t>(perBlock)));
      engine_->process(kZero, nullptr, n);
      frames -= static_cast<uint64_t>(n);
    }
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::string server_ = "pulse";  // "pulseaudio" or "pipewire-pulse" once connected
  int connectionsMade_ = 0;
  int streamsOpened_ = 0;

  // Under the mainloop lock.
  AudioEngine* engine_ = nullptr;
  StreamFormat format_;
  bool capture_ = false;
  std::string sourceName_;  // window thread's: the last capture stream's source
  bool running_ = false;
  pa_seek_mode_t seek_ = PA_SEEK_RELATIVE;  // how the next write goes in
  int64_t seekOffset_ = 0;                   // and where, for PA_SEEK_ABSOLUTE
  std::vector<uint8_t> scratch_;             // what skip() throws away
  uint64_t written_ = 0;  // frames handed to the server since the start or the last seek
  uint64_t heard_ = 0;    // of those, the most found heard so far
  std::vector<uint8_t> partial_;
  uint64_t capturedBytes_ = 0;         // capture: bytes the server has handed over, holes too
  uint64_t captureEnd_ = UINT64_MAX;   // capture: where a stop ends the take
  std::string failure_;

  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> holeFrames_{0};
};

}  // namespace

std::unique_ptr<AudioBackend> makePulseBackend() { return std::make_unique<PulseBackend>(); }
