#pragma once
// Wave files: a small, bounds-checked walk over the RIFF chunks that names what is wrong with a
// file, then the samples read as stored, and libsndfile's raw write, so 8-bit and 16-bit PCM stay
// bit-exact.
// Window thread only (plain functions, no shared state).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/device_error.h"
#include "media/display_names.h"
#include "media/element.h"
#include "media/texts.h"
#include "media/wave_format.h"

struct WaveLayout {
  WaveFormat format;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;  // what the file holds, which may be less than a streamed header claims
};

// The rates an element may have. Positions are whole milliseconds, so below 1000 Hz a frame is
// longer than the unit that addresses it and a seek could not reach every frame; 384000 Hz is the
// highest rate that sound servers stream (PulseAudio's and PipeWire's limit) and keeps the
// recording ring, sized in seconds of the element's format, within a few tens of megabytes.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;

// Walks the chunks of a file of `fileSize` bytes through `readAt(offset, buffer, bytes)`, which
// returns how many bytes it could read. Fills `layout`; on failure returns the cause and a detail
// that is safe to show (nothing taken from the file is shown unless it is printable ASCII).
//
// Streamed files are read as the writers meant them: a writer that cannot seek back leaves the
// data size at a placeholder (0x7FFFF000, 0xFFFFFFFF, or 0), so a data chunk that claims more
// than the file holds runs to the end of the file, and so does an empty one that the RIFF size
// does not see past. The RIFF size itself is not trusted for anything.
template <typename ReadAt>
DeviceError walkWaveChunks(ReadAt&& readAt, uint64_t fileSize, WaveLayout* layout,
                           std::string* detail);

// Told how a long read goes, so the window can show it is busy. Window thread: called from within
// readWaveFile, begin once the header has been read, then after every block, and end on every
// way out once begin has been called.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  virtual void begin(uint64_t totalBytes) = 0;
  virtual void advanced(uint64_t doneBytes) = 0;
  virtual void end() = 0;
};

// Reads the whole file into `element`, in blocks, straight from the file into each block. Only a
// regular file is opened: a FIFO, a socket or a device is refused before it is opened, and again
// on the descriptor, so one put in its place meanwhile is refused too. On failure `element` and
// `format` are left as they were.
DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* detail, ReadProgress* progress = nullptr);

// Writes a complete RIFF WAVE file of the concatenated `parts` to `path`: into a temporary file
// beside it, synced, then renamed over it, so a failed save leaves any earlier file as it was.
// What is at `path` and is not a regular file (a directory, a FIFO, a socket, a device) is
// refused before anything is written; a symbolic link is written through and stays.
// With `placedAs`, the file is a new one: it never replaces anything, and takes `path` or, when
// that is taken, `path` with " (2)", " (3)", ... before its extension; `*placedAs` gets the name.
DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* detail,
                          std::string* placedAs = nullptr);

// The save code for a write that failed with `err`: a full disk, no permission, a read-only place...
DeviceError saveErrorFromErrno(int err);

// ---- implementation of the template

namespace wave_detail {
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
DeviceError parseFormatChunk(const uint8_t* body, uint32_t size, WaveFormat* format,
                             std::string* detail);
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
  // Only an unfinished stream's empty data chunk is told apart by it: a RIFF size that ends at
  // that chunk, or runs past the file, was never rewritten after the samples.
  const uint64_t riffEnd = uint64_t{le32(riff + 4)} + 8;

  bool haveFormat = false;
  bool haveData = false;
  bool dataFirst = false;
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
      if (dataFirst) return DeviceError::kDataBeforeFormat;
      if (size < 16) {
        *detail = byteCountText(size);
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
    } else if (id == "data") {
      // Without the format first the samples cannot be read as they come: said so if a fmt chunk
      // turns up later, and that there is none otherwise.
      dataFirst = !haveFormat;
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
