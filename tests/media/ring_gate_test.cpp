// The ring and the callback gate together, on threads of their own as the device runs them: a
// callback that writes blocks into the ring through the gate, a reader that drains it, and the
// window thread closing and opening the gate under them. What the reader gets is exactly what the
// writer was told it kept, in order and in whole frames; once close() returns no block is inside
// and none writes until open(). Under ThreadSanitizer every access they share is checked too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "media/sound/callback_gate.h"
#include "media/sound/spsc_ring.h"

namespace {

// The byte at `index` of the stream the callback produces: counting, so a lost, doubled or
// misplaced byte shows.
uint8_t streamByte(uint64_t index) { return static_cast<uint8_t>(index % 251); }

struct RingGateCase {
  const char* name;
  size_t capacityBytes;
  size_t frameBytes;
  size_t blockFrames;
  bool drained;  // false: nobody reads, so the ring fills and the callback's writes fall short
};

class RingAndGate : public ::testing::TestWithParam<RingGateCase> {};

TEST_P(RingAndGate, WhatTheReaderGetsIsWhatTheWriterKeptAndNothingWritesOnceTheGateIsClosed) {
  const RingGateCase& c = GetParam();
  SpscRing ring(c.capacityBytes);
  ASSERT_EQ(ring.capacity(), c.capacityBytes);
  CallbackGate gate;

  std::atomic<bool> quit{false};
  std::atomic<bool> inside{false};       // a block is between enter and leave
  std::atomic<uint64_t> blocks{0};       // blocks that got through the gate
  std::atomic<uint64_t> kept{0};         // bytes the ring took, as the writer was told
  std::atomic<bool> partialFrame{false};  // a write that kept part of a frame
  std::thread callback([&] {
    std::vector<uint8_t> block(c.blockFrames * c.frameBytes);
    uint64_t next = 0;  // the first byte of the stream not yet kept
    while (!quit.load(std::memory_order_acquire)) {
      const CallbackGate::Pass pass(gate);
      if (!pass) {
        std::this_thread::yield();
        continue;
      }
      inside.store(true, std::memory_order_relaxed);
      for (size_t i = 0; i < block.size(); ++i) block[i] = streamByte(next + i);
      const size_t n = ring.writer().write(block.data(), block.size(), c.frameBytes);
      if (n % c.frameBytes != 0) partialFrame.store(true, std::memory_order_relaxed);
      next += n;
      kept.store(next, std::memory_order_relaxed);
      blocks.fetch_add(1, std::memory_order_relaxed);
      inside.store(false, std::memory_order_relaxed);
    }
  });

  std::vector<uint8_t> read;
  std::atomic<bool> readerQuit{false};
  std::thread reader([&] {
    while (!readerQuit.load(std::memory_order_acquire)) {
      if (c.drained) ring.reader().drain([&](const uint8_t* data, size_t bytes) { read.insert(read.end(), data, data + bytes); });
      std::this_thread::yield();
    }
  });

  const auto waitForBlocks = [&](uint64_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocks.load() < atLeast && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return blocks.load() >= atLeast;
  };
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    gate.open();
    EXPECT_TRUE(waitForBlocks(blocks.load() + 200)) << "the callback never got through the open gate";
    gate.close();
    // close() has returned: nothing is inside, and nothing gets in however long we look.
    EXPECT_FALSE(inside.load(std::memory_order_relaxed));
    const uint64_t blocksAtClose = blocks.load();
    const uint64_t keptAtClose = kept.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blocks.load(), blocksAtClose);
    EXPECT_EQ(kept.load(), keptAtClose);
  }
  quit.store(true, std::memory_order_release);
  callback.join();
  readerQuit.store(true, std::memory_order_release);
  reader.join();
  // What is left in the ring ends the stream.
  ring.reader().drain([&](const uint8_t* data, size_t bytes) { read.insert(read.end(), data, data + bytes); });

  EXPECT_FALSE(partialFrame.load());
  ASSERT_EQ(read.size(), kept.load());
  if (!c.drained) {
    EXPECT_EQ(read.size(), c.capacityBytes / c.frameBytes * c.frameBytes) << "a full ring keeps what it holds";
  }
  size_t wrong = 0;
  for (size_t i = 0; i < read.size(); ++i) wrong += read[i] != streamByte(i);
  EXPECT_EQ(wrong, 0u) << "bytes out of order or changed";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RingAndGate,
    ::testing::Values(
        RingGateCase{"stereo8_blocksOf17", 256, 2, 17, true},
        RingGateCase{"stereo16_ringNotAWholeNumberOfFrames", 1002, 4, 512, true},
        RingGateCase{"mono8_oneFrameBlocks", 4096, 1, 1, true},
        RingGateCase{"mono16_blockLargerThanTheRing", 300, 2, 1024, true},
        RingGateCase{"stereo16_nobodyDrains", 4000, 4, 64, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
