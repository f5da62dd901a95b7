#include "media/files/spool_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "media/core/error_log.h"
#include "media/core/texts.h"
#include "media/files/wave_file.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A failure of `call` on `path` with `err`, in the one result shape.
DeviceError fail(const std::string& path, const char* call, int err, std::string* detail) {
  *detail = ErrorDetail().call(call).errnum(err).path(path).str();
  return saveErrorFromErrno(err);
}

// The 16 bytes of a plain fmt chunk's body.
void formatBody(const WaveFormat& format, uint8_t* out) {
  put16(out, format.isFloat ? 3 : 1);  // IEEE float or PCM
  put16(out + 2, format.channels);
  put32(out + 4, format.rate);
  put32(out + 8, format.rate * format.bytesPerFrame());
  put16(out + 12, static_cast<uint16_t>(format.bytesPerFrame()));
  put16(out + 14, format.bits);
}

constexpr size_t kDs64Body = 28;  // RIFF size, data size, frame count (64 bits each), table length

}  // namespace

static DeviceError recoverCopy(const std::string& path, int from, const struct stat& st, SpoolRecovery* outcome,
                        std::string* made, std::string* detail) {
  const std::string folder = folderOf(path);
  std::string copy = folder + "/.ternwick-spool-copy.XXXXXX";
  FileDescriptor to(::mkostemp(copy.data(), O_CLOEXEC));
  if (!to.valid()) return fail(copy, "mkostemp", errno, detail);
  struct Removal {
    const std::string& name;
    bool keep = false;
    ~Removal() {
      if (!keep) ::unlink(name.c_str());
    }
  } removal{copy};
  std::vector<uint8_t> buffer(1 << 20);
  int err = 0;
  for (uint64_t at = 0;;) {
    const size_t n = preadAll(from, at, buffer.data(), buffer.size(), &err);
    if (err) return fail(path, "pread", err, detail);
    if (n == 0) break;
    if (!writeAll(to.get(), buffer.data(), n, &err)) return fail(copy, "write", err, detail);
    at += n;
  }
  // The copy is named by when the spool was last written, as the spool itself would have been.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(to.get(), times);
  if (::fsync(to.get()) != 0) return fail(copy, "fsync", errno, detail);
  to.reset();
  const DeviceError e = recoverSpool(copy, outcome, made, detail);
  if (e != DeviceError::kNone) return e;
  removal.keep = *outcome == SpoolRecovery::kMade || *outcome == SpoolRecovery::kRemoved;
  // The wave file is complete and synced: our name for the spool can go, the other one stays.
  if (::unlink(path.c_str()) != 0) return fail(path, "unlink", errno, detail);
  syncFolder(folder);
  return DeviceError::kNone;
}

void canonicalWaveHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kWaveHeaderBytes]) {
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFull - 36 - 1));
  std::memcpy(out, "RIFF", 4);
  put32(out + 4, 36 + data + (data & 1));
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, 16);
  formatBody(format, out + 20);
  std::memcpy(out + 36, "data", 4);
  put32(out + 40, data);
}

void spoolWaveHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kSpoolHeaderBytes]) {
  std::memset(out, 0, kSpoolHeaderBytes);
  const uint64_t riffBytes = kSpoolHeaderBytes - 8 + dataBytes + (dataBytes & 1);
  const bool rf64 = riffBytes > 0xFFFFFFFFull;
  std::memcpy(out, rf64 ? "RF64" : "RIFF", 4);
  put32(out + 4, rf64 ? 0xFFFFFFFF : static_cast<uint32_t>(riffBytes));
  std::memcpy(out + 8, "WAVE", 4);
  std::memcpy(out + 12, rf64 ? "ds64" : "JUNK", 4);
  put32(out + 16, kDs64Body);
  if (rf64) {
    put64(out + 20, riffBytes);
    put64(out + 28, dataBytes);
    put64(out + 36, dataBytes / format.bytesPerFrame());
  }
  std::memcpy(out + 48, "fmt ", 4);
  put32(out + 52, 16);
  formatBody(format, out + 56);
  std::memcpy(out + 72, "data", 4);
  put32(out + 76, rf64 ? 0xFFFFFFFF : static_cast<uint32_t>(dataBytes));
}

