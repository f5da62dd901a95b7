// Saving: a save that cannot be done says why, and a file that already had the name is left byte
// for byte as it was, with no temporary file left beside it. The table of causes is here, at the
// device; the window's tests show once that the cause reaches the user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <set>

#include <fcntl.h>
#include <sndfile.h>

#include "media/device/media_player.h"
#include "media/core/posix_file.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kFormat{11025, 2, 8};

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Runs `save` as a user who may not write where root may (the tests may run as root).
void asUnprivilegedUser(const std::function<void()>& save) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_TRUE(::setegid(65534) == 0 && ::seteuid(65534) == 0);
  }
  save();
  if (root) {
    ASSERT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0);
  }
}

// Runs `save` with the disk full: a file-size limit makes a write run short exactly as it does.
void onAFullDisk(const std::function<void()>& save) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{20'000, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  save();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = writeCountingWave(dir_.file("element.wav"), kFormat, 22050);
    ASSERT_EQ(device_.open(dir_.file("element.wav")), DeviceError::kNone);
  }
  ScratchDir dir_;
  Bytes original_;
  VirtualBackend* backend_ = new VirtualBackend;  // owned by the device
  WaveAudioDevice device_{std::unique_ptr<VirtualBackend>(backend_)};
};

// Each save that cannot be done says why, naming the file; a file that had the name stays as it
// was and nothing is left beside it; and the recording under way goes on, losing nothing.
TEST_F(SaveTest, EachFailedSaveSaysWhyAndLeavesEveryFileAsItWas) {
  fs::create_directory(dir_.file("taken.wav"));
  fs::create_directory(dir_.file("locked"));
  const struct {
    const char* what;
    std::string path;
    bool earlier;  // a file already has the name
    DeviceError expected;
    std::function<void(const std::function<void()>&)> under = [](const auto& save) { save(); };
  } cases[] = {
      {"folder missing", dir_.file("no-such-folder/x.wav"), false, DeviceError::kSaveFolderMissing},
      {"name is a folder", dir_.file("taken.wav"), false, DeviceError::kSaveIsDirectory},
      {"a folder we may not write", dir_.file("locked/earlier.wav"), true, DeviceError::kSaveNoPermission,
       asUnprivilegedUser},
      {"a full disk", dir_.file("earlier.wav"), true, DeviceError::kSaveDiskFull, onAFullDisk},
      {"under /proc", "/proc/ternwick-test.wav", false, DeviceError::kSaveUnsupportedPlace},
      {"under /sys", "/sys/ternwick-test.wav", false, DeviceError::kSaveUnsupportedPlace},
      {"no name", "", false, DeviceError::kSaveNoName},
  };
  const Bytes in = signal_analysis::counting(pcm(kFormat), 2000, 9'000'000);
  backend_->setInput(kFormat, in);
  ASSERT_EQ(device_.seek(1000), DeviceError::kNone);
  ASSERT_EQ(device_.record(), DeviceError::kNone);
  uint64_t recorded = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.earlier) writeCountingWave(c.path, {8000, 1, 16}, 100);
    const Bytes earlier = c.earlier ? readBytes(c.path) : Bytes{};
    ::chmod(dir_.file("locked").c_str(), 0555);
    const fs::path folder = c.path.empty() ? dir_.path() : fs::path(c.path).parent_path();
    // Folders of our own only: /proc lists the processes of the moment.
    const bool ours = folder.string().starts_with(dir_.path().string()) && fs::is_directory(folder);
    const auto before = ours ? listing(folder) : std::set<std::string>{};
    recorded += pump(*backend_, 100, 17);

    DeviceError saved = DeviceError::kNone;
    c.under([&] { saved = device_.save(c.path); });

    EXPECT_EQ(saved, c.expected);
    EXPECT_EQ(device_.errorMessage().rfind(deviceErrorText(c.expected), 0), 0u) << device_.errorMessage();
    if (!c.path.empty()) {
      EXPECT_NE(device_.errorMessage().find(c.path), std::string::npos) << device_.errorMessage();
    }
    if (ours) {
      EXPECT_EQ(listing(folder), before);
    }
    if (c.earlier) {
      EXPECT_EQ(readBytes(c.path), earlier);
    } else if (!c.path.empty()) {
      EXPECT_FALSE(fs::is_regular_file(c.path));
    }
    ::chmod(dir_.file("locked").c_str(), 0755);
    EXPECT_TRUE(device_.isOpen());
    EXPECT_EQ(device_.mode(), WaveAudioDevice::Mode::kRecording);
  }

  // The recording never stopped, and a save under a good name has all of it.
  recorded += pump(*backend_, 100, 17);
  ASSERT_EQ(device_.stop(), DeviceError::kNone);
  ASSERT_EQ(device_.save(dir_.file("good.wav")), DeviceError::kNone) << device_.errorMessage();
  WaveAudioDevice reader(std::make_unique<VirtualBackend>());
  ASSERT_EQ(reader.open(dir_.file("good.wav")), DeviceError::kNone);
  const uint64_t at = 1000 * kFormat.rate / 1000;
  EXPECT_EQ(reader.elementBytes(),
            concat({slice(original_, 0, at, kFormat), slice(in, 0, recorded, kFormat), slice(original_, at, 22050, kFormat)}));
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

