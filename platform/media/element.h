#pragma once
// The open element's PCM bytes, held in blocks rather than one array: a recording is spliced in by
// moving block handles, never by moving the hours of audio around it, and no single allocation
// grows with the element.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using Block = std::vector<uint8_t>;

// The frames recorded since record began, appended block by block so that an append never moves
// what is there: bytes once appended stay where they are until the take is released, so a span
// over them stays valid while more is appended. While recording, the capture writer and the
// window thread append under the device's take lock; clear and release are for the window thread
// with the writer stopped.
class Take {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  // Under the take lock. May throw std::bad_alloc, keeping what was appended before.
  void append(const uint8_t* data, size_t bytes);
  // Window thread only, with the writer stopped.
  void clear();
  std::vector<Block> release();
  // Any thread; wait-free. What has been appended so far.
  uint64_t bytes() const { return bytes_.load(std::memory_order_acquire); }
  // Under the take lock: the bytes [from, to) as spans over the blocks.
  void spans(uint64_t from, uint64_t to, std::vector<std::span<const uint8_t>>* out) const;

 private:
  std::vector<Block> blocks_;
  std::atomic<uint64_t> bytes_{0};
};

class Element {
 public:
  struct Cursor {
    size_t block = 0;
    size_t offset = 0;
  };

  // Window thread only, with no playback running.
  void clear();
  // Appends a block as read from a file. May throw std::bad_alloc.
  void append(Block block);
  // Puts `blocks` in at byte `at`. May throw std::bad_alloc, leaving the element as it was.
  void insert(uint64_t at, std::vector<Block> blocks);

  uint64_t bytes() const { return bytes_; }
  // The bytes [from, to) as spans over the blocks. Window thread only.
  void spans(uint64_t from, uint64_t to, std::vector<std::span<const uint8_t>>* out) const;
  // Window thread only: where byte `at` lies.
  Cursor cursorAt(uint64_t at) const;
  // Audio thread; wait-free. Copies `bytes` from `cursor` on and moves it past them; the element
  // must hold them, and nobody may change it meanwhile.
  void copy(Cursor& cursor, uint8_t* out, size_t bytes) const;

 private:
  void index();
  std::vector<Block> blocks_;
  std::vector<uint64_t> starts_;  // byte offset of each block
  uint64_t bytes_ = 0;
};
