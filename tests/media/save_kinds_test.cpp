// A save in the kind its name says: the file's first bytes are that kind's, a lossless kind gives
// back every sample through the kind's own decoder, a lossy one the tone, and neither changes the
// element; a kind that cannot hold the element is refused before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <sndfile.h>

#include "media/files/sound_file_writer.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kCdStereo48{48000, 2, 16};

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A device holding a second of a 440 Hz tone in `format`, opened from a wave file.
struct ToneElement {
  ToneElement(const ScratchDir& dir, const WaveFormat& format) {
    const std::string source = dir.file("source.wav");
    samples = signal_analysis::tone(pcm(format), 440, 1.0, 0.5);
    if (format.isFloat) {
      // The tone as 32-bit floats, made from the 16-bit one.
      const Bytes narrow = signal_analysis::tone({format.rate, format.channels, 16}, 440, 1.0, 0.5);
      samples.clear();
      for (size_t i = 0; i < narrow.size(); i += 2) {
        const float x = static_cast<int16_t>(narrow[i] | narrow[i + 1] << 8) / 32768.0f;
        const auto* b = reinterpret_cast<const uint8_t*>(&x);
        samples.insert(samples.end(), b, b + 4);
      }
    }
    writeBytes(source, riffFile({{"fmt ", fmtBody(format.isFloat ? 3 : 1, format.channels, format.rate, format.bits)},
                                 {"data", samples}}));
    EXPECT_EQ(device.open(source), DeviceError::kNone) << device.errorMessage();
  }
  Bytes samples;
  WaveAudioDevice device{std::make_unique<VirtualBackend>()};
};

bool startsWith(const Bytes& file, size_t at, const std::string& magic) {
  return file.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), file.begin() + static_cast<long>(at),
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// The tone is in what a lossy kind's own decoder gives back: a second of 440 Hz.
void expectTone(const std::string& decodedWave) {
  const auto signal = signal_analysis::loadWave(decodedWave);
  ASSERT_TRUE(signal) << "the decoder wrote no wave file";
  const auto loud = signal_analysis::loudSpan(signal->mono, signal->format.rate, 0.05);
  ASSERT_TRUE(loud) << "no tone in the decoded file";
  EXPECT_NEAR(loud->loudSeconds, 1.0, 0.1);
  const auto from = static_cast<size_t>(loud->start * signal->format.rate);
  const auto to = static_cast<size_t>(loud->end * signal->format.rate);
  EXPECT_NEAR(signal_analysis::dominantFrequency(std::span<const float>(signal->mono.data() + from, to - from),
                                                 signal->format.rate),
              440.0, 5.0);
}

// Each save name: the kind's magic, then the samples back through the kind's own decoder (flac,
// sox, oggdec, opusdec, lame), exactly for the lossless kinds; and the element as it was.
TEST(SaveKinds, EachNameSavesItsKindAndTheLosslessOnesDecodeToTheElementExactly) {
  ScratchDir dir;
  const struct {
    const char* name;
    WaveFormat format;
    size_t magicAt;
    std::string magic;
    // Writes the samples it decodes to OUT: raw little-endian PCM for a lossless kind, a wave file
    // for a lossy one. Empty: read back through libsndfile (no Debian tool reads CAF).
    std::string decode;
    bool lossless;
  } cases[] = {
      {"take.wav", kCdStereo48, 8, "WAVE", "sox IN -t raw OUT", true},
      {"take", kCdStereo48, 0, "RIFF", "sox -t wav IN -t raw OUT", true},
      {"take.flac", kCdStereo48, 0, "fLaC", "flac -d -s -f --force-raw-format --endian=little --sign=signed -o OUT IN", true},
      {"TAKE.FLAC", {96000, 1, 24}, 0, "fLaC", "flac -d -s -f --force-raw-format --endian=little --sign=signed -o OUT IN", true},
      {"take.aiff", kCdStereo48, 8, "AIFF", "sox IN -t raw -L OUT", true},
      {"take.aif", {44100, 2, 24}, 0, "FORM", "sox IN -t raw -L OUT", true},
      {"take.au", kCdStereo48, 0, ".snd", "sox IN -t raw -L OUT", true},
      {"take.w64", {48000, 6, 24}, 0, "riff", "sox IN -t raw OUT", true},
      {"take.caf", {44100, 2, 32, true}, 0, "caff", "", true},
      {"take.ogg", kCdStereo48, 29, "vorbis", "oggdec -Q -o OUT IN", false},
      {"take.oga", {22050, 1, 16}, 0, "OggS", "oggdec -Q -o OUT IN", false},
      {"take.opus", kCdStereo48, 28, "OpusHead", "opusdec --quiet IN OUT", false},
      {"take.mp3", {44100, 2, 16}, 0, "\xFF\xFB", "lame --quiet --decode IN OUT", false},
  };
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    ToneElement element(dir, c.format);
    const std::string saved = dir.file(c.name);
    ASSERT_EQ(element.device.save(saved), DeviceError::kNone) << element.device.errorMessage();
    EXPECT_EQ(element.device.elementBytes(), element.samples) << "the save changed the element";
    EXPECT_TRUE(startsWith(readBytes(saved), c.magicAt, c.magic)) << "not the kind's own first bytes";
    const std::string decoded = dir.file(c.lossless ? "decoded.raw" : "decoded.wav");
    fs::remove(decoded);
    if (c.decode.empty()) {
      WaveAudioDevice again(std::make_unique<VirtualBackend>());
      ASSERT_EQ(again.open(saved), DeviceError::kNone) << again.errorMessage();
      EXPECT_EQ(again.format(), c.format);
      EXPECT_EQ(again.elementBytes(), element.samples);
      return;
    }
    std::string command = c.decode;
    command.replace(command.find("IN"), 2, quoted(saved));
    command.replace(command.find("OUT"), 3, quoted(decoded));
    ASSERT_TRUE(run(command)) << command << " failed (scripts/deps.sh --test installs the decoders)";
    if (c.lossless) {
      EXPECT_TRUE(readBytes(decoded) == element.samples) << "the decoded samples are not the element's";
    } else {
      expectTone(decoded);
    }
    // We open what we wrote, at its own rate and channel count.
    WaveAudioDevice again(std::make_unique<VirtualBackend>());
    ASSERT_EQ(again.open(saved), DeviceError::kNone) << again.errorMessage();
    EXPECT_EQ(again.format().rate, c.format.rate);
    EXPECT_EQ(again.format().channels, c.format.channels);
    if (c.lossless) {
      EXPECT_EQ(again.elementBytes(), element.samples);
    }
  };
  for (const auto& c : cases) checkRow(c);
}

