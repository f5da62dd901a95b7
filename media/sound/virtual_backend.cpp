/*
 * Plays the part of a sound device whose clock is a frame counter that pump() advances.
 * openStream() stores the engine and zeroes the counters, start() opens the gate and raises the
 * running flag, and pump() then calls the engine's process() block by block. `handed_` counts
 * frames the engine gave and `elapsed_` counts frames of time, and playedFrames() derives from the
 * two what has been heard. stop() and seekPlayback() close the gate that pump() must pass for each
 * block.
 */
#include "media/sound/virtual_backend.h"

#include <algorithm>
#include <utility>

#include "media/core/error_log.h"
#include "media/sound/sample_conversion.h"

DeviceError VirtualBackend::openStream(StreamDirection direction, const StreamFormat& format,
                                       AudioEngine* engine, std::string* detail) {
  // Closing first clears `engine_`, so each failure return below leaves no stream, and start()
  // then answers kUnknown.
  closeStream();
  if (failOpen_ != DeviceError::kNone) {
    *detail = ErrorDetail().backend("virtual").call("openStream").code(std::to_string(int(failOpen_))).str();
    // The exchange hands back the armed code and disarms it, so the following open can succeed.
    return std::exchange(failOpen_, DeviceError::kNone);
  }
  if (checkFormat(format, detail) != DeviceError::kNone) return DeviceError::kStreamRefused;
  engine_ = engine;
  direction_ = direction;
  format_ = format;
  failed_ = false;
  serverLost_ = 0;
  drained_ = false;
  ending_ = false;
  handed_ = 0;
  elapsed_ = 0;
  ++streamsOpened_;
  return DeviceError::kNone;
}

DeviceError VirtualBackend::checkFormat(const StreamFormat& format, std::string* detail) {
  if (format.rate <= highestRate_) return DeviceError::kNone;
  *detail = ErrorDetail().backend("virtual").call("checkFormat").code("rate").str();
  return DeviceError::kFormatNotPlayable;
}

DeviceError VirtualBackend::start(std::string* detail) {
  if (!engine_) return DeviceError::kUnknown;
  if (failStart_ != DeviceError::kNone) {
    *detail = ErrorDetail().backend("virtual").call("start").code(std::to_string(int(failStart_))).str();
    return std::exchange(failStart_, DeviceError::kNone);
  }
  // The gate opens before the flag is raised: a pump() that saw the flag first would meet a closed
  // gate and break off. stop() goes the other way round.
  gate_.open();
  running_.store(true, std::memory_order_release);
  return DeviceError::kNone;
}

void VirtualBackend::stop() {
  running_.store(false, std::memory_order_release);
  gate_.close();
}

void VirtualBackend::closeStream() {
  stop();
  engine_ = nullptr;
}

uint64_t VirtualBackend::playedFrames() {
  // The device buffer holds `latency_` frames: a frame is heard that long after it was handed over.
  const uint64_t elapsed = elapsed_.load(std::memory_order_acquire);
  // The comparison keeps the unsigned subtraction from wrapping. With a latency of 480, 300
  // elapsed frames give 0 heard and 1000 give 520; if only 400 were handed over, the result is
  // 400.
  const uint64_t heard = elapsed > latency_ ? elapsed - latency_ : 0;
  return std::min(heard, handed_.load(std::memory_order_acquire));
}

DeviceError VirtualBackend::seekPlayback(const std::function<void()>& moveCursor, std::string*) {
  // As a real device drops its buffer: what was handed over and not heard is gone, and the
  // stream goes on from the new cursor.
  const bool wasRunning = running();
  // The gate is shut while the cursor moves and the counters go back to zero, so pump() starts no
  // block that mixes the old position with the new counts.
  gate_.close();
  moveCursor();
  if (engine_ && direction_ == StreamDirection::kPlayback) {
    ++seeksInStream_;
    handed_ = 0;
    elapsed_ = 0;
    ending_ = false;
    drained_ = false;
  }
  // A stream that was stopped keeps its gate closed until start().
  if (wasRunning) gate_.open();
  return DeviceError::kNone;
}

