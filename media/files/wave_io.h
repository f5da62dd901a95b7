#pragma once
// What the wave reader, decoder and writer share, and nothing outside media/files uses: the report
// of a failed file operation, libsndfile's I/O over a descriptor of ours, the handle that closes a
// libsndfile file. Window thread only, like the functions that use them.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "media/core/device_error.h"
#include "media/core/error_log.h"
#include "media/core/posix_file.h"
#include "media/core/texts.h"
#include "media/files/sndfile_calls.h"
#include "media/files/wave_file.h"

namespace wave_io {

// A failed file operation in the one result shape. The user reads the code's text with ours for
// the cause (`cause`, where it says more); the system's own words go to standard error.
inline DeviceError failed(DeviceError code, const char* call, int err, const std::string& path, std::string* cause) {
  *cause = systemErrorText(err);
  logError(deviceErrorText(code), ErrorDetail().call(call).errnum(err).path(path).str());
  return code;
}

struct SndfileCloser {
  const SndfileCalls* calls;
  void operator()(SNDFILE* file) const { calls->close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;


// libsndfile writes through these, so a failing write keeps its errno for the message.
// A write from an address inside [placeholder, placeholder + placeholderBytes) writes nothing (and
// reads nothing there): it only makes room (a hole) for bytes the caller puts in itself afterwards,
// and `dataOffset` is where the first such write began.
struct WriteTarget {
  int fd;
  int error = 0;
  const uint8_t* placeholder = nullptr;
  size_t placeholderBytes = 0;
  int64_t dataOffset = -1;
};

inline sf_count_t vioLength(void* user) {
  struct stat st;
  return ::fstat(static_cast<WriteTarget*>(user)->fd, &st) == 0 ? st.st_size : 0;
}
inline sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
  return ::lseek(static_cast<WriteTarget*>(user)->fd, offset, whence);
}
inline sf_count_t vioRead(void* buffer, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(
      readAll(static_cast<WriteTarget*>(user)->fd, static_cast<uint8_t*>(buffer), static_cast<size_t>(count)));
}
inline sf_count_t vioWrite(const void* buffer, sf_count_t count, void* user) {
  auto* target = static_cast<WriteTarget*>(user);
  const auto address = reinterpret_cast<uintptr_t>(buffer);
  const auto first = reinterpret_cast<uintptr_t>(target->placeholder);
  if (target->placeholder && address >= first && address - first < target->placeholderBytes) {
    const off_t at = ::lseek(target->fd, 0, SEEK_CUR);
    if (target->dataOffset < 0) target->dataOffset = at;
    struct stat st;
    if (::fstat(target->fd, &st) != 0 || (st.st_size < at + count && ::ftruncate(target->fd, at + count) != 0) ||
        ::lseek(target->fd, at + count, SEEK_SET) < 0) {
      if (target->error == 0) target->error = errno;
      return 0;
    }
    return count;
  }
  int err = 0;
  if (writeAll(target->fd, static_cast<const uint8_t*>(buffer), static_cast<size_t>(count), &err)) return count;
  // A short write without errno is the disk running full (writeAll says ENOSPC).
  if (target->error == 0) target->error = err;
  return 0;
}
inline sf_count_t vioTell(void* user) { return ::lseek(static_cast<WriteTarget*>(user)->fd, 0, SEEK_CUR); }

// A compressed file's samples, decoded by libsndfile into 16-bit PCM blocks of whole frames.
DeviceError decodeCompressed(int fd, const std::string& path, const WaveLayout& layout, Element* out,
                             std::string* cause, ReadProgress* progress);

// Any other kind of audio file libsndfile reads (FLAC, Ogg, MPEG, AIFF, AU, CAF, W64, ...),
// decoded into the element (elementFormatFor: the samples as they are where they are PCM, 16-bit
// PCM where they are coded). kNotAudio where libsndfile reads no audio. `accept` as for
// readWaveFile, asked before any sample is decoded; on failure `format` and `out` stay as they were.
DeviceError decodeSoundFile(int fd, const std::string& path, WaveFormat* format, Element* out, std::string* cause,
                            ReadProgress* progress, const FormatCheck& accept);

// Ends a read's progress on every way out once it has begun.
struct ProgressEnding {
  ReadProgress* progress;
  ~ProgressEnding() {
    if (progress) progress->end();
  }
};

// What a save writes into its temporary file (`fd`, open for writing, at its start); `target` is
// the file it becomes, for the reports.
using FileContent = std::function<DeviceError(int fd, const std::string& target)>;
// A save of `path`, whatever its kind: the target resolved (a symbolic link written through, what
// is not a regular file refused), `content` written into a temporary file beside it, synced, then
// renamed over it, so a failed save leaves any earlier file as it was (see writeWaveFile).
DeviceError saveAtomically(const std::string& path, std::string* cause, std::string* placedAs,
                           const FileContent& content);
// The element's whole frames to `write`, in runs read through one bounded buffer; false as soon
// as `write` is.
bool forEachFrameRun(const Element& pcm, size_t bytesPerFrame,
                     const std::function<bool(const uint8_t* data, size_t bytes)>& write);
// A wave file of 64-bit integer samples, which libsndfile does not write: our own extensible
// header (RF64 past kRiffDataLimit), then the samples as they are.
DeviceError writeWideWaveFrames(int fd, const std::string& target, const WaveFormat& format,
                                const Element& pcm, std::string* cause);

// A decoded file's frames, written as they come into an unlinked file of ours (in $TMPDIR, else
// /var/tmp, else /tmp), so a decoded element lies on disk like any other and not in memory.
class DecodedCopy {
 public:
  // Opens the copy for `path`'s frames in `format`.
  DeviceError open(const std::string& path, const WaveFormat& format, std::string* cause);
  DeviceError write(const uint8_t* data, size_t bytes, std::string* cause);
  // Appends what was written to `out`, as one piece over the copy.
  void finish(Element* out);

 private:
  FileDescriptor fd_;
  std::string path_;
  uint64_t bytes_ = 0;
};

}  // namespace wave_io
