// Audio never lost by surprise: what the device keeps before it drops an element, the spool of a
// take, and what the next start makes of a spool left behind. The device runs on the
// VirtualBackend with the capture writer on its own thread, as in the program.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <functional>
#include <thread>

#include "media/core/posix_file.h"
#include "media/files/spool_file.h"
#include "media/files/unsaved_audio.h"
#include "media/files/wave_file.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kTemplateFormat{11025, 2, 8};

std::vector<std::string> filesIn(const fs::path& folder, const std::string& ext = "") {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (ext.empty() || entry.path().extension() == ext) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The element of a wave file as our reader sees it, or nothing when it does not open.
std::optional<std::pair<WaveFormat, Bytes>> readBack(const std::string& path) {
  WaveAudioDevice reader(std::make_unique<VirtualBackend>());
  if (reader.open(path) != DeviceError::kNone) return std::nullopt;
  return std::make_pair(reader.format(), reader.elementBytes());
}

// A working folder and a state folder of the test's own; the device keeps into them.
class UnsavedAudioTest : public ::testing::Test {
 public:  // the tables' steps drive the fixture from outside
  void SetUp() override {
    working_ = dir_.path() / "work";
    state_ = dir_.path() / "state";
    fs::create_directories(working_);
    templatePath_ = dir_.file("template.wav");
    writeCountingWave(templatePath_, kTemplateFormat, 0);
  }
  void TearDown() override { unmountAll(); }

  void unmountAll() {
    for (const auto& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    mounts_.clear();
  }
  // Between two rows of a full-disk table: the device closed, the disks gone, the folders empty.
  void clearAfterRow() {
    device_.reset();
    unmountAll();
    fs::remove_all(temporary_);
    fs::remove_all(state_);
  }

  fs::path workingUnsaved() const { return working_ / kUnsavedFolderName; }
  fs::path stateUnsaved() const { return state_ / kUnsavedFolderName; }

  void openDevice() {
    auto backend = std::make_unique<VirtualBackend>();
    backend_ = backend.get();
    device_ = std::make_unique<WaveAudioDevice>(std::move(backend));
    device_->setUnsavedAudioStore(
        std::make_unique<UnsavedAudioStore>(working_.string(), state_.string(), temporary_.string()));
    ASSERT_EQ(device_->open(templatePath_), DeviceError::kNone) << device_->errorMessage();
  }

  // Records `frames` of a counting signal and waits until the writer has taken them all.
  Bytes record(uint64_t frames) {
    const Bytes in = signal_analysis::counting(pcm(kTemplateFormat), frames, 7);
    backend_->setInput(kTemplateFormat, in);
    EXPECT_EQ(device_->record(), DeviceError::kNone);
    backend_->pump(frames, 512);
    EXPECT_TRUE(waitFor([&] { return device_->takenFrames() == frames; }));
    return in;
  }

  // A tmpfs over `folder` (root only): `options` "ro" or "size=...".
  bool mountTmpfs(const fs::path& folder, const std::string& options) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", options == "ro" ? MS_RDONLY : 0,
                options == "ro" ? nullptr : options.c_str()) != 0) {
      return false;
    }
    mounts_.push_back(folder.string());
    return true;
  }

  ScratchDir dir_;
  fs::path working_;
  fs::path state_;
  fs::path temporary_;  // none unless a test sets it
  std::string templatePath_;
  std::vector<std::string> mounts_;
  VirtualBackend* backend_ = nullptr;
  std::unique_ptr<WaveAudioDevice> device_;
};

TEST_F(UnsavedAudioTest, EachWayOfDroppingTheElementKeepsWhatWasRecordedAndNeverSaved) {
  const struct {
    const char* name;
    std::function<void(UnsavedAudioTest&)> drop;
  } drops[] = {
      {"close", [](UnsavedAudioTest& t) { t.device_->close(); }},
      {"another file opened", [](UnsavedAudioTest& t) { t.device_->open(t.templatePath_); }},
      {"the device destroyed", [](UnsavedAudioTest& t) { t.device_.reset(); }},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    openDevice();
    const Bytes first = record(4000);
    // While recording, the take is on disk already.
    ASSERT_TRUE(waitFor([&] { return filesIn(workingUnsaved(), ".spool").size() == 1; }));
    device_->stop();
    device_->seek(0);
    const Bytes second = record(1500);
    device_->stop();
    c.drop(*this);
    // One wave file of the whole element, the spools gone.
    const auto kept = filesIn(workingUnsaved());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(".wav")) << kept[0];
    const auto back = readBack((workingUnsaved() / kept[0]).string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first, kTemplateFormat);
    EXPECT_EQ(back->second, concat({second, first}));
    fs::remove_all(workingUnsaved());
  };
  for (const auto& c : drops) checkRow(c);
}

