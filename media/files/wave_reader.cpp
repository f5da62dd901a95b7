#include "media/files/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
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

// The walk has vouched for the header: the samples are read as they are stored, straight into
// the element's blocks. A trailing partial frame is not a frame.
DeviceError readSamples(int fd, const std::string& path, const WaveLayout& layout, Element* out,
                        std::string* cause, ReadProgress* progress) {
  const uint64_t bytesPerFrame = layout.format.bytesPerFrame();
  const uint64_t total = layout.dataBytes - layout.dataBytes % bytesPerFrame;
  // Blocks of whole frames, so a block boundary never splits one.
  const uint64_t blockBytes = Take::kBlockBytes - Take::kBlockBytes % bytesPerFrame;
  ProgressEnding ending{progress};
  if (DeviceError e = fitInMemory(total, path, cause); e != DeviceError::kNone) return e;
  if (progress) progress->begin(total);
  Element read;
  try {
    for (uint64_t done = 0; done < total;) {
      Block block(static_cast<size_t>(std::min(total - done, blockBytes)));
      int err = 0;
      if (preadAll(fd, layout.dataOffset + done, block.data(), block.size(), &err) < block.size()) {
        // The file shrank under us, or the disk failed.
        if (err) return failed(DeviceError::kReadFailed, "pread", err, path, cause);
        *cause = fileShrankText();
        return DeviceError::kReadFailed;
      }
      done += block.size();
      read.append(std::move(block));
      if (progress) progress->advanced(done);
    }
  } catch (const std::bad_alloc&) {
    *cause = byteCountText(total);
    return DeviceError::kOutOfMemory;
  }
  *out = std::move(read);
  return DeviceError::kNone;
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
  if (DeviceError e = walkWaveChunks(readAt, fileSize, &layout, cause); e != DeviceError::kNone) return e;
  if (accept) {
    if (DeviceError e = accept(layout.format, cause); e != DeviceError::kNone) return e;
  }
  Element read;
  const DeviceError e = layout.compressedTag != 0
                            ? decodeCompressed(fd.get(), path, layout, &read, cause, progress)
                            : readSamples(fd.get(), path, layout, &read, cause, progress);
  if (e != DeviceError::kNone) return e;
  *format = layout.format;
  *element = std::move(read);
  return DeviceError::kNone;
}
