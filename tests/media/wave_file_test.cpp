// Wave files in and out: every PCM format we record in survives open and save bit for bit, and
// every broken file opens to an error that names what is wrong, leaving no device open.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>

#include <sndfile.h>

#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

TEST(WaveFile, OpenThenSaveIsBitExactForEveryFormat) {
  ScratchDir dir;
  const struct {
    WaveFormat format;
    uint64_t frames;
  } cases[] = {
      {{11025, 2, 8}, 11025}, {{11025, 1, 8}, 1001},  // an odd data size carries a pad byte
      {{8000, 1, 16}, 8000},  {{44100, 2, 16}, 44101}, {{22050, 2, 8}, 0},
      {{1000, 1, 8}, 1000},   {{384000, 2, 16}, 3840},  // the lowest and the highest rate we take
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(testing::Message() << c.format.rate << " Hz " << c.format.bits << "-bit "
                                    << c.format.channels << " ch, " << c.frames << " frames");
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    const Bytes samples = writeCountingWave(in, c.format, c.frames);
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(in), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(device.format(), c.format);
    EXPECT_EQ(device.elementBytes(), samples);
    ASSERT_EQ(device.save(out), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(readBytes(out), readBytes(in));

    WaveAudioDevice again(std::make_unique<VirtualBackend>());
    ASSERT_EQ(again.open(out), DeviceError::kNone);
    EXPECT_EQ(again.elementBytes(), samples);
  };
  for (const auto& c : cases) checkRow(c);
}

TEST(WaveFile, TheTemplateIsAnEmptyElementInTheRecordingFormat) {
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav"), DeviceError::kNone);
  EXPECT_EQ(device.format(), (WaveFormat{11025, 2, 8}));
  EXPECT_EQ(device.lengthFrames(), 0u);
}

TEST(WaveFile, ExtensiblePcmOpens) {
  ScratchDir dir;
  const Bytes samples = signal_analysis::counting({44100, 2, 16}, 300);
  writeBytes(dir.file("x.wav"), riffFile({{"fmt ", extensibleFmtBody(1, 2, 44100, 16)}, {"data", samples}}));
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(dir.file("x.wav")), DeviceError::kNone) << device.errorMessage();
  EXPECT_EQ(device.elementBytes(), samples);
}

// Every kind of PCM and float wave file, a few frames each, made byte by byte: how it is laid out
// (plain, WAVE_FORMAT_EXTENSIBLE, RF64, BW64) and what it holds.
struct Kind {
  std::string name;
  Bytes file;
  WaveFormat format;
  Bytes samples;
  bool savedAsRead = false;  // a plain RIFF file of 8 or 16 bits: the save writes the same bytes
  bool peerReads = true;     // libsndfile reads it too (it has no 64-bit integers)
};

