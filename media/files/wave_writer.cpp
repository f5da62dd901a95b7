#include "media/files/wave_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "media/files/wave_io.h"

using namespace wave_io;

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
                              std::string* cause) {
  *target = path;
  *exists = false;
  if (path.empty()) return DeviceError::kNone;
  for (int hops = 0;; ++hops) {
    if (::lstat(target->c_str(), st) != 0) return DeviceError::kNone;  // a new file, or a folder missing
    if (!S_ISLNK(st->st_mode)) break;
    if (hops == 40) return failed(DeviceError::kSaveFailed, "readlink", ELOOP, path, cause);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target->c_str(), link.data(), link.size());
    if (n <= 0) return failed(saveErrorFromErrno(errno), "readlink", errno, *target, cause);
    link.resize(static_cast<size_t>(n));
    *target = link[0] == '/' ? link : folderOf(*target) + "/" + link;
  }
  *exists = true;
  if (S_ISDIR(st->st_mode)) return DeviceError::kSaveIsDirectory;
  if (!S_ISREG(st->st_mode)) {
    *cause = fileKindText(st->st_mode);
    return DeviceError::kSaveNotRegularFile;
  }
  return DeviceError::kNone;
}

// Where a save goes: the file it replaces (or makes), and the folder the temporary file goes in.
struct SaveTarget {
  std::string path;
  std::string folder;
  bool exists = false;
  mode_t mode = 0;  // of the file it replaces
};

DeviceError resolveTarget(const std::string& path, bool asNew, SaveTarget* out, std::string* cause) {
  struct stat st;
  if (const DeviceError e = resolveSaveTarget(asNew ? std::string() : path, &out->path, &st, &out->exists, cause);
      e != DeviceError::kNone) {
    return e;
  }
  if (asNew) out->path = path;
  out->mode = out->exists ? (st.st_mode & 07777) : newFileMode();
  out->folder = folderOf(out->path);
  struct stat folderStat;
  if (::stat(out->folder.c_str(), &folderStat) != 0) {
    const int err = errno;
    return failed(saveErrorFromErrno(err == ENOTDIR ? ENOENT : err), "stat", err, out->folder, cause);
  }
  if (!S_ISDIR(folderStat.st_mode)) return DeviceError::kSaveFolderMissing;
  if (isPseudoFilesystem(out->folder)) return DeviceError::kSaveUnsupportedPlace;
  return DeviceError::kNone;
}

// The copy through memory: small enough to stay in a core's cache between the read and the write
// (3 GiB read and written through 256 KiB took 1.2 s, through 1 MiB 2.2 to 4.2 s).
constexpr uint64_t kSaveBufferBytes = uint64_t{256} << 10;
// One copy_file_range call at most: a save's progress is told (and a cancel seen) between them.
constexpr uint64_t kCopyStepBytes = uint64_t{64} << 20;

// Whether bytes at `in` of one file land at `out` of another at the same place inside a page.
bool samePlaceInPage(uint64_t in, uint64_t out) {
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return in % page == out % page;
}

// The bytes [from, from + bytes) of one piece into `fd` at `at`: copied by the kernel where the
// piece is a file (no byte passes through us, and a filesystem that shares extents shares them),
// read and written through `buffer` where it is memory, or where the kernel cannot copy between
// these two files, or the file ends early (cut short under us: the store reads silence there).
// Also where the piece's bytes sit elsewhere in their pages than where they go (a take's spool,
// with 80 bytes of header, saved behind 44): the kernel then writes every page in two parts, and
// 3 GiB took 1.65 s against 1.2 s through the buffer (and 1.1 s copied page for page). No
// filesystem shares extents that do not line up anyway.
DeviceError copyPiece(int fd, uint64_t at, const Piece& piece, uint64_t from, uint64_t bytes, Block& buffer,
                      int* err) {
  const int source = piece.store->descriptor();
  const bool pageForPage = samePlaceInPage(piece.store->fileOffset() + piece.from + from, at);
  while (bytes > 0 && source >= 0 && pageForPage) {
    loff_t in = static_cast<loff_t>(piece.store->fileOffset() + piece.from + from);
    loff_t out = static_cast<loff_t>(at);
    const ssize_t n = ::copy_file_range(source, &in, fd, &out, static_cast<size_t>(bytes), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        *err = errno;
        return DeviceError::kSaveFailed;
      }
      break;
    }
    at += static_cast<uint64_t>(n);
    from += static_cast<uint64_t>(n);
    bytes -= static_cast<uint64_t>(n);
  }
  while (bytes > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
    piece.store->read(piece.from + from, buffer.data(), n);
    if (!pwriteAll(fd, buffer.data(), n, at, err)) return DeviceError::kSaveFailed;
    at += n;
    from += n;
    bytes -= n;
  }
  return DeviceError::kNone;
}

