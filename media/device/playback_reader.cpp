#include "media/device/playback_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// A tenth of a second per read: large enough for a disk to stream, small enough that a seek
// elsewhere has its first chunk at once.
constexpr uint64_t kChunkMaxBytes = uint64_t{1} << 20;
// Ready ahead of the play cursor: enough for a slow disk (or one woken from sleep) to catch up.
constexpr uint64_t kAheadSeconds = 2;
constexpr uint64_t kAheadMaxBytes = uint64_t{32} << 20;
// Kept behind it, for a step back of a second from what is heard, which is itself behind the
// read position by what the server holds.
constexpr uint64_t kBehindSeconds = 2;
constexpr uint64_t kBehindMaxBytes = uint64_t{16} << 20;
// Read on the window thread at a seek elsewhere, before the stream goes on: a server asks for its
// whole buffer at once after a seek drops it, and the thread could not fill that in time.
constexpr uint64_t kSeekReadDivisor = 2;  // half a second
// The thread fills up to what is kept ready, then sleeps until the callback has played half a
// second of it, and reads that back in one go: two wake-ups a second, not one per chunk (at 20 a
// second the thread cost a tenth of the program's CPU while playing). It looks at least this
// often, and at most this seldom.
constexpr uint64_t kRefillDivisor = 2;  // half a second
constexpr std::chrono::milliseconds kShortestSleep{50};
constexpr std::chrono::milliseconds kLongestSleep{1000};

uint64_t wholeFrames(uint64_t bytes, uint64_t bytesPerFrame) {
  return std::max(bytesPerFrame, bytes - bytes % bytesPerFrame);
}

}  // namespace

void PlaybackReader::start(const Element& element, uint64_t from, uint64_t end, uint64_t bytesPerFrame,
                           uint64_t bytesPerSecond) {
  stop();
  element_ = &element;
  end_ = end;
  bytesPerSecond_ = std::max<uint64_t>(bytesPerSecond, 1);
  chunk_ = static_cast<size_t>(wholeFrames(std::min(bytesPerSecond / 10, kChunkMaxBytes), bytesPerFrame));
  ahead_ = static_cast<size_t>(std::max<uint64_t>(std::min(bytesPerSecond * kAheadSeconds, kAheadMaxBytes), 4 * chunk_));
  const uint64_t behind = std::min(bytesPerSecond * kBehindSeconds, kBehindMaxBytes);
  const size_t capacity = static_cast<size_t>(ahead_ + chunk_ + behind);
  if (ring_.size() != capacity) ring_ = std::vector<uint8_t>(capacity);
  const size_t staging = static_cast<size_t>(
      std::min<uint64_t>(ahead_, wholeFrames(std::max<uint64_t>(chunk_, bytesPerSecond / kSeekReadDivisor), bytesPerFrame)));
  if (staging_.size() != staging) staging_ = std::vector<uint8_t>(staging);
  readPos_.store(from, std::memory_order_relaxed);
  writePos_.store(from, std::memory_order_relaxed);
  fillStart_ = from;
  heldOff_.store(false, std::memory_order_relaxed);
  stopping_ = false;
  // The first callbacks find their frames ready: a server fills its whole buffer at the start.
  while (writePos_.load(std::memory_order_relaxed) - from < staging_.size() && fillOnce()) {
  }
  thread_ = std::thread([this] { run(); });
}

void PlaybackReader::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(fillLock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  heldOff_.store(false, std::memory_order_relaxed);
}

void PlaybackReader::run() {
  std::unique_lock lock(fillLock_);
  while (!stopping_) {
    if (heldOff_.load(std::memory_order_acquire)) {
      wake_.wait_for(lock, kShortestSleep);
    } else if (!fillOnce()) {
      wake_.wait_for(lock, untilRefill());
    }
  }
}