// `samples` with the bits below the top `valid` of each `bytes`-byte sample cleared, as a writer
// of narrower samples in a wider container leaves them.
Bytes leftJustified(Bytes samples, uint32_t bytes, uint32_t valid) {
  const uint32_t clear = bytes * 8 - valid;
  for (size_t i = 0; i < samples.size(); i += bytes) {
    for (uint32_t bit = 0; bit < clear; ++bit) samples[i + bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
  }
  return samples;
}

// The three PCM kinds of narrow samples in wide containers and of 64-bit integers.
void addContainerKinds(std::vector<Kind>& kinds) {
  const Bytes twelve = leftJustified(signal_analysis::counting({48000, 4, 16}, 30, 7), 2, 12);
  kinds.push_back({"plain 12-bit samples in 16 bits, 4 ch", riffFile({{"fmt ", fmtBody(1, 4, 48000, 12)}, {"data", twelve}}),
                   {48000, 4, 16}, twelve});
  const Bytes twenty = leftJustified(signal_analysis::counting({48000, 2, 24}, 30, 9), 3, 20);
  kinds.push_back({"extensible 20 valid bits in 24, 2 ch",
                   riffFile({{"fmt ", extensibleFmtBody(1, 2, 48000, 24, 20)}, {"data", twenty}}), {48000, 2, 24}, twenty});
  // Every byte of a 64-bit sample differs, so a sample cut to 32 bits anywhere would show.
  Bytes wide;
  const Bytes narrow = signal_analysis::counting({48000, 3, 32}, 20, 11);
  for (size_t i = 0; i < narrow.size(); i += 4) {
    for (int b = 0; b < 4; ++b) wide.push_back(static_cast<uint8_t>(narrow[i + b] ^ 0x5A));
    wide.insert(wide.end(), narrow.begin() + static_cast<long>(i), narrow.begin() + static_cast<long>(i) + 4);
  }
  kinds.push_back({"plain 64-bit integers, 3 ch", riffFile({{"fmt ", fmtBody(1, 3, 48000, 64)}, {"data", wide}}),
                   {48000, 3, 64}, wide, false, false});
}

std::vector<Kind> everyKind() {
  enum class Layout { kPlain, kExtensible, kRf64, kBw64 };
  const struct {
    WaveFormat format;
    Layout layout;
    uint64_t frames;
  } rows[] = {
      {{11025, 2, 8}, Layout::kPlain, 101},         {{8000, 1, 16}, Layout::kPlain, 80},
      {{44100, 2, 16}, Layout::kPlain, 41},         {{48000, 2, 24}, Layout::kPlain, 48},
      {{96000, 1, 24}, Layout::kPlain, 33},         {{48000, 2, 32}, Layout::kPlain, 20},
      {{44100, 2, 32, true}, Layout::kPlain, 30},   {{48000, 1, 64, true}, Layout::kPlain, 17},
      {{1000, 3, 24}, Layout::kPlain, 10},          {{384000, 2, 24}, Layout::kPlain, 384},
      {{48000, 2, 16}, Layout::kExtensible, 40},    {{48000, 2, 24}, Layout::kExtensible, 40},
      {{48000, 6, 24}, Layout::kExtensible, 25},    {{96000, 8, 32}, Layout::kExtensible, 12},
      {{48000, 4, 32, true}, Layout::kExtensible, 9}, {{44100, 5, 64, true}, Layout::kExtensible, 7},
      {{22050, 7, 8}, Layout::kExtensible, 11},     {{48000, 2, 16}, Layout::kRf64, 50},
      {{48000, 6, 24}, Layout::kRf64, 21},          {{96000, 2, 32, true}, Layout::kBw64, 19},
      {{8000, 1, 8}, Layout::kRf64, 31},  // odd data: a pad byte
  };
  std::vector<Kind> kinds;
  for (const auto& r : rows) {
    const WaveFormat& f = r.format;
    const Bytes samples = signal_analysis::counting(pcm(f), r.frames, f.rate + f.bits);
    const uint16_t tag = f.isFloat ? 3 : 1;
    const Bytes fmt = r.layout == Layout::kExtensible ? extensibleFmtBody(tag, f.channels, f.rate, f.bits)
                                                      : fmtBody(tag, f.channels, f.rate, f.bits);
    const std::vector<Chunk> chunks = {{"fmt ", fmt}, {"data", samples}};
    Bytes file = r.layout == Layout::kRf64   ? rf64File(chunks)
                 : r.layout == Layout::kBw64 ? rf64File(chunks, std::nullopt, "BW64")
                                             : riffFile(chunks);
    const char* layout[] = {"plain", "extensible", "RF64", "BW64"};
    const std::string name = std::string(layout[static_cast<int>(r.layout)]) + " " + std::to_string(f.rate) +
                             " Hz " + std::to_string(f.bits) + (f.isFloat ? "-bit float " : "-bit ") +
                             std::to_string(f.channels) + " ch";
    kinds.push_back({name, std::move(file), f, samples,
                     r.layout == Layout::kPlain && !f.isFloat && f.bits <= 16 && f.channels <= 2});
  }
  addContainerKinds(kinds);
  return kinds;
}

TEST(WaveFile, EveryKindOpensSampleForSampleAndSavesAndOpensAgainBitIdentical) {
  ScratchDir dir;
  for (const Kind& k : everyKind()) {
    SCOPED_TRACE(k.name);
    const std::string in = dir.file("in.wav");
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    writeBytes(in, k.file);
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    if (device.open(in) != DeviceError::kNone) {
      ADD_FAILURE() << device.errorMessage();
      continue;
    }
    EXPECT_EQ(device.format(), k.format);
    EXPECT_EQ(device.elementBytes(), k.samples);
    EXPECT_EQ(device.save(first), DeviceError::kNone) << device.errorMessage();
    if (k.savedAsRead) {
      EXPECT_EQ(readBytes(first), k.file);
    }

    WaveAudioDevice again(std::make_unique<VirtualBackend>());
    EXPECT_EQ(again.open(first), DeviceError::kNone) << again.errorMessage();
    EXPECT_EQ(again.format(), k.format);
    EXPECT_EQ(again.elementBytes(), k.samples);
    EXPECT_EQ(again.save(second), DeviceError::kNone) << again.errorMessage();
    EXPECT_EQ(readBytes(second), readBytes(first));

    // Another reader takes what we wrote for the same frames.
    if (!k.peerReads) continue;
    SF_INFO info{};
    SNDFILE* peer = sf_open(first.c_str(), SFM_READ, &info);
    EXPECT_NE(peer, nullptr) << sf_strerror(nullptr);
    if (peer) {
      EXPECT_EQ(info.channels, k.format.channels);
      EXPECT_EQ(static_cast<uint64_t>(info.frames), k.samples.size() / k.format.bytesPerFrame());
      sf_close(peer);
    }
  }
}

// An RF64 file as libsndfile writes it (as audio workstations and sox's libsndfile output do):
// ds64, a JUNK-free extensible header, a fact chunk.
TEST(WaveFile, AnRf64FileThatLibsndfileWroteOpens) {
  ScratchDir dir;
  const std::string path = dir.file("peer.wav");
  const WaveFormat format{48000, 2, 24};
  const Bytes samples = signal_analysis::counting(pcm(format), 4800, 5);
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_24;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
  ASSERT_EQ(sf_write_raw(out, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(out);
  const Bytes written = readBytes(path);
  ASSERT_EQ(std::string(written.begin(), written.begin() + 4), "RF64");

  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(path), DeviceError::kNone) << device.errorMessage();
  EXPECT_EQ(device.format(), format);
  EXPECT_EQ(device.elementBytes(), samples);
}

// The compressed kinds: decoded into 16-bit PCM at the file's rate and channels, every frame.
// A-law and µ-law are made byte by byte, with the values G.711 gives them; the ADPCM and GSM ones
// are written by libsndfile from a tone, and must give back each frame libsndfile decodes and
// sound like the tone.
TEST(WaveFile, CompressedFilesOpenDecodedInto16BitPcm) {
  ScratchDir dir;
  const struct {
    const char* name;
    uint16_t tag;
    Bytes coded;
    std::vector<int16_t> decoded;
  } g711[] = {
      {"A-law", 6, {0xD5, 0x55, 0xAA, 0x2A}, {8, -8, 32256, -32256}},
      {"mu-law", 7, {0xFF, 0x7F, 0x80, 0x00}, {0, 0, 32124, -32124}},
  };
  for (const auto& c : g711) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("g711.wav"), riffFile({{"fmt ", fmtBody(c.tag, 1, 8000, 8)}, {"data", c.coded}}));
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(dir.file("g711.wav")), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(device.format(), (WaveFormat{8000, 1, 16}));
    const Bytes bytes = device.elementBytes();
    std::vector<int16_t> got(bytes.size() / 2);
    std::memcpy(got.data(), bytes.data(), bytes.size());
    EXPECT_EQ(got, c.decoded);
  }

  const struct {
    const char* name;
    int subtype;
    int channels;
  } coded[] = {
      {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 2},
      {"MS ADPCM", SF_FORMAT_MS_ADPCM, 1},
      {"GSM 6.10", SF_FORMAT_GSM610, 1},
  };
  for (const auto& c : coded) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("coded.wav");
    const signal_analysis::PcmFormat tone16{8000, static_cast<uint16_t>(c.channels), 16};
    const Bytes tone = signal_analysis::tone(tone16, 440, 0.5);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = c.channels;
    info.format = SF_FORMAT_WAV | c.subtype;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    sf_writef_short(out, reinterpret_cast<const short*>(tone.data()), static_cast<sf_count_t>(tone.size() / 2 / c.channels));
    sf_close(out);
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    Bytes expected(static_cast<size_t>(info.frames) * 2 * c.channels);
    sf_readf_short(in, reinterpret_cast<short*>(expected.data()), info.frames);
    sf_close(in);

    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(path), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(device.format(), (WaveFormat{8000, static_cast<uint16_t>(c.channels), 16}));
    EXPECT_EQ(device.elementBytes(), expected);
    const auto heard = signal_analysis::fromPcm(device.elementBytes(), tone16);
    EXPECT_NEAR(signal_analysis::dominantFrequency(heard.mono, 8000), 440, 10);
    // Saved, it is a 16-bit PCM file of those frames.
    ASSERT_EQ(device.save(dir.file("decoded.wav")), DeviceError::kNone) << device.errorMessage();
    WaveAudioDevice again(std::make_unique<VirtualBackend>());
    ASSERT_EQ(again.open(dir.file("decoded.wav")), DeviceError::kNone);
    EXPECT_EQ(again.elementBytes(), expected);
    EXPECT_EQ(readBytes(dir.file("decoded.wav")), riffFile({{"fmt ", fmtBody(1, static_cast<uint16_t>(c.channels), 8000, 16)},
                                                            {"data", expected}}));
  }
}

