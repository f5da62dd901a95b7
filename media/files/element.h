#pragma once
// The open element's PCM bytes, held in blocks rather than one array: a recording is spliced in by
// moving block handles, never by moving the hours of audio around it, and no single allocation
// grows with the element.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// Leaves a new block's bytes unset: a block is filled from a file or from the ring as soon as it
// is made, and zeroing it first would be one more pass over hours of audio.
template <class T, class Base = std::allocator<T>>
struct UninitializedAllocator : Base {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };
  using Base::Base;
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<Base>::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
  }
};
using Block = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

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
