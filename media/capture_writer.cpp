/*
 * Moves captured bytes from the ring into the take on a background thread, and copies the take's
 * new bytes to a spool file on disk. start() launches run(), which works once per period_; stop()
 * joins the thread and does one last pass itself, so the ring, the take and its lock must live
 * until then. The take is touched by others too, so draining into it happens under takeLock_. A
 * spool folder that fails is given up for the next in the list.
 */
#include "media/capture_writer.h"

#include <unistd.h>

#include <new>

#include "media/error_log.h"
#include "media/texts.h"
#include "media/unsaved_audio.h"

// Turns a failed allocation into an error code: run() catches nothing, and an exception leaving a
// thread ends the process.
DeviceError CaptureWriter::drain(SpscRing& ring, Take& take) {
  try {
    ring.reader().drain([&](const uint8_t* data, size_t bytes) { take.append(data, bytes); });
  } catch (const std::bad_alloc&) {
    return DeviceError::kOutOfMemory;
  }
  return DeviceError::kNone;
}

void CaptureWriter::start(SpscRing& ring, Take& take, std::mutex& takeLock, const WaveFormat& format,
                          std::vector<UnsavedAudioStore::Folder> spoolFolders,
                          const std::atomic<uint64_t>* arrived) {
  // An earlier thread still uses the fields set below, and assigning to a joinable std::thread
  // would terminate the program.
  stop();
  ring_ = &ring;
  take_ = &take;
  takeLock_ = &takeLock;
  format_ = format;
  spoolFolders_ = std::move(spoolFolders);
  folderAt_ = 0;
  spooled_ = 0;
  carry_.clear();
  spoolFailed_ = false;
  stopping_ = false;
  outOfMemory_.store(false, std::memory_order_relaxed);
  serverDropped_.store(0, std::memory_order_relaxed);
  arrived_ = arrived;
  if (arrived) watch_.emplace(format.rate); else watch_.reset();
  lastSync_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { run(); });
}

std::string CaptureWriter::stop() {
  if (!thread_.joinable()) return {};
  {
    // Set under the lock, so the change cannot fall between the thread's check of stopping_ and
    // its wait, where the notify would be lost.
    std::lock_guard lock(wakeLock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // The thread is gone: what the last callbacks left in the ring ends the take and the spool.
  {
    std::lock_guard lock(*takeLock_);
    if (drain(*ring_, *take_) != DeviceError::kNone) outOfMemory_.store(true, std::memory_order_release);
  }
  spoolNewBytes();
  const std::string path = spool_.isOpen() ? spool_.path() : std::string();
  spool_.close();
  return path;
}

void CaptureWriter::run() {
  for (;;) {
    {
      std::unique_lock lock(wakeLock_);
      // True only when stopping; a plain timeout gives false and goes on to the work.
      if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
    }
    std::lock_guard work(workLock_);
    {
      std::lock_guard lock(*takeLock_);
      if (drain(*ring_, *take_) != DeviceError::kNone) outOfMemory_.store(true, std::memory_order_release);
    }
    if (watch_) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      if (const uint64_t lost = watch_->observe(now, arrived_->load(std::memory_order_acquire))) {
        serverDropped_.fetch_add(lost, std::memory_order_release);
      }
    }
    spoolNewBytes();
  }
}

void CaptureWriter::spoolNewBytes() {
  if (spoolFolders_.empty() || spoolFailed_) return;
  while (!spool_.isOpen()) {
    if (folderAt_ >= spoolFolders_.size()) {
      spoolFailed_ = true;
      logError(kNoSpoolFolderLog, {});
      return;
    }
    std::string detail;
    const auto& [folder, makeParents] = spoolFolders_[folderAt_];
    if (prepareFolder(folder, makeParents, &detail) == DeviceError::kNone &&
        spool_.create(folder, format_, &detail) == DeviceError::kNone) {
      spooled_ = 0;
      lastSync_ = std::chrono::steady_clock::now();
      break;
    }
    logError(kSpoolFolderRefusedLog, ErrorDetail().path(folder).more(detail).str());
    ++folderAt_;
  }
  if (!carry_.empty()) {
    std::string detail;
    if (spool_.write(carry_.data(), carry_.size(), &detail) != DeviceError::kNone) return spoolElsewhere(detail);
    carry_.clear();
  }
  const uint64_t have = take_->bytes();
  // With 4000 bytes spooled and 10000 in the take, this pass writes the 6000 between; bytes added
  // meanwhile wait for the next pass.
  if (have > spooled_) {
    std::vector<std::span<const uint8_t>> parts;
    {
      std::lock_guard lock(*takeLock_);
      take_->spans(spooled_, have, &parts);
    }
    // The bytes behind the spans never move, so they are written without holding the lock.
    for (const auto& part : parts) {
      std::string detail;
      if (spool_.write(part.data(), part.size(), &detail) != DeviceError::kNone) return spoolElsewhere(detail);
    }
    spooled_ = have;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ >= kSyncPeriod) {
    lastSync_ = now;
    std::string detail;
    if (spool_.sync(&detail) != DeviceError::kNone) return spoolElsewhere(detail);
  }
}

// Calls back into spoolNewBytes(), which opens the next folder and writes the take from byte 0.
// folderAt_ grows each time, so the recursion ends at the latest when the list runs out and
// spoolFailed_ is set.
void CaptureWriter::spoolElsewhere(const std::string& detail) {
  logError(kSpoolMovedLog, detail);
  const std::string failed = spool_.path();
  spool_.close();
  // Half a take is no use beside the whole one written again in the next folder.
  ::unlink(failed.c_str());
  ++folderAt_;
  spooled_ = 0;
  spoolNewBytes();
}