SpoolFile::~SpoolFile() { close(); }

DeviceError SpoolFile::create(const std::string& folder, const WaveFormat& format, std::string* detail) {
  close();
  const std::string stem = timeName(std::time(nullptr));
  for (int n = 1; n <= 1000; ++n) {
    path_ = numberedName(folder, stem, kSpoolExtension, n);
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd_.valid() || errno != EEXIST) break;
  }
  if (!fd_.valid()) {
    const DeviceError e = fail(path_, "open", errno, detail);
    path_.clear();
    return e;
  }
  // Held until close, so a program starting meanwhile leaves this spool alone.
  ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  format_ = format;
  dataBytes_ = 0;
  uint8_t header[kSpoolHeaderBytes];
  spoolWaveHeader(format, 0, header);
  int err = 0;
  if (!writeAll(fd_.get(), header, sizeof header, &err) || ::fsync(fd_.get()) != 0) {
    const DeviceError e = fail(path_, "write", err ? err : errno, detail);
    ::unlink(path_.c_str());
    fd_.reset();
    path_.clear();
    return e;
  }
  syncFolder(folder);
  return DeviceError::kNone;
}

DeviceError SpoolFile::write(const uint8_t* data, size_t bytes, std::string* detail) {
  if (!fd_.valid()) return DeviceError::kNotOpen;
  int err = 0;
  if (!writeAll(fd_.get(), data, bytes, &err)) {
    // What went in before the disk ran full is the take too: the spool holds it up to where the
    // file now ends.
    if (const off_t end = ::lseek(fd_.get(), 0, SEEK_CUR); end > static_cast<off_t>(kSpoolHeaderBytes)) {
      dataBytes_ = std::max<uint64_t>(dataBytes_, static_cast<uint64_t>(end) - kSpoolHeaderBytes);
    }
    return fail(path_, "write", err, detail);
  }
  dataBytes_ += bytes;
  return DeviceError::kNone;
}

DeviceError SpoolFile::sync(std::string* detail) {
  if (!fd_.valid()) return DeviceError::kNotOpen;
  struct stat st;
  if (::fstat(fd_.get(), &st) == 0 && st.st_nlink == 0) {
    *detail = ErrorDetail().path(path_).text("removed while recording").str();
    return DeviceError::kSaveFolderMissing;
  }
  uint8_t header[kSpoolHeaderBytes];
  spoolWaveHeader(format_, dataBytes_, header);
  int err = 0;
  if (!pwriteAll(fd_.get(), header, sizeof header, 0, &err)) return fail(path_, "pwrite", err, detail);
  if (::fdatasync(fd_.get()) != 0) return fail(path_, "fdatasync", errno, detail);
  return DeviceError::kNone;
}

void SpoolFile::close() {
  if (!fd_.valid()) return;
  std::string ignored;
  sync(&ignored);
  fd_.reset();  // releases the lock
}

bool SpoolFile::finish(std::string* detail) {
  if (!fd_.valid()) return false;
  struct stat st;
  if (::fstat(fd_.get(), &st) == 0 && st.st_nlink == 0) {
    fd_.reset();
    return false;
  }
  // A write that ran short left part of a frame, or more, after what the header will count.
  dataBytes_ -= dataBytes_ % format_.bytesPerFrame();
  if (::ftruncate(fd_.get(), static_cast<off_t>(kSpoolHeaderBytes + dataBytes_)) != 0) {
    logError(kSpoolNotCutLog, ErrorDetail().call("ftruncate").errnum(errno).path(path_).str());
  }
  if (sync(detail) != DeviceError::kNone) logError(kSpoolNotCutLog, *detail);
  fd_.reset();
  return true;
}

