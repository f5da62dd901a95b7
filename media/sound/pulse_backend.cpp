#include "media/sound/pulse_backend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "media/core/error_log.h"
#include "media/sound/pulse_connection.h"
#include "media/sound/pulse_format.h"
#include "media/sound/pulse_handles.h"

// The stream takes S16LE or FLOAT32LE; the device hands over little-endian samples.
static_assert(std::endian::native == std::endian::little, "stream samples are passed to the server as made");

namespace {

class PulseBackend final : public AudioBackend, private PulseConnectionListener {
 public:
  ~PulseBackend() override { closeStream(); }

  // A press never waits on the server for long: what the server answers within kPressWait is
  // answered here, as before; an open still on its way then goes on on the mainloop thread, and
  // a failure that comes later, or the server's silence until kServerTimeout, is told through
  // streamFailed() with its cause.
  DeviceError openStream(StreamDirection direction, const StreamFormat& format, AudioEngine* engine,
                         std::string* detail) override {
    closeStream();
    holeFrames_.store(0);
    if (!connection_.startLoop(detail)) return DeviceError::kNoSoundServer;
    const PulseLocked lock(connection_.loop());
    prepare(direction == StreamDirection::kCapture, format, engine);
    DeviceError e = connection_.begin(this, detail);
    if (e == DeviceError::kNone && connection_.ready()) e = openOnServer(detail);
    if (e != DeviceError::kNone) {
      abandonOpen();
      return e;
    }
    timeout_ = connection_.alarmAfter(PulseConnection::kServerTimeout, &PulseBackend::openTimedOut, this);
    connection_.waitFor([&] { return !opening_; }, kPressWait);
    if (failed_.load()) {
      *detail = failure_;
      e = openFailure_;
      abandonOpen();
      return e;
    }
    streamOpen_ = true;
    return DeviceError::kNone;
  }

  DeviceError checkFormat(const StreamFormat& format, std::string* detail) override {
    // Asked of the rule, not the server: nothing is opened, and no server is needed to answer.
    return pulseTakesFormat(format, detail);
  }

  DeviceError start(std::string* detail) override {
    if (!streamOpen_) return DeviceError::kUnknown;
    const PulseLocked lock(connection_.loop());
    running_ = true;
    // A stream still on its way starts when the server has it ready (streamState); one that
    // failed meanwhile is told through streamFailed().
    if (opening_ || !stream_ || failed_.load()) return DeviceError::kNone;
    return uncork(detail);
  }

  void stop() override {
    if (!streamOpen_) return;
    // The lock, which every callback runs under, keeps the promise that no callback touches the
    // engine after this; the cork only stops the server asking.
    const PulseLocked lock(connection_.loop());
    if (!running_) return;
    const bool ready = stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY;
    if (capture_ && ready) awaitCaptureUpToNow();
    running_ = false;
    if (ready) PulseOperation(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
  }

  void closeStream() override {
    if (!streamOpen_) return;
    const PulseLocked lock(connection_.loop());
    abandonOpen();
  }

  DeviceError seekPlayback(const std::function<void()>& moveCursor, std::string* detail) override {
    if (!streamOpen_) {
      moveCursor();
      return DeviceError::kNone;
    }
    const PulseLocked lock(connection_.loop());
    moveCursor();
    // A stream not ready yet fills from the moved cursor when it starts.
    if (!running_ || capture_ || opening_) return DeviceError::kNone;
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
    if (connection_.server() == PulseServer::kPipeWire) landPastTheGraph();
    fill(static_cast<size_t>(cover) * frameBytes);
    if (seek_ != PA_SEEK_RELATIVE) {
      seek_ = PA_SEEK_RELATIVE;
      seekOffset_ = 0;
      *detail = ErrorDetail().backend(connection_.serverName()).call("pa_stream_write").code(pulseResultCode(connection_.error())).str();
      return DeviceError::kStreamRefused;
    }
    // Such a write leaves the write index unknown until the next timing update; ask for one now
    // rather than wait for the automatic one, which comes up to 1.5 s apart.
    PulseOperation(pa_stream_update_timing_info(stream_.get(), nullptr, nullptr));
    return DeviceError::kNone;
  }

  uint64_t playedFrames() override {
    if (!streamOpen_ || capture_) return 0;
    const PulseLocked lock(connection_.loop());
    if (!stream_) return heard_;  // not on the server yet
    // Heard = handed over less what is still ahead of the speaker. Until the first timing update
    // after a start or a seek the latency is not known: the last answer stands.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_.get(), &latency, &negative) == 0) {
      const uint64_t ahead = negative ? 0 : latency * format_.rate / PA_USEC_PER_SEC;
      const uint64_t heard = std::min(written_ > ahead ? written_ - ahead : 0, heardAtMost());
      heard_ = std::max(heard_, heard);
    }
    return heard_;
  }

