#include "media/files/wave_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>
#include <new>
#include <utility>

#include "media/core/error_log.h"
#include "media/core/posix_file.h"
#include "media/files/sndfile_calls.h"
#include "media/core/texts.h"

namespace {

// What an open leaves free beside the audio: the window and its libraries' growth, the largest
// recording ring (16 MiB), the file dialogs.
constexpr uint64_t kOpenMemoryMargin = uint64_t{96} << 20;

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagExtensible = 0xFFFE;

// A failed file operation in the one result shape. The user reads the code's text with ours for
// the cause (`detail`, where it says more); the system's own words go to standard error.
DeviceError failed(DeviceError code, const char* call, int err, const std::string& path, std::string* detail) {
  *detail = systemErrorText(err);
  logError(deviceErrorText(code), ErrorDetail().call(call).errnum(err).path(path).str());
  return code;
}

struct SndfileCloser {
  const SndfileCalls* calls;
  void operator()(SNDFILE* file) const { calls->close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

DeviceError openErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return DeviceError::kFileNotFound;
    case EACCES:
    case EPERM:
      return DeviceError::kNoReadPermission;
    case EISDIR:
      return DeviceError::kIsDirectory;
    default:
      return DeviceError::kReadFailed;
  }
}

// libsndfile writes through these, so a failing write keeps its errno for the message.
struct WriteTarget {
  int fd;
  int error = 0;
};

sf_count_t vioLength(void* user) {
  struct stat st;
  return ::fstat(static_cast<WriteTarget*>(user)->fd, &st) == 0 ? st.st_size : 0;
}
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
  return ::lseek(static_cast<WriteTarget*>(user)->fd, offset, whence);
}
sf_count_t vioRead(void* buffer, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(
      readAll(static_cast<WriteTarget*>(user)->fd, static_cast<uint8_t*>(buffer), static_cast<size_t>(count)));
}
sf_count_t vioWrite(const void* buffer, sf_count_t count, void* user) {
  auto* target = static_cast<WriteTarget*>(user);
  int err = 0;
  if (writeAll(target->fd, static_cast<const uint8_t*>(buffer), static_cast<size_t>(count), &err)) return count;
  // A short write without errno is the disk running full (writeAll says ENOSPC).
  if (target->error == 0) target->error = err;
  return 0;
}
sf_count_t vioTell(void* user) { return ::lseek(static_cast<WriteTarget*>(user)->fd, 0, SEEK_CUR); }

}  // namespace

DeviceError saveErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return DeviceError::kSaveFolderMissing;
    case EACCES:
    case EPERM:
      return DeviceError::kSaveNoPermission;
    case EROFS:
      return DeviceError::kSaveReadOnly;
    case EISDIR:
      return DeviceError::kSaveIsDirectory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DeviceError::kSaveDiskFull;
    default:
      return DeviceError::kSaveFailed;
  }
}