uint64_t VirtualBackend::pump(uint64_t frames, long block) {
  // A block of zero frames would never reduce `left`, and the loop below would not end.
  if (!running() || failed_.load(std::memory_order_acquire) || block <= 0) return 0;
  const size_t bpf = format_.bytesPerFrame();
  std::vector<uint8_t> buffer(static_cast<size_t>(block) * bpf);
  uint64_t moved = 0;
  for (uint64_t left = frames; left > 0;) {
    // The pass is taken anew for each block and held to the end of the iteration, so a stop or a
    // seek can come in between two blocks. The flags are read again because they may have changed
    // since the last one.
    const CallbackGate::Pass inCallback(gate_);
    if (!inCallback || !running() || failed_.load(std::memory_order_acquire)) break;
    const long n = static_cast<long>(std::min<uint64_t>(left, static_cast<uint64_t>(block)));
    const size_t bytes = static_cast<size_t>(n) * bpf;
    left -= static_cast<uint64_t>(n);
    if (direction_ == StreamDirection::kCapture) {
      {
        std::lock_guard lock(buffers_);
        // With 10000 bytes of input, 8192 of them used, a block of 4096 bytes gets 1808 from the
        // input and 2288 zeros.
        const size_t have = std::min(bytes, input_.size() - std::min(inputAt_, input_.size()));
        std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(inputAt_), have, buffer.begin());
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(have),
                  buffer.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{0});
        inputAt_ += have;
      }
      moved += static_cast<uint64_t>(engine_->process(buffer.data(), nullptr, n));
      if (blockHook_) blockHook_();
      elapsed_.fetch_add(static_cast<uint64_t>(n), std::memory_order_release);
      continue;
    }
    long given = 0;
    // Once the engine has come up short it is not asked again; later blocks only let time pass
    // until the latency has run out.
    if (!ending_.load(std::memory_order_relaxed)) {
      given = engine_->process(nullptr, buffer.data(), n);
      {
        std::lock_guard lock(buffers_);
        played_.insert(played_.end(), buffer.begin(), buffer.begin() + given * static_cast<long>(bpf));
      }
      moved += static_cast<uint64_t>(given);
      // Raised before `elapsed_`, so a playedFrames() that sees the new time also sees these
      // frames.
      handed_.fetch_add(static_cast<uint64_t>(given), std::memory_order_release);
      if (blockHook_) blockHook_();
      // Fewer frames than asked: the stream drains what it holds, then reports it.
      if (given < n) ending_.store(true, std::memory_order_relaxed);
    }
    elapsed_.fetch_add(static_cast<uint64_t>(n), std::memory_order_release);
    // With a latency of 960 and blocks of 480, an engine that gives 480 frames and then none is
    // drained in the third block: 1440 elapsed less 960 is the 480 handed over.
    if (ending_.load(std::memory_order_relaxed) && playedFrames() >= handed_.load()) {
      drained_.store(true, std::memory_order_release);
      break;
    }
  }
  return moved;
}

void VirtualBackend::setInput(std::vector<uint8_t> pcm) {
  std::lock_guard lock(buffers_);
  input_ = std::move(pcm);
  inputAt_ = 0;
}

void VirtualBackend::setInput(const WaveFormat& as, const std::vector<uint8_t>& pcm) {
  const size_t samples = pcm.size() / as.bytesPerSample();
  // A stream sample takes 2 bytes as kS16 and 4 otherwise; a partial sample at the end of `pcm`
  // was dropped by the division above.
  std::vector<uint8_t> stream(samples * (streamFormatFor(as).sample == StreamSample::kS16 ? 2 : 4));
  elementToStream(as, pcm.data(), stream.data(), samples);
  setInput(std::move(stream));
}

std::vector<uint8_t> VirtualBackend::played(const WaveFormat& as) const {
  const std::vector<uint8_t> stream = played();
  const size_t samples = stream.size() / (streamFormatFor(as).sample == StreamSample::kS16 ? 2 : 4);
  std::vector<uint8_t> out(samples * as.bytesPerSample());
  streamToElement(as, stream.data(), out.data(), samples);
  return out;
}

std::vector<uint8_t> VirtualBackend::played() const {
  std::lock_guard lock(buffers_);
  return played_;
}

void VirtualBackend::clearPlayed() {
  std::lock_guard lock(buffers_);
  played_.clear();
}

std::string VirtualBackend::streamFailureDetail() const {
  return ErrorDetail().backend("virtual").call("vanish").str();
}
