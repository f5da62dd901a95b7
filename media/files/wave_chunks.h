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
// returns how many bytes it could read. Fills `layout`; on failure returns the code, with `cause`
// the user's words for what the code alone does not say (nothing taken from the file is shown
// unless it is printable ASCII); the walk has no technical facts of its own to log.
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
                           std::string* cause);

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
                             std::string* cause, uint16_t* compressedTag = nullptr);
// The rate and channel count an element may have (kMinRate..kMaxRate, 1..kMaxChannels).
DeviceError checkRateAndChannels(uint32_t rate, uint32_t channels, std::string* cause);
// The RIFF size placeholders of an RF64 file.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
// Whether four bytes look like a chunk id that writers use (letters, digits, blank, underscore).
bool plausibleChunkId(const uint8_t* id);

// What the walk has learnt so far, and the chunk it stands at.
struct ChunkWalk {
  bool rf64 = false;
  // Only an unfinished stream's empty data chunk is told apart by it: a RIFF size that ends at
  // that chunk, or runs past the file, was never rewritten after the samples.
  uint64_t riffEnd = 0;
  uint64_t ds64Data = 0;
  bool haveDs64 = false;
  bool haveFormat = false;
  bool haveData = false;
  bool dataFirst = false;
  // The chunk at hand: its header, its size as read (the data chunk's as ds64 gives it), where its
  // body starts and how many bytes the file has from there.
  uint8_t head[8] = {};
  uint64_t size = 0;
  uint64_t body = 0;
  uint64_t left = 0;
};

// The 12 bytes that say RIFF (or RF64, BW64) and WAVE.
DeviceError readRiffHeader(const uint8_t* riff, size_t got, ChunkWalk* walk);
// A data chunk once its size is known: where the samples are, however the writer left the size.
DeviceError placeDataChunk(ChunkWalk* walk, WaveLayout* layout, std::string* cause);

template <typename ReadAt>
DeviceError readDs64Chunk(ReadAt& readAt, ChunkWalk* walk, std::string* cause) {
  // The 64-bit sizes come first, before anything they size.
  if (std::string_view(reinterpret_cast<const char*>(walk->head), 4) != "ds64") return DeviceError::kNoDs64Chunk;
  if (walk->size < 28) {
    *cause = byteCountText(walk->size);
    return DeviceError::kDs64TooShort;
  }
  if (walk->size > walk->left) return DeviceError::kTruncatedHeader;
  uint8_t ds64[28];
  if (readAt(walk->body, ds64, sizeof ds64) < sizeof ds64) return DeviceError::kTruncatedHeader;
  const uint64_t riffSize = le64(ds64);
  walk->riffEnd = riffSize > UINT64_MAX - 8 ? UINT64_MAX : riffSize + 8;
  walk->ds64Data = le64(ds64 + 8);
  walk->haveDs64 = true;
  return DeviceError::kNone;
}

template <typename ReadAt>
DeviceError readFormatChunk(ReadAt& readAt, ChunkWalk* walk, WaveLayout* layout, std::string* cause) {
  if (walk->dataFirst) return DeviceError::kDataBeforeFormat;
  if (walk->size < 16) {
    *cause = byteCountText(walk->size);
    return DeviceError::kFormatChunkTooShort;
  }
  if (walk->size > walk->left) return DeviceError::kTruncatedHeader;
  uint8_t fmt[64] = {};
  const size_t want = static_cast<size_t>(std::min<uint64_t>(walk->size, sizeof fmt));
  if (readAt(walk->body, fmt, want) < want) return DeviceError::kTruncatedHeader;
  const DeviceError e =
      parseFormatChunk(fmt, static_cast<uint32_t>(want), &layout->format, cause, &layout->compressedTag);
  walk->haveFormat = e == DeviceError::kNone;
  return e;
}

// Where the chunk after the one at hand starts. Chunks are padded to an even length. Some writers
// leave the pad byte out: when the padded place holds no chunk id and the unpadded one does, the
// next chunk starts there.
template <typename ReadAt>
uint64_t nextChunkAt(ReadAt& readAt, const ChunkWalk& walk) {
  const uint64_t at = walk.body + walk.size;
  if (!(walk.size & 1)) return at;
  uint8_t padded[5];
  if (readAt(at, padded, 5) == 5 && !plausibleChunkId(padded + 1) && plausibleChunkId(padded)) return at;
  return at + 1;
}

// One chunk, by its kind.
template <typename ReadAt>
DeviceError readChunk(ReadAt& readAt, uint64_t at, ChunkWalk* walk, WaveLayout* layout, std::string* cause) {
  const std::string_view id(reinterpret_cast<const char*>(walk->head), 4);
  if (walk->rf64 && at == 12) return readDs64Chunk(readAt, walk, cause);
  if (id == "fmt ") return readFormatChunk(readAt, walk, layout, cause);
  if (id == "data") return placeDataChunk(walk, layout, cause);
  if (walk->size > walk->left) {
    *cause = chunkPastEndText(chunkIdText(walk->head), walk->size, walk->left);
    return DeviceError::kChunkSizeMismatch;
  }
  return DeviceError::kNone;
}

}  // namespace wave_detail

template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout, std::string* cause) {
  using namespace wave_detail;
  if (fileSize == 0) return DeviceError::kFileEmpty;
  uint8_t riff[12] = {};
  ChunkWalk walk;
  if (DeviceError e = readRiffHeader(riff, readAt(0, riff, sizeof riff), &walk); e != DeviceError::kNone) return e;
  for (uint64_t at = 12; at < fileSize && !(walk.haveFormat && walk.haveData);) {
    if (fileSize - at < 8 || readAt(at, walk.head, 8) < 8) return DeviceError::kTruncatedHeader;
    walk.size = le32(walk.head + 4);
    walk.body = at + 8;
    walk.left = fileSize - walk.body;
    if (DeviceError e = readChunk(readAt, at, &walk, layout, cause); e != DeviceError::kNone) return e;
    at = nextChunkAt(readAt, walk);
  }
  if (!walk.haveFormat) return DeviceError::kNoFormatChunk;
  if (!walk.haveData) return DeviceError::kNoDataChunk;
  return DeviceError::kNone;
}
