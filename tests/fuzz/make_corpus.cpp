// Writes the fuzzer's seed corpus into a folder: a small file of every format the program opens,
// and every broken file the device's tests know (media_fixture's badWaveFiles). Run it again when
// either list changes; tests/fuzz/corpus/README.md says how.
#include <cctype>
#include <cstdio>
#include <string>

#include <sndfile.h>

#include "tests/media/media_fixture.h"

using namespace media_test;

namespace {

// Turns free text into a file name part: letters and digits are kept in lower case, and a run of
// other characters becomes one hyphen, never at the start or the end. "Data: too short!" gives
// "data-too-short". Names that differ only in case or punctuation give the same result, so they
// would share one file.
std::string slug(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // The cast matters because isalnum is undefined for a negative char, which a non-ASCII byte
    // can be.
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  // Does nothing when the folder exists. Files already in it are not removed, so one whose entry
  // was renamed or dropped here stays until deleted by hand.
  fs::create_directories(folder);
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    writeBytes((folder / (name + ".wav")).string(), bytes);
  };

  // Valid files: each format we open, a few frames long so that the fuzzer runs fast.
  const struct {
    const char* name;
    WaveFormat format;
    // Frames, not bytes: 32 frames of 16-bit stereo make 128 bytes of data.
    uint64_t frames;
  } good[] = {
      {"template-11025-8-stereo-empty", {11025, 2, 8}, 0},
      {"11025-8-stereo", {11025, 2, 8}, 64},
      {"11025-8-mono-odd-data", {11025, 1, 8}, 33},  // carries a pad byte
      {"8000-16-mono", {8000, 1, 16}, 40},
      {"44100-16-stereo", {44100, 2, 16}, 32},
      {"48000-24-stereo", {48000, 2, 24}, 24},
      {"96000-32-mono", {96000, 1, 32}, 16},
      {"44100-float-stereo", {44100, 2, 32, true}, 16},
      {"48000-double-mono", {48000, 1, 64, true}, 8},
  };
  for (const auto& g : good) {
    put(std::string("good-") + g.name,
        riffFile({{"fmt ", fmtBody(g.format.isFloat ? 3 : 1, g.format.channels, g.format.rate, g.format.bits)},
                  {"data", signal_analysis::counting(pcm(g.format), g.frames)}}));
  }
  put("good-extensible-48000-24-six-channels",
      riffFile({{"fmt ", extensibleFmtBody(1, 6, 48000, 24)}, {"data", signal_analysis::counting({48000, 6, 24}, 6)}}));
  put("good-extensible-96000-float-eight-channels",
      riffFile({{"fmt ", extensibleFmtBody(3, 8, 96000, 32)}, {"data", signal_analysis::counting({96000, 8, 32}, 4)}}));
  put("good-rf64-48000-16-stereo",
      rf64File({{"fmt ", fmtBody(1, 2, 48000, 16)}, {"data", signal_analysis::counting({48000, 2, 16}, 12)}}));
  put("good-rf64-streamed-ds64-of-zero",
      rf64File({{"fmt ", fmtBody(1, 1, 8000, 8)}, {"data", signal_analysis::counting({8000, 1, 8}, 9)}}, 0));
  put("good-bw64-44100-24-mono",
      rf64File({{"fmt ", fmtBody(1, 1, 44100, 24)}, {"data", signal_analysis::counting({44100, 1, 24}, 10)}}, std::nullopt,
               "BW64"));
  // Tags 6 and 7 are A-law and mu-law. Both store one byte per sample, so an 8-bit format gives
  // data of the right size.
  put("good-a-law", riffFile({{"fmt ", fmtBody(6, 1, 8000, 8)}, {"data", signal_analysis::counting({8000, 1, 8}, 40)}}));
  put("good-mu-law", riffFile({{"fmt ", fmtBody(7, 2, 8000, 8)}, {"data", signal_analysis::counting({8000, 2, 8}, 20)}}));
  // The ADPCM and GSM kinds as libsndfile writes them: a block or two of a tone.
  const struct {
    const char* name;
    int subtype;
  } coded[] = {{"ima-adpcm", SF_FORMAT_IMA_ADPCM}, {"ms-adpcm", SF_FORMAT_MS_ADPCM}, {"gsm-6-10", SF_FORMAT_GSM610}};
  for (const auto& c : coded) {
    const std::string path = (folder / (std::string("good-") + c.name + ".wav")).string();
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | c.subtype;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    // A kind that cannot be opened for writing is left out, and the remaining files are still
    // written.
    if (!out) continue;
    const Bytes tone = signal_analysis::tone({8000, 1, 16}, 440, 0.05);
    // The call counts frames. Halving the bytes is enough because the tone is 16-bit mono; with
    // two channels it would have to be a quarter.
    sf_writef_short(out, reinterpret_cast<const short*>(tone.data()), static_cast<sf_count_t>(tone.size() / 2));
    sf_close(out);
  }
  put("good-extensible-44100-16-stereo",
      riffFile({{"fmt ", extensibleFmtBody(1, 2, 44100, 16)}, {"data", signal_analysis::counting({44100, 2, 16}, 16)}}));
  // Narrow samples in wide containers, left-justified, and 64-bit integers.
  put("good-12-bit-in-16-four-channels",
      riffFile({{"fmt ", fmtBody(1, 4, 48000, 12)}, {"data", signal_analysis::counting({48000, 4, 16}, 8)}}));
  put("good-extensible-20-bit-in-24-stereo",
      riffFile({{"fmt ", extensibleFmtBody(1, 2, 48000, 24, 20)}, {"data", signal_analysis::counting({48000, 2, 24}, 8)}}));
  // Six channels of 32 bits stand in for three of 64: both make 24 bytes a frame, so the data
  // still holds 4 whole frames.
  put("good-64-bit-integer-three-channels",
      riffFile({{"fmt ", fmtBody(1, 3, 48000, 64)}, {"data", signal_analysis::counting({48000, 6, 32}, 4)}}));
  // RIFF aligns chunks to even offsets, so a reader has to step over 12 bytes for this 11-byte
  // body to find the fmt chunk.
  put("good-odd-list-chunk-before-fmt",
      riffFile({{"LIST", Bytes(11, 'x')}, {"fmt ", fmtBody(1, 2, 11025, 16)},
                {"data", signal_analysis::counting({11025, 2, 16}, 10)}}));

  // The prefix keeps these apart from the valid files, even where a slug matches one of their
  // names.
  for (const auto& bad : badWaveFiles()) put("bad-" + slug(bad.name), bad.bytes);
  return 0;
}