namespace {

// Filesystems that hold no user files: a save there can only fail or do harm.
bool isPseudoFilesystem(const std::string& folder) {
  struct statfs fs;
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// What a save writes: the element's own samples, in a plain RIFF file while the data fits its
// 32-bit sizes, so every file we wrote before and every reader sees what it always has; RF64 past
// that. More than two channels take WAVE_FORMAT_EXTENSIBLE, whose channel mask names the speakers.
// libsndfile's RF64 writer can fall back to RIFF by itself (SFC_RF64_AUTO_DOWNGRADE), but what
// it writes then is an extensible header with a JUNK chunk for every kind, not the plain header
// of an 8- or 16-bit file; the size is known before the first byte, so the choice is made here.
int sndfileFormat(const WaveFormat& format, uint64_t dataBytes) {
  int subtype = SF_FORMAT_PCM_16;
  if (format.isFloat) {
    subtype = format.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
  } else {
    switch (format.bits) {
      case 8: subtype = SF_FORMAT_PCM_U8; break;
      case 24: subtype = SF_FORMAT_PCM_24; break;
      case 32: subtype = SF_FORMAT_PCM_32; break;
      default: break;
    }
  }
  if (dataBytes > kRiffDataLimit) return SF_FORMAT_RF64 | subtype;
  return (format.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subtype;
}

mode_t newFileMode() {
  // umask can only be read by setting it; the window thread is the only one creating files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Where a save to `path` writes, and what is there now. A symbolic link is written through: its
// target is replaced beside itself and the link stays, also a link that dangles (its target is
// made). Anything there that is not a regular file is refused before a byte is written: a
// directory, and a FIFO, a socket or a device, which a rename would replace (as root, even
// /dev/null). An empty `path` resolves to nothing.
DeviceError resolveSaveTarget(const std::string& path, std::string* target, struct stat* st, bool* exists,
                              std::string* detail) {
  *target = path;
  *exists = false;
  if (path.empty()) return DeviceError::kNone;
  for (int hops = 0;; ++hops) {
    if (::lstat(target->c_str(), st) != 0) return DeviceError::kNone;  // a new file, or a folder missing
    if (!S_ISLNK(st->st_mode)) break;
    if (hops == 40) return failed(DeviceError::kSaveFailed, "readlink", ELOOP, path, detail);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target->c_str(), link.data(), link.size());
    if (n <= 0) return failed(saveErrorFromErrno(errno), "readlink", errno, *target, detail);
    link.resize(static_cast<size_t>(n));
    *target = link[0] == '/' ? link : folderOf(*target) + "/" + link;
  }
  *exists = true;
  if (S_ISDIR(st->st_mode)) return DeviceError::kSaveIsDirectory;
  if (!S_ISREG(st->st_mode)) {
    *detail = fileKindText(st->st_mode);
    return DeviceError::kSaveNotRegularFile;
  }
  return DeviceError::kNone;
}

}  // namespace

const char* compressedFormatName(uint16_t tag) {
  switch (tag) {
    case 0x0002: return "MS ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "\xC2\xB5-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    default: return nullptr;
  }
}

namespace wave_detail {

DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail, uint16_t* compressedTag) {
  uint16_t tag = le16(body);
  const uint16_t channels = le16(body + 2);
  const uint32_t rate = le32(body + 4);
  const uint16_t blockAlign = le16(body + 12);
  const uint16_t bits = le16(body + 14);
  if (tag == kTagExtensible) {
    // The sub-format is a GUID whose first two bytes are the plain format tag it stands for; the
    // other fourteen are the same for every format that has a tag.
    if (size < 40) {
      *detail = extensibleTooShortText(size);
      return DeviceError::kFormatChunkTooShort;
    }
    static constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(body + 26, kTagGuidTail, sizeof kTagGuidTail) != 0) {
      *detail = subFormatText(body + 24);
      return DeviceError::kUnknownSubFormat;
    }
    tag = le16(body + 24);
    // The bits that carry sound, in a container of `bits`; more than the container is a lie.
    if (const uint16_t valid = le16(body + 18); valid > bits) {
      *detail = validBitsText(valid, bits);
      return DeviceError::kInconsistentFormat;
    }
  }
  if (channels == 0) return DeviceError::kZeroChannels;
  if (rate == 0) return DeviceError::kZeroRate;
  if (channels > kMaxChannels) {
    *detail = channelCountText(channels);
    return DeviceError::kTooManyChannels;
  }
  if (rate < kMinRate || rate > kMaxRate) {
    *detail = rateOutOfRangeText(rate, kMinRate, kMaxRate);
    return DeviceError::kUnsupportedRate;
  }
  if (tag != kTagPcm && tag != kTagFloat) {
    if (!compressedTag || !compressedFormatName(tag)) {
      *detail = formatTagText(tag);
      return DeviceError::kCompressedFormat;
    }
    // libsndfile checks the rest of a compressed format's fields as it decodes.
    *compressedTag = tag;
    *format = WaveFormat{rate, channels, 16, false};
    return DeviceError::kNone;
  }
  const bool isFloat = tag == kTagFloat;
  if (isFloat && bits != 32 && bits != 64) {
    *detail = sampleBitsText(bits);
    return DeviceError::kFloatFormat;
  }
  if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *detail = sampleBitsText(bits);
    return DeviceError::kUnsupportedBits;
  }
  if (blockAlign != channels * (bits / 8)) {
    *detail = blockSizeText(blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  // The byte rate is the format's own redundancy: a file whose fields disagree was written wrong,
  // and which of them is right cannot be known.
  if (const uint32_t byteRate = le32(body + 8); uint64_t{byteRate} != uint64_t{rate} * blockAlign) {
    *detail = byteRateMismatchText(byteRate, uint64_t{rate} * blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  if (compressedTag) *compressedTag = 0;
  *format = WaveFormat{rate, channels, bits, isFloat};
  return DeviceError::kNone;
}

bool plausibleChunkId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_';
  });
}

}  // namespace wave_detail

