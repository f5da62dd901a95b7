#include "media/wave_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagExtensible = 0xFFFE;

std::string hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

// The system's own words go to standard error for whoever looks into a failure; the user reads a
// Japanese text of ours, or only the code's text where ours would say nothing more.
std::string errnoText(int err, const std::string& path) {
  std::fprintf(stderr, "ternwick: %s: %s\n", path.c_str(), std::strerror(err));
  switch (err) {
    case EIO: return "入出力ｴﾗｰ";
    case ELOOP: return "ｼﾝﾎﾞﾘｯｸﾘﾝｸが多すぎるか循環しています";
    case ENAMETOOLONG: return "ﾌｧｲﾙ名が長すぎます";
    case EMFILE:
    case ENFILE: return "開いているﾌｧｲﾙが多すぎます";
    case ENOMEM: return "ﾒﾓﾘｰが足りません";
    case ENXIO:
    case ENODEV: return "相手のいないﾃﾞﾊﾞｲｽかｿｹｯﾄです";
    case EOVERFLOW:
    case EFBIG: return "ﾌｧｲﾙが大きすぎます";
    case ESTALE: return "ﾈｯﾄﾜｰｸ上のﾌｧｲﾙが無効になりました";
    case ETXTBSY:
    case EBUSY: return "ﾌｧｲﾙは使用中です";
    case ENOSPC: return "ﾃﾞｨｽｸの空きが足りません";
    case EDQUOT: return "ﾃﾞｨｽｸの使用量の上限に達しました";
    default: return {};
  }
}

// What a file that is not a regular file is, for the message that refuses it.
std::string fileKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "名前付きﾊﾟｲﾌﾟ (FIFO)";
  if (S_ISSOCK(mode)) return "ｿｹｯﾄ";
  if (S_ISCHR(mode)) return "ｷｬﾗｸﾀｰﾃﾞﾊﾞｲｽ";
  if (S_ISBLK(mode)) return "ﾌﾞﾛｯｸﾃﾞﾊﾞｲｽ";
  return {};
}

// Owns a POSIX descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Reads until `bytes` are in or the file ends; `*err` is the errno that stopped it, 0 at the end.
size_t preadAll(int fd, uint64_t offset, uint8_t* buffer, size_t bytes, int* err = nullptr) {
  size_t done = 0;
  if (err) *err = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, buffer + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && err) *err = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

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
  auto* target = static_cast<WriteTarget*>(user);
  for (;;) {
    const ssize_t n = ::read(target->fd, buffer, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : n;
  }
}
sf_count_t vioWrite(const void* buffer, sf_count_t count, void* user) {
  auto* target = static_cast<WriteTarget*>(user);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(target->fd, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write without errno is the disk running full.
      if (target->error == 0) target->error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}
sf_count_t vioTell(void* user) { return ::lseek(static_cast<WriteTarget*>(user)->fd, 0, SEEK_CUR); }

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

mode_t newFileMode() {
  // umask can only be read by setting it; the window thread is the only one creating files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

namespace wave_detail {

DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail) {
  uint16_t tag = le16(body);
  const uint16_t channels = le16(body + 2);
  const uint32_t rate = le32(body + 4);
  const uint16_t blockAlign = le16(body + 12);
  const uint16_t bits = le16(body + 14);
  if (tag == kTagExtensible) {
    // The sub-format's first two bytes are the plain format tag it stands for.
    if (size < 40) {
      *detail = std::to_string(size) + " ﾊﾞｲﾄ (WAVE_FORMAT_EXTENSIBLE)";
      return DeviceError::kFormatChunkTooShort;
    }
    tag = le16(body + 24);
  }
  if (tag == kTagFloat) return DeviceError::kFloatFormat;
  if (tag != kTagPcm) {
    *detail = "形式 " + hex4(tag);
    return DeviceError::kCompressedFormat;
  }
  if (channels == 0) return DeviceError::kZeroChannels;
  if (rate == 0) return DeviceError::kZeroRate;
  if (channels > 2) {
    *detail = std::to_string(channels) + " ﾁｬﾝﾈﾙ";
    return DeviceError::kTooManyChannels;
  }
  if (bits != 8 && bits != 16) {
    *detail = std::to_string(bits) + " ﾋﾞｯﾄ";
    return DeviceError::kUnsupportedBits;
  }
  if (rate < kMinRate || rate > kMaxRate) {
    *detail = std::to_string(rate) + " Hz, 対応は " + std::to_string(kMinRate) + "〜" +
              std::to_string(kMaxRate) + " Hz";
    return DeviceError::kUnsupportedRate;
  }
  if (blockAlign != channels * (bits / 8)) {
    *detail = "ﾌﾞﾛｯｸ " + std::to_string(blockAlign) + " ﾊﾞｲﾄ";
    return DeviceError::kInconsistentFormat;
  }
  // The byte rate is the format's own redundancy: a file whose fields disagree was written wrong,
  // and which of them is right cannot be known.
  if (const uint32_t byteRate = le32(body + 8); uint64_t{byteRate} != uint64_t{rate} * blockAlign) {
    *detail = "ﾊﾞｲﾄﾚｰﾄ " + std::to_string(byteRate) + ", ﾚｰﾄ × ﾌﾞﾛｯｸ " +
              std::to_string(uint64_t{rate} * blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  *format = WaveFormat{rate, channels, bits};
  return DeviceError::kNone;
}

std::string chunkIdText(const uint8_t* id) {
  if (std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; }))
    return "'" + std::string(reinterpret_cast<const char*>(id), 4) + "'";
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", id[0], id[1], id[2], id[3]);
  return text;
}

bool plausibleChunkId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_';
  });
}

}  // namespace wave_detail

DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* detail, ReadProgress* progress) {
  // Opening a FIFO waits for a writer and reading a device never ends: refuse what is not a
  // regular file before opening it (a symbolic link counts as what it points at).
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    *detail = errnoText(err, path);
    return openErrorFromErrno(err);
  }
  if (S_ISDIR(st.st_mode)) return DeviceError::kIsDirectory;
  if (!S_ISREG(st.st_mode)) {
    *detail = fileKindText(st.st_mode);
    return DeviceError::kNotRegularFile;
  }
  // Non-blocking and without taking a terminal, in case something else is swapped in meanwhile;
  // the descriptor's own type is what counts.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    *detail = errnoText(err, path);
    return openErrorFromErrno(err);
  }
  if (::fstat(fd.get(), &st) != 0) {
    *detail = errnoText(errno, path);
    return DeviceError::kReadFailed;
  }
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

  // The walk has vouched for the header: the samples are read as they are stored, straight into
  // the element's blocks. A trailing partial frame is not a frame.
  const uint64_t bytesPerFrame = layout.format.bytesPerFrame();
  const uint64_t total = layout.dataBytes - layout.dataBytes % bytesPerFrame;
  // Blocks of whole frames, so a block boundary never splits one.
  const uint64_t blockBytes = Take::kBlockBytes - Take::kBlockBytes % bytesPerFrame;
  struct Ending {
    ReadProgress* progress;
    ~Ending() {
      if (progress) progress->end();
    }
  } ending{progress};
  if (progress) progress->begin(total);
  Element read;
  try {
    for (uint64_t done = 0; done < total;) {
      Block block(static_cast<size_t>(std::min(total - done, blockBytes)));
      int err = 0;
      if (preadAll(fd.get(), layout.dataOffset + done, block.data(), block.size(), &err) < block.size()) {
        // The file shrank under us, or the disk failed.
        *detail = err ? errnoText(err, path) : "読み込み中にﾌｧｲﾙが短くなりました";
        return DeviceError::kReadFailed;
      }
      done += block.size();
      read.append(std::move(block));
      if (progress) progress->advanced(done);
    }
  } catch (const std::bad_alloc&) {
    *detail = std::to_string(total) + " ﾊﾞｲﾄ";
    return DeviceError::kOutOfMemory;
  }
  *format = layout.format;
  *element = std::move(read);
  return DeviceError::kNone;
}

DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* detail) {
  if (path.empty()) return DeviceError::kSaveNoName;
  uint64_t total = 0;
  for (const auto& part : parts) total += part.size();
  // RIFF counts in 32 bits: the header, the fmt chunk and the data must fit in 4 GiB.
  if (total > 0xFFFFFFFFull - 36) {
    *detail = std::to_string(total) + " ﾊﾞｲﾄ";
    return DeviceError::kSaveTooLarge;
  }

  std::string target = path;
  struct stat st;
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace what the link points at, not the link.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && S_ISDIR(st.st_mode)) return DeviceError::kSaveIsDirectory;

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat folderStat;
  if (::stat(folder.c_str(), &folderStat) != 0) {
    const int err = errno;
    *detail = errnoText(err, folder);
    return saveErrorFromErrno(err == ENOTDIR ? ENOENT : err);
  }
  if (!S_ISDIR(folderStat.st_mode)) return DeviceError::kSaveFolderMissing;
  if (isPseudoFilesystem(folder)) return DeviceError::kSaveUnsupportedPlace;

  std::string temp = folder + "/." + base + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    *detail = errnoText(err, temp);
    return saveErrorFromErrno(err);
  }
  // From here on every failure removes the temporary file.
  struct TempGuard {
    const std::string& name;
    bool keep = false;
    ~TempGuard() {
      if (!keep) ::unlink(name.c_str());
    }
  } guard{temp};

  const auto fail = [&](int err) {
    *detail = errnoText(err, target);
    return saveErrorFromErrno(err);
  };

  WriteTarget sink{fd.get()};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.rate);
  info.channels = format.channels;
  info.format = SF_FORMAT_WAV | (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  {
    SndfileHandle file(sf_open_virtual(&io, SFM_WRITE, &info, &sink));
    if (!file) {
      if (sink.error) return fail(sink.error);
      std::fprintf(stderr, "ternwick: %s: %s\n", target.c_str(), sf_strerror(nullptr));
      return DeviceError::kSaveFailed;
    }
    for (const auto& part : parts) {
      if (part.empty()) continue;
      const sf_count_t n = sf_write_raw(file.get(), part.data(), static_cast<sf_count_t>(part.size()));
      if (n != static_cast<sf_count_t>(part.size()) || sink.error) {
        return fail(sink.error ? sink.error : EIO);
      }
    }
    // Closing rewrites the header with the final sizes.
    if (sf_close(file.release()) != 0 || sink.error) return fail(sink.error ? sink.error : EIO);
  }

  const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  guard.keep = true;
  // The rename is durable once the folder is synced; a folder that cannot be synced still holds it.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return DeviceError::kNone;
}
