#pragma once
// Wave files made to measure, byte by byte: a canonical file of any format (also one the device
// must refuse), or a RIFF file chunk by chunk with sizes that may lie. Written by hand, not through
// the library the device reads with, so a test's file never shares a fault with the reader.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/signal_analysis.h"

namespace signal_analysis {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::string& path);
// False when the file cannot be written whole.
bool writeBytes(const std::string& path, std::span<const uint8_t> bytes);

struct Chunk {
  std::string id;
  Bytes body;
  std::optional<uint32_t> declaredSize = std::nullopt;  // the size field, when it is not the body's
  bool padded = true;  // false: an odd body without its pad byte, as some writers leave it
};
Bytes riffFile(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = std::nullopt,
               const std::string& form = "WAVE");
// An RF64 file (or BW64, by `magic`): ds64 first, with the data chunk's size in it (`ds64Data`,
// the data body's size unless given) and 0xFFFFFFFF in the data chunk's own size field.
Bytes rf64File(const std::vector<Chunk>& chunks, std::optional<uint64_t> ds64Data = std::nullopt,
               const std::string& magic = "RF64");
// A fmt chunk body; block align follows from channels and bits unless given.
Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
              std::optional<uint16_t> blockAlign = std::nullopt);
// WAVE_FORMAT_EXTENSIBLE with the given sub-format tag, and `validBits` (the container's unless given).
Bytes extensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits,
                        std::optional<uint16_t> validBits = std::nullopt);

// A canonical file: a 44-byte header, then `pcm` (and a pad byte when its size is odd); `tag` and
// the format's bits may name what the device does not take.
Bytes waveBytes(const PcmFormat& format, std::span<const uint8_t> pcm, uint16_t tag = 1);

}  // namespace signal_analysis
