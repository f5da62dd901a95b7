#pragma once
// The RIFF and RF64 chunk walk: a small, bounds-checked read of a wave file's header that names
// what is wrong with a file, and the fmt chunk's sample kinds. Any thread (plain functions).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/core/device_error.h"
#include "media/core/display_names.h"
#include "media/core/texts.h"
#include "media/core/wave_format.h"

struct WaveLayout {
  WaveFormat format;  // for a compressed file, the 16-bit PCM it is decoded into
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;  // what the file holds, which may be less than a streamed header claims
  uint16_t compressedTag = 0;  // the format tag of a compressed file that libsndfile decodes; 0 for PCM and float
};

// The compressed wave formats that open, decoded by libsndfile: A-law, µ-law, IMA and MS ADPCM,
// GSM 6.10. Its name for the user ("IMA ADPCM"), or nullptr for a tag that is none of them.
const char* compressedFormatName(uint16_t tag);

// The rates an element may have. Positions are whole milliseconds, so below 1000 Hz a frame is
// longer than the unit that addresses it and a seek could not reach every frame; 384000 Hz is the
// highest rate that sound servers stream (PulseAudio's and PipeWire's limit) and keeps the
// recording ring, sized in seconds of the element's format, within a few tens of megabytes.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;
// Up to 7.1: what the sound servers map onto speakers by the wave file's own channel order.
constexpr uint16_t kMaxChannels = 8;

// Walks the chunks of a file of `fileSize` bytes through `readAt(offset, buffer, bytes)`, which
// returns how many bytes it could read. Fills `layout`; on failure returns the cause and a detail
// that is safe to show (nothing taken from the file is shown unless it is printable ASCII).
//
// Streamed files are read as the writers meant them: a writer that cannot seek back leaves the
// data size at a placeholder (0x7FFFF000, 0xFFFFFFFF, or 0), so a data chunk that claims more
// than the file holds runs to the end of the file, and so does an empty one that the RIFF size
// does not see past. The RIFF size itself is not trusted for anything.
//
// An RF64 (or BW64) file keeps its 64-bit sizes in the ds64 chunk that comes first; its data chunk
// says 0xFFFFFFFF. Those sizes were written once the file was complete, so a ds64 data size that
// runs past the end of the file is a file that lies (or was cut short), and is refused.
//
// Every chunk is walked, however many there are: each step moves on by at least its 8-byte
// header, so the file's own length bounds the walk.
template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout,
                           std::string* detail);

// Told how a long read goes, so the window can show it is busy. Window thread: called from within
// readWaveFile, begin once the header has been read, then after every block, and end on every

// ---- implementation of the template

namespace wave_detail {
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint64_t le64(const uint8_t* p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }
// Reads a fmt chunk of `size` bytes (at most 64 of them are looked at). A compressed format that
// libsndfile decodes is accepted only with `compressedTag`, which then receives its tag, and
// `format` the 16-bit PCM it decodes into.
DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail, uint16_t* compressedTag = nullptr);
// The RIFF size placeholders of an RF64 file.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
// Whether four bytes look like a chunk id that writers use (letters, digits, blank, underscore).
bool plausibleChunkId(const uint8_t* id);
}  // namespace wave_detail

