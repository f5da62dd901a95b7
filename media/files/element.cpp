/*
 * Holds PCM as lists of pieces, each a byte range of a shared store, so inserting, slicing and
 * splitting rewrite the lists and leave the audio where it is. Recorded bytes grow in fixed
 * blocks; ranges reported as written to disk replace those blocks, and a release turns the whole
 * take into pieces ready for an insert. Reads find the piece by its start offset, then pass
 * through to its store. The offsets must match the piece list, and empty pieces are kept out so
 * that they strictly increase.
 */
#include "media/files/element.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <utility>

const std::string& PieceStore::name() const {
  static const std::string none;
  return none;
}

void FileStore::read(uint64_t at, uint8_t* out, size_t bytes) const {
  const size_t got = preadAll(fd_.get(), offset_ + at, out, bytes);
  if (got == bytes) return;
  // Cut short or rewritten under us: what is gone plays as silence, and the device says so once.
  std::memset(out + got, silence_, bytes - got);
  // Relaxed is enough: the flag stands alone and no other data is read on the strength of it.
  shrunk_.store(true, std::memory_order_relaxed);
}

void MemoryStore::read(uint64_t at, uint8_t* out, size_t bytes) const {
  std::memcpy(out, block_->data() + at, bytes);
}

namespace {

// Plain bytes that someone else owns for as long as the element over them is used.
class SpanStore : public PieceStore {
 public:
  explicit SpanStore(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  void read(uint64_t at, uint8_t* out, size_t bytes) const override { std::memcpy(out, bytes_.data() + at, bytes); }
  uint64_t memoryBytes() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

Element Element::ofSpans(std::span<const std::span<const uint8_t>> spans) {
  Element out;
  for (const auto& span : spans) out.append(Piece{std::make_shared<SpanStore>(span), 0, span.size()});
  return out;
}

void Element::clear() {
  pieces_.clear();
  starts_.clear();
  bytes_ = 0;
}

void Element::index() {
  starts_.resize(pieces_.size());
  uint64_t at = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    starts_[i] = at;
    at += pieces_[i].bytes;
  }
  bytes_ = at;
}

// Constant time per piece (amortised): a decoded open appends thousands of them.
void Element::append(Piece piece) {
  if (piece.bytes == 0) return;
  // The running total is the new piece's start. It is taken back if the second push fails, so both
  // lists keep the same length.
  starts_.push_back(bytes_);
  try {
    pieces_.push_back(std::move(piece));
  } catch (...) {
    starts_.pop_back();
    throw;
  }
  bytes_ += pieces_.back().bytes;
}

void Element::append(Block block) {
  // Taken before the move below, which leaves the block without its bytes.
  const uint64_t bytes = block.size();
  append(Piece{std::make_shared<MemoryStore>(std::make_shared<const Block>(std::move(block))), 0, bytes});
}

void Element::append(const Element& other) {
  for (const Piece& piece : other.pieces_) append(piece);
}

// Needs `at` below the element's length. With starts 0 and 100, byte 100 gives piece 1 and byte 99
// gives piece 0.
size_t Element::pieceAt(uint64_t at) const {
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
  return static_cast<size_t>(std::distance(starts_.begin(), next) - 1);
}

void Element::insert(uint64_t at, const std::vector<Piece>& pieces) {
  // Built beside the old list, so running out of memory changes nothing.
  std::vector<Piece> next;
  next.reserve(pieces_.size() + pieces.size() + 1);
  at = std::min(at, bytes_);
  size_t i = 0;
  // With pieces of 100 and 50 bytes, an insert at 130 copies the first and splits the second into
  // 30 and 20; one at 100 falls on the boundary and splits nothing.
  for (; i < pieces_.size() && starts_[i] + pieces_[i].bytes <= at; ++i) next.push_back(pieces_[i]);
  std::vector<uint64_t> starts;
  // Room for the new starts is reserved before the swaps, so the resize in index() cannot allocate
  // and fail once the element has changed.
  starts.reserve(next.capacity());
  if (i < pieces_.size() && starts_[i] < at) {
    // The piece the insert falls into is split in two over the same store.
    const Piece& split = pieces_[i];
    const uint64_t head = at - starts_[i];
    next.push_back({split.store, split.from, head});
    for (const Piece& p : pieces) if (p.bytes > 0) next.push_back(p);
    next.push_back({split.store, split.from + head, split.bytes - head});
    ++i;
  } else {
    for (const Piece& p : pieces) if (p.bytes > 0) next.push_back(p);
  }
  for (; i < pieces_.size(); ++i) next.push_back(pieces_[i]);
  starts_.swap(starts);
  pieces_.swap(next);
  index();
}

Element Element::slice(uint64_t from, uint64_t to) const {
  Element out;
  to = std::min(to, bytes_);
  if (from >= to) return out;
  // With pieces of 100 and 50 bytes, the slice [80, 120) takes the last 20 bytes of the first and
  // the first 20 of the second.
  for (size_t i = pieceAt(from); i < pieces_.size() && starts_[i] < to; ++i) {
    const Piece& p = pieces_[i];
    const uint64_t a = std::max(from, starts_[i]) - starts_[i];
    const uint64_t b = std::min(to, starts_[i] + p.bytes) - starts_[i];
    out.append(Piece{p.store, p.from + a, b - a});
  }
  return out;
}

uint64_t Element::memoryBytes() const {
  std::unordered_set<const PieceStore*> seen;
  uint64_t bytes = 0;
  for (const Piece& p : pieces_) {
    // The halves of a split share one store, which counts whole even when its pieces cover only
    // part of it.
    if (seen.insert(p.store.get()).second) bytes += p.store->memoryBytes();
  }
  return bytes;
}

size_t Element::read(uint64_t at, uint8_t* out, size_t bytes) const {
  if (at >= bytes_) return 0;
  // Clamped to the element's end, so the loop below finishes before it runs out of pieces.
  bytes = static_cast<size_t>(std::min<uint64_t>(bytes, bytes_ - at));
  size_t done = 0;
  for (size_t i = pieceAt(at); done < bytes; ++i) {
    const Piece& p = pieces_[i];
    const uint64_t offset = at + done - starts_[i];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes - done, p.bytes - offset));
    p.store->read(p.from + offset, out + done, n);
    done += n;
  }
  return done;
}

