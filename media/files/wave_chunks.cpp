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

namespace {

// WAVE_FORMAT_EXTENSIBLE: the plain tag its sub-format stands for, into `tag`. The sub-format is
// a GUID whose first two bytes are that tag; the other fourteen are the same for every format
// that has a tag.
DeviceError readExtensible(const uint8_t* body, uint32_t size, uint16_t* tag, std::string* cause) {
  if (size < 40) {
    *cause = extensibleTooShortText(size);
    return DeviceError::kFormatChunkTooShort;
  }
  static constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (std::memcmp(body + 26, kTagGuidTail, sizeof kTagGuidTail) != 0) {
    *cause = subFormatText(body + 24);
    return DeviceError::kUnknownSubFormat;
  }
  *tag = le16(body + 24);
  // The bits that carry sound, in a container of `bits`; more than the container is a lie.
  const uint16_t bits = le16(body + 14);
  if (const uint16_t valid = le16(body + 18); valid > bits) {
    *cause = validBitsText(valid, bits);
    return DeviceError::kInconsistentFormat;
  }
  return DeviceError::kNone;
}

}  // namespace

DeviceError checkRateAndChannels(uint32_t rate, uint32_t channels, std::string* cause) {
  if (channels == 0) return DeviceError::kZeroChannels;
  if (rate == 0) return DeviceError::kZeroRate;
  if (channels > kMaxChannels) {
    *cause = channelCountText(channels);
    return DeviceError::kTooManyChannels;
  }
  if (rate < kMinRate || rate > kMaxRate) {
    *cause = rateOutOfRangeText(rate, kMinRate, kMaxRate);
    return DeviceError::kUnsupportedRate;
  }
  return DeviceError::kNone;
}

namespace {

// PCM or float samples as stored: their width, and the block size and byte rate that must follow.
DeviceError readStoredFormat(const uint8_t* body, uint16_t tag, WaveFormat* format, std::string* cause) {
  const uint16_t channels = le16(body + 2);
  const uint32_t rate = le32(body + 4);
  const uint16_t blockAlign = le16(body + 12);
  const uint16_t bits = le16(body + 14);
  const bool isFloat = tag == kTagFloat;
  if (isFloat && bits != 32 && bits != 64) {
    *cause = sampleBitsText(bits);
    return DeviceError::kFloatFormat;
  }
  // Integer samples of any width sit left-justified in whole bytes (12 bits in 16, 20 in 24), the
  // bits below them zero: the element holds the container, which plays and saves every bit as is.
  const uint16_t container = static_cast<uint16_t>((bits + 7) / 8 * 8);
  if (!isFloat && (bits == 0 || (container != 8 && container != 16 && container != 24 && container != 32 &&
                                 container != 64))) {
    *cause = sampleBitsText(bits);
    return DeviceError::kUnsupportedBits;
  }
  if (blockAlign != channels * (container / 8)) {
    *cause = blockSizeText(blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  // The byte rate is the format's own redundancy: a file whose fields disagree was written wrong,
  // and which of them is right cannot be known.
  if (const uint32_t byteRate = le32(body + 8); uint64_t{byteRate} != uint64_t{rate} * blockAlign) {
    *cause = byteRateMismatchText(byteRate, uint64_t{rate} * blockAlign);
    return DeviceError::kInconsistentFormat;
  }
  *format = WaveFormat{rate, channels, container, isFloat};
  return DeviceError::kNone;
}

}  // namespace

DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* cause, uint16_t* compressedTag) {
  uint16_t tag = le16(body);
  if (tag == kTagExtensible) {
    if (DeviceError e = readExtensible(body, size, &tag, cause); e != DeviceError::kNone) return e;
  }
  const uint16_t channels = le16(body + 2);
  const uint32_t rate = le32(body + 4);
  if (DeviceError e = checkRateAndChannels(rate, channels, cause); e != DeviceError::kNone) return e;
  if (tag != kTagPcm && tag != kTagFloat) {
    if (!compressedTag || !compressedFormatName(tag)) {
      *cause = formatTagText(tag);
      return DeviceError::kCompressedFormat;
    }
    // libsndfile checks the rest of a compressed format's fields as it decodes.
    *compressedTag = tag;
    *format = WaveFormat{rate, channels, 16, false};
    return DeviceError::kNone;
  }
  if (DeviceError e = readStoredFormat(body, tag, format, cause); e != DeviceError::kNone) return e;
  if (compressedTag) *compressedTag = 0;
  return DeviceError::kNone;
}

bool plausibleChunkId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_';
  });
}

DeviceError readRiffHeader(const uint8_t* riff, size_t got, ChunkWalk* walk) {
  if (got < 12) {
    // A file that starts as a wave file but ends before its first chunk is cut short.
    const std::string_view start(reinterpret_cast<const char*>(riff), std::min<size_t>(got, 4));
    const bool riffPrefix = std::string_view("RIFF").starts_with(start) ||
                            std::string_view("RF64").starts_with(start) || std::string_view("BW64").starts_with(start);
    return riffPrefix ? DeviceError::kTruncatedHeader : DeviceError::kNotRiffWave;
  }
  const std::string_view magic(reinterpret_cast<const char*>(riff), 4);
  walk->rf64 = magic == "RF64" || magic == "BW64";
  if ((magic != "RIFF" && !walk->rf64) || std::string_view(reinterpret_cast<const char*>(riff) + 8, 4) != "WAVE") {
    return DeviceError::kNotRiffWave;
  }
  walk->riffEnd = uint64_t{le32(riff + 4)} + 8;
  return DeviceError::kNone;
}

DeviceError placeDataChunk(ChunkWalk* walk, WaveLayout* layout, std::string* cause) {
  // Without the format first the samples cannot be read as they come: said so if a fmt chunk
  // turns up later, and that there is none otherwise.
  walk->dataFirst = !walk->haveFormat;
  if (walk->haveDs64 && walk->size == kSizeInDs64) {
    // A size of 0 or all ones in ds64 is a stream's placeholder: the data runs to the end.
    if (walk->ds64Data > walk->left && walk->ds64Data != UINT64_MAX) {
      *cause = ds64PastEndText(walk->ds64Data, walk->left);
      return DeviceError::kDs64Mismatch;
    }
    walk->size = walk->ds64Data == UINT64_MAX ? walk->left : walk->ds64Data;
  }
  if (walk->haveFormat) {
    const uint64_t size = walk->size;
    const uint64_t left = walk->left;
    const bool unfinishedEmpty =
        size == 0 && left > 0 && (walk->riffEnd <= walk->body || walk->riffEnd > walk->body + left);
    layout->dataOffset = walk->body;
    layout->dataBytes = size > left || unfinishedEmpty ? left : size;
    walk->haveData = true;
  }
  return DeviceError::kNone;
}

}  // namespace wave_detail
