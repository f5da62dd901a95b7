#include "media/files/wave_chunks.h"

#include <cstring>

namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagExtensible = 0xFFFE;

}  // namespace

const char* compressedFormatName(uint16_t tag) {
  switch (tag) {
    case 0x0002: return "MS ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "\xC2\xB5-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    default: return nullptr;
  }
}

namespace wave_detail {

DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail, uint16_t* compressedTag) {
  uint16_t tag = le16(body);
  const uint16_t channels = le16(body + 2);
  const uint32_t rate = le32(body + 4);
  const uint16_t blockAlign = le16(body + 12);
  const uint16_t bits = le16(body + 14);
  if (tag == kTagExtensible) {
    // The sub-format is a GUID whose first two bytes are the plain format tag it stands for; the
    // other fourteen are the same for every format that has a tag.
    if (size < 40) {
      *detail = extensibleTooShortText(size);
      return DeviceError::kFormatChunkTooShort;
    }
    static constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(body + 26, kTagGuidTail, sizeof kTagGuidTail) != 0) {
      *detail = subFormatText(body + 24);
      return DeviceError::kUnknownSubFormat;
    }
    tag = le16(body + 24);
    // The bits that carry sound, in a container of `bits`; more than the container is a lie.
    if (const uint16_t valid = le16(body + 18); valid > bits) {
      *detail = validBitsText(valid, bits);
      return DeviceError::kInconsistentFormat;
    }
  }
  if (channels == 0) return DeviceError::kZeroChannels;
  if (rate == 0) return DeviceError::kZeroRate;
  if (channels > kMaxChannels) {
    *detail = channelCountText(channels);
    return DeviceError::kTooManyChannels;
  }
  if (rate < kMinRate || rate > kMaxRate) {
    *detail = rateOutOfRangeText(rate, kMinRate, kMaxRate);
    return DeviceError::kUnsupportedRate;
  }
  if (tag != kTagPcm && tag != kTagFloat) {
    if (!compressedTag || !compressedFormatName(tag)) {
      *detail = formatTagText(tag);
      return DeviceError::kCompressedFormat;
    }
    // libsndfile checks the rest of a compressed format's fields as it decodes.
    *compressedTag = tag;
    *format = WaveFormat{rate, channels, 16, false};
    return DeviceError::kNone;
  }
  const bool isFloat = tag == kTagFloat;
  if (isFloat && bits != 32 && bits != 64) {
    *detail = sampleBitsText(bits);
    return DeviceError::kFloatFormat;
  }
  if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *detail = sampleBitsText(bits);
    return DeviceError::kUnsupportedBits;
  }
  if (blockAlign != channels * (bits / 8)) {
    *detail = blockSizeText(blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  // The byte rate is the format's own redundancy: a file whose fields disagree was written wrong,
  // and which of them is right cannot be known.
  if (const uint32_t byteRate = le32(body + 8); uint64_t{byteRate} != uint64_t{rate} * blockAlign) {
    *detail = byteRateMismatchText(byteRate, uint64_t{rate} * blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  if (compressedTag) *compressedTag = 0;
  *format = WaveFormat{rate, channels, bits, isFloat};
  return DeviceError::kNone;
}

bool plausibleChunkId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_';
  });
}

}  // namespace wave_detail