TEST_F(UnsavedAudioTest, NothingIsKeptOfWhatWasSavedOrNeverRecorded) {
  openDevice();
  device_->close();
  EXPECT_FALSE(fs::exists(workingUnsaved()));

  openDevice();
  record(3000);
  device_->stop();
  ASSERT_EQ(device_->save(dir_.file("saved.wav")), DeviceError::kNone);
  EXPECT_EQ(filesIn(workingUnsaved()), std::vector<std::string>{}) << "the spool outlived the save";
  device_->close();
  EXPECT_EQ(filesIn(workingUnsaved()), std::vector<std::string>{});

  // Recorded after the save: that much is unsaved again.
  openDevice();
  record(1000);
  device_->stop();
  ASSERT_EQ(device_->save(dir_.file("saved.wav")), DeviceError::kNone);
  device_->seek(0);
  const Bytes more = record(700);
  device_->stop();
  EXPECT_TRUE(device_->hasUnsavedAudio());
  device_->close();
  ASSERT_EQ(filesIn(workingUnsaved(), ".wav").size(), 1u);
}

TEST_F(UnsavedAudioTest, AWorkingFolderThatTakesNoFilesSendsSpoolAndKeptCopyToTheStateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder that refuses root, or a full one, needs a tmpfs mount: only root mounts";
  const struct {
    const char* name;
    std::function<bool(UnsavedAudioTest&)> before;  // false: this case cannot be set up
    std::function<void(UnsavedAudioTest&)> whileRecording;
    bool stateTakesFiles;
  } cases[] = {
      {"read-only", [](UnsavedAudioTest& t) { return t.mountTmpfs(t.working_, "ro"); }, nullptr, true},
      {"full", [](UnsavedAudioTest& t) { return t.mountTmpfs(t.working_, "size=16k"); }, nullptr, true},
      {"gone while recording", [](UnsavedAudioTest&) { return true; },
       [](UnsavedAudioTest& t) {
         ASSERT_TRUE(waitFor([&] { return filesIn(t.workingUnsaved(), ".spool").size() == 1; }));
         fs::remove_all(t.working_);
       },
       true},
      {"and the state folder too",
       [](UnsavedAudioTest& t) { return t.mountTmpfs(t.working_, "ro") && t.mountTmpfs(t.state_, "ro"); }, nullptr,
       false},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    fs::create_directories(working_);
    ASSERT_TRUE(c.before(*this));
    openDevice();
    testing::internal::CaptureStderr();
    const Bytes first = record(11025);
    if (c.whileRecording) c.whileRecording(*this);
    backend_->setInput(kTemplateFormat, signal_analysis::counting(pcm(kTemplateFormat), 2 * 11025, 99));
    backend_->pump(2 * 11025, 512);
    if (c.stateTakesFiles) {
      // The spool moves on and holds the whole take again.
      ASSERT_TRUE(waitFor([&] { return filesIn(stateUnsaved(), ".spool").size() == 1; }));
    }
    device_->stop();
    EXPECT_EQ(device_->lengthFrames(), 3u * 11025) << "the recording stopped";
    const Bytes element = device_->elementBytes();
    device_->close();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("ternwick: "), std::string::npos) << "nothing said on standard error";
    EXPECT_EQ(filesIn(workingUnsaved()), std::vector<std::string>{});
    if (c.stateTakesFiles) {
      const auto kept = filesIn(stateUnsaved());
      ASSERT_EQ(kept.size(), 1u);
      const auto back = readBack((stateUnsaved() / kept[0]).string());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->second, element);
    } else {
      EXPECT_NE(told.find("could not keep"), std::string::npos) << told;
    }
    unmountAll();
    fs::remove_all(state_);
  };
  for (const auto& c : cases) checkRow(c);
}

