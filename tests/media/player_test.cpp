// TMediaPlayer over the VirtualBackend: the checks, the rewind and resume rules, and the failures
// it reports (a record or play that cannot start, a stream that fails mid-way).
#include <gtest/gtest.h>

#include <functional>

#include "media/device/media_player.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

// Held to the letter here; the other tests take the text from deviceErrorText.
const std::string kNoDevice = "MCI ﾃﾞﾊﾞｲｽがありません";
constexpr WaveFormat kFormat{11025, 2, 8};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    auto backend = std::make_unique<VirtualBackend>();
    backend_ = backend.get();
    player_ = std::make_unique<TMediaPlayer>(std::move(backend));
  }
  // Opens an element of `frames` frames of the counting pattern.
  void openElement(uint64_t frames) {
    element_ = writeCountingWave(dir_.file("element.wav"), kFormat, frames);
    player_->FileName = dir_.file("element.wav");
    player_->Open();
  }
  std::string raised(const std::function<void()>& command) {
    try {
      command();
    } catch (const EMCIDeviceError& e) {
      return e.Message();
    }
    return "(nothing raised)";
  }

  ScratchDir dir_;
  VirtualBackend* backend_ = nullptr;
  std::unique_ptr<TMediaPlayer> player_;
  Bytes element_;
};

TEST_F(PlayerTest, CommandsThatCheckRaiseWhenNoDeviceIsOpen) {
  TMediaPlayer& p = *player_;
  p.FileName = dir_.file("x.wav");
  const struct {
    const char* name;
    std::function<void()> command;
  } checked[] = {
      {"record", [&] { p.StartRecording(); }}, {"play", [&] { p.Play(); }},
      {"stop", [&] { p.Stop(); }},             {"resume", [&] { p.Resume(); }},
      {"save", [&] { p.Save(); }},             {"length", [&] { p.Length(); }},
      {"seek", [&] { p.SetPosition(10); }},
  };
  for (const auto& c : checked) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raised(c.command), kNoDevice);
  }
  // Position and the time format have no check.
  EXPECT_EQ(p.Position(), 0);
  EXPECT_NO_THROW(p.SetTimeFormat(tfMilliseconds));
  EXPECT_EQ(p.Error(), DeviceError::kNotOpen);
  EXPECT_FALSE(fs::exists(dir_.file("x.wav")));
}

TEST_F(PlayerTest, AFailedOpenRaisesTheCauseAndLeavesNoDeviceOpen) {
  openElement(1000);
  player_->FileName = dir_.file("missing.wav");
  const std::string message = raised([&] { player_->Open(); });
  EXPECT_NE(message.find(deviceErrorText(DeviceError::kFileNotFound)), std::string::npos) << message;
  EXPECT_NE(message.find("missing.wav"), std::string::npos) << message;
  EXPECT_FALSE(player_->IsOpen());
  EXPECT_EQ(player_->Position(), 0);
  EXPECT_EQ(raised([&] { player_->Play(); }), kNoDevice);
}

TEST_F(PlayerTest, PlayAtTheEndRewindsFirstWhenAutoRewindIsOn) {
  for (const bool autoRewind : {true, false}) {
    SCOPED_TRACE(autoRewind);
    openElement(2205);
    player_->AutoRewind = autoRewind;
    player_->SetPosition(player_->Length());
    backend_->clearPlayed();
    player_->Play();
    backend_->pump(10'000, 512);
    EXPECT_EQ(backend_->played(kFormat), autoRewind ? element_ : Bytes{});
    EXPECT_EQ(player_->Position(), player_->Length());
  }
}

TEST_F(PlayerTest, AResumeTheDeviceRefusesPlaysInstead) {
  const struct {
    const char* name;
    int32_t seekMs;
    uint64_t playedFrom;
  } cases[] = {{"from the new position", 100, 1103}, {"from the start at the end", 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openElement(2205);  // 200 ms
    player_->Stop();
    player_->SetPosition(c.seekMs);
    backend_->clearPlayed();
    player_->Resume();
    backend_->pump(10'000, 17);
    EXPECT_EQ(backend_->played(kFormat), slice(element_, c.playedFrom, 2205, kFormat));
  }
}

// A record or play that cannot start: ErrorReport.EachCauseGivesItsTextToTheUserAndItsDetailToStandardError.

TEST_F(PlayerTest, AStreamThatFailsMidwayIsReportedOnceAndKeepsEveryCapturedFrame) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const bool recording) {
    SCOPED_TRACE(recording ? "recording" : "playing");
    openElement(11025);
    player_->SetPosition(500);
    const Bytes in = signal_analysis::counting(pcm(kFormat), 3000, 7'000'000);
    backend_->setInput(kFormat, in);
    recording ? player_->StartRecording() : player_->Play();
    backend_->pump(3000, 17);
    backend_->vanish();
    backend_->pump(3000, 17);  // nothing more arrives

    // The poll finds it out, then raises; only once.
    const std::string message = raised([&] { player_->Poll(); });
    EXPECT_EQ(message.rfind(deviceErrorText(DeviceError::kStreamLost), 0), 0u) << message;
    EXPECT_NO_THROW(player_->Poll());
    EXPECT_EQ(player_->Device().mode(), WaveAudioDevice::Mode::kIdle);
    EXPECT_EQ(player_->Position(), ms(5513 + 3000, kFormat.rate));

    const Bytes expected = recording ? concat({slice(element_, 0, 5513, kFormat), in,
                                               slice(element_, 5513, 11025, kFormat)})
                                     : element_;
    EXPECT_EQ(player_->Device().elementBytes(), expected);
    player_->FileName = dir_.file("kept.wav");
    player_->Save();
    WaveAudioDevice reader(std::make_unique<VirtualBackend>());
    ASSERT_EQ(reader.open(dir_.file("kept.wav")), DeviceError::kNone);
    EXPECT_EQ(reader.elementBytes(), expected);
  };
  for (const bool recording : {true, false}) checkRow(recording);
}

// The causes are the device's (save_test.cpp); the player raises the one it met, with the name.
TEST_F(PlayerTest, ASaveThatFailsRaisesItsCauseAndAnEmptyNameSavesNothing) {
  openElement(100);
  player_->FileName = dir_.file("no-such-folder/新規.wav");
  const std::string message = raised([&] { player_->Save(); });
  EXPECT_EQ(message.rfind(deviceErrorText(DeviceError::kSaveFolderMissing), 0), 0u) << message;
  EXPECT_NE(message.find("新規.wav"), std::string::npos) << message;
  EXPECT_EQ(player_->Error(), DeviceError::kSaveFolderMissing);
  EXPECT_TRUE(player_->IsOpen());

  const auto entries = [&] { return std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()); };
  const auto before = entries();
  player_->FileName.clear();
  EXPECT_NO_THROW(player_->Save());
  EXPECT_EQ(entries(), before);
}

}  // namespace
}  // namespace media_test
