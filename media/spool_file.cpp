/*
 * Writes a take to disk as a growing wave file, and turns one left behind into a finished wave
 * file. create() locks the new file and writes a header that claims no data, write() appends, and
 * sync() brings the header up to date and flushes. recoverSpool() takes the format from that
 * header but the length from the file's size, because the header may lag behind the data. The lock
 * joins the two halves: while one descriptor holds it, recoverSpool() answers kBusy and changes
 * nothing.
 */
#include "media/spool_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "media/unsaved_audio.h"
#include "media/wave_file.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
  // Wave files store numbers lowest byte first, whatever the machine's own order: 36 becomes 24 00
  // 00 00 in hex.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

std::string errnoText(int err) { return std::strerror(err); }

bool writeAll(int fd, const uint8_t* data, size_t bytes, int* err) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, so it is reported as a full disk; trying again could loop
    // without end.
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// Writes at its own offset and leaves the descriptor's position alone, so after sync() has
// rewritten the header, write() still appends at the end.
bool pwriteAll(int fd, const uint8_t* data, size_t bytes, off_t at, int* err) {
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, data, bytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new or renamed entry is only sure to survive a power loss once its folder is flushed too. This
// is best effort: a failure is not reported.
void syncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

void canonicalWaveHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kWaveHeaderBytes]) {
  // The RIFF size adds 36 and a pad byte to this and must still fit 32 bits. The cap of 4294967258
  // makes it 4294967294; longer data is understated in the header.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFull - 36 - 1));
  std::memcpy(out, "RIFF", 4);
  // The pad byte counts here but not in the data size: 5 bytes of data give 42 here and 5 below.
  put32(out + 4, 36 + data + (data & 1));
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, 16);
  put16(out + 20, 1);  // PCM
  put16(out + 22, format.channels);
  put32(out + 24, format.rate);
  put32(out + 28, format.rate * format.bytesPerFrame());
  put16(out + 32, static_cast<uint16_t>(format.bytesPerFrame()));
  put16(out + 34, format.bits);
  std::memcpy(out + 36, "data", 4);
  put32(out + 40, data);
}

SpoolFile::~SpoolFile() { close(); }

bool SpoolFile::create(const std::string& folder, const WaveFormat& format, std::string* why) {
  close();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = freeName(folder, timeName(std::time(nullptr)), kSpoolExtension);
    // O_EXCL lets the open itself decide whether the name is free. If someone else took it
    // meanwhile, the loop picks another; other errors end it at once.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    *why = path_ + ": " + errnoText(errno);
    path_.clear();
    return false;
  }
  // Held until close, so a program starting meanwhile leaves this spool alone.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  format_ = format;
  dataBytes_ = 0;
  uint8_t header[kWaveHeaderBytes];
  canonicalWaveHeader(format, 0, header);
  int err = 0;
  if (!writeAll(fd_, header, sizeof header, &err) || ::fsync(fd_) != 0) {
    // A zero `err` means the header was written and fsync failed, so the reason is still in errno.
    if (err == 0) err = errno;
    *why = path_ + ": " + errnoText(err);
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    return false;
  }
  syncFolder(folder);
  return true;
}

bool SpoolFile::write(const uint8_t* data, size_t bytes, std::string* why) {
  if (fd_ < 0) return false;
  int err = 0;
  if (!writeAll(fd_, data, bytes, &err)) {
    *why = path_ + ": " + errnoText(err);
    return false;
  }
  // Counts only chunks written whole; the header learns of them at the next sync().
  dataBytes_ += bytes;
  return true;
}

bool SpoolFile::sync(std::string* why) {
  if (fd_ < 0) return false;
  struct stat st;
  // An unlinked file still accepts writes through its open descriptor, so without this check the
  // take would seem to be stored while no name leads to it.
  if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
    *why = path_ + ": removed while recording";
    return false;
  }
  uint8_t header[kWaveHeaderBytes];
  canonicalWaveHeader(format_, dataBytes_, header);
  int err = 0;
  if (!pwriteAll(fd_, header, sizeof header, 0, &err)) {
    *why = path_ + ": " + errnoText(err);
    return false;
  }
  if (::fdatasync(fd_) != 0) {
    *why = path_ + ": " + errnoText(errno);
    return false;
  }
  return true;
}

