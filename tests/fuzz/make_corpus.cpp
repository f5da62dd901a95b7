// Writes the fuzzer's seed corpus into a folder: a small file of every format the program opens,
// and every broken file the device's tests know (media_fixture's badWaveFiles). Run it again when
// either list changes; tests/fuzz/corpus/README.md says how.
#include <cctype>
#include <cstdio>
#include <string>

#include "tests/media/media_fixture.h"

using namespace media_test;

namespace {

std::string slug(const std::string& name) {
  std::string out;
  for (const char c : name) {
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
  fs::create_directories(folder);
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    writeBytes((folder / (name + ".wav")).string(), bytes);
  };

  // Valid files: each format we open, a few frames long so that the fuzzer runs fast.
  const struct {
    const char* name;
    WaveFormat format;
    uint64_t frames;
  } good[] = {
      {"template-11025-8-stereo-empty", {11025, 2, 8}, 0},
      {"11025-8-stereo", {11025, 2, 8}, 64},
      {"11025-8-mono-odd-data", {11025, 1, 8}, 33},  // carries a pad byte
      {"8000-16-mono", {8000, 1, 16}, 40},
      {"44100-16-stereo", {44100, 2, 16}, 32},
  };
  for (const auto& g : good) {
    put(std::string("good-") + g.name,
        riffFile({{"fmt ", fmtBody(1, g.format.channels, g.format.rate, g.format.bits)},
                  {"data", signal_analysis::counting(pcm(g.format), g.frames)}}));
  }
  put("good-extensible-44100-16-stereo",
      riffFile({{"fmt ", extensibleFmtBody(1, 2, 44100, 16)}, {"data", signal_analysis::counting({44100, 2, 16}, 16)}}));
  put("good-odd-list-chunk-before-fmt",
      riffFile({{"LIST", Bytes(11, 'x')}, {"fmt ", fmtBody(1, 2, 11025, 16)},
                {"data", signal_analysis::counting({11025, 2, 16}, 10)}}));

  for (const auto& bad : badWaveFiles()) put("bad-" + slug(bad.name), bad.bytes);
  return 0;
}