// A take's blocks are counted in bytes, so with frames of 18 bytes one ends inside a frame: the
// save still writes every frame whole, and a float recording keeps what the stream gave.
TEST(WaveFile, RecordingIntoWideFormatsSavesEveryFrameWhole) {
  ScratchDir dir;
  const WaveFormat formats[] = {{48000, 6, 24}, {44100, 2, 32, true}, {48000, 3, 64, true}, {48000, 3, 64}};
  for (const WaveFormat& format : formats) {
    SCOPED_TRACE(std::to_string(format.channels) + " ch " + std::to_string(format.bits) + " bit");
    writeBytes(dir.file("empty.wav"), riffFile({{"fmt ", fmtBody(format.isFloat ? 3 : 1, format.channels, format.rate,
                                                                  format.bits)},
                                                {"data", {}}}));
    auto owned = std::make_unique<VirtualBackend>();
    VirtualBackend* backend = owned.get();
    WaveAudioDevice device(std::move(owned));
    ASSERT_EQ(device.open(dir.file("empty.wav")), DeviceError::kNone) << device.errorMessage();
    // 70,000 frames: more than one take block of 1 MiB.
    const uint64_t frames = 70'000;
    std::vector<float> stream(frames * format.channels);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<float>(int(i % 2001) - 1000) / 1024.0f;
    Bytes streamBytes(stream.size() * 4);
    std::memcpy(streamBytes.data(), stream.data(), streamBytes.size());
    backend->setInput(streamBytes);
    ASSERT_EQ(device.record(), DeviceError::kNone);
    pump(*backend, frames, 512);
    ASSERT_EQ(device.stop(), DeviceError::kNone);
    const Bytes recorded = device.elementBytes();
    ASSERT_EQ(recorded.size(), frames * format.bytesPerFrame());
    // Each sample is the stream's, in the element's own kind.
    for (const size_t i : {size_t{0}, size_t{1}, stream.size() / 2 + 1, stream.size() - 1}) {
      const uint8_t* p = recorded.data() + i * format.bytesPerSample();
      double got = 0;
      if (format.isFloat && format.bits == 64) {
        std::memcpy(&got, p, 8);
      } else if (format.isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        got = f;
      } else if (format.bits == 64) {
        int64_t v;
        std::memcpy(&v, p, 8);
        got = double(v) / 9223372036854775808.0;
      } else {
        got = double(static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24) / 256) /
              8388608.0;
      }
      EXPECT_EQ(got, double(stream[i])) << "sample " << i;
    }
    ASSERT_EQ(device.save(dir.file("take.wav")), DeviceError::kNone) << device.errorMessage();
    WaveAudioDevice again(std::make_unique<VirtualBackend>());
    ASSERT_EQ(again.open(dir.file("take.wav")), DeviceError::kNone) << again.errorMessage();
    EXPECT_EQ(again.format(), format);
    EXPECT_EQ(again.elementBytes(), recorded);
  }
}