// The element's first `total` bytes into `fd` from `at` on, in steps of at most kCopyStepBytes.
DeviceError copyPieces(int fd, uint64_t at, const Element& pcm, uint64_t total, const std::string& target,
                       std::string* cause, SaveProgress* progress) {
  Block buffer(static_cast<size_t>(kSaveBufferBytes));
  uint64_t done = 0;
  for (const Piece& piece : pcm.pieces()) {
    for (uint64_t from = 0; from < piece.bytes && done < total;) {
      const uint64_t n = std::min({piece.bytes - from, total - done, kCopyStepBytes});
      int err = 0;
      if (copyPiece(fd, at + done, piece, from, n, buffer, &err) != DeviceError::kNone) {
        return failed(saveErrorFromErrno(err), "copy_file_range", err, target, cause);
      }
      from += n;
      done += n;
      if (progress && !progress->advanced(done)) return DeviceError::kSaveCancelled;
    }
  }
  return DeviceError::kNone;
}

// The wave file itself, written through libsndfile into `fd`: header, the frames, the final
// sizes. libsndfile is handed a placeholder for the frames, so it writes the header it would for
// them and makes room for them; then they are copied in from the pieces, never through memory
// more than a bounded buffer at a time. A trailing partial frame is not a frame.
DeviceError writeFrames(int fd, const SndfileCalls* calls, const WaveFormat& format, const Element& pcm,
                        const std::string& target, std::string* cause, SaveProgress* progress) {
  const uint64_t bytesPerFrame = format.bytesPerFrame();
  const uint64_t total = pcm.bytes() - pcm.bytes() % bytesPerFrame;
  const auto fail = [&](const char* call, int err) { return failed(saveErrorFromErrno(err), call, err, target, cause); };
  // libsndfile hands a raw write's address straight to our write: the frames' room is made in one
  // step (one size change of the file, not thousands), and the address is never read.
  const uint8_t placeholder = 0;
  WriteTarget sink{fd, 0, &placeholder, static_cast<size_t>(total)};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.rate);
  info.channels = format.channels;
  info.format = sndfileFormat(format, total);
  SndfileHandle file(calls->openVirtual(&io, SFM_WRITE, &info, &sink), SndfileCloser{calls});
  if (!file) {
    if (sink.error) return fail("sf_open_virtual", sink.error);
    logError(deviceErrorText(DeviceError::kSaveFailed),
             ErrorDetail().backend("libsndfile").call("sf_open_virtual").text(calls->strerror(nullptr)).path(target).str());
    return DeviceError::kSaveFailed;
  }
  // A peak chunk would claim the peaks of samples that libsndfile never looks at (raw writes).
  calls->command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  const auto frames = static_cast<sf_count_t>(total);
  if (total > 0 && (calls->writeRaw(file.get(), &placeholder, frames) != frames || sink.error)) {
    return fail("sf_write_raw", sink.error ? sink.error : EIO);
  }
  // Closing rewrites the header with the final sizes.
  if (calls->close(file.release()) != 0 || sink.error) return fail("sf_close", sink.error ? sink.error : EIO);
  if (total == 0) return DeviceError::kNone;
  if (sink.dataOffset < 0) return fail("sf_write_raw", EIO);
  return copyPieces(fd, static_cast<uint64_t>(sink.dataOffset), pcm, total, target, cause, progress);
}

