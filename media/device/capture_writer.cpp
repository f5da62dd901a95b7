#include "media/device/capture_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "media/core/error_log.h"
#include "media/core/texts.h"
#include "media/files/unsaved_audio.h"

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
  stop();
  ring_ = &ring;
  take_ = &take;
  takeLock_ = &takeLock;
  format_ = format;
  spoolFolders_ = std::move(spoolFolders);
  folderAt_ = 0;
  spooled_ = 0;
  spoolStart_ = 0;
  takeBase_ = 0;
  pieces_.clear();
  carry_.clear();
  carryFrom_ = 0;
  spoolFailed_ = false;
  refused_.clear();
  unspooled_.store(false, std::memory_order_relaxed);
  stopping_ = false;
  outOfMemory_.store(false, std::memory_order_relaxed);
  serverDropped_.store(0, std::memory_order_relaxed);
  arrived_ = arrived;
  if (arrived) watch_.emplace(format.rate); else watch_.reset();
  movesSeen_ = moves_ ? moves_() : 0;
  lastSync_ = std::chrono::steady_clock::now();
  spoolStore_.reset();
  if (!spoolFolders_.empty() && buffer_.empty()) buffer_.resize(Take::kBlockBytes);
  thread_ = std::thread([this] { run(); });
}

std::vector<SpooledPiece> CaptureWriter::stop() {
  if (!thread_.joinable()) return {};
  {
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
  if (watch_) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    serverDropped_.fetch_add(watch_->settle(now, arrived_->load(std::memory_order_acquire)), std::memory_order_release);
  }
  spoolNewBytes();
  if (spool_.isOpen()) {
    pieces_.push_back({spool_.path(), spoolStart_, spool_.dataBytes()});
    spool_.close();
  }
  spoolStore_.reset();
  // The pieces stay until the next start, for spooledBetween().
  return piecesOfTake(take_->bytes());
}

std::vector<SpooledPiece> CaptureWriter::spooledBetween(uint64_t fromByte, uint64_t toByte) const {
  // Only what is on disk already: bytes still carried count for no spool, so the keeper keeps
  // them from the element should it be dropped.
  std::vector<SpooledPiece> all = pieces_;
  if (spool_.isOpen()) all.push_back({spool_.path(), spoolStart_, spooled_ - spoolStart_});
  std::vector<SpooledPiece> pieces;
  const uint64_t from = fromByte;
  const uint64_t to = toByte;
  for (const SpooledPiece& piece : all) {
    const uint64_t a = std::max(piece.fromByte, from);
    const uint64_t b = std::min(piece.fromByte + piece.bytes, to);
    if (a < b) pieces.push_back({piece.path, a - from, b - a});
  }
  return pieces;
}

