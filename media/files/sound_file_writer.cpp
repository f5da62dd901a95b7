#include "media/files/sound_file_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "media/files/wave_io.h"

using namespace wave_io;

namespace {

constexpr SaveKind kKinds[] = {
    {".wav", "WAV", 0, 0},
    {".flac", "FLAC", SF_FORMAT_FLAC, 0},
    {".ogg .oga", "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {".opus", "Opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {".mp3", "MP3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
    {".aif .aiff .aifc", "AIFF", SF_FORMAT_AIFF, 0},
    {".au .snd", "AU", SF_FORMAT_AU, 0},
    {".caf", "CAF", SF_FORMAT_CAF, 0},
    {".w64", "W64", SF_FORMAT_W64, 0},
    // Kinds that other programs write and libsndfile does not: a wave file under their name would
    // be refused or misread by every program that takes the name at its word.
    {".m4a .m4b .mp4 .aac .alac .wma .ape .wv .mka .webm .amr .ac3 .dts .mp2 .mpc .spx", "", -1, 0},
};

bool isOneOf(uint32_t value, std::initializer_list<uint32_t> values) {
  for (const uint32_t v : values) {
    if (v == value) return true;
  }
  return false;
}

// The lossless kinds' sample coding for the element's own samples, so none changes.
int pcmSubtype(const SaveKind& kind, const WaveFormat& format) {
  if (format.isFloat) return format.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
  switch (format.bits) {
    case 8: return kind.major == SF_FORMAT_W64 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    default: return SF_FORMAT_PCM_32;
  }
}

SF_INFO sndfileInfo(const SaveKind& kind, const WaveFormat& format) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.rate);
  info.channels = format.channels;
  info.format = kind.major | (kind.codec ? kind.codec : pcmSubtype(kind, format));
  return info;
}

// What keeps `kind` from holding the element, by the limits each kind has (measured against
// Debian 12's libsndfile: its Vorbis encoder fails past 200 kHz, its Opus and MP3 ones at any
// rate but their own); false when nothing does.
bool kindLimit(const SaveKind& kind, const WaveFormat& format, uint64_t dataBytes, KindLimit* limit) {
  const bool int64 = !format.isFloat && format.bits == 64;
  const auto refuse = [&](KindLimit why) {
    *limit = why;
    return true;
  };
  switch (kind.codec) {
    case SF_FORMAT_VORBIS:
      return format.rate > 200000 && refuse(KindLimit::kRatesTo200kHz);
    case SF_FORMAT_OPUS:
      return !isOneOf(format.rate, {8000, 12000, 16000, 24000, 48000}) && refuse(KindLimit::kOpusRates);
    case SF_FORMAT_MPEG_LAYER_III:
      if (!isOneOf(format.rate, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})) {
        return refuse(KindLimit::kMp3Rates);
      }
      return format.channels > 2 && refuse(KindLimit::kTwoChannels);
    default:
      break;
  }
  if (kind.major == SF_FORMAT_FLAC && (format.isFloat || format.bits > 24)) return refuse(KindLimit::kIntegersTo24Bits);
  if (kind.major != 0 && int64) return refuse(KindLimit::kNo64BitIntegers);
  // Their sizes are 32 bits.
  if ((kind.major == SF_FORMAT_AIFF || kind.major == SF_FORMAT_AU) && dataBytes > kRiffDataLimit) {
    return refuse(KindLimit::kFourGibibytes);
  }
  return false;
}

bool holds(const SaveKind& kind, const SndfileCalls* calls, const WaveFormat& format, uint64_t dataBytes,
           KindLimit* limit) {
  if (kind.major < 0) {
    *limit = KindLimit::kNotWritten;
    return false;
  }
  if (kindLimit(kind, format, dataBytes, limit)) return false;
  if (kind.major == 0 || !calls) return true;
  const SF_INFO info = sndfileInfo(kind, format);
  *limit = KindLimit::kRefusedByLibrary;
  return calls->formatCheck(&info) != 0;
}

// Up to kRunFrames frames of the element's samples as libsndfile's writes take them: integers at
// the top of an int (so each kind's own width takes them back exactly), floats as they are.
constexpr size_t kRunFrames = 4096;

struct Encoder {
  const SndfileCalls* calls;
  SNDFILE* file;
  WaveFormat format;
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<double> doubles;

  bool write(const uint8_t* data, size_t frames);
};

