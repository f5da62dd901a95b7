#pragma once
// Wave files: a small, bounds-checked walk over the RIFF chunks that names what is wrong with a
// file, then libsndfile's raw read and write, so 8-bit and 16-bit PCM stay bit-exact.
// Window thread only (plain functions, no shared state).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/device_error.h"
#include "platform/media/element.h"
#include "platform/media/wave_format.h"

struct WaveLayout {
  WaveFormat format;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;
};

// Walks the chunks of a file of `fileSize` bytes through `readAt(offset, buffer, bytes)`, which
// returns how many bytes it could read. Fills `layout`; on failure returns the cause and a detail.
template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout,
                           std::string* detail);

// Reads the whole file into `element`, in blocks. On failure `element` and `format` are left as
// they were.
DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* detail);

// Writes a complete RIFF WAVE file of the concatenated `parts` to `path`: into a temporary file
// beside it, synced, then renamed over it, so a failed save leaves any earlier file as it was.
DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* detail);

// ---- implementation of the template

namespace wave_detail {
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail);
}  // namespace wave_detail

template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout,
                           std::string* detail) {
  using namespace wave_detail;
  if (fileSize == 0) return DeviceError::kFileEmpty;
  uint8_t riff[12] = {};
  const size_t got = readAt(0, riff, sizeof riff);
  static const char kRiff[] = "RIFF";
  if (got < sizeof riff) {
    // A file that starts as a wave file but ends before its first chunk is cut short.
    const bool riffPrefix = std::string_view(reinterpret_cast<char*>(riff), std::min<size_t>(got, 4)) ==
                            std::string_view(kRiff, std::min<size_t>(got, 4));
    return riffPrefix ? DeviceError::kTruncatedHeader : DeviceError::kNotRiffWave;
  }
  if (std::string_view(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE") {
    return DeviceError::kNotRiffWave;
  }
  const uint64_t riffEnd = uint64_t{le32(riff + 4)} + 8;

  bool haveFormat = false;
  bool haveData = false;
  uint64_t at = 12;
  // A real file has a handful of chunks; the cap keeps a hostile file from spinning us.
  for (int chunks = 0; chunks < 100000 && !(haveFormat && haveData); ++chunks) {
    if (at >= fileSize) break;
    uint8_t head[8];
    if (fileSize - at < 8 || readAt(at, head, 8) < 8) return DeviceError::kTruncatedHeader;
    const std::string_view id(reinterpret_cast<char*>(head), 4);
    const uint64_t size = le32(head + 4);
    const uint64_t body = at + 8;
    const uint64_t left = fileSize - body;
    if (id == "fmt ") {
      if (size < 16) {
        *detail = std::to_string(size) + " ﾊﾞｲﾄ";
        return DeviceError::kFormatChunkTooShort;
      }
      if (size > left) return DeviceError::kTruncatedHeader;
      uint8_t fmt[64] = {};
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size, sizeof fmt));
      if (readAt(body, fmt, want) < want) return DeviceError::kTruncatedHeader;
      if (DeviceError e = parseFormatChunk(fmt, static_cast<uint32_t>(want), &layout->format, detail);
          e != DeviceError::kNone) {
        return e;
      }
      haveFormat = true;
    } else if (size > left) {
      *detail = std::string(id) + " ﾁｬﾝｸ " + std::to_string(size) + " ﾊﾞｲﾄ, ﾌｧｲﾙの残り " +
                std::to_string(left) + " ﾊﾞｲﾄ";
      return DeviceError::kChunkSizeMismatch;
    } else if (id == "data") {
      layout->dataOffset = body;
      layout->dataBytes = size;
      haveData = true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  if (!haveFormat) return DeviceError::kNoFormatChunk;
  if (!haveData) return DeviceError::kNoDataChunk;
  if (riffEnd > fileSize + 1 || riffEnd < layout->dataOffset + layout->dataBytes) {
    *detail = "RIFF " + std::to_string(riffEnd - 8) + " ﾊﾞｲﾄ, ﾌｧｲﾙ " + std::to_string(fileSize) +
              " ﾊﾞｲﾄ";
    return DeviceError::kChunkSizeMismatch;
  }
  return DeviceError::kNone;
}
