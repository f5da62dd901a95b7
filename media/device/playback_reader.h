#pragma once
// The playback reader: a thread of its own that reads the element ahead of the play cursor into
// memory, so the audio callback only ever copies bytes that are there already. It never reads a
// file, waits on a lock or allocates; a slow disk has two seconds ready ahead to catch up in.
//
// The memory is one ring over element bytes: the byte at element offset p sits at p % capacity.
// The reader thread writes ahead of the read position and publishes how far it got; the callback
// moves the read position. Behind the read position the ring keeps about a second of what was
// played, so a step back lands in memory too. A seek inside what is ready moves the read position
// and nothing else; a seek elsewhere holds the thread off, reads the new place's first chunk on
// the window thread, and puts it in with no callback running.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/files/element.h"

class PlaybackReader {
 public:
  PlaybackReader() = default;
  ~PlaybackReader() { stop(); }
  PlaybackReader(const PlaybackReader&) = delete;
  PlaybackReader& operator=(const PlaybackReader&) = delete;

  // Window thread only, with no stream running. Reads `element` (which nobody changes until
  // stop) from byte `from` up to `end`: the first chunk before it returns, the rest on the thread.
  void start(const Element& element, uint64_t from, uint64_t end, uint64_t bytesPerFrame, uint64_t bytesPerSecond);
  // Window thread only, once no callback runs any more. Joins the thread.
  void stop();

  // Audio thread; wait-free. Copies up to `bytes` of what is ready at the read position and moves
  // past them; returns how many (whole frames).
  size_t copy(uint8_t* out, size_t bytes);
  // Audio thread; wait-free. Whether the thread is held off for a seek (nothing more will come
  // until it is placed).
  bool heldOff() const { return heldOff_.load(std::memory_order_acquire); }
  // Any thread. Wakes the thread now rather than at its next look: for a backend with no clock,
  // whose callback waits for what is read.
  void nudge();

  // A seek, window thread only, in three steps. prepare(at) finds whether `at` is in memory; if
  // not, it holds the thread off and reads the first chunk there. place() runs with no callback
  // running (inside the backend's seek) and moves the read position there. resume() lets the
  // thread go on.
  void prepare(uint64_t at);
  void place();
  void resume();

  // Window thread only. Bytes of the ring: the memory the reader holds.
  size_t capacity() const { return ring_.size(); }

 private:
  void run();
  // Reader thread (or the window thread while it is held off). Reads the next chunk ahead, if
  // there is room for it; false when there is nothing to do.
  bool fillOnce();
  // Reader thread. How long it may sleep before what is ready falls to where it reads again.
  std::chrono::milliseconds untilRefill() const;
  void readInto(uint64_t at, const uint8_t* from, size_t bytes);
  void readElement(uint64_t at, uint8_t* out, size_t bytes) const;

  const Element* element_ = nullptr;
  uint64_t end_ = 0;
  uint64_t bytesPerSecond_ = 1;
  size_t chunk_ = 0;   // bytes read at a time, whole frames
  size_t ahead_ = 0;   // bytes kept ready ahead of the read position
  std::vector<uint8_t> ring_;
  std::vector<uint8_t> staging_;  // a seek's first chunk, read on the window thread

  // Element offsets. The thread writes [readPos_, writePos_) ahead; [fillStart_, writePos_) is
  // what this fill has read, of which the last capacity() bytes are in the ring.
  std::atomic<uint64_t> readPos_{0};   // moved by the callback, and by place()
  std::atomic<uint64_t> writePos_{0};  // moved by the reader thread, and by place()
  uint64_t fillStart_ = 0;  // under fillLock_

  // Set by prepare() for a seek outside memory, until resume().
  std::atomic<bool> heldOff_{false};
  uint64_t seekTo_ = 0;
  size_t staged_ = 0;
  bool inMemory_ = false;

  std::thread thread_;
  std::mutex fillLock_;  // held by the thread across each chunk's read, and by a seek outside memory
  std::condition_variable wake_;
  bool stopping_ = false;  // under fillLock_
};