// A rate the sound system cannot play is refused at the open, naming the rate, before a sample is
// read; nothing about the microphone or the speaker.
TEST(WaveFile, ARateTheSoundSystemCannotPlayIsRefusedAtOpenNamingIt) {
  ScratchDir dir;
  writeCountingWave(dir.file("fast.wav"), {192000, 2, 16}, 1920);
  auto owned = std::make_unique<VirtualBackend>();
  owned->setHighestRate(96000);
  WaveAudioDevice device(std::move(owned));
  EXPECT_EQ(device.open(dir.file("fast.wav")), DeviceError::kFormatNotPlayable);
  EXPECT_NE(device.errorMessage().find("192000 Hz, 2 ﾁｬﾝﾈﾙ"), std::string::npos) << device.errorMessage();
  EXPECT_EQ(device.errorMessage().find("ﾏｲｸ"), std::string::npos) << device.errorMessage();
  EXPECT_FALSE(device.isOpen());
  writeCountingWave(dir.file("ok.wav"), {96000, 2, 16}, 960);
  EXPECT_EQ(device.open(dir.file("ok.wav")), DeviceError::kNone) << device.errorMessage();
}

// A file with very many chunks before its audio is walked to the end, not told it has none.
TEST(WaveFile, EveryChunkIsWalkedHoweverManyThereAre) {
  ScratchDir dir;
  std::vector<Chunk> chunks(150'000, Chunk{"JUNK", {}});
  const Bytes samples = signal_analysis::counting({11025, 2, 16}, 20);
  chunks.push_back({"fmt ", fmtBody(1, 2, 11025, 16)});
  chunks.push_back({"data", samples});
  writeBytes(dir.file("many.wav"), riffFile(chunks));
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(dir.file("many.wav")), DeviceError::kNone) << device.errorMessage();
  EXPECT_EQ(device.elementBytes(), samples);
}

