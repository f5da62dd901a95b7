/*
 * Builds wave files in memory from the bottom up, then reads or writes them as raw bytes. The
 * little-endian helpers feed the fmt bodies, riffFile strings chunks together behind a header, and
 * waveBytes and rf64File are built on it. Sizes come from the bodies unless the caller overrides
 * them, and an override changes only the number written, not the bytes that follow. No state is
 * kept between calls.
 */
#include "tests/support/wave_bytes.h"

#include <fstream>
#include <iterator>

namespace signal_analysis {

namespace {
// Lowest byte first, as RIFF wants on any host: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
}  // namespace

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write error that shows up only then still reaches the check
  // below.
  out.close();
  return !out.fail();
}

Bytes riffFile(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize, const std::string& form) {
  Bytes body(form.begin(), form.end());
  for (const auto& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    put32(body, c.declaredSize.value_or(static_cast<uint32_t>(c.body.size())));
    body.insert(body.end(), c.body.begin(), c.body.end());
    // The pad byte keeps the next chunk on an even offset and is not counted in the chunk's size
    // field, though it does count in the RIFF size.
    if (c.body.size() % 2 && c.padded) body.push_back(0);
  }
  Bytes file{'R', 'I', 'F', 'F'};
  put32(file, riffSize.value_or(static_cast<uint32_t>(body.size())));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, std::optional<uint16_t> blockAlign) {
  // Bits round up to whole bytes: 24-bit stereo gives 2 * 3 = 6, and 12-bit mono gives 2.
  const uint16_t align = blockAlign.value_or(static_cast<uint16_t>(channels * ((bits + 7) / 8)));
  Bytes b;
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * align);
  put16(b, align);
  put16(b, bits);
  return b;
}

Bytes rf64File(const std::vector<Chunk>& chunks, std::optional<uint64_t> ds64Data, const std::string& magic) {
  uint64_t dataSize = 0;
  for (const auto& c : chunks) {
    if (c.id == "data") dataSize = c.body.size();
  }
  std::vector<Chunk> sized = chunks;
  for (auto& c : sized) {
    // A size the caller declared stays, so a test can still contradict ds64.
    if (c.id == "data" && !c.declaredSize) c.declaredSize = 0xFFFFFFFF;
  }
  Bytes body = riffFile(sized);
  body.erase(body.begin(), body.begin() + 12);  // the chunks alone
  Bytes ds64;
  const auto put64 = [&](uint64_t v) {
    put32(ds64, static_cast<uint32_t>(v));
    put32(ds64, static_cast<uint32_t>(v >> 32));
  };
  // The 28 is the ds64 body: three 64-bit fields and the 32-bit table length.
  put64(4 + 8 + 28 + body.size());  // RIFF size: WAVE, the ds64 chunk and the others
  put64(ds64Data.value_or(dataSize));
  put64(0);  // sample count, which readers take from the data size
  put32(ds64, 0);  // no table
  Bytes file(magic.begin(), magic.end());
  put32(file, 0xFFFFFFFF);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'd', 's', '6', '4'});
  put32(file, static_cast<uint32_t>(ds64.size()));
  file.insert(file.end(), ds64.begin(), ds64.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes extensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits,
                        std::optional<uint16_t> validBits) {
  Bytes b = fmtBody(0xFFFE, channels, rate, bits);
  // 22 counts what follows: 2 for valid bits, 4 for the mask, 16 for the GUID.
  put16(b, 22);                             // extension size
  put16(b, validBits.value_or(bits));       // valid bits
  put32(b, channels == 1 ? 0x4u : 0x3u);    // channel mask
  put16(b, subTag);                         // the sub-format GUID begins with the plain tag
  const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), std::begin(rest), std::end(rest));
  return b;
}

Bytes waveBytes(const PcmFormat& format, std::span<const uint8_t> pcm, uint16_t tag) {
  return riffFile({{"fmt ", fmtBody(tag, format.channels, format.rate, format.bits)},
                   {"data", Bytes(pcm.begin(), pcm.end())}});
}

bool writeWave(const std::string& path, const PcmFormat& format, std::span<const uint8_t> pcm) {
  return writeBytes(path, waveBytes(format, pcm));
}

}  // namespace signal_analysis