bool Element::shrunkFile(std::string* name) const {
  for (const Piece& p : pieces_) {
    if (p.store->shrunk()) {
      *name = p.store->name();
      return true;
    }
  }
  return false;
}

void Take::append(const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    // A full last block may already have been let go; its length is then a multiple of the block
    // size, so a new one is made before back() is used.
    if (blocks_.empty() || bytes_.load(std::memory_order_relaxed) % kBlockBytes == 0) {
      auto block = std::make_shared<Block>();
      block->reserve(kBlockBytes);
      blocks_.push_back(std::move(block));
    }
    Block& block = *blocks_.back();
    const size_t n = std::min(bytes, kBlockBytes - block.size());
    // Stays within the reserved capacity, so bytes that earlier pieces point at do not move.
    block.insert(block.end(), data, data + n);
    data += n;
    bytes -= n;
    bytes_.store(bytes_.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
}

void Take::clear() {
  blocks_.clear();
  disk_.clear();
  diskBytes_ = 0;
  freed_ = 0;
  bytes_.store(0, std::memory_order_release);
}

std::vector<Piece> Take::release() {
  std::vector<Piece> out;
  // The pieces share ownership of their blocks and spools, so the clear that follows frees nothing
  // they need.
  pieces(0, bytes(), &out);
  clear();
  return out;
}

void Take::pieces(uint64_t from, uint64_t to, std::vector<Piece>* out) const {
  to = std::min(to, bytes());
  uint64_t at = 0;
  for (const Piece& p : disk_) {
    const uint64_t a = std::max(from, at);
    const uint64_t b = std::min(to, at + p.bytes);
    if (a < b) out->push_back({p.store, p.from + (a - at), b - a});
    at += p.bytes;
  }
  // Every block but the last is full, so where a byte lies is a division.
  from = std::max(from, diskBytes_);
  // Starts at or after diskBytes_, where no block has been let go, so the pointer is never null.
  while (from < to) {
    const std::shared_ptr<Block>& block = blocks_[static_cast<size_t>(from / kBlockBytes)];
    const size_t offset = static_cast<size_t>(from % kBlockBytes);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, block->size() - offset));
    out->push_back({std::make_shared<MemoryStore>(block), offset, n});
    from += n;
  }
}

void Take::onDisk(uint64_t from, uint64_t bytes, std::shared_ptr<const PieceStore> store, uint64_t storeFrom) {
  const uint64_t end = std::min(from + bytes, this->bytes());
  // A range that would leave a hole, or that adds nothing new, is ignored: disk_ must cover the
  // take from byte 0 without gaps.
  if (from > diskBytes_ || end <= diskBytes_) return;
  // With 120 bytes on disk, a report of [100, 150) skips 20 and adds the last 30.
  const uint64_t skip = diskBytes_ - from;
  disk_.push_back({std::move(store), storeFrom + skip, end - diskBytes_});
  diskBytes_ = end;
  // A block is let go once all of it is on disk; a piece made of it earlier keeps it meanwhile.
  for (; freed_ < blocks_.size() && (freed_ + 1) * uint64_t{kBlockBytes} <= diskBytes_; ++freed_) blocks_[freed_].reset();
}

uint64_t Take::memoryBytes() const {
  uint64_t bytes = 0;
  for (const auto& block : blocks_) {
    if (block) bytes += block->size();
  }
  return bytes;
}