void SpoolFile::close() {
  // Makes a second close harmless, as when the destructor follows an explicit one.
  if (fd_ < 0) return;
  std::string ignored;
  sync(&ignored);
  ::close(fd_);  // releases the lock
  fd_ = -1;
}

SpoolRecovery recoverSpool(const std::string& path, std::string* made, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *why = path + ": " + errnoText(errno);
    return SpoolRecovery::kFailed;
  }
  struct Closer {
    int fd;
    // Closing also releases the lock, so it is held until the file has its new name or the attempt
    // has failed.
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = path + ": not a regular file";
    return SpoolRecovery::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return SpoolRecovery::kBusy;

  const auto removeIt = [&] {
    if (::unlink(path.c_str()) != 0) {
      *why = path + ": " + errnoText(errno);
      return SpoolRecovery::kFailed;
    }
    return SpoolRecovery::kRemoved;
  };
  // Only our own header says what the bytes after it are; without it they are nothing we can play.
  uint8_t header[kWaveHeaderBytes] = {};
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < kWaveHeaderBytes || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return removeIt();
  }
  WaveFormat format;
  std::string ignored;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVEfmt ", 8) != 0 ||
      wave_detail::le32(header + 16) != 16 || std::memcmp(header + 36, "data", 4) != 0 ||
      wave_detail::parseFormatChunk(header + 20, 16, &format, &ignored) != DeviceError::kNone) {
    return removeIt();
  }
  const uint64_t bpf = format.bytesPerFrame();
  // The division drops a partial frame: with 4-byte frames, 1006 bytes after the header leave
  // 1004.
  const uint64_t data = std::min<uint64_t>((size - kWaveHeaderBytes) / bpf * bpf, 0xFFFFFFFFull - 36 - bpf);
  if (data == 0) return removeIt();

  // A partial last frame goes; odd data gets its pad byte.
  const uint64_t fileBytes = kWaveHeaderBytes + data + (data & 1);
  // Cutting to the data and then growing by one makes the pad byte a zero, whatever stood there
  // before.
  if (::ftruncate(fd, static_cast<off_t>(kWaveHeaderBytes + data)) != 0 ||
      ::ftruncate(fd, static_cast<off_t>(fileBytes)) != 0) {
    *why = path + ": " + errnoText(errno);
    return SpoolRecovery::kFailed;
  }
  canonicalWaveHeader(format, data, header);
  int err = 0;
  // The header reaches the disk before the file gets its .wav name; after a failure here the file
  // keeps its spool name and can be tried again.
  if (!pwriteAll(fd, header, sizeof header, 0, &err) || ::fsync(fd) != 0) {
    *why = path + ": " + errnoText(err ? err : errno);
    return SpoolRecovery::kFailed;
  }
  // Named by when its last audio was written, which is when it was left behind.
  const std::string folder = folderOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // `st` was read before the truncation and the header write, which change the time on disk.
    const std::string target = freeName(folder, timeName(st.st_mtime), ".wav");
    // A link never replaces a file that got the name meanwhile.
    if (::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      syncFolder(folder);
      *made = target;
      return SpoolRecovery::kMade;
    }
    if (errno == EEXIST) continue;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
      // A filesystem without hard links: the free name was just checked.
      if (::rename(path.c_str(), target.c_str()) == 0) {
        syncFolder(folder);
        *made = target;
        return SpoolRecovery::kMade;
      }
    }
    *why = target + ": " + errnoText(errno);
    return SpoolRecovery::kFailed;
  }
  *why = path + ": no free name";
  return SpoolRecovery::kFailed;
}
