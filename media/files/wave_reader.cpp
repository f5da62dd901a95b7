#include "media/files/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "media/files/wave_io.h"

using namespace wave_io;

namespace {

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


// Opening a FIFO waits for a writer and reading a device never ends: what is not a regular file
// is refused before it is opened (a symbolic link counts as what it points at), and again on the
// descriptor, opened non-blocking and without taking a terminal, in case something else was
// swapped in meanwhile: the descriptor's own type is what counts.
DeviceError openRegularFile(const std::string& path, FileDescriptor* out, uint64_t* size, std::string* cause) {
  const auto refuseKind = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return DeviceError::kIsDirectory;
    if (S_ISREG(st.st_mode)) return DeviceError::kNone;
    *cause = fileKindText(st.st_mode);
    return DeviceError::kNotRegularFile;
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return failed(openErrorFromErrno(err), "stat", err, path, cause);
  }
  if (const DeviceError e = refuseKind(st); e != DeviceError::kNone) return e;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    return failed(openErrorFromErrno(err), "open", err, path, cause);
  }
  if (::fstat(fd.get(), &st) != 0) return failed(DeviceError::kReadFailed, "fstat", errno, path, cause);
  if (const DeviceError e = refuseKind(st); e != DeviceError::kNone) return e;
  *size = static_cast<uint64_t>(st.st_size);
  *out = std::move(fd);
  return DeviceError::kNone;
}

// The walk has vouched for the header: the samples are read in place, as they are stored, through
// the descriptor, from the file's data region on; none is read now. The walk has cut the data at
// the file's end, and a trailing partial frame is not a frame.
void holdSamples(FileDescriptor fd, const std::string& path, const WaveLayout& layout, Element* out) {
  const uint64_t bytesPerFrame = layout.format.bytesPerFrame();
  const uint64_t total = layout.dataBytes - layout.dataBytes % bytesPerFrame;
  const uint8_t silence = layout.format.silenceByte();
  out->append(Piece{std::make_shared<FileStore>(std::move(fd), layout.dataOffset, path, silence), 0, total});
}

}  // namespace

DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* cause, ReadProgress* progress, const FormatCheck& accept) {
  FileDescriptor fd;
  uint64_t fileSize = 0;
  if (const DeviceError e = openRegularFile(path, &fd, &fileSize, cause); e != DeviceError::kNone) return e;
  WaveLayout layout;
  auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t bytes) {
    return preadAll(fd.get(), offset, buffer, bytes);
  };
  if (DeviceError e = walkWaveChunks(readAt, fileSize, &layout, cause); e != DeviceError::kNone) {
    // Not a wave file at all: any other kind of audio file is libsndfile's to read.
    if (e == DeviceError::kNotRiffWave) return decodeSoundFile(fd.get(), path, format, element, cause, progress, accept);
    return e;
  }

  if (accept) {
    if (DeviceError e = accept(layout.format, cause); e != DeviceError::kNone) return e;
  }
  Element read;
  if (layout.compressedTag != 0) {
    if (const DeviceError e = decodeCompressed(fd.get(), path, layout, &read, cause, progress); e != DeviceError::kNone) {
      return e;
    }
  } else {
    holdSamples(std::move(fd), path, layout, &read);
  }
  *format = layout.format;
  *element = std::move(read);
  return DeviceError::kNone;
}

namespace wave_io {

namespace {

// An unlinked file in `folder`: O_TMPFILE where the filesystem has it, a named one removed at
// once where it has not.
int unlinkedFileIn(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = folder + "/.ternwick-decoded.XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

}  // namespace

DeviceError DecodedCopy::open(const std::string& path, const WaveFormat&, std::string* cause) {
  path_ = path;
  std::vector<std::string> folders;
  if (const char* tmp = ::getenv("TMPDIR"); tmp && *tmp) folders.emplace_back(tmp);
  folders.emplace_back("/var/tmp");
  folders.emplace_back("/tmp");
  int err = 0;
  for (const std::string& folder : folders) {
    fd_ = FileDescriptor(unlinkedFileIn(folder));
    if (fd_.valid()) return DeviceError::kNone;
    err = errno;
  }
  return failed(DeviceError::kReadFailed, "open O_TMPFILE", err, path, cause);
}

DeviceError DecodedCopy::write(const uint8_t* data, size_t bytes, std::string* cause) {
  int err = 0;
  if (!pwriteAll(fd_.get(), data, bytes, bytes_, &err)) return failed(DeviceError::kReadFailed, "pwrite", err, path_, cause);
  bytes_ += bytes;
  return DeviceError::kNone;
}

void DecodedCopy::finish(Element* out) {
  // Decoded into 16-bit samples, whose silence is 0.
  out->append(Piece{std::make_shared<FileStore>(std::move(fd_), 0, path_, 0), 0, bytes_});
}

}  // namespace wave_io