DeviceError recoverSpool(const std::string& path, SpoolRecovery* outcome, std::string* made,
                         std::string* detail) {
  const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return fail(path, "open", errno, detail);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *detail = ErrorDetail().path(path).text("not a regular file").str();
    return DeviceError::kNotRegularFile;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    *outcome = SpoolRecovery::kBusy;
    return DeviceError::kNone;
  }
  // Another name for the same file, somewhere else: fixing it in place would change that file
  // too. A copy of ours is made into the wave file, and only our own name for it goes.
  if (st.st_nlink > 1) return recoverCopy(path, fd.get(), st, outcome, made, detail);

  const auto removeIt = [&] {
    if (::unlink(path.c_str()) != 0) return fail(path, "unlink", errno, detail);
    *outcome = SpoolRecovery::kRemoved;
    return DeviceError::kNone;
  };
  // Only our own header says what the bytes after it are; without it they are nothing we can play.
  // Its sizes are not looked at: they are as old as the last sync, and the file holds what it holds.
  uint8_t header[kSpoolHeaderBytes] = {};
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const size_t got = preadAll(fd.get(), 0, header, sizeof header);
  const auto is = [&](size_t at, const char* text) { return std::memcmp(header + at, text, std::strlen(text)) == 0; };
  WaveFormat format;
  std::string ignored;
  uint64_t headerBytes = 0;
  if (got >= kSpoolHeaderBytes && (is(0, "RIFF") || is(0, "RF64")) && is(8, "WAVE") &&
      (is(12, "JUNK") || is(12, "ds64")) && wave_detail::le32(header + 16) == kDs64Body && is(48, "fmt ") &&
      wave_detail::le32(header + 52) == 16 && is(72, "data") &&
      wave_detail::parseFormatChunk(header + 56, 16, &format, &ignored) == DeviceError::kNone) {
    headerBytes = kSpoolHeaderBytes;
  } else if (got >= kWaveHeaderBytes && is(0, "RIFF") && is(8, "WAVEfmt ") && wave_detail::le32(header + 16) == 16 &&
             is(36, "data") && wave_detail::parseFormatChunk(header + 20, 16, &format, &ignored) == DeviceError::kNone) {
    headerBytes = kWaveHeaderBytes;
  } else {
    return removeIt();
  }
  const uint64_t bpf = format.bytesPerFrame();
  const uint64_t held = (size - headerBytes) / bpf * bpf;
  // The old header has no room for 64-bit sizes: past what RIFF can say, its frames stay in the
  // file after the data chunk, where a tool can still reach them.
  const uint64_t data = headerBytes == kWaveHeaderBytes ? std::min<uint64_t>(held, 0xFFFFFFFFull - 36 - bpf) : held;
  if (data == 0) return removeIt();

  // A partial last frame goes; odd data gets its pad byte.
  if (data == held) {
    const uint64_t fileBytes = headerBytes + data + (data & 1);
    if (::ftruncate(fd.get(), static_cast<off_t>(headerBytes + data)) != 0 ||
        ::ftruncate(fd.get(), static_cast<off_t>(fileBytes)) != 0) {
      return fail(path, "ftruncate", errno, detail);
    }
  }
  if (headerBytes == kSpoolHeaderBytes) {
    spoolWaveHeader(format, data, header);
  } else {
    canonicalWaveHeader(format, data, header);
  }
  int err = 0;
  if (!pwriteAll(fd.get(), header, headerBytes, 0, &err) || ::fsync(fd.get()) != 0) {
    return fail(path, "pwrite", err ? err : errno, detail);
  }
  // Named by when its last audio was written, which is when it was left behind; a link never
  // replaces a file that got the name meanwhile.
  const std::string folder = folderOf(path);
  err = 0;
  if (!placeAsNew(path, folder, timeName(st.st_mtime), ".wav", made, &err)) return fail(path, "link", err, detail);
  syncFolder(folder);
  *outcome = SpoolRecovery::kMade;
  return DeviceError::kNone;
}
