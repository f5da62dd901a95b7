#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "media/files/wave_io.h"

namespace wave_io {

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
  ProgressEnding ending{progress};
  if (progress) progress->begin(decodedBytes);
  DecodedCopy copy;
  if (DeviceError e = copy.open(path, layout.format, detail); e != DeviceError::kNone) return e;
  Block block(static_cast<size_t>(blockFrames * bytesPerFrame));
  for (uint64_t done = 0;;) {
    const sf_count_t got = calls->readfShort(file.get(), reinterpret_cast<short*>(block.data()),
                                          static_cast<sf_count_t>(blockFrames));
    if (got < 0 || calls->error(file.get()) != SF_ERR_NO_ERROR) return undecodable("sf_readf_short", file.get());
    if (got == 0) break;
    const size_t bytes = static_cast<size_t>(got) * bytesPerFrame;
    if (DeviceError e = copy.write(block.data(), bytes, detail); e != DeviceError::kNone) return e;
    done += bytes;
    if (progress) progress->advanced(done);
  }
  copy.finish(out);
  return DeviceError::kNone;
}

}  // namespace wave_io
