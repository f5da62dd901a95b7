#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "media/files/wave_io.h"

namespace wave_io {

namespace {

// A file libsndfile has opened for reading through our descriptor. Not moved once opened: the
// library holds the address of `target`.
struct Decoder {
  const SndfileCalls* calls = nullptr;
  WriteTarget target{-1};
  SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
  SF_INFO info{};
  SndfileHandle file{nullptr, SndfileCloser{nullptr}};
  std::vector<int> wide;  // the 8- and 24-bit kinds come through 32-bit integers
};

// Opens `fd` from its start; `refusal` when libsndfile reads no audio in it, kUndecodable when
// the module cannot be loaded. The technical facts go to standard error here.
DeviceError openDecoder(int fd, const std::string& path, DeviceError refusal, Decoder* d, std::string* cause) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return failed(DeviceError::kReadFailed, "lseek", errno, path, cause);
  std::string missing;
  d->calls = sndfileCalls(&missing);
  if (!d->calls) {
    logError(deviceErrorText(DeviceError::kUndecodable), ErrorDetail().more(missing).path(path).str());
    return DeviceError::kUndecodable;
  }
  d->target.fd = fd;
  d->file = SndfileHandle(d->calls->openVirtual(&d->io, SFM_READ, &d->info, &d->target), SndfileCloser{d->calls});
  if (!d->file) {
    logError(deviceErrorText(refusal),
             ErrorDetail().backend("libsndfile").call("sf_open_virtual").text(d->calls->strerror(nullptr)).path(path).str());
    return refusal;
  }
  return DeviceError::kNone;
}

// Up to `frames` frames in the element's `format`, read and converted by libsndfile: every
// integer kind is scaled to the top of an int, so the element's width is taken from there exactly.
sf_count_t readFrames(Decoder& d, const WaveFormat& format, uint8_t* out, sf_count_t frames) {
  SNDFILE* f = d.file.get();
  if (format.isFloat) {
    return format.bits == 32 ? d.calls->readfFloat(f, reinterpret_cast<float*>(out), frames)
                             : d.calls->readfDouble(f, reinterpret_cast<double*>(out), frames);
  }
  if (format.bits == 16) return d.calls->readfShort(f, reinterpret_cast<short*>(out), frames);
  if (format.bits == 32) return d.calls->readfInt(f, reinterpret_cast<int*>(out), frames);
  d.wide.resize(static_cast<size_t>(frames) * format.channels);
  const sf_count_t got = d.calls->readfInt(f, d.wide.data(), frames);
  const size_t samples = got > 0 ? static_cast<size_t>(got) * format.channels : 0;
  for (size_t i = 0; i < samples; ++i) {
    const auto u = static_cast<uint32_t>(d.wide[i]);
    if (format.bits == 8) {
      out[i] = static_cast<uint8_t>((u >> 24) ^ 0x80);  // unsigned around 0x80
    } else {
      out[3 * i] = static_cast<uint8_t>(u >> 8);
      out[3 * i + 1] = static_cast<uint8_t>(u >> 16);
      out[3 * i + 2] = static_cast<uint8_t>(u >> 24);
    }
  }
  return got;
}

// Every frame of an opened file into `out`, in `format`, as one piece over a decoded copy in a
// file of ours, so a decoded file lies on disk like any other and not in memory. What libsndfile
// cannot decode is said with the kind's name (`name`).
DeviceError decodeFrames(Decoder& d, const WaveFormat& format, const std::string& path, const std::string& name,
                         Element* out, std::string* cause, ReadProgress* progress) {
  const uint64_t bytesPerFrame = format.bytesPerFrame();
  const uint64_t blockFrames = Take::kBlockBytes / bytesPerFrame;
  // MPEG streams without a frame count give an estimate, or none.
  const uint64_t frames = d.info.frames > 0 && d.info.frames < (sf_count_t{1} << 40) ? d.info.frames : 0;
  ProgressEnding ending{progress};
  if (progress) progress->begin(frames * bytesPerFrame);
  DecodedCopy copy;
  if (DeviceError e = copy.open(path, format, cause); e != DeviceError::kNone) return e;
  Block block(static_cast<size_t>(blockFrames * bytesPerFrame));
  for (uint64_t done = 0;;) {
    const sf_count_t got = readFrames(d, format, block.data(), static_cast<sf_count_t>(blockFrames));
    if (got < 0 || d.calls->error(d.file.get()) != SF_ERR_NO_ERROR) {
      *cause = name;
      logError(deviceErrorText(DeviceError::kUndecodable),
               ErrorDetail().backend("libsndfile").call("sf_readf").text(d.calls->strerror(d.file.get())).path(path).str());
      return DeviceError::kUndecodable;
    }
    if (got == 0) break;
    const size_t bytes = static_cast<size_t>(got) * bytesPerFrame;
    if (DeviceError e = copy.write(block.data(), bytes, cause); e != DeviceError::kNone) return e;
    done += bytes;
    if (progress) progress->advanced(done);
  }
  copy.finish(out);
  return DeviceError::kNone;
}

// The element a file of libsndfile's `info` becomes: its own samples where they are PCM or float
// (8-bit samples as a wave file holds them, unsigned; ALAC's 20 bits in 24), 16-bit PCM for every
// coded kind, as its own decoder gives them.
WaveFormat elementFormatFor(const SF_INFO& info) {
  WaveFormat format{static_cast<uint32_t>(info.samplerate), static_cast<uint16_t>(info.channels), 16, false};
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8: format.bits = 8; break;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: format.bits = 24; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: format.bits = 32; break;
    case SF_FORMAT_FLOAT: format.bits = 32; format.isFloat = true; break;
    case SF_FORMAT_DOUBLE: format.bits = 64; format.isFloat = true; break;
    default: break;
  }
  return format;
}