// What the next start makes of a spool left behind: a wave file of the whole frames it holds, or
// nothing when it holds none. Never a crash.
TEST_F(UnsavedAudioTest, ASpoolLeftBehindBecomesWhatItHolds) {
  // A spool of an earlier version, with the canonical 44-byte header.
  const auto spoolOf = [](const WaveFormat& f, uint64_t claimedData, const Bytes& data) {
    Bytes bytes(kWaveHeaderBytes);
    canonicalWaveHeader(f, claimedData, bytes.data());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  };
  // Today's, whose header keeps room for RF64's sizes.
  const auto spool80 = [](const WaveFormat& f, uint64_t claimedData, const Bytes& data) {
    Bytes bytes(kSpoolHeaderBytes);
    spoolWaveHeader(f, claimedData, bytes.data());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  };
  const WaveFormat surround24{48000, 6, 24};
  const WaveFormat float32{44100, 2, 32, true};
  const Bytes audio24 = signal_analysis::counting(pcm(surround24), 301, 11);
  const Bytes audioFloat = signal_analysis::counting(pcm(float32), 257, 13);
  const WaveFormat mono8{8000, 1, 8};
  const WaveFormat stereo16{44100, 2, 16};
  const Bytes audio8 = signal_analysis::counting(pcm(kTemplateFormat), 1000, 3);
  const Bytes odd = signal_analysis::counting(pcm(mono8), 1001, 5);
  const Bytes audio16 = signal_analysis::counting(pcm(stereo16), 300, 9);
  Bytes garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  const struct {
    const char* name;
    Bytes spool;
    std::optional<std::pair<WaveFormat, Bytes>> becomes;  // nothing: removed
  } cases[] = {
      {"killed mid-take: sizes never written", spoolOf(kTemplateFormat, 0, audio8), {{kTemplateFormat, audio8}}},
      {"sizes behind the data", spoolOf(kTemplateFormat, 200, audio8), {{kTemplateFormat, audio8}}},
      {"cut inside a frame", spoolOf(stereo16, 0, concat({audio16, Bytes{1, 2, 3}})), {{stereo16, audio16}}},
      {"odd data gets its pad byte", spoolOf(mono8, 0, odd), {{mono8, odd}}},
      {"empty", Bytes{}, std::nullopt},
      {"cut inside the header", [&] {
         Bytes b = spoolOf(kTemplateFormat, 0, {});
         b.resize(20);
         return b;
       }(), std::nullopt},
      {"a header and no frame", spoolOf(stereo16, 0, Bytes{1, 2, 3}), std::nullopt},
      {"garbage", garbage, std::nullopt},
      {"a header of a format we do not play", [&] {
         Bytes b = spoolOf(kTemplateFormat, 0, audio8);
         b[34] = 20;  // 20-bit
         return b;
       }(), std::nullopt},
      {"room for RF64: sizes never written", spool80(kTemplateFormat, 0, audio8), {{kTemplateFormat, audio8}}},
      {"room for RF64: 24-bit six channels cut inside a frame", spool80(surround24, 18, concat({audio24, Bytes(17, 1)})),
       {{surround24, audio24}}},
      {"room for RF64: float, sizes ahead of the data", spool80(float32, 1'000'000, audioFloat), {{float32, audioFloat}}},
      {"room for RF64: odd data gets its pad byte", spool80(mono8, 0, odd), {{mono8, odd}}},
      {"room for RF64: cut inside the header", [&] {
         Bytes b = spool80(kTemplateFormat, 0, {});
         b.resize(60);
         return b;
       }(), std::nullopt},
  };
  const UnsavedAudioStore store(working_.string(), state_.string());
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    fs::create_directories(workingUnsaved());
    writeBytes((workingUnsaved() / "2026-12-20 07-12-33.spool").string(), c.spool);
    testing::internal::CaptureStderr();
    const auto made = store.recoverSpools();
    testing::internal::GetCapturedStderr();
    const auto left = filesIn(workingUnsaved());
    if (!c.becomes) {
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(left, std::vector<std::string>{});
    } else {
      ASSERT_EQ(made.size(), 1u);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left[0].ends_with(".wav")) << left[0];
      const auto back = readBack(made[0]);
      ASSERT_TRUE(back) << "not playable";
      EXPECT_EQ(*back, *c.becomes);
    }
    fs::remove_all(workingUnsaved());
  };
  for (const auto& c : cases) checkRow(c);
}