bool Encoder::write(const uint8_t* data, size_t frames) {
  const size_t samples = frames * format.channels;
  const auto count = static_cast<sf_count_t>(frames);
  if (format.isFloat && format.bits == 32) {
    floats.resize(samples);
    std::memcpy(floats.data(), data, samples * 4);
    return calls->writefFloat(file, floats.data(), count) == count;
  }
  if (format.isFloat) {
    doubles.resize(samples);
    std::memcpy(doubles.data(), data, samples * 8);
    return calls->writefDouble(file, doubles.data(), count) == count;
  }
  ints.resize(samples);
  const size_t width = format.bytesPerSample();
  for (size_t i = 0; i < samples; ++i) {
    const uint8_t* p = data + i * width;
    // The sample's top four bytes, little-endian; an 8-bit sample is unsigned around 0x80.
    uint32_t top = 0;
    for (size_t b = 0; b < std::min<size_t>(width, 4); ++b) top |= uint32_t{p[width - 1 - b]} << (24 - 8 * b);
    if (width == 1) top ^= 0x80000000u;
    ints[i] = static_cast<int>(top);
  }
  return calls->writefInt(file, ints.data(), count) == count;
}

// The lossy kinds' quality (the README's "Saving in other kinds"): libsndfile's level 0.4 is
// Vorbis quality 6; Opus and MP3 at variable bit rates of about 140 and 190 kbit/s for
// CD-quality stereo, as measured on music-like sound.
void setQuality(const SndfileCalls* calls, SNDFILE* file, const SaveKind& kind) {
  double level = 0.0;
  int mode = SF_BITRATE_MODE_VARIABLE;
  switch (kind.codec) {
    case SF_FORMAT_VORBIS: level = 0.4; break;
    case SF_FORMAT_OPUS: level = 0.75; break;
    case SF_FORMAT_MPEG_LAYER_III: level = 0.2; break;
    default: return;
  }
  if (kind.codec != SF_FORMAT_VORBIS) calls->command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  calls->command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
}

DeviceError encodeFrames(int fd, const std::string& target, const SaveKind& kind, const WaveFormat& format,
                         const Element& pcm, std::string* detail) {
  std::string missing;
  const SndfileCalls* calls = sndfileCalls(&missing);
  if (!calls) {
    logError(deviceErrorText(DeviceError::kSaveFailed), ErrorDetail().more(missing).path(target).str());
    return DeviceError::kSaveFailed;
  }
  const auto fail = [&](const char* call, int err) { return failed(saveErrorFromErrno(err), call, err, target, detail); };
  WriteTarget sink{fd};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info = sndfileInfo(kind, format);
  SndfileHandle file(calls->openVirtual(&io, SFM_WRITE, &info, &sink), SndfileCloser{calls});
  const auto libraryFailed = [&](const char* call, SNDFILE* f) {
    if (sink.error) return fail(call, sink.error);
    logError(deviceErrorText(DeviceError::kSaveFailed),
             ErrorDetail().backend("libsndfile").call(call).text(calls->strerror(f)).path(target).str());
    return DeviceError::kSaveFailed;
  };
  if (!file) return libraryFailed("sf_open_virtual", nullptr);
  calls->command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  setQuality(calls, file.get(), kind);
  Encoder encoder{calls, file.get(), format, {}, {}, {}};
  const size_t bytesPerFrame = format.bytesPerFrame();
  const bool written = forEachFrameRun(pcm, bytesPerFrame, [&](const uint8_t* data, size_t bytes) {
    for (size_t done = 0; done < bytes;) {
      const size_t frames = std::min(kRunFrames, (bytes - done) / bytesPerFrame);
      if (!encoder.write(data + done, frames) || sink.error) return false;
      done += frames * bytesPerFrame;
    }
    return true;
  });
  if (!written) return libraryFailed("sf_writef", file.get());
  // Closing flushes the encoder and writes the final header.
  if (calls->close(file.release()) != 0 || sink.error) return fail("sf_close", sink.error ? sink.error : EIO);
  return DeviceError::kNone;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint64_t v) {
  put16(out, static_cast<uint32_t>(v & 0xFFFF));
  put16(out, static_cast<uint32_t>(v >> 16 & 0xFFFF));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}
void putId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The speakers of 1 to 8 channels in the wave file's own order: mono, stereo, 3.0, quad, 5.0,
// 5.1, 6.1, 7.1.
constexpr uint32_t kChannelMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};