// Things that are not files: each is refused before it could block the window or read forever.
enum class Place { kMissing, kFolder, kFifo, kSocket, kLinkToDevice };

void make(Place place, const std::string& path) {
  switch (place) {
    case Place::kMissing:
      break;
    case Place::kFolder:
      fs::create_directory(path);
      break;
    case Place::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Place::kSocket: {
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(s);
      break;
    }
    case Place::kLinkToDevice:
      fs::create_symlink("/dev/zero", path);
      break;
  }
}

// The user reads Japanese: beside the file's name and the ids quoted from the file, no English
// word of a library or of the system may be in the box, and nothing that breaks or reorders it.
void expectSafeToShow(std::string message, const std::string& path) {
  for (const uint8_t c : message) EXPECT_GE(c, 0x20) << message;
  EXPECT_EQ(message.find("\xE2\x80\xAE"), std::string::npos) << message;
  message.erase(0, std::min(message.size(), message.find(path) + path.size()));
  static const std::regex word("[A-Za-z]{4,}");
  static const std::regex ours("'.{4}'|data|RIFF|WAVE|FIFO|ADPCM");
  const std::string rest = std::regex_replace(message, ours, "");
  EXPECT_FALSE(std::regex_search(rest, word)) << message;
}

TEST(WaveFile, EachBrokenFileOpensToItsOwnErrorAndLeavesNoDeviceOpen) {
  ScratchDir dir;
  const std::string good = dir.file("good.wav");
  writeCountingWave(good, {11025, 2, 8}, 100);

  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
    DeviceError expected;
    std::string shown;
  };
  std::vector<Case> cases;
  for (const BadFile& f : badWaveFiles()) {
    cases.push_back({f.name, [bytes = f.bytes](const std::string& path) { writeBytes(path, bytes); }, f.expected,
                     f.shown});
  }
  const auto at = [](Place place) { return [place](const std::string& path) { make(place, path); }; };
  cases.push_back({"missing", at(Place::kMissing), DeviceError::kFileNotFound, ""});
  cases.push_back({"a folder", at(Place::kFolder), DeviceError::kIsDirectory, ""});
  cases.push_back({"a FIFO", at(Place::kFifo), DeviceError::kNotRegularFile, "FIFO"});
  cases.push_back({"a socket", at(Place::kSocket), DeviceError::kNotRegularFile, "ｿｹｯﾄ"});
  cases.push_back({"a link to /dev/zero", at(Place::kLinkToDevice), DeviceError::kNotRegularFile, "ｷｬﾗｸﾀｰﾃﾞﾊﾞｲｽ"});
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad" + std::to_string(i) + ".wav");
    c.make(path);

    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(good), DeviceError::kNone);
    EXPECT_EQ(device.open(path), c.expected);
    EXPECT_FALSE(device.isOpen());
    const std::string& message = device.errorMessage();
    EXPECT_EQ(message.rfind(deviceErrorText(c.expected), 0), 0u) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    expectSafeToShow(message, path);
    int32_t position = -1;
    EXPECT_EQ(device.position(&position), DeviceError::kNotOpen);
    EXPECT_EQ(device.play(), DeviceError::kNotOpen);
  };
  for (size_t i = 0; i < cases.size(); ++i) checkRow(i);
}