// A take longer than RIFF's 4 GiB, left behind (a sparse file, so the test writes only its ends):
// its header last said 1 MiB, and what the next start makes of it is an RF64 file of every whole
// frame the spool holds, which libsndfile reads too.
TEST_F(UnsavedAudioTest, ASpoolPastFourGibibytesBecomesAnRf64FileOfEveryFrame) {
  const WaveFormat format{48000, 2, 24};
  const uint64_t frames = (uint64_t{5} << 30) / format.bytesPerFrame() + 7;
  const uint64_t data = frames * format.bytesPerFrame();
  fs::create_directories(workingUnsaved());
  const std::string path = (workingUnsaved() / "2026-12-20 07-12-33.spool").string();
  Bytes header(kSpoolHeaderBytes);
  spoolWaveHeader(format, 1 << 20, header.data());
  const Bytes first = signal_analysis::counting(pcm(format), 100, 1);
  const Bytes last = signal_analysis::counting(pcm(format), 100, 2);
  {
    const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(fd.valid());
    int err = 0;
    ASSERT_TRUE(pwriteAll(fd.get(), header.data(), header.size(), 0, &err));
    ASSERT_TRUE(pwriteAll(fd.get(), first.data(), first.size(), kSpoolHeaderBytes, &err));
    ASSERT_TRUE(pwriteAll(fd.get(), last.data(), last.size(), kSpoolHeaderBytes + data - last.size(), &err));
    // And half a frame that the kill cut off.
    const uint8_t partial[3] = {9, 9, 9};
    ASSERT_TRUE(pwriteAll(fd.get(), partial, sizeof partial, kSpoolHeaderBytes + data, &err)) << err;
  }
  const UnsavedAudioStore store(working_.string(), state_.string());
  testing::internal::CaptureStderr();
  const auto made = store.recoverSpools();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(made.size(), 1u);

  const FileDescriptor fd(::open(made[0].c_str(), O_RDONLY));
  ASSERT_TRUE(fd.valid());
  struct stat st;
  ASSERT_EQ(::fstat(fd.get(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kSpoolHeaderBytes + data);
  uint8_t magic[4];
  ASSERT_EQ(preadAll(fd.get(), 0, magic, 4), 4u);
  EXPECT_EQ(std::string(magic, magic + 4), "RF64");
  WaveLayout layout;
  std::string detail;
  const auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t bytes) { return preadAll(fd.get(), offset, buffer, bytes); };
  ASSERT_EQ(walkWaveChunks(readAt, static_cast<uint64_t>(st.st_size), &layout, &detail), DeviceError::kNone) << detail;
  EXPECT_EQ(layout.format, format);
  EXPECT_EQ(layout.dataBytes, data);
  Bytes got(first.size());
  preadAll(fd.get(), layout.dataOffset, got.data(), got.size());
  EXPECT_EQ(got, first);
  preadAll(fd.get(), layout.dataOffset + layout.dataBytes - last.size(), got.data(), got.size());
  EXPECT_EQ(got, last);

  SF_INFO info{};
  SNDFILE* peer = sf_open(made[0].c_str(), SFM_READ, &info);
  ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(static_cast<uint64_t>(info.frames), frames);
  sf_close(peer);
}

// While it is written, the spool is a wave file of what it holds so far; past 4 GiB its header
// turns into RF64 in place.
TEST(SpoolHeader, IsRiffWithRoomForDs64AndRf64PastFourGibibytes) {
  const WaveFormat format{96000, 2, 32, true};
  for (const uint64_t data : {uint64_t{0}, uint64_t{768}, uint64_t{0xFFFFFFFF} - kSpoolHeaderBytes, uint64_t{6} << 30}) {
    SCOPED_TRACE(data);
    Bytes header(kSpoolHeaderBytes);
    spoolWaveHeader(format, data, header.data());
    const uint64_t fileSize = kSpoolHeaderBytes + data;
    const auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t bytes) {
      const size_t n = offset < header.size() ? std::min<size_t>(bytes, header.size() - offset) : 0;
      std::memcpy(buffer, header.data() + offset, n);
      std::memset(buffer + n, 0, bytes - n);  // the audio
      return offset + bytes <= fileSize ? bytes : static_cast<size_t>(fileSize - std::min(offset, fileSize));
    };
    WaveLayout layout;
    std::string detail;
    ASSERT_EQ(walkWaveChunks(readAt, fileSize, &layout, &detail), DeviceError::kNone) << detail;
    EXPECT_EQ(layout.format, format);
    EXPECT_EQ(layout.dataOffset, kSpoolHeaderBytes);
    EXPECT_EQ(layout.dataBytes, data);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), data > 0xFFFFFFFFull - 72 ? "RF64" : "RIFF");
  }
}

