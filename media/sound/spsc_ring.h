#pragma once
// A single-producer/single-consumer byte ring between the audio callback (writer) and the capture
// side (reader: the capture writer's thread or the window thread, one at a time under the device's
// take lock). The buffer is allocated once; neither half allocates, locks or blocks.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class SpscRing {
 public:
  // Window thread only, with no writer running.
  explicit SpscRing(size_t capacityBytes)
      : buffer_(new (std::nothrow) uint8_t[capacityBytes]), capacity_(buffer_ ? capacityBytes : 0) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  size_t capacity() const { return capacity_; }
  // Window thread only, with no writer running: empties the ring.
  void reset() {
    written_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
  }

  class Writer {
   public:
    // Audio thread; wait-free. Copies as many of `bytes` as fit (a multiple of `unit`), returns
    // how many it copied.
    size_t write(const uint8_t* data, size_t bytes, size_t unit) {
      if (ring_.capacity_ == 0) return 0;
      const uint64_t w = ring_.written_.load(std::memory_order_relaxed);
      const uint64_t r = ring_.read_.load(std::memory_order_acquire);
      size_t room = ring_.capacity_ - static_cast<size_t>(w - r);
      size_t n = std::min(bytes, room);
      n -= n % unit;
      const size_t at = static_cast<size_t>(w % ring_.capacity_);
      const size_t first = std::min(n, ring_.capacity_ - at);
      std::memcpy(ring_.buffer_.get() + at, data, first);
      std::memcpy(ring_.buffer_.get(), data + first, n - first);
      ring_.written_.store(w + n, std::memory_order_release);
      return n;
    }

   private:
    friend class SpscRing;
    explicit Writer(SpscRing& ring) : ring_(ring) {}
    SpscRing& ring_;
  };

  class Reader {
   public:
    // Reader side only (one thread at a time). Hands everything readable to
    // `sink(const uint8_t*, size_t)` in at most two spans, then frees it; returns the number of bytes.
    template <typename Sink>
    size_t drain(Sink&& sink) {
      const uint64_t r = ring_.read_.load(std::memory_order_relaxed);
      const uint64_t w = ring_.written_.load(std::memory_order_acquire);
      const size_t n = static_cast<size_t>(w - r);
      if (n == 0) return 0;  // also when the buffer could not be had
      const size_t at = static_cast<size_t>(r % ring_.capacity_);
      const size_t first = std::min(n, ring_.capacity_ - at);
      sink(ring_.buffer_.get() + at, first);
      if (n > first) sink(ring_.buffer_.get(), n - first);
      ring_.read_.store(r + n, std::memory_order_release);
      return n;
    }

   private:
    friend class SpscRing;
    explicit Reader(SpscRing& ring) : ring_(ring) {}
    SpscRing& ring_;
  };

  Writer& writer() { return writer_; }
  Reader& reader() { return reader_; }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_;
  // Each index is written by one side only; separate cache lines keep the sides from sharing one.
  alignas(64) std::atomic<uint64_t> written_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
  alignas(64) Writer writer_{*this};
  Reader reader_{*this};
};
