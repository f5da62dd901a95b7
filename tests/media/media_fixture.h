#pragma once
// Shared by the device's tests: a scratch folder, wave files made to measure (good and broken),
// and a device on the VirtualBackend.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/core/texts.h"
#include "media/sound/virtual_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/wave_bytes.h"

namespace media_test {

namespace fs = std::filesystem;
using signal_analysis::Bytes;

inline signal_analysis::PcmFormat pcm(const WaveFormat& f) { return {f.rate, f.channels, f.bits}; }

// A folder of the test's own, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

using signal_analysis::Chunk;
using signal_analysis::extensibleFmtBody;
using signal_analysis::fmtBody;
using signal_analysis::readBytes;
using signal_analysis::rf64File;
using signal_analysis::riffFile;
using signal_analysis::writeBytes;

// Every kind of broken wave file the tests know, each a few bytes, with the error its open must
// give and what its message must name besides the file.
struct BadFile {
  const char* name;
  Bytes bytes;
  DeviceError expected;
  std::string shown = {};
};
std::vector<BadFile> badWaveFiles();

// Writes a wave file of `frames` frames of the counting pattern and returns its samples.
Bytes writeCountingWave(const std::string& path, const WaveFormat& format, uint64_t frames);

// Pushes `frames` through the running stream in blocks of `block`.
inline uint64_t pump(VirtualBackend& backend, uint64_t frames, long block) {
  return backend.pump(frames, block);
}

inline Bytes slice(const Bytes& bytes, uint64_t fromFrame, uint64_t toFrame, const WaveFormat& f) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(fromFrame * f.bytesPerFrame()),
               bytes.begin() + static_cast<std::ptrdiff_t>(toFrame * f.bytesPerFrame()));
}
inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline int32_t ms(uint64_t frames, uint32_t rate) { return static_cast<int32_t>(frames * 1000 / rate); }

}  // namespace media_test
