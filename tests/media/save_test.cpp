// Saving: a save that cannot be done says why, and a file that already had the name is left byte
// for byte as it was, with no temporary file left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/media/media_player.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kFormat{11025, 2, 8};

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeCountingWave(dir_.file("element.wav"), kFormat, 22050);
    ASSERT_EQ(device_.open(dir_.file("element.wav")), DeviceError::kNone);
  }
  ScratchDir dir_;
  WaveAudioDevice device_{std::make_unique<VirtualBackend>()};
};

TEST_F(SaveTest, APlaceThatCannotHoldTheFileIsNamed) {
  fs::create_directory(dir_.file("taken.wav"));
  const struct {
    const char* name;
    std::string path;
    DeviceError expected;
  } cases[] = {
      {"folder missing", dir_.file("no-such-folder/x.wav"), DeviceError::kSaveFolderMissing},
      {"name is a folder", dir_.file("taken.wav"), DeviceError::kSaveIsDirectory},
      {"under /proc", "/proc/ternwick-test.wav", DeviceError::kSaveUnsupportedPlace},
      {"under /sys", "/sys/ternwick-test.wav", DeviceError::kSaveUnsupportedPlace},
      {"no name", "", DeviceError::kSaveNoName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = listing(dir_.path());
    EXPECT_EQ(device_.save(c.path), c.expected);
    EXPECT_EQ(device_.errorMessage().rfind(deviceErrorText(c.expected), 0), 0u) << device_.errorMessage();
    if (!c.path.empty()) {
      EXPECT_NE(device_.errorMessage().find(c.path), std::string::npos);
    }
    EXPECT_EQ(listing(dir_.path()), before);
    EXPECT_TRUE(device_.isOpen());
  }
  EXPECT_FALSE(fs::exists("/proc/ternwick-test.wav"));
}

TEST_F(SaveTest, AFullDiskLeavesTheEarlierFileAsItWas) {
  const std::string target = dir_.file("earlier.wav");
  writeCountingWave(target, {8000, 1, 16}, 100);
  const Bytes earlier = readBytes(target);
  const auto before = listing(dir_.path());
  // A file-size limit makes the write run short exactly as a full disk does.
  const auto saveOnAFullDisk = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20'000, 20'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const DeviceError e = device_.save(target);
    std::_Exit(e == DeviceError::kSaveDiskFull ? 0 : 10 + static_cast<int>(e));
  };
  EXPECT_EXIT(saveOnAFullDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readBytes(target), earlier);
  EXPECT_EQ(listing(dir_.path()), before);
}

TEST_F(SaveTest, AFolderWeMayNotWriteLeavesTheEarlierFileAsItWas) {
  const fs::path folder = dir_.path() / "locked";
  fs::create_directory(folder);
  const std::string target = (folder / "earlier.wav").string();
  writeCountingWave(target, {8000, 1, 16}, 100);
  const Bytes earlier = readBytes(target);
  ::chmod(folder.c_str(), 0555);
  // Root writes everywhere: the save runs as an unprivileged user in a child.
  const auto saveUnprivileged = [&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    const DeviceError e = device_.save(target);
    std::_Exit(e == DeviceError::kSaveNoPermission ? 0 : 10 + static_cast<int>(e));
  };
  EXPECT_EXIT(saveUnprivileged(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readBytes(target), earlier);
  EXPECT_EQ(listing(folder), std::set<std::string>{"earlier.wav"});
}

TEST_F(SaveTest, ASaveReplacesTheEarlierFileWholeAndKeepsItsPermissions) {
  const std::string target = dir_.file("earlier.wav");
  writeCountingWave(target, {8000, 1, 16}, 100);
  ::chmod(target.c_str(), 0640);
  ASSERT_EQ(device_.save(target), DeviceError::kNone) << device_.errorMessage();
  EXPECT_EQ(readBytes(target), readBytes(dir_.file("element.wav")));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"earlier.wav", "element.wav"}));
}

TEST_F(SaveTest, ThePlayerRaisesTheCauseOfAFailedSave) {
  TMediaPlayer player(std::make_unique<VirtualBackend>());
  player.FileName = dir_.file("element.wav");
  player.Open();
  player.FileName = dir_.file("no-such-folder/新規.wav");
  try {
    player.Save();
    FAIL() << "nothing raised";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message().rfind(deviceErrorText(DeviceError::kSaveFolderMissing), 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("新規.wav"), std::string::npos);
  }
  EXPECT_EQ(player.Error(), DeviceError::kSaveFolderMissing);
  EXPECT_TRUE(player.IsOpen());
}

}  // namespace
}  // namespace media_test