TEST(WaveFile, AFileNameIsShownWithoutItsControlAndReorderingCharacters) {
  ScratchDir dir;
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  const std::string name = dir.file("a\nb\xE2\x80\xAE" "c\x7F.wav");
  EXPECT_EQ(device.open(name), DeviceError::kFileNotFound);
  EXPECT_NE(device.errorMessage().find(dir.file("a<U+000A>b<U+202E>c<U+007F>.wav")), std::string::npos)
      << device.errorMessage();
}

// Writers that cannot seek back (sox or a recorder writing to a pipe, a copy cut short) leave
// sizes that are placeholders; the file still holds every frame they wrote.
TEST(WaveFile, StreamedAndLooselyWrittenFilesReadTheWholeFramesThere) {
  ScratchDir dir;
  const WaveFormat format{11025, 2, 16};
  const Bytes samples = signal_analysis::counting(pcm(format), 101);
  const Bytes fmt = fmtBody(1, 2, 11025, 16);
  const Bytes finished = riffFile({{"fmt ", fmt}, {"data", samples}});
  const auto streamed = [&](uint32_t dataSize, uint32_t riffSize) {
    return riffFile({{"fmt ", fmt}, {"data", samples, dataSize}}, riffSize);
  };
  struct Case {
    std::string name;
    Bytes file;
    Bytes samples;
  };
  std::vector<Case> cases = {
      {"data size 0x7FFFF000", streamed(0x7FFFF000, 0x7FFFF024), samples},
      {"data size 0xFFFFFFFF", streamed(0xFFFFFFFF, 0xFFFFFFFF), samples},
      {"data size 0, RIFF size 0", streamed(0, 0), samples},
      {"data size 0, RIFF size of an empty file", streamed(0, 36), samples},
      {"data size larger than the file", streamed(1'000'000, 1'000'036), samples},
      {"RIFF size larger than the file", riffFile({{"fmt ", fmt}, {"data", samples}}, 5'000'000), samples},
      {"RIFF size smaller than the file", riffFile({{"fmt ", fmt}, {"data", samples}}, 20), samples},
      {"cut inside the last frame", Bytes(finished.begin(), finished.end() - 3), slice(samples, 0, 100, format)},
      {"an empty data chunk before a chunk the RIFF size counts",
       riffFile({{"fmt ", fmt}, {"data", {}}, {"LIST", Bytes(8, 'x')}}), {}},
      {"no pad byte after an odd chunk before fmt",
       riffFile({{"LIST", Bytes(11, 'x'), std::nullopt, false}, {"fmt ", fmt}, {"data", samples}}), samples},
      {"no pad byte after an odd chunk before data",
       riffFile({{"fmt ", fmt}, {"LIST", Bytes(11, 'x'), std::nullopt, false}, {"data", samples}}), samples},
  };
  // The writer itself, on a pipe: sox leaves the sizes it could not go back to fill in. The same
  // sound written to a file it can seek in is what the pipe's file must read as.
  const std::string sox = "sox -q -D -R -n -r 11025 -c 2 -b 16 -t wav - synth 0.2 sine 440";
  if (std::system("command -v sox >/dev/null") == 0) {
    ASSERT_EQ(std::system((sox + " | cat > " + dir.file("pipe.wav")).c_str()), 0);
    ASSERT_EQ(std::system((sox + " > " + dir.file("seekable.wav")).c_str()), 0);
    WaveAudioDevice seekable(std::make_unique<VirtualBackend>());
    ASSERT_EQ(seekable.open(dir.file("seekable.wav")), DeviceError::kNone);
    ASSERT_EQ(seekable.lengthFrames(), 2205u);
    cases.push_back({"sox to a pipe", readBytes(dir.file("pipe.wav")), seekable.elementBytes()});
  } else {
    ADD_FAILURE() << "sox is not installed (scripts/deps.sh --test installs it)";
  }
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("streamed.wav"), c.file);
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(dir.file("streamed.wav")), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(device.format(), format);
    EXPECT_EQ(device.elementBytes(), c.samples);
  };
  for (const auto& c : cases) checkRow(c);
}