std::chrono::milliseconds PlaybackReader::untilRefill() const {
  const uint64_t ready = writePos_.load(std::memory_order_relaxed) - readPos_.load(std::memory_order_acquire);
  const uint64_t refillAt = ahead_ - std::min<uint64_t>(ahead_, std::max<uint64_t>(chunk_, bytesPerSecond_ / kRefillDivisor));
  if (ready <= refillAt) return kShortestSleep;
  const auto ms = std::chrono::milliseconds((ready - refillAt) * 1000 / bytesPerSecond_);
  return std::clamp(ms, kShortestSleep, kLongestSleep);
}

void PlaybackReader::nudge() { wake_.notify_one(); }

bool PlaybackReader::fillOnce() {
  const uint64_t w = writePos_.load(std::memory_order_relaxed);
  if (w >= end_) return false;
  const uint64_t r = readPos_.load(std::memory_order_acquire);
  if (w - r >= ahead_) return false;
  // What this overwrites is more than `behind` bytes before the read position: played already.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk_, end_ - w));
  const size_t at = static_cast<size_t>(w % ring_.size());
  const size_t first = std::min(n, ring_.size() - at);
  readElement(w, ring_.data() + at, first);
  if (first < n) readElement(w + first, ring_.data(), n - first);
  writePos_.store(w + n, std::memory_order_release);
  return true;
}

void PlaybackReader::readElement(uint64_t at, uint8_t* out, size_t bytes) const {
  const size_t got = element_->read(at, out, bytes);
  if (got < bytes) std::memset(out + got, 0, bytes - got);
}

size_t PlaybackReader::copy(uint8_t* out, size_t bytes) {
  const uint64_t r = readPos_.load(std::memory_order_acquire);
  const uint64_t w = writePos_.load(std::memory_order_acquire);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, w - r));
  const size_t at = static_cast<size_t>(r % ring_.size());
  const size_t first = std::min(n, ring_.size() - at);
  std::memcpy(out, ring_.data() + at, first);
  std::memcpy(out + first, ring_.data(), n - first);
  readPos_.store(r + n, std::memory_order_release);
  return n;
}

void PlaybackReader::prepare(uint64_t at) {
  seekTo_ = at;
  const uint64_t r = readPos_.load(std::memory_order_acquire);
  const uint64_t w = writePos_.load(std::memory_order_acquire);
  // Ahead in what is ready: only the read position moves, and moving it forward only makes room.
  inMemory_ = at >= r && at < w;
  if (inMemory_) return;
  heldOff_.store(true, std::memory_order_release);
  std::lock_guard lock(fillLock_);  // the chunk being read, if any, is in
  // With the thread held off, everything of this fill that the ring still holds is intact:
  // behind the read position too, for a step back.
  const uint64_t held = std::min<uint64_t>(w - fillStart_, ring_.size() - chunk_);
  inMemory_ = at >= w - held && at < w;
  if (inMemory_) return;
  staged_ = static_cast<size_t>(std::min<uint64_t>(staging_.size(), end_ > at ? end_ - at : 0));
  readElement(at, staging_.data(), staged_);
}

void PlaybackReader::place() {
  if (!inMemory_) {
    std::lock_guard lock(fillLock_);  // the thread is held off: at once
    fillStart_ = seekTo_;
    const size_t at = static_cast<size_t>(seekTo_ % ring_.size());
    const size_t first = std::min(staged_, ring_.size() - at);
    std::memcpy(ring_.data() + at, staging_.data(), first);
    std::memcpy(ring_.data(), staging_.data() + first, staged_ - first);
    writePos_.store(seekTo_ + staged_, std::memory_order_release);
  }
  readPos_.store(seekTo_, std::memory_order_release);
}

void PlaybackReader::resume() {
  // Also after a seek inside what was ready: a seek ahead may leave less ready than the thread's
  // sleep was reckoned for.
  heldOff_.store(false, std::memory_order_release);
  wake_.notify_one();
}