// A kind that cannot hold the element is refused before anything is written: the box names what
// the kind holds and the kinds that would, the file that had the name stays byte for byte, and
// nothing is left beside it.
TEST(SaveKinds, AKindThatCannotHoldTheElementIsRefusedAndTheTargetStaysAsItWas) {
  ScratchDir dir;
  const struct {
    const char* name;
    WaveFormat format;
    const char* holds;
    const char* works;
  } cases[] = {
      {"float.flac", {44100, 2, 32, true}, "FLAC が保てるのは 8, 16, 24 ﾋﾞｯﾄの整数ｻﾝﾌﾟﾙだけです",
       "WAV, Ogg Vorbis, MP3, AIFF, AU, CAF, W64 なら保存できます"},
      {"wide.flac", {48000, 2, 32}, "FLAC が保てるのは 8, 16, 24", "WAV, Ogg Vorbis, Opus, MP3, AIFF, AU, CAF, W64 なら"},
      {"cd.opus", {44100, 2, 16}, "Opus が保てるのは 8000, 12000, 16000, 24000, 48000 Hz", "WAV, FLAC, Ogg Vorbis, MP3,"},
      {"fast.mp3", {96000, 2, 16}, "MP3 が保てるのは 8000, 11025", "WAV, FLAC, Ogg Vorbis, AIFF"},
      {"surround.mp3", {48000, 6, 16}, "MP3 が保てるのは 2 ﾁｬﾝﾈﾙまで", "WAV, FLAC, Ogg Vorbis, Opus, AIFF"},
      {"fastest.ogg", {384000, 1, 16}, "Ogg Vorbis が保てるのは 200000 Hz まで", "WAV, FLAC, AIFF"},
      // A kind that other programs write: a wave file under its name would lie.
      {"take.M4A", {48000, 2, 16}, ".m4a の形式では保存できません",
       "WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF, AU, CAF, W64 なら保存できます"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToneElement element(dir, c.format);
    const std::string target = dir.file(c.name);
    const Bytes earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeBytes(target, earlier);
    const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(element.device.save(target), DeviceError::kSaveKindCannotHold);
    const std::string message = element.device.errorMessage();
    EXPECT_NE(message.find(deviceErrorText(DeviceError::kSaveKindCannotHold)), std::string::npos) << message;
    EXPECT_NE(message.find(c.holds), std::string::npos) << message;
    EXPECT_NE(message.find(c.works), std::string::npos) << message;
    EXPECT_EQ(readBytes(target), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
    EXPECT_EQ(element.device.elementBytes(), element.samples);
  }
}

// 64-bit integers: only a wave file holds them; the kinds libsndfile writes are refused, naming
// the wave file.
TEST(SaveKinds, SixtyFourBitIntegersAreKeptByAWaveFileAndRefusedByTheOthers) {
  ScratchDir dir;
  Bytes wide;
  for (int i = 0; i < 3 * 100; ++i) {
    for (int b = 0; b < 8; ++b) wide.push_back(static_cast<uint8_t>(i * 31 + b * 7));
  }
  writeBytes(dir.file("wide.wav"), riffFile({{"fmt ", fmtBody(1, 3, 48000, 64)}, {"data", wide}}));
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(dir.file("wide.wav")), DeviceError::kNone) << device.errorMessage();
  for (const char* name : {"w.aiff", "w.caf", "w.w64", "w.au", "w.flac"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(device.save(dir.file(name)), DeviceError::kSaveKindCannotHold);
    EXPECT_NE(device.errorMessage().find("WAV, Ogg Vorbis, Opus なら保存できます"), std::string::npos)
        << device.errorMessage();
    EXPECT_FALSE(fs::exists(dir.file(name)));
  }
  ASSERT_EQ(device.save(dir.file("again.wav")), DeviceError::kNone) << device.errorMessage();
  WaveAudioDevice again(std::make_unique<VirtualBackend>());
  ASSERT_EQ(again.open(dir.file("again.wav")), DeviceError::kNone) << again.errorMessage();
  EXPECT_EQ(again.format(), (WaveFormat{48000, 3, 64}));
  EXPECT_EQ(again.elementBytes(), wide);
}

// A FLAC file made by flac is an element like a wave file's: recorded into at its end and saved
// as FLAC again, it holds its own samples and the take's, sample for sample.
TEST(SaveKinds, RecordingIntoAFlacFileAndSavingItKeepsEverySample) {
  ScratchDir dir;
  const Bytes first = signal_analysis::tone(pcm(kCdStereo48), 440, 0.5, 0.5);
  writeBytes(dir.file("first.wav"), riffFile({{"fmt ", fmtBody(1, 2, 48000, 16)}, {"data", first}}));
  ASSERT_TRUE(run("flac --silent -f -o " + quoted(dir.file("first.flac")) + " " + quoted(dir.file("first.wav"))));
  auto owned = std::make_unique<VirtualBackend>();
  VirtualBackend* backend = owned.get();
  WaveAudioDevice device(std::move(owned));
  ASSERT_EQ(device.open(dir.file("first.flac")), DeviceError::kNone) << device.errorMessage();
  ASSERT_EQ(device.format(), kCdStereo48);
  ASSERT_EQ(device.elementBytes(), first);
  const Bytes take = signal_analysis::counting(pcm(kCdStereo48), 4800);
  backend->setInput(take);
  ASSERT_EQ(device.seek(500), DeviceError::kNone);  // the end of the half second
  ASSERT_EQ(device.record(), DeviceError::kNone);
  pump(*backend, 4800, 512);
  ASSERT_EQ(device.stop(), DeviceError::kNone);
  Bytes both = first;
  both.insert(both.end(), take.begin(), take.end());
  ASSERT_EQ(device.elementBytes(), both);
  ASSERT_EQ(device.save(dir.file("both.flac")), DeviceError::kNone) << device.errorMessage();
  ASSERT_TRUE(run("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + quoted(dir.file("both.raw")) +
                  " " + quoted(dir.file("both.flac"))));
  EXPECT_TRUE(readBytes(dir.file("both.raw")) == both);
}

// A save in another kind keeps the rules of every save: a symbolic link is written through and
// stays a link, and a FIFO under the name is refused before anything is written.
TEST(SaveKinds, AnotherKindIsWrittenThroughALinkAndAFifoUnderTheNameIsRefused) {
  ScratchDir dir;
  ToneElement element(dir, kCdStereo48);
  writeBytes(dir.file("real.flac"), Bytes{'o', 'l', 'd'});
  fs::create_symlink("real.flac", dir.file("link.flac"));
  ASSERT_EQ(element.device.save(dir.file("link.flac")), DeviceError::kNone) << element.device.errorMessage();
  EXPECT_TRUE(fs::is_symlink(dir.file("link.flac")));
  EXPECT_TRUE(startsWith(readBytes(dir.file("real.flac")), 0, "fLaC"));

  ASSERT_EQ(::mkfifo(dir.file("pipe.opus").c_str(), 0600), 0);
  EXPECT_EQ(element.device.save(dir.file("pipe.opus")), DeviceError::kSaveNotRegularFile);
  EXPECT_TRUE(fs::is_fifo(dir.file("pipe.opus")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);  // no temporary file
}

}  // namespace
}  // namespace media_test