  bool streamFailed() const override { return failed_.load(std::memory_order_acquire); }
  bool playbackDrained() const override { return false; }  // silence follows the end: see fill()
  uint64_t deviceMoves() const override { return moves_.load(std::memory_order_acquire); }
  StreamDevice movedTo() const override {
    const PulseLocked lock(connection_.loop());
    return movedTo_;
  }
  DeviceError streamFailureCause() const override {
    const PulseLocked lock(connection_.loop());
    return openFailure_;
  }
  std::string streamFailureDetail() const override {
    const PulseLocked lock(connection_.loop());
    return failure_.empty()
               ? ErrorDetail().backend(connection_.serverName()).call("state_callback").code("PA_STREAM_FAILED").str()
               : failure_;
  }

  uint64_t lostFrames() const override { return holeFrames_.load(std::memory_order_acquire); }
  std::string captureSourceName() const override {
    const PulseLocked lock(connection_.loop());
    return sourceName_;
  }

 private:
  // Playback keeps half a second at the server on both servers, so that a stall of the server's
  // or ours, or a loaded machine, never runs it dry. PulseAudio asks for more a tenth of a second
  // at a time: the process wakes ten times a second while playing, and a seek there is heard at
  // once (see seekPlayback), so the buffer's depth costs no delay. On PipeWire a seek is heard one
  // request after the press (landPastTheGraph), and its graph runs at the request's length (see
  // streamFlags), so there the request is a fiftieth of a second.
  static constexpr uint32_t kPlaybackBufferMs = 500;
  static constexpr uint32_t kPlaybackRequestMs = 100;
  static constexpr uint32_t kPipeWireRequestMs = 20;
  // Capture asks for a tenth of a second at a time. PipeWire's pulse server hands a capture stream
  // whole fragments, and runs its graph at the fragment's length: a smaller one there puts the
  // take's first and last frames closer to the presses.
  static constexpr uint32_t kCaptureFragmentMs = 100;
  static constexpr uint32_t kPipeWireCaptureFragmentMs = 20;
  // At a stop the frames captured before it are still on their way: PipeWire's pulse server hands
  // them over a whole fragment at a time. The stop waits for them at most this long.
  static constexpr std::chrono::milliseconds kCaptureEndWait{kCaptureFragmentMs + 50};
  // The longest a press waits for the server's answer before the open goes on by itself.
  static constexpr std::chrono::milliseconds kPressWait{25};
  // The widest frame a stream carries: 8 channels of float (pulseTakesFormat's limits).
  static constexpr size_t kMaxFrameBytes = 8 * 4;
  // skip() hands the engine this many frames at a time.
  static constexpr uint64_t kSkipBlock = 1024;

  static pa_sample_spec sampleFormatOf(const StreamFormat& format) {
    return {format.sample == StreamSample::kS16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE, format.rate,
            static_cast<uint8_t>(std::min<uint32_t>(format.channels, 255))};
  }