// Written, or closed and still in a take that instance has not saved or kept: never recovered
// twice.
TEST_F(UnsavedAudioTest, ASpoolStillBeingWrittenOrHeldIsLeftToItsWriter) {
  fs::create_directories(workingUnsaved());
  SpoolFile spool;
  std::string why;
  const FileDescriptor folder(::open(workingUnsaved().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(spool.create(folder.get(), workingUnsaved().string(), kTemplateFormat, &why), DeviceError::kNone) << why;
  const Bytes audio = signal_analysis::counting(pcm(kTemplateFormat), 500, 1);
  ASSERT_EQ(spool.write(audio.data(), audio.size(), &why), DeviceError::kNone) << why;
  const UnsavedAudioStore store(working_.string(), state_.string());
  EXPECT_TRUE(store.recoverSpools().empty());
  EXPECT_EQ(filesIn(workingUnsaved()), std::vector<std::string>{fs::path(spool.path()).filename().string()});
  spool.close();
  EXPECT_TRUE(store.recoverSpools().empty()) << "a closed spool of a take still held";
  releaseSpool(spool.path());
  testing::internal::CaptureStderr();
  const auto made = store.recoverSpools();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(readBack(made[0])->second, audio);
}

// A full disk deletes nothing: the spool that filled it stays as the take up to there, the take
// goes on in memory (said once), and at the close the rest goes where it fits. When nothing takes
// the rest, the keep says so and the element still holds it all, for a save elsewhere.
TEST_F(UnsavedAudioTest, AFullDiskKeepsTheSpoolItFilledAndTheRestWhereItFits) {
  if (::geteuid() != 0) GTEST_SKIP() << "Cannot run on this machine: a full disk needs a tmpfs mount, and only root mounts";
  const struct {
    const char* name;
    bool temporaryTakesFiles;
  } cases[] = {{"the temporary folder takes the rest", true}, {"nothing takes the rest", false}};
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run; the
  // clean-up after it runs either way.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    temporary_ = dir_.path() / "tmp";
    ASSERT_TRUE(mountTmpfs(working_, "size=64k"));
    ASSERT_TRUE(mountTmpfs(state_, "ro"));
    if (c.temporaryTakesFiles) {
      fs::create_directories(temporary_);
      ::chmod(temporary_.c_str(), 0700);
    } else {
      ASSERT_TRUE(mountTmpfs(temporary_, "ro"));
    }
    openDevice();
    testing::internal::CaptureStderr();
    const uint64_t frames = 5 * 11025;  // 110 kB: past the 64 kB the disk has
    const Bytes in = record(frames);
    std::string report;
    ASSERT_TRUE(waitFor([&] {
      device_->catchUp();
      return device_->takePendingReport(&report);
    }));
    EXPECT_TRUE(report.starts_with(diskFullWhileRecordingText())) << report;
    EXPECT_NE(report.find(workingUnsaved().string() + ": "), std::string::npos) << report;
    EXPECT_NE(report.find(stateUnsaved().string() + ": "), std::string::npos) << report;
    EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kRecording) << "the recording stopped";
    device_->stop();
    EXPECT_EQ(device_->elementBytes(), in);

    const bool kept = device_->keepUnsavedAudio();
    const std::string told = testing::internal::GetCapturedStderr();
    // The spool is a wave file now: the take from its start, as far as the disk took it.
    const auto onDisk = filesIn(workingUnsaved());
    ASSERT_EQ(onDisk.size(), 1u) << told;
    EXPECT_TRUE(onDisk[0].ends_with(".wav")) << onDisk[0];
    const auto first = readBack((workingUnsaved() / onDisk[0]).string());
    ASSERT_TRUE(first);
    const uint64_t held = first->second.size() / kTemplateFormat.bytesPerFrame();
    EXPECT_GT(held, 11025u);
    EXPECT_LT(held, frames);
    EXPECT_EQ(first->second, slice(in, 0, held, kTemplateFormat));
    if (c.temporaryTakesFiles) {
      EXPECT_TRUE(kept) << told;
      const auto rest = filesIn(temporary_ / kUnsavedFolderName);
      ASSERT_EQ(rest.size(), 1u) << told;
      const auto back = readBack((temporary_ / kUnsavedFolderName / rest[0]).string());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->second, slice(in, held, frames, kTemplateFormat));
      EXPECT_FALSE(device_->hasUnsavedAudio());
    } else {
      EXPECT_FALSE(kept);
      EXPECT_NE(told.find(kUnsavedNotKeptLog), std::string::npos) << told;
      // Still all in the element: a save elsewhere has the whole take, and then nothing is unsaved.
      EXPECT_TRUE(device_->hasUnsavedAudio());
      ASSERT_EQ(device_->save(dir_.file("elsewhere.wav")), DeviceError::kNone) << device_->errorMessage();
      EXPECT_EQ(readBack(dir_.file("elsewhere.wav"))->second, in);
      EXPECT_FALSE(device_->hasUnsavedAudio());
    }
  };
  for (const auto& c : cases) {
    checkRow(c);
    clearAfterRow();
  }
}

