#pragma once
// The open element: a sequence of pieces over audio where it already is. The opened file's data
// is read in place through the descriptor we hold, a take is read from its spool, and only what
// is not on disk yet (the part of a take the capture writer has not written) lives in memory. A
// recording is spliced in by inserting pieces, and a seek while recording splits one: nothing
// moves the audio around it, and memory does not grow with the element's length.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "media/core/posix_file.h"

// Leaves a new block's bytes unset: a block is filled from the ring as soon as it is made, and
// zeroing it first would be one more pass over the audio.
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

// Where a piece's bytes are. A store never changes the bytes it has handed out: pieces over it
// may be read from any thread at once.
class PieceStore {
 public:
  virtual ~PieceStore() = default;
  // Any thread, concurrently. Fills `out` with the store's bytes [at, at + bytes). What a file no
  // longer holds (cut short under us) reads as silence, and shrunk() says so from then on.
  virtual void read(uint64_t at, uint8_t* out, size_t bytes) const = 0;
  // Any thread. Bytes of PCM the store holds in memory.
  virtual uint64_t memoryBytes() const { return 0; }
  // Any thread. A store that is a file: its descriptor and where the store's byte 0 is in it;
  // -1 for one in memory.
  virtual int descriptor() const { return -1; }
  virtual uint64_t fileOffset() const { return 0; }
  // Any thread; wait-free. A read found the file shorter than what was opened.
  virtual bool shrunk() const { return false; }
  // The file's name as the user gave it, for telling them; empty for memory.
  virtual const std::string& name() const;
};

// Bytes of a file we hold open: renamed, deleted or replaced meanwhile, the descriptor still
// reads what was opened. Read with pread, never mapped, so a file cut short under us is silence
// and not a SIGBUS.
class FileStore : public PieceStore {
 public:
  // `silence` is the byte a missing sample reads as (0x80 for 8-bit PCM, 0 otherwise).
  FileStore(FileDescriptor fd, uint64_t offset, std::string name, uint8_t silence)
      : fd_(std::move(fd)), offset_(offset), name_(std::move(name)), silence_(silence) {}
  void read(uint64_t at, uint8_t* out, size_t bytes) const override;
  int descriptor() const override { return fd_.get(); }
  uint64_t fileOffset() const override { return offset_; }
  bool shrunk() const override { return shrunk_.load(std::memory_order_relaxed); }
  const std::string& name() const override { return name_; }

 private:
  FileDescriptor fd_;
  uint64_t offset_;
  std::string name_;
  uint8_t silence_;
  mutable std::atomic<bool> shrunk_{false};
};

// Bytes in memory: a block of a take that is not on disk yet, or bytes handed to us as such.
// Only the block's first `size()` bytes at the time a piece is made are read through it; a block
// that grows meanwhile never moves (its capacity is reserved).
class MemoryStore : public PieceStore {
 public:
  explicit MemoryStore(std::shared_ptr<const Block> block) : block_(std::move(block)) {}
  void read(uint64_t at, uint8_t* out, size_t bytes) const override;
  uint64_t memoryBytes() const override { return block_->size(); }

 private:
  std::shared_ptr<const Block> block_;
};

struct Piece {
  std::shared_ptr<const PieceStore> store;
  uint64_t from = 0;   // the store's first byte of it
  uint64_t bytes = 0;
};

// Bytes of PCM as a sequence of pieces. What every writer writes and the player plays: bytes()
// and read() are all a reader needs. Changed on the window thread only, with nobody reading it;
// read by any number of threads at once otherwise.
class Element {
 public:
  // Bytes that stay valid while the call that is given them runs, wrapped without a copy (the
  // spans' owner keeps them). For writers of plain bytes (tests, tools).
  static Element ofSpans(std::span<const std::span<const uint8_t>> spans);

  void clear();
  // Appends a piece (one of no bytes is nothing). May throw std::bad_alloc.
  void append(Piece piece);
  // Appends bytes in memory, as their own store.
  void append(Block block);
  void append(const Element& other);
  // Puts `pieces` in at byte `at`, splitting the piece there. May throw std::bad_alloc, leaving
  // the element as it was.
  void insert(uint64_t at, const std::vector<Piece>& pieces);
  // The bytes [from, to) as an element of its own, sharing the stores.
  Element slice(uint64_t from, uint64_t to) const;

  uint64_t bytes() const { return bytes_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // Bytes of PCM the element holds in memory (each store counted once).
  uint64_t memoryBytes() const;
  // Any thread, with nobody changing it. Copies the bytes [at, at + bytes) (those past the end
  // are left alone) and returns how many it copied.
  size_t read(uint64_t at, uint8_t* out, size_t bytes) const;
  // Window thread only. The name of a file that a read found shorter than what was opened.
  bool shrunkFile(std::string* name) const;

 private:
  size_t pieceAt(uint64_t at) const;
  void index();
  std::vector<Piece> pieces_;
  std::vector<uint64_t> starts_;  // the element's byte at which each piece begins
  uint64_t bytes_ = 0;
};

// The frames recorded since record began. Appended in blocks, so an append never moves what is
// there; the blocks that the capture writer has put on disk are let go, and those bytes are read
// from the spool from then on. While recording, the capture writer and the window thread append
// under the device's take lock; clear and release are for the window thread with the writer held
// off or stopped.
class Take {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  // Under the take lock. May throw std::bad_alloc, keeping what was appended before.
  void append(const uint8_t* data, size_t bytes);
  // Window thread only, with the writer stopped.
  void clear();
  // Under the take lock, or with the writer held off: the whole take as pieces, the take empty.
  std::vector<Piece> release();
  // Any thread; wait-free. What has been appended so far.
  uint64_t bytes() const { return bytes_.load(std::memory_order_acquire); }
  // Under the take lock: the bytes [from, to) as pieces, from disk where they are there.
  void pieces(uint64_t from, uint64_t to, std::vector<Piece>* out) const;
  // Under the take lock. The bytes [from, from + bytes) are in `store` from `storeFrom` on: the
  // blocks wholly on disk are let go. Only what follows what is on disk already counts.
  void onDisk(uint64_t from, uint64_t bytes, std::shared_ptr<const PieceStore> store, uint64_t storeFrom);
  // Under the take lock. Bytes of PCM held in memory.
  uint64_t memoryBytes() const;

 private:
  std::vector<std::shared_ptr<Block>> blocks_;  // null once on disk
  std::vector<Piece> disk_;  // the take's bytes [0, diskBytes_), in order
  uint64_t diskBytes_ = 0;
  size_t freed_ = 0;  // blocks let go
  std::atomic<uint64_t> bytes_{0};
};
