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

#include "platform/media/virtual_backend.h"
#include "platform/media/wave_audio_device.h"
#include "tests/support/signal_analysis.h"

namespace media_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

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

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);

// Builds RIFF files chunk by chunk, with sizes that may lie.
struct Chunk {
  std::string id;
  Bytes body;
  std::optional<uint32_t> declaredSize = std::nullopt;  // the size field, when it is not the body's
  bool padded = true;  // false: an odd body without its pad byte, as some writers leave it
};
Bytes riffFile(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = std::nullopt,
               const std::string& form = "WAVE");
// A fmt chunk body; block align follows from channels and bits unless given.
Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
              std::optional<uint16_t> blockAlign = std::nullopt);
// WAVE_FORMAT_EXTENSIBLE with the given sub-format tag.
Bytes extensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits);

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
