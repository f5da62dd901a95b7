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
  static const std::regex ours("'.{4}'|data|RIFF|WAVE|FIFO");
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
