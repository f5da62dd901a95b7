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
#include <span>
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
  // syncs the spool, closes it and joins the thread. Returns the spool's path (empty: none).
  std::string stop();

  // Window thread only, while the writer runs. Ends the take at what has arrived so far: drains
  // the ring into it, then runs `takeAway`, which moves the take's frames elsewhere (into the
  // element) and leaves it empty; the writer goes on with the next frames as a new take, in the
  // same spool. The writer thread is held off meanwhile; nothing touches the disk here.
  template <class TakeAway>
  void cut(TakeAway takeAway) {
    std::lock_guard work(workLock_);
    {
      std::lock_guard lock(*takeLock_);
      if (drain(*ring_, *take_) != DeviceError::kNone) outOfMemory_.store(true, std::memory_order_release);
    }
    // What the spool does not hold yet of this take is kept for the writer to write first.
    if (!spoolFolders_.empty() && !spoolFailed_) {
      std::vector<std::span<const uint8_t>> parts;
      take_->spans(spooled_, take_->bytes(), &parts);
      for (const auto& part : parts) carry_.insert(carry_.end(), part.begin(), part.end());
    }
    takeAway();
    spooled_ = 0;
  }

  // Caller holds the take lock. Moves everything readable from the ring into the take; kOutOfMemory
  // when the take could not grow, leaving in the ring what did not fit.
  static DeviceError drain(SpscRing& ring, Take& take);

  // Any thread; wait-free. The take could not grow: the window thread stops the recording.
  bool outOfMemory() const { return outOfMemory_.load(std::memory_order_acquire); }
  // Any thread; wait-free. Frames the sound server dropped before they reached us, this take.
  uint64_t serverDroppedFrames() const { return serverDropped_.load(std::memory_order_acquire); }

 private:
  void run();
  // Writer thread (or the window thread once it has joined it). Spools the take's new bytes.
  void spoolNewBytes();
  // Writer thread. Moves to the next spool folder and writes the whole take there again.
  void spoolElsewhere(const std::string& detail);

  std::chrono::milliseconds period_ = kDefaultPeriod;
  SpscRing* ring_ = nullptr;
  Take* take_ = nullptr;
  std::mutex* takeLock_ = nullptr;
  WaveFormat format_;

  std::thread thread_;
  std::mutex workLock_;  // held by the writer thread for each round, and by cut()
  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // under wakeLock_
  std::atomic<bool> outOfMemory_{false};
  std::atomic<uint64_t> serverDropped_{0};
  const std::atomic<uint64_t>* arrived_ = nullptr;
  std::optional<ArrivalWatch> watch_;  // writer thread's own

  // Writer thread's own while it runs.
  std::vector<UnsavedAudioStore::Folder> spoolFolders_;
  size_t folderAt_ = 0;
  SpoolFile spool_;
  uint64_t spooled_ = 0;  // take bytes in the spool
  std::vector<uint8_t> carry_;  // the end of earlier takes, cut off before the spool had it
  bool spoolFailed_ = false;
  std::chrono::steady_clock::time_point lastSync_;
};