// The kind's name as libsndfile gives it ("FLAC (Free Lossless Audio Codec)"), for a file it
// opened and then could not decode.
std::string kindName(const Decoder& d) {
  SF_FORMAT_INFO about{};
  about.format = d.info.format & SF_FORMAT_TYPEMASK;
  if (d.calls->command(nullptr, SFC_GET_FORMAT_INFO, &about, sizeof about) != 0 || !about.name) return "";
  return about.name;
}

}  // namespace

DeviceError decodeSoundFile(int fd, const std::string& path, WaveFormat* format, Element* out, std::string* cause,
                            ReadProgress* progress, const FormatCheck& accept) {
  Decoder d;
  if (DeviceError e = openDecoder(fd, path, DeviceError::kNotAudio, &d, cause); e != DeviceError::kNone) return e;
  const WaveFormat decoded = elementFormatFor(d.info);
  if (DeviceError e = wave_detail::checkRateAndChannels(static_cast<uint32_t>(std::max(d.info.samplerate, 0)),
                                                       static_cast<uint32_t>(std::max(d.info.channels, 0)), cause);
      e != DeviceError::kNone) {
    return e;
  }
  if (accept) {
    if (DeviceError e = accept(decoded, cause); e != DeviceError::kNone) return e;
  }
  if (DeviceError e = decodeFrames(d, decoded, path, kindName(d), out, cause, progress); e != DeviceError::kNone) {
    return e;
  }
  *format = decoded;
  return DeviceError::kNone;
}

// A compressed wave file's samples, decoded by libsndfile into 16-bit PCM blocks of whole frames.
// The walk has named the format; libsndfile checks the rest (block sizes, the coding itself).
DeviceError decodeCompressed(int fd, const std::string& path, const WaveLayout& layout, Element* out,
                             std::string* cause, ReadProgress* progress) {
  const char* name = compressedFormatName(layout.compressedTag);
  Decoder d;
  if (DeviceError e = openDecoder(fd, path, DeviceError::kUndecodable, &d, cause); e != DeviceError::kNone) {
    if (e == DeviceError::kUndecodable) *cause = name;
    return e;
  }
  // What libsndfile decodes must be what the walk read: the device plays and saves that format.
  if (d.info.channels != layout.format.channels || static_cast<uint32_t>(d.info.samplerate) != layout.format.rate) {
    *cause = name;
    logError(deviceErrorText(DeviceError::kUndecodable),
             ErrorDetail().backend("libsndfile").call("sf_open_virtual").text("format differs from the fmt chunk").path(path).str());
    return DeviceError::kUndecodable;
  }
  return decodeFrames(d, layout.format, path, name, out, cause, progress);
}

}  // namespace wave_io