namespace {

struct ProgressEnding {
  ReadProgress* progress;
  ~ProgressEnding() {
    if (progress) progress->end();
  }
};

// Read whole, the audio must fit beside the window and the recording ring: one that does not is
// refused before it is read, rather than the program being killed half-way through.
// Where little is left, half of it is the margin, so that a small file still opens.
DeviceError fitInMemory(uint64_t bytes, const std::string& path, std::string* detail) {
  const uint64_t free = memoryAvailable();
  const uint64_t usable = free - std::min(kOpenMemoryMargin, free / 2);
  if (bytes <= usable) return DeviceError::kNone;
  *detail = tooLargeForMemoryText(bytes, usable);
  logError(deviceErrorText(DeviceError::kTooLargeForMemory),
           ErrorDetail().path(path).text(std::to_string(bytes) + " bytes of audio, " + std::to_string(free) +
                                         " bytes available").str());
  return DeviceError::kTooLargeForMemory;
}

// A compressed file's samples, decoded by libsndfile into 16-bit PCM blocks of whole frames. The
// walk has named the format; libsndfile checks the rest (block sizes, the coding itself), and what
// it cannot decode is said with the format's name. The blocks grow as frames are decoded, so no
// more memory is taken than the file's frames fill.
DeviceError decodeCompressed(int fd, const std::string& path, const WaveLayout& layout, Element* out,
                             std::string* detail, ReadProgress* progress) {
  const char* name = compressedFormatName(layout.compressedTag);
  WriteTarget source{fd};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info{};
  if (::lseek(fd, 0, SEEK_SET) != 0) return failed(DeviceError::kReadFailed, "lseek", errno, path, detail);
  std::string missing;
  const SndfileCalls* calls = sndfileCalls(&missing);
  if (!calls) {
    *detail = name;
    logError(deviceErrorText(DeviceError::kUndecodable), ErrorDetail().more(missing).path(path).str());
    return DeviceError::kUndecodable;
  }
  SndfileHandle file(calls->openVirtual(&io, SFM_READ, &info, &source), SndfileCloser{calls});
  const auto undecodable = [&](const char* call, SNDFILE* f) {
    *detail = name;
    logError(deviceErrorText(DeviceError::kUndecodable),
             ErrorDetail().backend("libsndfile").call(call).text(calls->strerror(f)).path(path).str());
    return DeviceError::kUndecodable;
  };
  if (!file) return undecodable("sf_open_virtual", nullptr);
  // What libsndfile decodes must be what the walk read: the device plays and saves that format.
  if (info.channels != layout.format.channels || static_cast<uint32_t>(info.samplerate) != layout.format.rate) {
    return undecodable("sf_open_virtual", file.get());
  }
  const uint64_t bytesPerFrame = layout.format.bytesPerFrame();
  const uint64_t blockFrames = Take::kBlockBytes / bytesPerFrame;
  const uint64_t decodedBytes = static_cast<uint64_t>(std::max<sf_count_t>(info.frames, 0)) * bytesPerFrame;
  if (DeviceError e = fitInMemory(decodedBytes, path, detail); e != DeviceError::kNone) return e;
  ProgressEnding ending{progress};
  if (progress) progress->begin(decodedBytes);
  Element read;
  try {
    for (uint64_t done = 0;;) {
      Block block(static_cast<size_t>(blockFrames * bytesPerFrame));
      const sf_count_t got = calls->readfShort(file.get(), reinterpret_cast<short*>(block.data()),
                                            static_cast<sf_count_t>(blockFrames));
      if (got < 0 || calls->error(file.get()) != SF_ERR_NO_ERROR) return undecodable("sf_readf_short", file.get());
      if (got == 0) break;
      block.resize(static_cast<size_t>(got) * bytesPerFrame);
      done += block.size();
      read.append(std::move(block));
      if (progress) progress->advanced(done);
    }
  } catch (const std::bad_alloc&) {
    *detail = byteCountText(read.bytes());
    return DeviceError::kOutOfMemory;
  }
  *out = std::move(read);
  return DeviceError::kNone;
}

}  // namespace

DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* detail, ReadProgress* progress, const FormatCheck& accept) {
  // Opening a FIFO waits for a writer and reading a device never ends: refuse what is not a
  // regular file before opening it (a symbolic link counts as what it points at).
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return failed(openErrorFromErrno(err), "stat", err, path, detail);
  }
  if (S_ISDIR(st.st_mode)) return DeviceError::kIsDirectory;
  if (!S_ISREG(st.st_mode)) {
    *detail = fileKindText(st.st_mode);
    return DeviceError::kNotRegularFile;
  }
  // Non-blocking and without taking a terminal, in case something else is swapped in meanwhile;
  // the descriptor's own type is what counts.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    return failed(openErrorFromErrno(err), "open", err, path, detail);
  }
  if (::fstat(fd.get(), &st) != 0) return failed(DeviceError::kReadFailed, "fstat", errno, path, detail);
  if (S_ISDIR(st.st_mode)) return DeviceError::kIsDirectory;
  if (!S_ISREG(st.st_mode)) {
    *detail = fileKindText(st.st_mode);
    return DeviceError::kNotRegularFile;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

  WaveLayout layout;
  auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t bytes) {
    return preadAll(fd.get(), offset, buffer, bytes);
  };
  if (DeviceError e = walkWaveChunks(readAt, fileSize, &layout, detail); e != DeviceError::kNone) {
    return e;
  }

  if (accept) {
    if (DeviceError e = accept(layout.format, detail); e != DeviceError::kNone) return e;
  }
  if (layout.compressedTag != 0) {
    Element decoded;
    if (DeviceError e = decodeCompressed(fd.get(), path, layout, &decoded, detail, progress); e != DeviceError::kNone) {
      return e;
    }
    *format = layout.format;
    *element = std::move(decoded);
    return DeviceError::kNone;
  }

  // The walk has vouched for the header: the samples are read as they are stored, straight into
  // the element's blocks. A trailing partial frame is not a frame.
  const uint64_t bytesPerFrame = layout.format.bytesPerFrame();
  const uint64_t total = layout.dataBytes - layout.dataBytes % bytesPerFrame;
  // Blocks of whole frames, so a block boundary never splits one.
  const uint64_t blockBytes = Take::kBlockBytes - Take::kBlockBytes % bytesPerFrame;
  ProgressEnding ending{progress};
  if (DeviceError e = fitInMemory(total, path, detail); e != DeviceError::kNone) return e;
  if (progress) progress->begin(total);
  Element read;
  try {
    for (uint64_t done = 0; done < total;) {
      Block block(static_cast<size_t>(std::min(total - done, blockBytes)));
      int err = 0;
      if (preadAll(fd.get(), layout.dataOffset + done, block.data(), block.size(), &err) < block.size()) {
        // The file shrank under us, or the disk failed.
        if (err) return failed(DeviceError::kReadFailed, "pread", err, path, detail);
        *detail = fileShrankText();
        return DeviceError::kReadFailed;
      }
      done += block.size();
      read.append(std::move(block));
      if (progress) progress->advanced(done);
    }
  } catch (const std::bad_alloc&) {
    *detail = byteCountText(total);
    return DeviceError::kOutOfMemory;
  }
  *format = layout.format;
  *element = std::move(read);
  return DeviceError::kNone;
}

DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* detail,
                          std::string* placedAs) {
  if (path.empty()) return DeviceError::kSaveNoName;
  uint64_t total = 0;
  for (const auto& part : parts) total += part.size();

  std::string target;
  struct stat st;
  bool exists = false;
  if (const DeviceError e = resolveSaveTarget(placedAs ? std::string() : path, &target, &st, &exists, detail);
      e != DeviceError::kNone) {
    return e;
  }
  if (placedAs) target = path;

  const std::string folder = folderOf(target);
  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0) {
    const int err = errno;
    return failed(saveErrorFromErrno(err == ENOTDIR ? ENOENT : err), "stat", err, folder, detail);
  }
  if (!S_ISDIR(folderStat.st_mode)) return DeviceError::kSaveFolderMissing;
  if (isPseudoFilesystem(folder)) return DeviceError::kSaveUnsupportedPlace;

  std::string missing;
  const SndfileCalls* calls = sndfileCalls(&missing);
  if (!calls) {
    logError(deviceErrorText(DeviceError::kSaveFailed), ErrorDetail().more(missing).path(target).str());
    return DeviceError::kSaveFailed;
  }

  // A short name of its own, so that any name the filesystem takes can be saved under.
  std::string temp = folder + "/.ternwick-save.XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    return failed(saveErrorFromErrno(err), "mkostemp", err, temp, detail);
  }
  // From here on every failure removes the temporary file.
  struct TempGuard {
    const std::string& name;
    bool keep = false;
    ~TempGuard() {
      if (!keep) ::unlink(name.c_str());
    }
  } guard{temp};

  const auto fail = [&](const char* call, int err) {
    return failed(saveErrorFromErrno(err), call, err, target, detail);
  };

  WriteTarget sink{fd.get()};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.rate);
  info.channels = format.channels;
  info.format = sndfileFormat(format, total);
  {
    SndfileHandle file(calls->openVirtual(&io, SFM_WRITE, &info, &sink), SndfileCloser{calls});
    if (!file) {
      if (sink.error) return fail("sf_open_virtual", sink.error);
      logError(deviceErrorText(DeviceError::kSaveFailed),
               ErrorDetail().backend("libsndfile").call("sf_open_virtual").text(calls->strerror(nullptr)).path(target).str());
      return DeviceError::kSaveFailed;
    }
    // A peak chunk would claim the peaks of samples that libsndfile never looks at (raw writes).
    calls->command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // libsndfile takes whole frames only, and a part may end inside one (a take's blocks are
    // counted in bytes): the partial frame waits for the next part.
    const size_t bytesPerFrame = format.bytesPerFrame();
    uint8_t carry[64];
    size_t carried = 0;
    const auto writeRaw = [&](const uint8_t* data, size_t bytes) {
      return bytes == 0 || (calls->writeRaw(file.get(), data, static_cast<sf_count_t>(bytes)) ==
                                static_cast<sf_count_t>(bytes) && !sink.error);
    };
    for (const auto& part : parts) {
      const uint8_t* data = part.data();
      size_t left = part.size();
      if (carried > 0) {
        const size_t n = std::min(left, bytesPerFrame - carried);
        std::memcpy(carry + carried, data, n);
        carried += n;
        data += n;
        left -= n;
        if (carried < bytesPerFrame) continue;
        if (!writeRaw(carry, carried)) return fail("sf_write_raw", sink.error ? sink.error : EIO);
        carried = 0;
      }
      const size_t whole = left - left % bytesPerFrame;
      if (!writeRaw(data, whole)) return fail("sf_write_raw", sink.error ? sink.error : EIO);
      carried = left - whole;
      std::memcpy(carry, data + whole, carried);
    }
    // Closing rewrites the header with the final sizes.
    if (calls->close(file.release()) != 0 || sink.error) return fail("sf_close", sink.error ? sink.error : EIO);
  }

  const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();
  if (::fchmod(fd.get(), mode) != 0) return fail("fchmod", errno);
  if (::fsync(fd.get()) != 0) return fail("fsync", errno);
  if (::close(fd.release()) != 0) return fail("close", errno);
  if (placedAs) {
    // A new file: it takes the first free name and never replaces one that arrived meanwhile.
    const std::string name = baseNameOf(target);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
    int err = 0;
    if (!placeAsNew(temp, folder, stem, ext, placedAs, &err)) return fail("link", err);
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail("rename", errno);
  }
  guard.keep = true;
  // The rename is durable once the folder is synced.
  syncFolder(folder);
  return DeviceError::kNone;
}
