/*
 * Builds the sound files and scratch folders that media tests run on. ScratchDir owns a temporary
 * folder for the life of one case. badWaveFiles assembles broken wave files in memory, each paired
 * with the DeviceError it should lead to, mostly by taking a sound file and spoiling one thing.
 * writeCountingWave goes the other way: it puts a valid file on disk and hands back its samples,
 * so a test can compare them with what was played.
 */
#include "tests/media/media_fixture.h"

#include <cstdlib>

namespace media_test {

// Throws if the folder cannot be made, so a case never runs without one. Declare it before
// whatever uses its files: locals are destroyed in reverse order, so the folder then goes last.
ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "ternwick-media.XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and pattern
  // holds the real path only after the call. The folder starts with access for its owner alone.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Readable by anyone: some cases drop to an unprivileged user and must still reach their files.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// Errors all go to the ignored code, because an exception leaving a destructor would end the whole
// test run.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Folders a case made read-only must be writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Removing an entry needs write permission on the folder that holds it, not on the entry, so
    // plain files are left alone. The permissions are added before increment steps into the
    // folder, so one that was unreadable can be walked too.
    if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

namespace {
// Overwrites bytes 8 to 11 of a fmt body, the little-endian byte rate: 44100 (0xAC44) is stored as
// 44 AC 00 00. The body comes in by value, so the caller's copy keeps its true rate; it must hold
// at least 12 bytes.
Bytes withByteRate(Bytes fmt, uint32_t byteRate) {
  for (int i = 0; i < 4; ++i) fmt[8 + i] = static_cast<uint8_t>(byteRate >> (8 * i));
  return fmt;
}
}  // namespace

std::vector<BadFile> badWaveFiles() {
  // This local hides the pcm() that writeCountingWave calls, so that name cannot be used as a
  // function in here.
  const Bytes pcm = signal_analysis::counting({11025, 2, 8}, 100);
  const Bytes goodFmt = fmtBody(1, 2, 11025, 8);
  const Bytes good = riffFile({{"fmt ", goodFmt}, {"data", pcm}});
  const std::string text = "this is a text file, not a recording\n";
  // 12 bytes of RIFF header and 8 of chunk header leave 8 bytes of the fmt body, so the file stops
  // halfway through it.
  Bytes cutInFmt(good.begin(), good.begin() + 28);
  Bytes shortFmt = goodFmt;
  // 14 bytes end just before the bits per sample, the last field a PCM fmt chunk needs.
  shortFmt.resize(14);
  // IMA ADPCM's fmt chunk with its extension (samples per block) and a block size of 0.
  Bytes imaNoBlocks = fmtBody(0x11, 2, 11025, 4, 0);
  // Little-endian pairs: an extension size of 2, then 0x01F9, which is 505 samples per block.
  imaNoBlocks.insert(imaNoBlocks.end(), {2, 0, 0xF9, 0x01});
  Bytes foreignGuid = extensibleFmtBody(1, 2, 44100, 16);
  foreignGuid.back() = 0x72;  // one byte off the GUID that every tag shares
  const Bytes rf64Good = rf64File({{"fmt ", goodFmt}, {"data", pcm}});
  Bytes rf64NoDs64 = riffFile({{"fmt ", goodFmt}, {"data", pcm}});
  // Only the four-byte signature changes, so fmt sits where a reader of RF64 expects ds64.
  std::copy_n("RF64", 4, rf64NoDs64.begin());
  Bytes rf64ShortDs64 = rf64Good;
  // Byte 16 is the low byte of the ds64 size, after the 12-byte header and the chunk's own id. The
  // body keeps its length; only the stated size drops to 20, below the 28 bytes that ds64's fixed
  // fields take.
  rf64ShortDs64[16] = 20;
  const auto withRate = [&](uint32_t rate) {
    return riffFile({{"fmt ", fmtBody(1, 2, rate, 8)}, {"data", pcm}});
  };
  // A chunk id the file makes up, in a chunk that claims more than the file holds, so the message
  // has to name it.
  const auto lyingChunk = [&](std::string id) {
    // The chunk holds 4 bytes but claims 900,000. It comes before fmt, so a reader meets the false
    // size first. The id is a std::string because one made of NULs would be empty as a C string.
    return riffFile({{id, Bytes(4, 0), 900'000}, {"fmt ", goodFmt}, {"data", pcm}});
  };
  // The optional last field is text tied to the message, such as the offending value; ids that
  // cannot be printed appear as hex, so four line feeds give 0x0A0A0A0A. In the entries that lie,
  // one field contradicts the others: two 8-bit channels at 11025 Hz need 22050 bytes a second,
  // not 44100, and two 24-bit channels need a block of 6 bytes, not 4.
  return {
      {"empty", {}, DeviceError::kFileEmpty},
      {"text", Bytes(text.begin(), text.end()), DeviceError::kNotAudio},
      {"RIFF but not WAVE", riffFile({{"avih", Bytes(56, 0)}}, std::nullopt, "AVI "), DeviceError::kNotAudio},
      {"ends inside the RIFF header", Bytes(good.begin(), good.begin() + 6), DeviceError::kTruncatedHeader},
      {"ends inside the fmt chunk", cutInFmt, DeviceError::kTruncatedHeader},
      {"a chunk before fmt larger than the file", lyingChunk("LIST"), DeviceError::kChunkSizeMismatch, "'LIST'"},
      {"a chunk id of NULs", lyingChunk(std::string(4, '\0')), DeviceError::kChunkSizeMismatch, "0x00000000"},
      {"a chunk id of line feeds", lyingChunk("\n\n\n\n"), DeviceError::kChunkSizeMismatch, "0x0A0A0A0A"},
      {"a chunk id with a right-to-left override", lyingChunk("\xE2\x80\xAEx"), DeviceError::kChunkSizeMismatch,
       "0xE280AE78"},
      {"fmt chunk too short", riffFile({{"fmt ", shortFmt}, {"data", pcm}}), DeviceError::kFormatChunkTooShort},
      {"no fmt chunk", riffFile({{"data", pcm}}), DeviceError::kNoFormatChunk},
      {"no data chunk", riffFile({{"fmt ", goodFmt}, {"LIST", Bytes(8, 0)}}), DeviceError::kNoDataChunk},
      {"data before fmt", riffFile({{"data", pcm}, {"fmt ", goodFmt}}), DeviceError::kDataBeforeFormat},
      {"MPEG layer 3", riffFile({{"fmt ", fmtBody(0x55, 2, 44100, 0, 1)}, {"data", pcm}}),
       DeviceError::kCompressedFormat, "0x0055"},
      {"extensible MPEG layer 3", riffFile({{"fmt ", extensibleFmtBody(0x55, 2, 44100, 16)}, {"data", pcm}}),
       DeviceError::kCompressedFormat, "0x0055"},
      {"IMA ADPCM with no block size", riffFile({{"fmt ", imaNoBlocks}, {"data", pcm}}), DeviceError::kUndecodable,
       "IMA ADPCM"},
      {"16-bit float", riffFile({{"fmt ", fmtBody(3, 2, 44100, 16)}, {"data", pcm}}), DeviceError::kFloatFormat,
       "16 ﾋﾞｯﾄ"},
      {"extensible sub-format that is no tag", riffFile({{"fmt ", foreignGuid}, {"data", pcm}}),
       DeviceError::kUnknownSubFormat, "{00000001-0000-0010-8000-00AA00389B72}"},
      {"extensible valid bits above the sample", riffFile({{"fmt ", extensibleFmtBody(1, 2, 48000, 24, 32)}, {"data", pcm}}),
       DeviceError::kInconsistentFormat, "有効ﾋﾞｯﾄ 32"},
      {"zero channels", riffFile({{"fmt ", fmtBody(1, 0, 11025, 8, 2)}, {"data", pcm}}), DeviceError::kZeroChannels},
      {"zero rate", riffFile({{"fmt ", fmtBody(1, 2, 0, 8)}, {"data", pcm}}), DeviceError::kZeroRate},
      {"1 Hz", withRate(1), DeviceError::kUnsupportedRate, "1 Hz"},
      {"999 Hz", withRate(999), DeviceError::kUnsupportedRate, "999 Hz"},
      {"384001 Hz", withRate(384'001), DeviceError::kUnsupportedRate, "384001 Hz"},
      {"100 MHz", withRate(100'000'000), DeviceError::kUnsupportedRate, "100000000 Hz"},
      {"268446481 Hz", withRate(268'446'481), DeviceError::kUnsupportedRate, "268446481 Hz"},
      {"4 GHz", withRate(0xFFFFFFFF), DeviceError::kUnsupportedRate, "4294967295 Hz"},
      {"nine channels", riffFile({{"fmt ", fmtBody(1, 9, 48000, 16)}, {"data", pcm}}), DeviceError::kTooManyChannels,
       "9 ﾁｬﾝﾈﾙ"},
      {"40-bit", riffFile({{"fmt ", fmtBody(1, 2, 48000, 40)}, {"data", pcm}}), DeviceError::kUnsupportedBits, "40 ﾋﾞｯﾄ"},
      {"24-bit block size that lies", riffFile({{"fmt ", fmtBody(1, 2, 48000, 24, 4)}, {"data", pcm}}),
       DeviceError::kInconsistentFormat, "ﾌﾞﾛｯｸ 4 ﾊﾞｲﾄ"},
      {"float byte rate that lies", riffFile({{"fmt ", withByteRate(fmtBody(3, 2, 48000, 32), 48000 * 4)}, {"data", pcm}}),
       DeviceError::kInconsistentFormat, "192000"},
      {"RF64 without ds64", rf64NoDs64, DeviceError::kNoDs64Chunk},
      {"RF64 ds64 too short", rf64ShortDs64, DeviceError::kDs64TooShort, "20 ﾊﾞｲﾄ"},
      {"RF64 ds64 data past the end", rf64File({{"fmt ", goodFmt}, {"data", pcm}}, 5'000'000'000),
       DeviceError::kDs64Mismatch, "5000000000 ﾊﾞｲﾄ"},
      {"RF64 ends inside ds64", Bytes(rf64Good.begin(), rf64Good.begin() + 30), DeviceError::kTruncatedHeader},
      {"block size that lies", riffFile({{"fmt ", fmtBody(1, 2, 11025, 8, 3)}, {"data", pcm}}),
       DeviceError::kInconsistentFormat},
      {"byte rate that lies", riffFile({{"fmt ", withByteRate(goodFmt, 44100)}, {"data", pcm}}),
       DeviceError::kInconsistentFormat, "44100"},
  };
}

// Returns the sample bytes alone, without any header, ready to compare with the backend's output.
// The length is in frames, not bytes: 2205 frames at 11025 Hz last 200 ms, and in 8-bit stereo
// take 4410 bytes. A failed write throws, so a test does not go on with a missing file.
Bytes writeCountingWave(const std::string& path, const WaveFormat& format, uint64_t frames) {
  Bytes samples = signal_analysis::counting(pcm(format), frames);
  if (!signal_analysis::writeWave(path, pcm(format), samples)) throw std::runtime_error("cannot write " + path);
  return samples;
}

}  // namespace media_test
