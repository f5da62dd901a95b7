#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "media/files/wave_io.h"

namespace wave_io {

// What an open leaves free beside the audio: the window and its libraries' growth, the largest
// recording ring (16 MiB), the file dialogs.
constexpr uint64_t kOpenMemoryMargin = uint64_t{96} << 20;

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

}  // namespace wave_io
