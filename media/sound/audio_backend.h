#pragma once
// The seam between the wave-audio device and the sound system. A backend moves frames between a
// device and the engine and does nothing else; PulseBackend is the real one, VirtualBackend the
// one tests drive by hand.
#include <cstdint>
#include <functional>
#include <string>

#include "media/core/device_error.h"
#include "media/core/wave_format.h"

// What a backend's callback calls: one call per block, frames in the stream's format (StreamFormat:
// the element's rate and channels, 1 to 8, in 16-bit or float samples); the engine converts them
// to and from the element's own.
class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // Called by the backend alone, never two calls at once: on its audio thread from the stream's
  // callbacks, and on the window thread inside start(), stop() and seekPlayback() (with the
  // callbacks held off). Its body never blocks, locks, allocates or logs. Capture: `input` holds
  // `frames` frames, `output` is null; returns `frames`. Playback: `input` is null, fills `output`
  // with up to `frames` frames and returns how many it wrote; fewer than asked means the element
  // has ended.
  virtual long process(const uint8_t* input, uint8_t* output, long frames) = 0;
};

enum class StreamDirection { kCapture, kPlayback };

// The device a stream is on, as the desktop names it.
struct StreamDevice {
  std::string name;
  bool monitor = false;  // capture: what a speaker plays, not a microphone
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Window thread only. Opens one stream in `format` (16-bit or float samples, any rate, 1 to 8
  // channels in the wave file's order); `engine` must outlive it. On failure
  // returns the cause and leaves no stream; `detail` receives the technical facts, for standard
  // error and not for the user (ErrorDetail::str()).
  virtual DeviceError openStream(StreamDirection direction, const StreamFormat& format,
                                 AudioEngine* engine, std::string* detail) = 0;
  // Window thread only, with or without a stream of its own running. Whether the sound system
  // takes a playback stream in `format` at all: kFormatNotPlayable when it refuses that rate or
  // channel count, kNone when it takes it or cannot say (no server now: playing will tell). Opens
  // nothing that outlives the call.
  virtual DeviceError checkFormat(const StreamFormat& format, std::string* detail) {
    (void)format;
    (void)detail;
    return DeviceError::kNone;
  }
  // Window thread only. Callbacks begin after a successful start.
  virtual DeviceError start(std::string* detail) = 0;
  // Window thread only. When it returns, no callback runs and none will.
  virtual void stop() = 0;
  // Window thread only. Stops if needed and releases the stream; safe without one.
  virtual void closeStream() = 0;

  // Window thread only. Playback: frames the device has played (heard) since start, or since the
  // last seekPlayback.
  virtual uint64_t playedFrames() = 0;
  // Window thread only; a running playback stream. With no callback running, calls `moveCursor`
  // (the engine moves its read cursor), then drops every frame handed over and not heard yet: the
  // same stream goes on from the new cursor, and playedFrames() counts from here. Nothing is
  // closed or opened. On failure the stream is still running (from the moved cursor).
  virtual DeviceError seekPlayback(const std::function<void()>& moveCursor, std::string* detail) = 0;
  // Any thread; wait-free. Set when the running stream failed (device gone, server gone).
  virtual bool streamFailed() const = 0;
  // Any thread; wait-free. Playback: set when every frame handed over has been played.
  virtual bool playbackDrained() const = 0;
  // Any thread. Frames come at the pace of a device's clock, so frames missing against the clock
  // were dropped on the way. Not so for a backend that a test pumps by hand.
  virtual bool paced() const { return true; }
  // Any thread. Capture: frames of this stream that the server said it had not got (a hole in
  // the stream), handed to the engine as silence so that what follows keeps its time; they count
  // as lost. Counted from openStream.
  virtual uint64_t lostFrames() const { return 0; }
  // Any thread; wait-free. How often the server moved the running stream to another device (the
  // default changed, a move in a mixer, a device unplugged) since openStream.
  virtual uint64_t deviceMoves() const { return 0; }
  // Window thread only. The device the stream was last moved to; empty before any move.
  virtual StreamDevice movedTo() const { return {}; }
  // Window thread only. After streamFailed(): kNone when the stream failed while running (device
  // gone, server gone); otherwise it never started, and this is the cause openStream would have
  // returned had it waited for the server (a backend may return from openStream and start before
  // the server has answered, so that a frozen server never holds up the window).
  virtual DeviceError streamFailureCause() const { return DeviceError::kNone; }
  // Window thread only. After streamFailed(): the technical facts of the failure, as `detail` above.
  virtual std::string streamFailureDetail() const = 0;
  // Window thread only. The source the last capture stream opened records from, as the sound
  // server names it; empty when the backend cannot tell.
  virtual std::string captureSourceName() const { return {}; }
};
