// Wave files in and out: every PCM format we record in survives open and save bit for bit, and
// every broken file opens to an error that names what is wrong, leaving no device open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  };
  for (const auto& c : cases) {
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
  }
}

TEST(WaveFile, TheTemplateIsAnEmptyElementInTheRecordingFormat) {
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav"), DeviceError::kNone);
  EXPECT_EQ(device.format(), (WaveFormat{11025, 2, 8}));
  EXPECT_EQ(device.lengthFrames(), 0u);
}

TEST(WaveFile, HeadersWeBuildByHandOpen) {
  ScratchDir dir;
  const Bytes samples = signal_analysis::counting({44100, 2, 16}, 300);
  const struct {
    const char* name;
    Bytes fmt;
  } cases[] = {
      {"WAVE_FORMAT_EXTENSIBLE", extensibleFmtBody(1, 2, 44100, 16)},
      // Found by fuzzing: opening sized the recording ring from the header's rate, hundreds of
      // gigabytes here, so a small file could not be opened. The rate alone sizes nothing now.
      {"a rate of 2 GHz", fmtBody(1, 2, 2'000'000'000u, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("x.wav"), riffFile({{"fmt ", c.fmt}, {"data", samples}}));
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(dir.file("x.wav")), DeviceError::kNone) << device.errorMessage();
    EXPECT_EQ(device.elementBytes(), samples);
  }
}

TEST(WaveFile, EachBrokenFileOpensToItsOwnErrorAndLeavesNoDeviceOpen) {
  ScratchDir dir;
  const std::string good = dir.file("good.wav");
  writeCountingWave(good, {11025, 2, 8}, 100);
  fs::create_directory(dir.file("folder.wav"));

  std::vector<BadFile> cases = badWaveFiles();
  cases.push_back({"missing", {}, DeviceError::kFileNotFound});
  cases.push_back({"a folder", {}, DeviceError::kIsDirectory});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("bad.wav");
    if (c.expected == DeviceError::kFileNotFound) path = dir.file("missing.wav");
    else if (c.expected == DeviceError::kIsDirectory) path = dir.file("folder.wav");
    else writeBytes(path, c.bytes);

    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    ASSERT_EQ(device.open(good), DeviceError::kNone);
    EXPECT_EQ(device.open(path), c.expected);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.errorMessage().rfind(deviceErrorText(c.expected), 0), 0u) << device.errorMessage();
    EXPECT_NE(device.errorMessage().find(path), std::string::npos) << device.errorMessage();
    int32_t position = -1;
    EXPECT_EQ(device.position(&position), DeviceError::kNotOpen);
    EXPECT_EQ(device.play(), DeviceError::kNotOpen);
  }
}

TEST(WaveFile, EveryCutOfAGoodFileOpensOrFailsCleanly) {
  // Under the sanitizers this is the guard on every bounds check of the header walk.
  ScratchDir dir;
  const Bytes good = riffFile({{"LIST", Bytes(11, 'x')}, {"fmt ", fmtBody(1, 2, 11025, 16)},
                               {"data", signal_analysis::counting({11025, 2, 16}, 10)}});
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    SCOPED_TRACE(cut);
    writeBytes(dir.file("cut.wav"), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    const DeviceError e = device.open(dir.file("cut.wav"));
    EXPECT_EQ(e == DeviceError::kNone, cut == good.size()) << deviceErrorText(e);
    EXPECT_EQ(device.isOpen(), e == DeviceError::kNone);
  }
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