TEST(WaveFile, EveryCutOfAGoodFileOpensToTheWholeFramesItHoldsOrFailsCleanly) {
  // Under the sanitizers this is the guard on every bounds check of the header walk.
  ScratchDir dir;
  const WaveFormat format{11025, 2, 16};
  const Bytes samples = signal_analysis::counting(pcm(format), 10);
  const Bytes good = riffFile({{"LIST", Bytes(11, 'x')}, {"fmt ", fmtBody(1, 2, 11025, 16)}, {"data", samples}});
  const size_t samplesAt = good.size() - samples.size();
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](size_t cut) {
    SCOPED_TRACE(cut);
    writeBytes(dir.file("cut.wav"), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    const DeviceError e = device.open(dir.file("cut.wav"));
    ASSERT_EQ(e == DeviceError::kNone, cut >= samplesAt) << deviceErrorText(e);
    EXPECT_EQ(device.isOpen(), e == DeviceError::kNone);
    if (e == DeviceError::kNone) {
      EXPECT_EQ(device.elementBytes(), slice(samples, 0, (cut - samplesAt) / 4, format));
    }
  };
  for (size_t cut = 0; cut <= good.size(); ++cut) checkRow(cut);
}

TEST(WaveFile, AFileWeMayNotReadSaysSo) {
  ScratchDir dir;
  const std::string path = dir.file("private.wav");
  writeCountingWave(path, {11025, 2, 8}, 10);
  ::chmod(path.c_str(), 0);
  // Root reads everything: the check runs as an unprivileged user in a child.
  const auto openUnprivileged = [&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    const DeviceError e = device.open(path);
    std::_Exit(e == DeviceError::kNoReadPermission && !device.isOpen() ? 0 : 10 + static_cast<int>(e));
  };
  EXPECT_EXIT(openUnprivileged(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace media_test
