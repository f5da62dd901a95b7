// What the user reads and what standard error keeps, for each cause of a sound failure: the text
// names the cause and what to do, and carries no backend, call or code; those go to one
// timestamped line on standard error. A record or play that cannot start leaves the element open
// and usable.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "media/core/error_log.h"
#include "media/device/media_player.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kFormat{11025, 2, 8};
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ternwick: )";

std::string regexQuoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

TEST(ErrorReport, EachCauseGivesItsTextToTheUserAndItsDetailToStandardError) {
  enum class Fault { kNone, kOpen, kStart, kVanish, kNoElement };
  const struct {
    const char* name;
    Fault fault;
    DeviceError code;
    bool record;
    std::string text;  // what the error display shows, before its full stop
    std::string line;  // the stderr line after the time stamp, as a pattern; empty: no line
  } cases[] = {
      {"record, no sound server", Fault::kOpen, DeviceError::kNoSoundServer, true,
       "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません。ｻｳﾝﾄﾞｻｰﾊﾞｰ (PipeWire か PulseAudio) を起動してください",
       R"( \| backend=virtual call=openStream code=\d+)"},
      {"play, no sound server", Fault::kOpen, DeviceError::kNoSoundServer, false,
       "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません。ｻｳﾝﾄﾞｻｰﾊﾞｰ (PipeWire か PulseAudio) を起動してください",
       R"( \| backend=virtual call=openStream code=\d+)"},
      {"record, no microphone", Fault::kOpen, DeviceError::kNoInputDevice, true,
       "録音ﾃﾞﾊﾞｲｽがありません。ﾏｲｸがつながっていて、ｻｳﾝﾄﾞの設定で入力に選ばれているか確かめてください",
       R"( \| backend=virtual call=openStream code=\d+)"},
      {"play, no speaker", Fault::kOpen, DeviceError::kNoOutputDevice, false,
       "再生ﾃﾞﾊﾞｲｽがありません。ｽﾋﾟｰｶｰかﾍｯﾄﾞﾎﾝがつながっていて、ｻｳﾝﾄﾞの設定で出力に選ばれているか確かめてください",
       R"( \| backend=virtual call=openStream code=\d+)"},
      {"record, stream refused at start", Fault::kStart, DeviceError::kStreamRefused, true,
       "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがｽﾄﾘｰﾑを開けませんでした。ｻｳﾝﾄﾞの設定でﾏｲｸとｽﾋﾟｰｶｰを確かめて、もう一度お試しください",
       R"( \| backend=virtual call=start code=\d+)"},
      {"play, stream refused at start", Fault::kStart, DeviceError::kStreamRefused, false,
       "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがｽﾄﾘｰﾑを開けませんでした。ｻｳﾝﾄﾞの設定でﾏｲｸとｽﾋﾟｰｶｰを確かめて、もう一度お試しください",
       R"( \| backend=virtual call=start code=\d+)"},
      {"recording, the server went away", Fault::kVanish, DeviceError::kStreamLost, true,
       "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽとの接続が切れました。録音は止まっています (ここまでの録音は残っています)。ｻｳﾝﾄﾞｻｰﾊﾞｰが戻れば、録音はそこから続きます",
       R"( \| backend=virtual call=vanish)"},
      {"playing, the server went away", Fault::kVanish, DeviceError::kStreamLost, false,
       "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽとの接続が切れました。再生は止まっています。ｻｳﾝﾄﾞｻｰﾊﾞｰが戻れば、再生はそこから続きます",
       R"( \| backend=virtual call=vanish)"},
      // The media player's own text: nothing technical behind it, so nothing on standard error.
      {"no device open", Fault::kNoElement, DeviceError::kNotOpen, true, "MCI ﾃﾞﾊﾞｲｽがありません", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto owned = std::make_unique<VirtualBackend>();
    VirtualBackend& backend = *owned;
    TMediaPlayer player(std::move(owned));
    Bytes element;
    if (c.fault != Fault::kNoElement) {
      element = writeCountingWave(dir.file("element.wav"), kFormat, 2205);  // 200 ms
      player.FileName = dir.file("element.wav");
      player.Open();
      player.SetPosition(100);
    }
    if (c.fault == Fault::kOpen) backend.failNextOpen(c.code);
    if (c.fault == Fault::kStart) backend.failNextStart(c.code);

    testing::internal::CaptureStderr();
    std::string raised = "(nothing raised)";
    try {
      c.record ? player.StartRecording() : player.Play();
      if (c.fault == Fault::kVanish) {
        backend.pump(500, 17);
        backend.vanish();
        player.Poll();  // the poll finds out
      }
    } catch (const EMCIDeviceError& e) {
      raised = e.Message();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(raised, c.text);
    if (c.line.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(std::regex_match(err, std::regex(kStamp + regexQuoted(c.text) + c.line + "\n"))) << err;
    }
    if (c.fault != Fault::kOpen && c.fault != Fault::kStart) continue;
    // The element stays as it was, and the same command works once the device is there.
    EXPECT_EQ(player.Error(), c.code);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Position(), 100);
    EXPECT_EQ(player.Length(), 200);
    backend.clearPlayed();
    player.SetPosition(0);
    player.Play();
    backend.pump(5000, 512);
    EXPECT_EQ(backend.played(kFormat), element);
  }
}

TEST(ErrorReport, TheLineIsStampedInUtcToTheMillisecondAndStaysOneLine) {
  using namespace std::chrono;
  const auto when = sys_days{2026y / December / 20} + 9h + 15min + 2s + 7ms;
  EXPECT_EQ(errorLogLine(when, "ﾌｧｲﾙを保存できません", "call=rename errno=28"),
            "2026-12-20T09:15:02.007Z ternwick: ﾌｧｲﾙを保存できません | call=rename errno=28");
  EXPECT_EQ(errorLogLine(when, "a\nb", "c\r\nd"), "2026-12-20T09:15:02.007Z ternwick: a b | c  d");
  EXPECT_EQ(errorLogLine(when, "原因不明のｴﾗｰ", ""), "2026-12-20T09:15:02.007Z ternwick: 原因不明のｴﾗｰ");
  EXPECT_EQ(ErrorDetail().backend("pulse").call("cubeb_stream_init").code("CUBEB_ERROR (-1)").errnum(ENOENT).text("").str(),
            "backend=pulse call=cubeb_stream_init code=CUBEB_ERROR (-1) errno=2 (No such file or directory)");
}

}  // namespace
}  // namespace media_test