// The spool holds its take where it was; a take recorded before it afterwards moves it on in the
// element, and the rest kept at the close is everything else, in the element's order.
TEST_F(UnsavedAudioTest, WhatASpoolHoldsIsFollowedThroughLaterTakes) {
  if (::geteuid() != 0) GTEST_SKIP() << "Cannot run on this machine: a full disk needs a tmpfs mount, and only root mounts";
  temporary_ = dir_.path() / "tmp";
  fs::create_directories(temporary_);
  ::chmod(temporary_.c_str(), 0700);
  ASSERT_TRUE(mountTmpfs(working_, "size=64k"));
  ASSERT_TRUE(mountTmpfs(state_, "ro"));
  openDevice();
  testing::internal::CaptureStderr();
  const Bytes first = record(5 * 11025);
  std::string report;
  ASSERT_TRUE(waitFor([&] {
    device_->catchUp();
    return device_->takePendingReport(&report);
  }));
  device_->stop();
  device_->seek(0);
  const Bytes second = record(3000);
  device_->stop();
  const bool kept = device_->keepUnsavedAudio();
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(kept) << told;
  const auto onDisk = filesIn(workingUnsaved());
  ASSERT_EQ(onDisk.size(), 1u) << told;
  const Bytes spooled = readBack((workingUnsaved() / onDisk[0]).string())->second;
  ASSERT_LT(spooled.size(), first.size());
  EXPECT_EQ(spooled, Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(spooled.size())));
  const auto rest = filesIn(temporary_ / kUnsavedFolderName);
  ASSERT_EQ(rest.size(), 1u) << told;
  EXPECT_EQ(readBack((temporary_ / kUnsavedFolderName / rest[0]).string())->second,
            concat({second, Bytes(first.begin() + static_cast<std::ptrdiff_t>(spooled.size()), first.end())}));
}

// A full disk at a seek while recording: the cut leaves what the spool did not have yet for the
// writer to write first, and the disk fills in the middle of it (or of the next take). Whatever
// the spools stopped at, what is kept at the close, with the spools left behind made into wave
// files as the next start makes them, holds every frame of the element once: none twice, none
// missing, each file a run of the element in its order.
TEST_F(UnsavedAudioTest, AFullDiskAtASeekWhileRecordingKeepsEveryFrameOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "Cannot run on this machine: a full disk needs a tmpfs mount, and only root mounts";
  const struct {
    const char* name;
    std::chrono::milliseconds writerPeriod;  // 30 s: the writer spools nothing before the cut
    const char* stateFolder;                 // tmpfs options of the second spool folder
  } cases[] = {
      {"nothing spooled at the cut, the second folder takes the rest", std::chrono::seconds(30), "size=256k"},
      {"nothing spooled at the cut, the second folder fills too", std::chrono::seconds(30), "size=64k"},
      {"nothing spooled at the cut, no second folder", std::chrono::seconds(30), "ro"},
      {"the spool up to date at the cut", CaptureWriter::kDefaultPeriod, "size=64k"},
  };
  constexpr uint64_t kFirst = 4 * 11025;   // 88 kB: the 64 kB disk fills inside it
  constexpr uint64_t kSecond = 3 * 11025;  // recorded on after a seek to the start
  const Bytes in = signal_analysis::noise(pcm(kTemplateFormat), double(kFirst + kSecond) / 11025, 0.6, 5);
  const uint64_t bpf = kTemplateFormat.bytesPerFrame();
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run; the
  // clean-up after it runs either way.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    temporary_ = dir_.path() / "tmp";
    fs::create_directories(temporary_);
    ::chmod(temporary_.c_str(), 0700);
    ASSERT_TRUE(mountTmpfs(working_, "size=64k"));
    ASSERT_TRUE(mountTmpfs(state_, c.stateFolder));
    openDevice();
    device_->setCaptureWriterPeriod(c.writerPeriod);
    testing::internal::CaptureStderr();
    backend_->setInput(kTemplateFormat, in);
    ASSERT_EQ(device_->record(), DeviceError::kNone);
    backend_->pump(kFirst, 512);
    ASSERT_TRUE(waitFor([&] {
      device_->catchUp();
      return device_->takenFrames() == kFirst;
    }));
    ASSERT_EQ(device_->seek(0), DeviceError::kNone);
    ASSERT_EQ(device_->mode(), WaveAudioDevice::Mode::kRecording);
    backend_->pump(kSecond, 512);
    ASSERT_TRUE(waitFor([&] {
      device_->catchUp();
      return device_->takenFrames() == kSecond;
    }));
    device_->stop();
    const Bytes element = device_->elementBytes();
    EXPECT_EQ(element, concat({slice(in, kFirst, kFirst + kSecond, kTemplateFormat), slice(in, 0, kFirst, kTemplateFormat)}));
    device_->keepUnsavedAudio();
    device_.reset();
    // The next start makes every spool still there a wave file.
    UnsavedAudioStore(working_.string(), state_.string(), temporary_.string()).recoverSpools();
    const std::string told = testing::internal::GetCapturedStderr();

    // Where each kept file's audio lies in the element, run by run: a spool holds its takes in
    // the order they were recorded, which a seek back puts in another order in the element.
    std::vector<std::pair<uint64_t, uint64_t>> runs;  // element frames [from, to)
    for (const fs::path& folder : {workingUnsaved(), stateUnsaved(), temporary_ / kUnsavedFolderName}) {
      for (const std::string& name : filesIn(folder)) {
        SCOPED_TRACE((folder / name).string());
        EXPECT_TRUE(name.ends_with(".wav")) << told;
        const auto back = readBack((folder / name).string());
        ASSERT_TRUE(back) << told;
        const Bytes& audio = back->second;
        for (auto at = audio.begin(); at != audio.end();) {
          const auto probe = at + std::min<std::ptrdiff_t>(audio.end() - at, 256);
          const auto found = std::search(element.begin(), element.end(), at, probe);
          ASSERT_NE(found, element.end()) << "audio that is not in the element";
          const auto [end, to] = std::mismatch(at, audio.end(), found, element.end());
          const uint64_t from = static_cast<uint64_t>(found - element.begin());
          ASSERT_EQ(from % bpf, 0u);
          runs.emplace_back(from / bpf, static_cast<uint64_t>(to - element.begin()) / bpf);
          at = end;
        }
      }
    }
    std::sort(runs.begin(), runs.end());
    uint64_t next = 0;
    for (const auto& [from, to] : runs) {
      EXPECT_EQ(from, next) << (from > next ? "frames kept nowhere before " : "frames kept twice from ") << from
                            << "\n" << told;
      next = std::max(next, to);
    }
    EXPECT_EQ(next, kFirst + kSecond) << "the end is kept nowhere\n" << told;
  };
  for (const auto& c : cases) {
    checkRow(c);
    clearAfterRow();
    fs::remove_all(working_);
    fs::create_directories(working_);
  }
}