  // Lock held. A new stream in `format`, not connected yet.
  DeviceError newStream(bool capture, const StreamFormat& format, std::string* detail) {
    const pa_sample_spec sampleFormat = sampleFormatOf(format);
    pa_channel_map map;
    std::string ignored;
    if (!pa_sample_spec_valid(&sampleFormat) || pulseTakesFormat(format, &ignored) != DeviceError::kNone ||
        !pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_WAVEEX)) {
      *detail = ErrorDetail().backend(connection_.serverName()).call("pa_sample_spec_valid").code(pulseResultCode(PA_ERR_INVALID)).str();
      return DeviceError::kStreamRefused;
    }
    const PulseProplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, capture ? "production" : "music");
    stream_.reset(pa_stream_new_with_proplist(connection_.context(), capture ? "Ternwick recording" : "Ternwick playback",
                                              &sampleFormat, &map, props.get()));
    if (!stream_) {
      *detail = ErrorDetail().backend(connection_.serverName()).call("pa_stream_new").code(pulseResultCode(connection_.error())).str();
      return DeviceError::kStreamRefused;
    }
    return DeviceError::kNone;
  }

  // Lock held, a new stream. Everything of the last stream starts again, and what the callbacks
  // need is made now, so that they never allocate.
  void prepare(bool capture, const StreamFormat& format, AudioEngine* engine) {
    engine_ = engine;
    format_ = format;
    capture_ = capture;
    running_ = false;
    opening_ = true;
    openFailure_ = DeviceError::kNone;
    moves_.store(0, std::memory_order_release);
    movedTo_ = {};
    failed_.store(false);
    failure_.clear();
    written_ = 0;
    heard_ = 0;
    partialBytes_ = 0;
    capturedBytes_ = 0;
    captureEnd_ = UINT64_MAX;
    scratch_.assign(capture ? 0 : kSkipBlock * format.bytesPerFrame(), 0);
  }

  // The stream's buffer: how much the server holds and how it asks for more.
  pa_buffer_attr bufferAttr() const {
    const pa_sample_spec sampleFormat = sampleFormatOf(format_);
    const auto bytes = [&](uint32_t ms) { return static_cast<uint32_t>(pa_usec_to_bytes(ms * PA_USEC_PER_MSEC, &sampleFormat)); };
    const bool pipeWire = connection_.server() == PulseServer::kPipeWire;
    const uint32_t request = pipeWire ? kPipeWireRequestMs : kPlaybackRequestMs;
    constexpr auto kServerChooses = static_cast<uint32_t>(-1);
    pa_buffer_attr attr;
    attr.maxlength = kServerChooses;
    attr.tlength = capture_ ? kServerChooses : bytes(kPlaybackBufferMs);
    // A stream that ran dry (a stall of the server's or ours) waits for a request's worth before
    // it plays again, and goes on from the frame it stopped at; without prebuffering the server
    // ran its clock on through the gap and skipped that much of the file (a 10 s stop of the
    // program, 10 s gone). A full buffer is always coming: fill() writes silence past the end.
    attr.prebuf = capture_ ? kServerChooses : bytes(request);
    attr.minreq = capture_ ? kServerChooses : bytes(request);
    attr.fragsize = capture_ ? bytes(pipeWire ? kPipeWireCaptureFragmentMs : kCaptureFragmentMs) : kServerChooses;
    return attr;
  }

  // Lock held. Corked until start(); timing interpolated between the server's updates, so the
  // position moves smoothly between them. The latency the server sets from the buffer: on
  // PipeWire's pulse server ADJUST_LATENCY makes it half of what the buffer holds past two
  // requests (150 ms of 500), and its graph then runs at its longest quantum (42.7 ms), all of
  // which a seek must go past; EARLY_REQUESTS makes it the request, so playback there asks for
  // that. Capture, and playback on PulseAudio, adjust the latency to the fragment and the buffer.
  pa_stream_flags_t streamFlags() const {
    const bool early = !capture_ && connection_.server() == PulseServer::kPipeWire;
    return static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                          (early ? PA_STREAM_EARLY_REQUESTS : PA_STREAM_ADJUST_LATENCY));
  }

  // Lock held, the context ready. Makes the prepared stream and asks the server to connect it to
  // the default device, corked; streamState hears the answer.
  DeviceError openOnServer(std::string* detail) {
    if (const DeviceError e = newStream(capture_, format_, detail); e != DeviceError::kNone) return e;
    pa_stream* stream = stream_.get();
    pa_stream_set_state_callback(stream, &PulseBackend::streamState, this);
    pa_stream_set_moved_callback(stream, &PulseBackend::streamMoved, this);
    if (capture_) {
      pa_stream_set_read_callback(stream, &PulseBackend::readCallback, this);
    } else {
      pa_stream_set_write_callback(stream, &PulseBackend::writeCallback, this);
    }
    const pa_buffer_attr attr = bufferAttr();
    const pa_stream_flags_t flags = streamFlags();
    const int rv = capture_ ? pa_stream_connect_record(stream, nullptr, &attr, flags)
                            : pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr);
    if (rv >= 0) return DeviceError::kNone;
    return streamRefused(connection_.error(), detail);
  }

  // Lock held. The cause and facts of a stream the server would not connect.
  DeviceError streamRefused(int error, std::string* detail) const {
    const char* call = capture_ ? "pa_stream_connect_record" : "pa_stream_connect_playback";
    *detail = ErrorDetail().backend(connection_.serverName()).call(call).code(pulseResultCode(error)).text(pa_strerror(error)).str();
    // PulseAudio says "no such entity" when there is no device to connect to; PipeWire's pulse
    // server says "input/output error".
    if (error == PA_ERR_NOENTITY || error == PA_ERR_IO) {
      return capture_ ? DeviceError::kNoInputDevice : DeviceError::kNoOutputDevice;
    }
    if (!connection_.ready()) return DeviceError::kNoSoundServer;
    return DeviceError::kStreamRefused;
  }

  // Lock held, the stream ready. Hands the first frames over and lets the server play or record.
  DeviceError uncork(std::string* detail) {
    if (!capture_) fill(pa_stream_writable_size(stream_.get()));
    const PulseOperation op(pa_stream_cork(stream_.get(), 0, nullptr, nullptr));
    if (op) return DeviceError::kNone;
    running_ = false;
    *detail = ErrorDetail().backend(connection_.serverName()).call("pa_stream_cork").code(pulseResultCode(connection_.error())).str();
    return DeviceError::kStreamRefused;
  }

  // Lock held. The open is over, for good: its alarm, its stream and its engine let go.
  void abandonOpen() {
    streamOpen_ = false;
    opening_ = false;
    running_ = false;
    connection_.cancelAlarm(timeout_);
    timeout_ = nullptr;
    stream_.reset();
    engine_ = nullptr;
  }

  // Mainloop thread, lock held. An open that can no longer succeed: told through streamFailed(),
  // with `cause` for the user.
  void failOpen(DeviceError cause, const std::string& detail) {
    opening_ = false;
    running_ = false;
    openFailure_ = cause;
    fail(detail);
    connection_.signal();
  }

  // Mainloop thread, lock held: the connection is ready and an open waits for it.
  void connectionReady() override {
    if (!opening_ || stream_) return;
    std::string detail;
    if (const DeviceError e = openOnServer(&detail); e != DeviceError::kNone) failOpen(e, detail);
  }

  // Mainloop thread, lock held: the server went away, or never answered the connection.
  void connectionLost(int error) override {
    if (opening_) {
      failOpen(DeviceError::kNoSoundServer,
               ErrorDetail().backend("pulse").call("pa_context_connect").code(pulseResultCode(error)).text(pa_strerror(error)).str());
    } else if (stream_) {
      fail(ErrorDetail().backend(connection_.serverName()).call("context_state").code(pulseResultCode(error)).text(pa_strerror(error)).str());
    }
  }

  // Mainloop thread, lock held: the server did not answer an open in kServerTimeout.
  static void openTimedOut(void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    if (!self->opening_) return;
    const char* call = !self->stream_ ? "pa_context_connect"
                       : self->capture_ ? "pa_stream_connect_record"
                                        : "pa_stream_connect_playback";
    self->failOpen(DeviceError::kNoSoundServer, ErrorDetail()
                                                    .backend(self->stream_ ? self->connection_.serverName() : "pulse")
                                                    .call(call)
                                                    .code(pulseResultCode(PA_ERR_TIMEOUT))
                                                    .text(pa_strerror(PA_ERR_TIMEOUT))
                                                    .str());
  }

  // Lock held, playback. The most the speaker can have heard of what was handed over, by the
  // server's own last answer: what it had read then, less its device's delay, and what real time
  // could play since, while it played. The interpolated time is no measure after a stall of the
  // server: it ran on while the server stood and never runs back, so it counted the whole buffer
  // heard, and the play ended with the file's last frames still at the server, unheard. Without
  // an answer that matches what was written (just after a seek's write) nothing is capped.
  uint64_t heardAtMost() const {
    const pa_timing_info* info = pa_stream_get_timing_info(stream_.get());
    if (!info || info->write_index_corrupt || info->read_index_corrupt) return UINT64_MAX;
    const auto framesIn = [&](pa_usec_t usec) { return static_cast<int64_t>(usec * format_.rate / PA_USEC_PER_SEC); };
    const int64_t unread = (info->write_index - info->read_index) / static_cast<int64_t>(format_.bytesPerFrame());
    const int64_t sinceAnswer = info->playing ? framesIn(pa_timeval_age(&info->timestamp)) : 0;
    const int64_t heard = static_cast<int64_t>(written_) - unread - framesIn(info->sink_usec) + sinceAnswer;
    return static_cast<uint64_t>(std::clamp<int64_t>(heard, 0, static_cast<int64_t>(written_)));
  }

  // Lock held, playback on PipeWire's pulse server, just before the seek's write. PulseAudio
  // rewinds its sink to the frame such a write lands on. PipeWire's pulse server does not: what
  // its graph has taken from the stream (up to a quantum or two, by where in its cycle the press
  // falls) plays on, and a step written from the frame played next fell short by that much. Its
  // timing does not tell how much it is (it gives a sink latency of 3 ms whatever the graph
  // holds), so there the new place goes in where the server cannot have read yet, a request
  // (20 ms, which the graph's quantum follows) past the frame heard now, and starts that far past
  // the target: the old place plays on up to there and the new one comes in where it would be by
  // then. The skipped frames count as handed over, so the position is the target at once and
  // moves on with what is heard.
  void landPastTheGraph() {
    pa_usec_t heardUsec = 0;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_.get());
    if (!attr || pa_stream_get_time(stream_.get(), &heardUsec) != 0) return;
    const size_t frameBytes = format_.bytesPerFrame();
    const uint64_t ahead = attr->minreq / frameBytes;
    const uint64_t heardFrame = heardUsec * format_.rate / PA_USEC_PER_SEC;
    skip(ahead);
    written_ = ahead;
    seek_ = PA_SEEK_ABSOLUTE;
    seekOffset_ = static_cast<int64_t>((heardFrame + ahead) * frameBytes);
  }

  // Lock held, capture running. The take ends at the moment of the stop, not at the last fragment
  // the server happened to send before it: what the source captured up to now (the stream's time,
  // interpolated from the server's timing) is waited for, and what the fragment that brings it
  // holds past that is left out. What has arrived already always stays. Without a time, or when
  // it does not come in time, the take ends at what has arrived.
  void awaitCaptureUpToNow() {
    pa_stream* stream = stream_.get();
    if (pa_stream_get_state(stream) != PA_STREAM_READY) return;
    drainServer();
    pa_usec_t now = 0;
    if (pa_stream_get_time(stream, &now) < 0) return;
    const uint64_t frameBytes = format_.bytesPerFrame();
    const uint64_t due = pa_usec_to_bytes(now, pa_stream_get_sample_spec(stream)) / frameBytes * frameBytes;
    captureEnd_ = std::max(due, capturedBytes_);
    connection_.waitFor([&] { return capturedBytes_ >= captureEnd_ || pa_stream_get_state(stream) != PA_STREAM_READY; },
                        kCaptureEndWait);
  }

  // Lock held.
  void fail(const std::string& detail) {
    if (failure_.empty()) failure_ = detail;
    failed_.store(true, std::memory_order_release);
  }

  // Mainloop thread, lock held.
  static void streamState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && self->opening_) {
      self->opening_ = false;
      // Known once the stream is connected; kept, since it is asked of a take after its stream closed.
      if (self->capture_) {
        const char* source = pa_stream_get_device_name(stream);
        self->sourceName_ = source ? source : "";
      }
      std::string detail;
      if (self->running_ && self->uncork(&detail) != DeviceError::kNone) self->failOpen(DeviceError::kStreamRefused, detail);
    } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
      const int error = self->connection_.error();
      if (self->opening_) {
        std::string detail;
        const DeviceError cause = self->streamRefused(error, &detail);
        self->failOpen(cause, detail);
      } else if (state == PA_STREAM_FAILED) {
        self->fail(ErrorDetail().backend(self->connection_.serverName()).call("stream_state").code(pulseResultCode(error)).text(pa_strerror(error)).str());
      }
    }
    self->connection_.signal();
  }

  // Mainloop thread, lock held: the server moved the stream to another device. The move counts
  // once the device's own name has come (or cannot come).
  static void streamMoved(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    const char* name = pa_stream_get_device_name(stream);
    self->movedTo_ = {name ? name : "", false};
    pa_context* context = self->connection_.context();
    const PulseOperation op(
        !name ? nullptr
        : self->capture_ ? pa_context_get_source_info_by_name(context, name, &PulseBackend::deviceInfo<pa_source_info>, self)
                         : pa_context_get_sink_info_by_name(context, name, &PulseBackend::deviceInfo<pa_sink_info>, self));
    if (!op) self->moves_.fetch_add(1, std::memory_order_release);
  }
  // Mainloop thread, lock held: the new device's own name, and for a source whether it is a
  // speaker's monitor. The move counts once the answer has come, or has come empty.
  template <class Info>
  static void deviceInfo(pa_context*, const Info* info, int eol, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    if (eol < 0 || (eol > 0 && !self->infoCame_)) self->moves_.fetch_add(1, std::memory_order_release);
    if (eol != 0) {
      self->infoCame_ = false;
      return;
    }
    self->infoCame_ = true;
    if (info->description) self->movedTo_.name = info->description;
    if constexpr (std::is_same_v<Info, pa_source_info>) {
      self->movedTo_.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
    self->moves_.fetch_add(1, std::memory_order_release);
  }

  // Mainloop thread, lock held; never blocks.
  static void writeCallback(pa_stream*, size_t bytes, void* user) { static_cast<PulseBackend*>(user)->fill(bytes); }

  // Lock held: the mainloop thread's write callback, or the window thread in start() and a seek.
  void fill(size_t bytes) {
    if (!running_ || !engine_) return;
    const size_t streamFrameBytes = format_.bytesPerFrame();
    while (bytes >= streamFrameBytes) {
      void* buffer = nullptr;
      size_t size = bytes;
      if (pa_stream_begin_write(stream_.get(), &buffer, &size) < 0 || !buffer) return;
      const long frames = static_cast<long>(std::min(size, bytes) / streamFrameBytes);
      if (frames == 0) {
        pa_stream_cancel_write(stream_.get());
        return;
      }
      auto* out = static_cast<uint8_t*>(buffer);
      const long played = engine_->process(nullptr, out, frames);
      // Past the end the stream gets silence, not fewer frames, so the server never waits for a
      // full buffer that never comes: a play or a seek near the end is heard to its last frame.
      // The device ends playback when the played position reaches the end.
      std::fill_n(out + size_t(played) * streamFrameBytes, size_t(frames - played) * streamFrameBytes, uint8_t{0});
      const size_t n = static_cast<size_t>(frames) * streamFrameBytes;
      if (pa_stream_write(stream_.get(), buffer, n, nullptr, seekOffset_, seek_) < 0) return;
      seek_ = PA_SEEK_RELATIVE;
      seekOffset_ = 0;
      written_ += static_cast<uint64_t>(frames);
      bytes -= n;
    }
  }

  // Lock held: the engine's cursor moves on by `frames`, as though they had been played.
  void skip(uint64_t frames) {
    while (frames > 0 && engine_) {
      const long n = static_cast<long>(std::min(frames, kSkipBlock));
      engine_->process(nullptr, scratch_.data(), n);
      frames -= static_cast<uint64_t>(n);
    }
  }

  static void readCallback(pa_stream*, size_t, void* user) {
    auto* self = static_cast<PulseBackend*>(user);
    self->drainServer();
    // A stop may be waiting for the last frames.
    if (self->captureEnd_ != UINT64_MAX) self->connection_.signal();
  }

  // Lock held: the mainloop thread's read callback, or the window thread at a stop.
  void drainServer() {
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      if (pa_stream_peek(stream_.get(), &data, &size) < 0 || size == 0) return;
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
      pa_stream_drop(stream_.get());
    }
  }

  // A peeked fragment may end inside a frame; the rest of that frame waits for the next one, in
  // a buffer of the widest frame's size.
  void deliver(const uint8_t* data, size_t size) {
    const size_t frameBytes = format_.bytesPerFrame();
    if (partialBytes_ > 0) {
      const size_t take = std::min(frameBytes - partialBytes_, size);
      std::memcpy(partial_.data() + partialBytes_, data, take);
      partialBytes_ += take;
      data += take;
      size -= take;
      if (partialBytes_ < frameBytes) return;
      engine_->process(partial_.data(), nullptr, 1);
      partialBytes_ = 0;
    }
    const long frames = static_cast<long>(size / frameBytes);
    if (frames > 0) engine_->process(data, nullptr, frames);
    partialBytes_ = size - size_t(frames) * frameBytes;
    std::memcpy(partial_.data(), data + size_t(frames) * frameBytes, partialBytes_);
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

  PulseConnection connection_;  // outlives the stream: declared first
  PulseStream stream_;          // released under the lock (closeStream)
  // Window thread only: from an openStream that succeeded to closeStream. The stream itself may
  // still be on its way (made on the mainloop thread), so stream_ is read under the lock only.
  bool streamOpen_ = false;

  // Under the mainloop lock.
  AudioEngine* engine_ = nullptr;
  StreamFormat format_;
  bool capture_ = false;
  std::string sourceName_;  // under the mainloop lock: the last capture stream's source
  bool running_ = false;
  bool opening_ = false;  // from openStream until the server has the stream ready, or failed it
  DeviceError openFailure_ = DeviceError::kNone;  // why the open failed, when it did
  pa_time_event* timeout_ = nullptr;              // the open's deadline
  pa_seek_mode_t seek_ = PA_SEEK_RELATIVE;  // how the next write goes in
  int64_t seekOffset_ = 0;                   // and where, for PA_SEEK_ABSOLUTE
  std::vector<uint8_t> scratch_;             // what skip() throws away: sized at openStream
  uint64_t written_ = 0;  // frames handed to the server since the start or the last seek
  uint64_t heard_ = 0;    // of those, the most found heard so far
  std::array<uint8_t, kMaxFrameBytes> partial_{};  // capture: the start of a frame split across fragments
  size_t partialBytes_ = 0;
  uint64_t capturedBytes_ = 0;         // capture: bytes the server has handed over, holes too
  uint64_t captureEnd_ = UINT64_MAX;   // capture: where a stop ends the take
  std::string failure_;

  StreamDevice movedTo_;   // the device of the last move
  bool infoCame_ = false;  // the device's info of the last move has come (it ends with eol)

  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> holeFrames_{0};
  std::atomic<uint64_t> moves_{0};
};

}  // namespace

std::unique_ptr<AudioBackend> makePulseBackend() { return std::make_unique<PulseBackend>(); }
