#pragma once
// The capture writer: a thread of its own, between the audio callback and the window thread. It
// drains the ring into the take ten times a second, so the ring never fills while the window
// thread is busy, and writes the take to the spool as it grows, syncing it once a second. More
// often cost a fifth of parecord's whole CPU in wake-ups (every 20 ms: 0.27 s a minute; every
// 100 ms: 0.07), for nothing: the ring holds 100 s.
//
// The ring's reading side and the take's growth are shared with the window thread, which drains
// too before it answers a query: both do so only under the take lock, so the ring keeps one
// reader at a time. Disk writes happen outside that lock: the window thread never waits on a disk.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/arrival_watch.h"
#include "media/device_error.h"
#include "media/element.h"
#include "media/spool_file.h"
#include "media/spsc_ring.h"
#include "media/unsaved_audio.h"
#include "media/wave_format.h"

// A spool of one take: the take's bytes [fromByte, fromByte + bytes) are in the file at `path`.
// A take has more than one when a spool stopped growing (a full disk) and the next folder took
// the rest.
struct SpooledPiece {
  std::string path;
  uint64_t fromByte = 0;
  uint64_t bytes = 0;
};

class CaptureWriter {
 public:
  static constexpr std::chrono::milliseconds kDefaultPeriod{100};
  static constexpr std::chrono::milliseconds kSyncPeriod{1000};

  CaptureWriter() = default;
  ~CaptureWriter() { stop(); }
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Window thread only. How often the thread drains; only a test makes it longer than a burst
  // the ring can hold, to see what a full ring does.
  void setPeriod(std::chrono::milliseconds period) { period_ = period; }

  // Window thread only, before the capture stream starts. Drains `ring` into `take` (both
  // guarded by `takeLock`) until stop(). With `spoolFolders`, the take also goes to a spool in
  // the first of them that takes it, then the next when one fails.
  // With `arrived` (the frames the capture callback has had, counted by it), the writer also
  // watches them against the clock and counts what the sound server dropped on the way.
  void start(SpscRing& ring, Take& take, std::mutex& takeLock, const WaveFormat& format,
             std::vector<UnsavedAudioStore::Folder> spoolFolders, const std::atomic<uint64_t>* arrived);
  // Window thread only, once no capture callback runs any more. Drains what is left, writes and
  // syncs the spool, closes it and joins the thread. Returns the take's spools, in take order.
  std::vector<SpooledPiece> stop();

  // Caller holds the take lock. Moves everything readable from the ring into the take; kOutOfMemory
  // when the take could not grow, leaving in the ring what did not fit.
  static DeviceError drain(SpscRing& ring, Take& take);

  // Any thread; wait-free. The take could not grow: the window thread stops the recording.
  bool outOfMemory() const { return outOfMemory_.load(std::memory_order_acquire); }
  // Any thread; wait-free. No folder takes the spool any more because the disk is full: the rest
  // of the take is held only in memory.
  bool diskFull() const { return diskFull_.load(std::memory_order_acquire); }
  // Any thread; wait-free. Frames the sound server dropped before they reached us, this take.
  uint64_t serverDroppedFrames() const { return serverDropped_.load(std::memory_order_acquire); }

 private:
  void run();
  // Writer thread (or the window thread once it has joined it). Spools the take's new bytes.
  void spoolNewBytes();
  // Writer thread. The spool failed with `code`: it stays as it is (finished), and the next spool
  // folder takes the rest of the take.
  void spoolElsewhere(DeviceError code, const std::string& detail);

  std::chrono::milliseconds period_ = kDefaultPeriod;
  SpscRing* ring_ = nullptr;
  Take* take_ = nullptr;
  std::mutex* takeLock_ = nullptr;
  WaveFormat format_;

  std::thread thread_;
  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // under wakeLock_
  std::atomic<bool> outOfMemory_{false};
  std::atomic<bool> diskFull_{false};
  std::atomic<uint64_t> serverDropped_{0};
  const std::atomic<uint64_t>* arrived_ = nullptr;
  std::optional<ArrivalWatch> watch_;  // writer thread's own

  // Writer thread's own while it runs.
  std::vector<UnsavedAudioStore::Folder> spoolFolders_;
  size_t folderAt_ = 0;
  SpoolFile spool_;
  uint64_t spooled_ = 0;     // take bytes on disk, in the pieces and the spool
  uint64_t spoolStart_ = 0;  // the take byte the open spool starts at
  std::vector<SpooledPiece> pieces_;  // the spools finished before the open one
  bool spoolFailed_ = false;
  bool lastFailureFull_ = false;  // a spool of this take failed for a full disk
  std::chrono::steady_clock::time_point lastSync_;
};