// Kept files take their names by creating them: instances keeping at the same moment, under a
// name that is already taken, each get a file of their own, and nothing that was there changes.
TEST_F(UnsavedAudioTest, KeepsAtTheSameMomentEachGetAFileOfTheirOwn) {
  fs::create_directories(workingUnsaved());
  // Every name the next seconds give is taken already.
  std::map<std::string, Bytes> taken;
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    const std::string name = timeName(now + s) + ".wav";
    taken[name] = Bytes{static_cast<uint8_t>(s)};
    writeBytes((workingUnsaved() / name).string(), taken[name]);
  }
  constexpr int kInstances = 8;
  std::vector<Bytes> audio(kInstances);
  std::vector<std::string> kept(kInstances);
  std::vector<DeviceError> outcome(kInstances, DeviceError::kUnknown);
  {
    std::vector<std::thread> instances;
    for (int i = 0; i < kInstances; ++i) {
      audio[i] = signal_analysis::counting(pcm(kTemplateFormat), 500 + i, static_cast<uint8_t>(i));
      instances.emplace_back([&, i] {
        const UnsavedAudioStore store(working_.string(), state_.string());
        const std::span<const uint8_t> part(audio[i]);
        std::string detail;
        outcome[i] = store.keep(kTemplateFormat, Element::ofSpans(std::span(&part, 1)), &kept[i], &detail);
      });
    }
    for (auto& t : instances) t.join();
  }
  std::set<std::string> names;
  for (int i = 0; i < kInstances; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcome[i], DeviceError::kNone);
    names.insert(kept[i]);
    const auto back = readBack(kept[i]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->second, audio[i]);
  }
  EXPECT_EQ(names.size(), size_t{kInstances});
  for (const auto& [name, bytes] : taken) EXPECT_EQ(readBytes((workingUnsaved() / name).string()), bytes) << name;
}

// A spool is a name in our folder; another name for the same file elsewhere is someone else's,
// and stays as it was when the spool becomes a wave file.
TEST_F(UnsavedAudioTest, ASpoolWithAnotherLinkIsCopiedAndTheOtherFileStaysAsItWas) {
  fs::create_directories(workingUnsaved());
  Bytes spool(kWaveHeaderBytes);
  canonicalWaveHeader(kTemplateFormat, 0, spool.data());  // killed mid-take: sizes never written
  const Bytes audio = signal_analysis::counting(pcm(kTemplateFormat), 1000, 3);
  spool.insert(spool.end(), audio.begin(), audio.end());
  spool.push_back(0x55);  // part of a frame, which the wave file leaves out
  const std::string other = dir_.file("someone-elses.wav");
  writeBytes(other, spool);
  ASSERT_EQ(::link(other.c_str(), (workingUnsaved() / "2026-12-20 07-12-33.spool").c_str()), 0);

  const UnsavedAudioStore store(working_.string(), state_.string());
  testing::internal::CaptureStderr();
  const auto made = store.recoverSpools();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(readBack(made[0])->second, audio);
  EXPECT_EQ(readBytes(other), spool) << "the other file was changed";
  EXPECT_EQ(fs::hard_link_count(other), 1u);
  EXPECT_EQ(filesIn(workingUnsaved()), std::vector<std::string>{fs::path(made[0]).filename().string()});
}

