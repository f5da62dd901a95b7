#include "media/files/element.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

void Take::append(const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    if (blocks_.empty() || blocks_.back().size() == kBlockBytes) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockBytes);
    }
    Block& block = blocks_.back();
    const size_t n = std::min(bytes, kBlockBytes - block.size());
    block.insert(block.end(), data, data + n);
    data += n;
    bytes -= n;
    bytes_.store(bytes_.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
}

void Take::clear() {
  blocks_.clear();
  bytes_.store(0, std::memory_order_release);
}

std::vector<Block> Take::release() {
  bytes_.store(0, std::memory_order_release);
  return std::exchange(blocks_, {});
}

void Take::spans(uint64_t from, uint64_t to, std::vector<std::span<const uint8_t>>* out) const {
  // Every block but the last is full, so where a byte lies is a division.
  to = std::min(to, bytes());
  while (from < to) {
    const Block& block = blocks_[static_cast<size_t>(from / kBlockBytes)];
    const size_t offset = static_cast<size_t>(from % kBlockBytes);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, block.size() - offset));
    out->emplace_back(block.data() + offset, n);
    from += n;
  }
}

void Element::clear() {
  blocks_.clear();
  starts_.clear();
  bytes_ = 0;
}

void Element::index() {
  starts_.resize(blocks_.size());
  uint64_t at = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    starts_[i] = at;
    at += blocks_[i].size();
  }
  bytes_ = at;
}

// Constant time per block (amortised): an open appends thousands of them.
void Element::append(Block block) {
  if (block.empty()) return;
  starts_.push_back(bytes_);
  try {
    blocks_.push_back(std::move(block));
  } catch (...) {
    starts_.pop_back();
    throw;
  }
  bytes_ += blocks_.back().size();
}

Element::Cursor Element::cursorAt(uint64_t at) const {
  if (blocks_.empty() || at >= bytes_) return {blocks_.size(), 0};
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
  const auto block = static_cast<size_t>(std::distance(starts_.begin(), next) - 1);
  return {block, static_cast<size_t>(at - starts_[block])};
}

void Element::insert(uint64_t at, std::vector<Block> blocks) {
  std::erase_if(blocks, [](const Block& b) { return b.empty(); });
  if (blocks.empty()) return;
  // Build the new block list beside the old one, so running out of memory changes nothing.
  std::vector<Block> next;
  next.reserve(blocks_.size() + blocks.size() + 1);
  const Cursor c = cursorAt(at);
  Block tail;
  if (c.block < blocks_.size() && c.offset > 0) {
    const Block& split = blocks_[c.block];
    tail.assign(split.begin() + static_cast<std::ptrdiff_t>(c.offset), split.end());
  }
  starts_.reserve(blocks_.size() + blocks.size() + 1);
  // Nothing below allocates: from here on the element changes as a whole.
  for (size_t i = 0; i < c.block; ++i) next.push_back(std::move(blocks_[i]));
  if (c.block < blocks_.size() && c.offset > 0) {
    blocks_[c.block].resize(c.offset);
    next.push_back(std::move(blocks_[c.block]));
  }
  for (auto& b : blocks) next.push_back(std::move(b));
  if (!tail.empty()) next.push_back(std::move(tail));
  for (size_t i = c.block + (c.offset > 0 ? 1 : 0); i < blocks_.size(); ++i) next.push_back(std::move(blocks_[i]));
  blocks_ = std::move(next);
  index();
}

void Element::spans(uint64_t from, uint64_t to, std::vector<std::span<const uint8_t>>* out) const {
  to = std::min(to, bytes_);
  if (from >= to) return;
  Cursor c = cursorAt(from);
  uint64_t left = to - from;
  while (left > 0 && c.block < blocks_.size()) {
    const Block& b = blocks_[c.block];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, b.size() - c.offset));
    out->emplace_back(b.data() + c.offset, n);
    left -= n;
    ++c.block;
    c.offset = 0;
  }
}

void Element::copy(Cursor& cursor, uint8_t* out, size_t bytes) const {
  while (bytes > 0 && cursor.block < blocks_.size()) {
    const Block& b = blocks_[cursor.block];
    const size_t n = std::min(bytes, b.size() - cursor.offset);
    std::memcpy(out, b.data() + cursor.offset, n);
    out += n;
    bytes -= n;
    cursor.offset += n;
    if (cursor.offset == b.size()) {
      ++cursor.block;
      cursor.offset = 0;
    }
  }
}