// RIFF (or RF64 with its ds64) WAVE, an extensible fmt chunk of 64-bit PCM, the data chunk's head.
std::vector<uint8_t> wideWaveHeader(const WaveFormat& format, uint64_t dataBytes) {
  const bool rf64 = dataBytes > kRiffDataLimit;
  std::vector<uint8_t> h;
  const uint64_t headerBytes = 12 + (rf64 ? 36 : 0) + 48 + 8;
  putId(h, rf64 ? "RF64" : "RIFF");
  put32(h, rf64 ? 0xFFFFFFFF : headerBytes - 8 + dataBytes);
  putId(h, "WAVE");
  if (rf64) {
    putId(h, "ds64");
    put32(h, 28);
    put64(h, headerBytes - 8 + dataBytes);
    put64(h, dataBytes);
    put64(h, dataBytes / format.bytesPerFrame());
    put32(h, 0);
  }
  putId(h, "fmt ");
  put32(h, 40);
  put16(h, 0xFFFE);
  put16(h, format.channels);
  put32(h, format.rate);
  put32(h, uint64_t{format.rate} * format.bytesPerFrame());
  put16(h, format.bytesPerFrame());
  put16(h, 64);
  put16(h, 22);
  put16(h, 64);
  put32(h, kChannelMasks[format.channels <= 8 ? format.channels : 0]);
  static constexpr uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  h.insert(h.end(), std::begin(kPcmGuid), std::end(kPcmGuid));
  putId(h, "data");
  put32(h, rf64 ? 0xFFFFFFFF : dataBytes);
  return h;
}

}  // namespace

// The size is known before the first byte, so the header is written once, then the frames.
DeviceError wave_io::writeWideWaveFrames(int fd, const std::string& target, const WaveFormat& format,
                                         const Element& pcm, std::string* cause) {
  const uint64_t dataBytes = pcm.bytes() - pcm.bytes() % format.bytesPerFrame();
  const std::vector<uint8_t> header = wideWaveHeader(format, dataBytes);
  int err = 0;
  const auto put = [&](const uint8_t* data, size_t bytes) { return writeAll(fd, data, bytes, &err); };
  if (!put(header.data(), header.size()) || !forEachFrameRun(pcm, format.bytesPerFrame(), put)) {
    return failed(saveErrorFromErrno(err ? err : EIO), "write", err ? err : EIO, target, cause);
  }
  return DeviceError::kNone;
}

namespace {

// The extension of `path`'s name, with its dot, in lower case; empty for none.
std::string extensionOf(const std::string& path) {
  const std::string name = baseNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace

const SaveKind& saveKindOf(const std::string& path) {
  const std::string ext = extensionOf(path);
  if (ext.empty()) return kKinds[0];
  for (const SaveKind& kind : kKinds) {
    const std::string_view list(kind.extensions);
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find(' ', at), list.size());
      if (list.substr(at, end - at) == ext) return kind;
      at = end + 1;
    }
  }
  return kKinds[0];
}

DeviceError checkKindHolds(const SaveKind& kind, const WaveFormat& format, uint64_t dataBytes, std::string* cause,
                           const std::string& extension) {
  std::string missing;
  const SndfileCalls* calls = sndfileCalls(&missing);
  KindLimit limit{};
  if (holds(kind, calls, format, dataBytes, &limit)) return DeviceError::kNone;
  std::string works;
  KindLimit ignored{};
  for (const SaveKind& other : kKinds) {
    if (!holds(other, calls, format, dataBytes, &ignored)) continue;
    if (!works.empty()) works += ", ";
    works += other.name;
  }
  *cause = kindLimitText(kind.major < 0 ? extension.c_str() : kind.name, limit) + "。" + kindsThatWorkText(works);
  return DeviceError::kSaveKindCannotHold;
}

DeviceError writeSoundFile(const std::string& path, const WaveFormat& format, const Element& pcm,
                           std::string* cause, SaveProgress* progress) {
  const SaveKind& kind = saveKindOf(path);
  if (kind.major == 0) return writeWaveFile(path, format, pcm, cause, nullptr, progress);  // as every save before
  if (path.empty()) return DeviceError::kSaveNoName;
  if (DeviceError e = checkKindHolds(kind, format, pcm.bytes(), cause, extensionOf(path)); e != DeviceError::kNone) {
    return e;
  }
  return saveAtomically(path, cause, nullptr, [&](int fd, const std::string& target) {
    return encodeFrames(fd, target, kind, format, pcm, cause);
  });
}