// The written file under its name: synced, given its mode, renamed over the target (or linked
// under the first free name for a new one), the folder synced so the rename is durable.
DeviceError publishFile(FileDescriptor& fd, const std::string& temp, const SaveTarget& target,
                        std::string* placedAs, std::string* cause) {
  const auto fail = [&](const char* call, int err) {
    return failed(saveErrorFromErrno(err), call, err, target.path, cause);
  };
  if (::fchmod(fd.get(), target.mode) != 0) return fail("fchmod", errno);
  if (::fsync(fd.get()) != 0) return fail("fsync", errno);
  if (::close(fd.release()) != 0) return fail("close", errno);
  if (placedAs) {
    // A new file: it takes the first free name and never replaces one that arrived meanwhile.
    const std::string name = baseNameOf(target.path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
    int err = 0;
    if (!placeAsNew(temp, target.folder, stem, ext, placedAs, &err)) return fail("link", err);
  } else if (::rename(temp.c_str(), target.path.c_str()) != 0) {
    return fail("rename", errno);
  }
  syncFolder(target.folder);
  return DeviceError::kNone;
}

// Removes the temporary file on every way out but the one that published it.
struct TempGuard {
  const std::string& name;
  bool keep = false;
  ~TempGuard() {
    if (!keep) ::unlink(name.c_str());
  }
};

}  // namespace

DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* cause,
                          std::string* placedAs) {
  return writeWaveFile(path, format, Element::ofSpans(parts), cause, placedAs);
}

// Ends a save's progress on every way out once it has begun.
struct SaveProgressEnding {
  SaveProgress* progress;
  ~SaveProgressEnding() {
    if (progress) progress->end();
  }
};

DeviceError wave_io::saveAtomically(const std::string& path, std::string* cause, std::string* placedAs,
                                    const FileContent& content) {
  if (path.empty()) return DeviceError::kSaveNoName;
  SaveTarget target;
  if (const DeviceError e = resolveTarget(path, placedAs != nullptr, &target, cause); e != DeviceError::kNone) return e;
  // A short name of its own, so that any name the filesystem takes can be saved under.
  std::string temp = target.folder + "/.ternwick-save.XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    return failed(saveErrorFromErrno(err), "mkostemp", err, temp, cause);
  }
  TempGuard guard{temp};
  if (const DeviceError e = content(fd.get(), target.path); e != DeviceError::kNone) return e;
  if (const DeviceError e = publishFile(fd, temp, target, placedAs, cause); e != DeviceError::kNone) return e;
  guard.keep = true;
  return DeviceError::kNone;
}

// libsndfile takes whole frames only: the element is handed over in runs of whole frames, read
// through one bounded buffer, so no save holds more of it in memory than that.
bool wave_io::forEachFrameRun(const Element& pcm, size_t bytesPerFrame,
                              const std::function<bool(const uint8_t* data, size_t bytes)>& write) {
  constexpr size_t kRunBytes = size_t{1} << 20;
  const size_t runBytes = kRunBytes - kRunBytes % bytesPerFrame;
  const uint64_t total = pcm.bytes() - pcm.bytes() % bytesPerFrame;
  Block buffer(runBytes);
  for (uint64_t at = 0; at < total;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(runBytes, total - at));
    pcm.read(at, buffer.data(), n);
    if (!write(buffer.data(), n)) return false;
    at += n;
  }
  return true;
}

DeviceError writeWaveFile(const std::string& path, const WaveFormat& format, const Element& pcm,
                          std::string* cause, std::string* placedAs, SaveProgress* progress) {
  std::string missing;
  const SndfileCalls* calls = sndfileCalls(&missing);
  if (!calls) {
    logError(deviceErrorText(DeviceError::kSaveFailed), ErrorDetail().more(missing).path(path).str());
    return DeviceError::kSaveFailed;
  }
  if (progress) progress->begin(pcm.bytes());
  const SaveProgressEnding ending{progress};
  return saveAtomically(path, cause, placedAs, [&](int fd, const std::string& target) {
    // libsndfile has no 64-bit integer kind: that header is ours.
    if (!format.isFloat && format.bits == 64) return writeWideWaveFrames(fd, target, format, pcm, cause);
    return writeFrames(fd, calls, format, pcm, target, cause, progress);
  });
}