// "未保存" that is a link or no folder is not followed: nothing goes where it leads, the state
// folder takes the spool and the kept file, and standard error says so in one line.
TEST_F(UnsavedAudioTest, AnUnsavedFolderThatIsNotAFolderOfOursIsNotFollowed) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a link to a folder elsewhere", [&] { fs::create_directory_symlink(elsewhere, workingUnsaved()); }},
      {"a file", [&] { writeBytes(workingUnsaved().string(), Bytes{1, 2, 3}); }},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run; the
  // clean-up after it runs either way.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    fs::create_directories(elsewhere);
    c.make();
    testing::internal::CaptureStderr();
    openDevice();
    const Bytes in = record(3000);
    ASSERT_TRUE(waitFor([&] { return filesIn(stateUnsaved(), ".spool").size() == 1; }));
    device_->stop();
    device_->close();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(filesIn(elsewhere), std::vector<std::string>{});
    const auto kept = filesIn(stateUnsaved());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readBack((stateUnsaved() / kept[0]).string())->second, in);
    size_t lines = 0;
    for (size_t at = told.find(kUnsavedFolderNotOursLog); at != std::string::npos;
         at = told.find(kUnsavedFolderNotOursLog, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << told;
  };
  for (const auto& c : cases) {
    checkRow(c);
    fs::remove(workingUnsaved());
    fs::remove_all(state_);
    fs::remove_all(elsewhere);
  }
}

// Many spools left from one second (a crash of many instances): each becomes a wave file of its
// own, past the thousand names " (n)" once stopped at, and none stays behind.
TEST_F(UnsavedAudioTest, SpoolsFromTheSameSecondEachBecomeAWaveFileWithNoLimit) {
  constexpr int kSpools = 1100;
  fs::create_directories(workingUnsaved());
  Bytes spool(kSpoolHeaderBytes);
  const Bytes audio = signal_analysis::counting(pcm(kTemplateFormat), 100, 3);
  spoolWaveHeader(kTemplateFormat, 0, spool.data());
  spool.insert(spool.end(), audio.begin(), audio.end());
  const struct timespec when[2] = {{1767225600, 0}, {1767225600, 0}};
  for (int i = 0; i < kSpools; ++i) {
    const std::string path = (workingUnsaved() / ("s" + std::to_string(i) + kSpoolExtension)).string();
    writeBytes(path, spool);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
  }
  testing::internal::CaptureStderr();
  const auto made = UnsavedAudioStore(working_.string(), state_.string()).recoverSpools();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(made.size(), static_cast<size_t>(kSpools));
  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), static_cast<size_t>(kSpools));
  EXPECT_EQ(filesIn(workingUnsaved(), kSpoolExtension), std::vector<std::string>{});
  EXPECT_EQ(filesIn(workingUnsaved(), ".wav").size(), static_cast<size_t>(kSpools));
}

// In a sticky folder of ours others may leave files: a spool of someone else's there is never
// opened, rewritten or removed, while ours beside it is recovered. Root can chown, so the owner
// check is against geteuid() and means something here too.
TEST_F(UnsavedAudioTest, ASpoolOfSomeoneElsesIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "Cannot run on this machine: a file of another user needs root to chown";
  fs::create_directories(workingUnsaved());
  ::chmod(workingUnsaved().c_str(), 01777);
  const auto spoolAt = [&](const char* name) {
    const std::string path = (workingUnsaved() / name).string();
    writeCountingWave(path, kTemplateFormat, 1000);
    return path;
  };
  const std::string theirs = spoolAt("2026-01-01 00-00-00.spool");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const Bytes before = readBytes(theirs);
  spoolAt("2026-01-01 00-00-01.spool");
  testing::internal::CaptureStderr();
  const auto made = UnsavedAudioStore(working_.string(), state_.string()).recoverSpools();
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(readBytes(theirs), before);
  EXPECT_NE(told.find(kSpoolNotOursLog), std::string::npos) << told;
}

// Without HOME the state folder is the home the password database gives, never one relative to
// wherever the program started.
TEST(StateFolder, WithoutHomeComesFromThePasswordDatabase) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string savedState = state ? state : "";
  ::unsetenv("XDG_STATE_HOME");
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) ::setenv("HOME", value, 1); else ::unsetenv("HOME");
    const std::string folder = defaultStateFolder();
    EXPECT_TRUE(folder.empty() || folder.front() == '/') << folder;
    EXPECT_TRUE(folder.empty() || folder.ends_with("/.local/state/ternwick")) << folder;
  }
  if (home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
  if (state) ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
}

}  // namespace
}  // namespace media_test