void CaptureWriter::run() {
  for (;;) {
    {
      std::unique_lock lock(wakeLock_);
      if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
    }
    std::lock_guard work(workLock_);
    {
      std::lock_guard lock(*takeLock_);
      if (drain(*ring_, *take_) != DeviceError::kNone) outOfMemory_.store(true, std::memory_order_release);
    }
    if (watch_ && moves_ && moves_() != movesSeen_) {
      movesSeen_ = moves_();
      watch_->restart();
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
  if (!openSpool()) return;
  std::string detail;
  DeviceError e = writeCarry(&detail);
  if (e == DeviceError::kNone) e = writeTakeBytes(&detail);
  const auto now = std::chrono::steady_clock::now();
  if (e == DeviceError::kNone && now - lastSync_ >= kSyncPeriod) {
    lastSync_ = now;
    e = spool_.sync(&detail);
  }
  if (e != DeviceError::kNone) spoolElsewhere(e, detail);
}

bool CaptureWriter::openSpool() {
  while (!spool_.isOpen()) {
    if (folderAt_ >= spoolFolders_.size()) {
      spoolFailed_ = true;
      // The window says so once, whatever the reasons: what is recorded from here on is only in memory.
      unspooled_.store(true, std::memory_order_release);
      logError(kNoSpoolFolderLog, {});
      return false;
    }
    std::string detail;
    const std::string& folder = spoolFolders_[folderAt_].path;
    DeviceError e = DeviceError::kNone;
    const FileDescriptor fd = UnsavedAudioStore::openFolder(spoolFolders_[folderAt_], &e, &detail);
    if (e == DeviceError::kNone) e = spool_.create(fd.get(), folder, format_, &detail);
    if (e == DeviceError::kNone) {
      spoolStart_ = spooled_;
      lastSync_ = std::chrono::steady_clock::now();
      const uint8_t silence = format_.silenceByte();
      // A descriptor of its own, not a dup: the spool's lock belongs to the writer's, and must go
      // with it, so the keeper can make the spool a wave file while the element still reads it.
      spoolStore_ = std::make_shared<FileStore>(
          FileDescriptor(::open(spool_.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)), kSpoolHeaderBytes,
          spool_.path(), silence);
      return true;
    }
    refused_.push_back({folder, e});
    logError(kSpoolFolderRefusedLog, ErrorDetail().path(folder).more(detail).str());
    ++folderAt_;
  }
  return true;
}

DeviceError CaptureWriter::writeCarry(std::string* detail) {
  if (carry_.empty()) return DeviceError::kNone;
  // What a spool that failed kept already is not written again.
  const uint64_t skip = spooled_ > carryFrom_ ? std::min<uint64_t>(spooled_ - carryFrom_, carry_.size()) : 0;
  if (const DeviceError e = spool_.write(carry_.data() + skip, carry_.size() - skip, detail); e != DeviceError::kNone) {
    return e;
  }
  spooled_ = takeBase_;
  carry_.clear();
  return DeviceError::kNone;
}

DeviceError CaptureWriter::writeTakeBytes(std::string* detail) {
  const uint64_t have = takeBase_ + take_->bytes();
  while (spooled_ < have) {
    const uint64_t n = std::min<uint64_t>(have - spooled_, buffer_.size());
    readTake(spooled_ - takeBase_, spooled_ - takeBase_ + n, buffer_.data());
    if (const DeviceError e = spool_.write(buffer_.data(), static_cast<size_t>(n), detail); e != DeviceError::kNone) {
      return e;
    }
    spooled_ += n;
    takeOnDisk();
  }
  return DeviceError::kNone;
}

void CaptureWriter::readTake(uint64_t from, uint64_t to, uint8_t* out) const {
  std::vector<Piece> pieces;
  {
    std::lock_guard lock(*takeLock_);
    take_->pieces(from, to, &pieces);
  }
  // What the pieces hold never changes, so they are read without holding the lock.
  for (const Piece& p : pieces) {
    p.store->read(p.from, out, static_cast<size_t>(p.bytes));
    out += p.bytes;
  }
}

void CaptureWriter::takeOnDisk() {
  if (!spoolStore_ || spoolStore_->descriptor() < 0) return;
  // Whole frames only: a spool that stops growing is cut to the whole frames it holds.
  const uint64_t bpf = format_.bytesPerFrame();
  const uint64_t end = spoolStart_ + spool_.dataBytes() - spool_.dataBytes() % bpf;
  const uint64_t from = std::max(takeBase_, spoolStart_);
  if (end <= from) return;
  std::lock_guard lock(*takeLock_);
  take_->onDisk(from - takeBase_, end - from, spoolStore_, from - spoolStart_);
}

void CaptureWriter::spoolElsewhere(DeviceError code, const std::string& detail) {
  logError(kSpoolMovedLog, detail);
  refused_.push_back({spoolFolders_[folderAt_].path, code});
  // Never removed: a spool that cannot grow is the only copy on disk of the take up to here. The
  // next folder takes the rest; one removed from under us (its folder deleted) holds nothing,
  // and the next one takes its part again.
  const std::string path = spool_.path();
  spoolStore_.reset();  // the take keeps what it has of it
  std::string why;
  const bool stays = spool_.finish(&why);
  const uint64_t held = stays ? spool_.dataBytes() : 0;
  if (stays) {
    if (held > 0) {
      pieces_.push_back({path, spoolStart_, spool_.dataBytes()});
      logError(kSpoolKeptAsItIsLog, ErrorDetail().path(path).text(std::to_string(spool_.dataBytes()) + " bytes").str());
    } else {
      ::unlink(path.c_str());  // its header alone: no audio
      releaseSpool(path);
    }
  }
  spooled_ = spoolStart_ + held;
  // Bytes of earlier takes that are neither on disk nor carried are only in the element now: the
  // next spool starts with the first still at hand.
  spooled_ = std::max(spooled_, carry_.empty() ? takeBase_ : carryFrom_);
  ++folderAt_;
  spoolNewBytes();
}