template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout,
                           std::string* detail) {
  using namespace wave_detail;
  if (fileSize == 0) return DeviceError::kFileEmpty;
  uint8_t riff[12] = {};
  const size_t got = readAt(0, riff, sizeof riff);
  if (got < sizeof riff) {
    // A file that starts as a wave file but ends before its first chunk is cut short.
    const std::string_view start(reinterpret_cast<char*>(riff), std::min<size_t>(got, 4));
    const bool riffPrefix = std::string_view("RIFF").starts_with(start) || std::string_view("RF64").starts_with(start) ||
                            std::string_view("BW64").starts_with(start);
    return riffPrefix ? DeviceError::kTruncatedHeader : DeviceError::kNotRiffWave;
  }
  const std::string_view magic(reinterpret_cast<char*>(riff), 4);
  const bool rf64 = magic == "RF64" || magic == "BW64";
  if ((magic != "RIFF" && !rf64) || std::string_view(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE") {
    return DeviceError::kNotRiffWave;
  }
  // Only an unfinished stream's empty data chunk is told apart by it: a RIFF size that ends at
  // that chunk, or runs past the file, was never rewritten after the samples.
  uint64_t riffEnd = uint64_t{le32(riff + 4)} + 8;

  uint64_t ds64Data = 0;
  bool haveDs64 = false;
  bool haveFormat = false;
  bool haveData = false;
  bool dataFirst = false;
  uint64_t at = 12;
  while (at < fileSize && !(haveFormat && haveData)) {
    uint8_t head[8];
    if (fileSize - at < 8 || readAt(at, head, 8) < 8) return DeviceError::kTruncatedHeader;
    const std::string_view id(reinterpret_cast<char*>(head), 4);
    uint64_t size = le32(head + 4);
    const uint64_t body = at + 8;
    const uint64_t left = fileSize - body;
    if (rf64 && at == 12) {
      // The 64-bit sizes come first, before anything they size.
      if (id != "ds64") return DeviceError::kNoDs64Chunk;
      if (size < 28) {
        *detail = byteCountText(size);
        return DeviceError::kDs64TooShort;
      }
      if (size > left) return DeviceError::kTruncatedHeader;
      uint8_t ds64[28];
      if (readAt(body, ds64, sizeof ds64) < sizeof ds64) return DeviceError::kTruncatedHeader;
      const uint64_t riffSize = le64(ds64);
      riffEnd = riffSize > UINT64_MAX - 8 ? UINT64_MAX : riffSize + 8;
      ds64Data = le64(ds64 + 8);
      haveDs64 = true;
    } else if (id == "fmt ") {
      if (dataFirst) return DeviceError::kDataBeforeFormat;
      if (size < 16) {
        *detail = byteCountText(size);
        return DeviceError::kFormatChunkTooShort;
      }
      if (size > left) return DeviceError::kTruncatedHeader;
      uint8_t fmt[64] = {};
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size, sizeof fmt));
      if (readAt(body, fmt, want) < want) return DeviceError::kTruncatedHeader;
      if (DeviceError e = parseFormatChunk(fmt, static_cast<uint32_t>(want), &layout->format, detail,
                                           &layout->compressedTag);
          e != DeviceError::kNone) {
        return e;
      }
      haveFormat = true;
    } else if (id == "data") {
      // Without the format first the samples cannot be read as they come: said so if a fmt chunk
      // turns up later, and that there is none otherwise.
      dataFirst = !haveFormat;
      if (haveDs64 && size == kSizeInDs64) {
        // A size of 0 or all ones in ds64 is a stream's placeholder: the data runs to the end.
        if (ds64Data > left && ds64Data != UINT64_MAX) {
          *detail = ds64PastEndText(ds64Data, left);
          return DeviceError::kDs64Mismatch;
        }
        size = ds64Data == UINT64_MAX ? left : ds64Data;
      }
      if (haveFormat) {
        const bool unfinishedEmpty = size == 0 && left > 0 && (riffEnd <= body || riffEnd > fileSize);
        layout->dataOffset = body;
        layout->dataBytes = size > left || unfinishedEmpty ? left : size;
        haveData = true;
      }
    } else if (size > left) {
      *detail = chunkPastEndText(chunkIdText(head), size, left);
      return DeviceError::kChunkSizeMismatch;
    }
    at = body + size;
    // Chunks are padded to an even length. Some writers leave the pad byte out: when the padded
    // place holds no chunk id and the unpadded one does, the next chunk starts there.
    if (size & 1) {
      uint8_t padded[5];
      if (readAt(at, padded, 5) == 5 && !plausibleChunkId(padded + 1) && plausibleChunkId(padded)) {
        continue;
      }
      ++at;
    }
  }
  if (!haveFormat) return DeviceError::kNoFormatChunk;
  if (!haveData) return DeviceError::kNoDataChunk;
  return DeviceError::kNone;
}