// What is already at the name decides: a file that is not a regular one is refused before a byte
// is written, named for what it is, and stays as it was; a symbolic link is written through and
// stays a link, also one that dangles (the file it names is made).
TEST_F(SaveTest, WhatIsAtTheNameIsReplacedOnlyWhenItIsAFile) {
  const std::string fifo = dir_.file("fifo.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socketPath = dir_.file("socket.wav");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string device = dir_.file("null.wav");
  // A character device of its own (the numbers of /dev/null): only root may make one.
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_directory(dir_.file("folder.wav"));
  writeCountingWave(dir_.file("target.wav"), {8000, 1, 16}, 100);
  fs::create_symlink("target.wav", dir_.file("link.wav"));
  fs::create_symlink("not-yet.wav", dir_.file("dangling.wav"));
  fs::create_symlink("fifo.wav", dir_.file("link-to-fifo.wav"));
  const Bytes element = readBytes(dir_.file("element.wav"));

  const struct {
    const char* what;
    std::string name;
    DeviceError expected;
    std::string named;        // the refusal names what it is
    std::string writtenTo;    // for a save that succeeds: the file that gets the element
  } cases[] = {
      {"a FIFO", fifo, DeviceError::kSaveNotRegularFile, "FIFO", ""},
      {"a socket", socketPath, DeviceError::kSaveNotRegularFile, "ｿｹｯﾄ", ""},
      {"a device", device, DeviceError::kSaveNotRegularFile, "ｷｬﾗｸﾀｰﾃﾞﾊﾞｲｽ", ""},
      {"a directory", dir_.file("folder.wav"), DeviceError::kSaveIsDirectory, "", ""},
      {"a link to a FIFO", dir_.file("link-to-fifo.wav"), DeviceError::kSaveNotRegularFile, "FIFO", ""},
      {"a link to a file", dir_.file("link.wav"), DeviceError::kNone, "", dir_.file("target.wav")},
      {"a dangling link", dir_.file("dangling.wav"), DeviceError::kNone, "", dir_.file("not-yet.wav")},
      {"a name of 255 bytes", dir_.file(std::string(251, 'n') + ".wav"), DeviceError::kNone, "",
       dir_.file(std::string(251, 'n') + ".wav")},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    if (c.name == device && !haveDevice) {
      std::cout << "Cannot run on this machine: making a device node needs root (the device row is left out)\n";
      return;
    }
    struct stat before{};
    const bool existed = ::lstat(c.name.c_str(), &before) == 0;
    const auto files = listing(dir_.path());
    EXPECT_EQ(device_.save(c.name), c.expected) << device_.errorMessage();
    struct stat after{};
    if (c.expected != DeviceError::kNone) {
      EXPECT_EQ(device_.errorMessage().rfind(deviceErrorText(c.expected), 0), 0u) << device_.errorMessage();
      EXPECT_NE(device_.errorMessage().find(c.named), std::string::npos) << device_.errorMessage();
      ASSERT_EQ(::lstat(c.name.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode) << "replaced";
      EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
      EXPECT_EQ(listing(dir_.path()), files) << "something was left beside it";
      return;
    }
    EXPECT_EQ(readBytes(c.writtenTo), element);
    if (existed && S_ISLNK(before.st_mode)) {
      ASSERT_EQ(::lstat(c.name.c_str(), &after), 0);
      EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link was replaced by a file";
    }
  };
  for (const auto& c : cases) checkRow(c);
  ::close(sock);
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// A take past RIFF's 4 GiB is saved whole, as RF64 (the parts are one block of audio many times
// over, so the test holds 1 MiB, not 4 GiB); just under the limit it is still a plain RIFF file.
TEST(SaveSize, PastFourGibibytesASaveIsRf64WithEveryFrameAndBelowItRiff) {
  ScratchDir dir;
  const WaveFormat format{48000, 2, 16};
  Bytes block = signal_analysis::counting(pcm(format), (uint64_t{1} << 20) / format.bytesPerFrame(), 3);
  const struct {
    const char* name;
    uint64_t blocks;
    const char* magic;
  } cases[] = {{"just under the limit", kRiffDataLimit / (uint64_t{1} << 20), "RIFF"},
               {"past the limit", (uint64_t{4} << 10) + 3, "RF64"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::span<const uint8_t>> parts(c.blocks, std::span<const uint8_t>(block));
    const std::string path = dir.file("long.wav");
    std::string detail;
    ASSERT_EQ(writeWaveFile(path, format, parts, &detail), DeviceError::kNone) << detail;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY));
    struct stat st;
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    uint8_t magic[4];
    preadAll(fd.get(), 0, magic, 4);
    EXPECT_EQ(std::string(magic, magic + 4), c.magic);
    WaveLayout layout;
    const auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t bytes) { return preadAll(fd.get(), offset, buffer, bytes); };
    ASSERT_EQ(walkWaveChunks(readAt, static_cast<uint64_t>(st.st_size), &layout, &detail), DeviceError::kNone) << detail;
    EXPECT_EQ(layout.format, format);
    EXPECT_EQ(layout.dataBytes, c.blocks * block.size());
    Bytes tail(block.size());
    preadAll(fd.get(), layout.dataOffset + layout.dataBytes - tail.size(), tail.data(), tail.size());
    EXPECT_EQ(tail, block);
    SF_INFO info{};
    SNDFILE* peer = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(static_cast<uint64_t>(info.frames), c.blocks * block.size() / format.bytesPerFrame());
    sf_close(peer);
    ::unlink(path.c_str());
  }
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// Cancels the save once `after` bytes are written, noting what it was told.
class CancellingProgress : public SaveProgress {
 public:
  explicit CancellingProgress(uint64_t after) : after_(after) {}
  void begin(uint64_t totalBytes) override { total = totalBytes; }
  bool advanced(uint64_t doneBytes) override {
    done = doneBytes;
    return doneBytes < after_;
  }
  void end() override { ++ended; }
  uint64_t total = 0;
  uint64_t done = 0;
  int ended = 0;

 private:
  uint64_t after_;
};

// A save told how it goes in bounded steps: cancelled half-way, the file under that name is byte
// for byte what it was and nothing is left beside it; not cancelled, it is the element.
TEST(SaveProgressTest, ACancelledSaveLeavesTheTargetAsItWasAndAnUncancelledOneIsWhole) {
  ScratchDir dir;
  const std::string path = dir.file("element.wav");
  const Bytes samples = writeCountingWave(path, {48000, 2, 16}, 48000 * 520);  // 100 MB: two steps of a save
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  ASSERT_EQ(device.open(path), DeviceError::kNone);
  const std::string target = dir.file("target.wav");
  writeBytes(target, Bytes{'k', 'e', 'e', 'p'});
  const struct {
    const char* name;
    uint64_t cancelAfter;
    DeviceError expected;
  } rows[] = {{"cancelled half-way", samples.size() / 2, DeviceError::kSaveCancelled},
              {"not cancelled", UINT64_MAX, DeviceError::kNone}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CancellingProgress progress(row.cancelAfter);
    device.setSaveProgress(&progress);
    EXPECT_EQ(device.save(target), row.expected);
    EXPECT_EQ(progress.total, samples.size());
    EXPECT_EQ(progress.ended, 1);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"element.wav", "target.wav"}));
    if (row.expected == DeviceError::kSaveCancelled) {
      EXPECT_LT(progress.done, samples.size());
      EXPECT_EQ(readBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
    } else {
      EXPECT_EQ(progress.done, samples.size());
      WaveAudioDevice reader(std::make_unique<VirtualBackend>());
      ASSERT_EQ(reader.open(target), DeviceError::kNone);
      EXPECT_EQ(reader.elementBytes(), samples);
    }
  }
  device.setSaveProgress(nullptr);
}

}  // namespace
}  // namespace media_test
