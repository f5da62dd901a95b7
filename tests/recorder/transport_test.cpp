// The transport: the five glyph buttons against the state table, the step boundaries, resume and
// its play fallback, the commands with no device open, and a record the device cannot start. Each case clicks the real
// button (or presses the window's key for it) and then pumps the virtual device, to see that it
// plays or records from where it should.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>

#include "components/label.h"
#include "components/radio_group.h"
#include "components/track_bar.h"
#include "components/timer.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"

namespace {

using Mode = WaveAudioDevice::Mode;

constexpr uint32_t kRate = 11025;
constexpr int kBytesPerFrame = 2;  // 8-bit stereo
constexpr int32_t kLength = 5000;  // the test template's length in ms

uint64_t frameAt(int32_t ms) { return uint64_t(ms) * kRate / 1000; }
// Positions in the cases are multiples of 40 ms (441 frames), which the device holds exactly.

enum Command { kRecord, kPlay, kRewind, kFastForward, kStop };
const char* const kCommandNames[] = {"record", "play", "rewind", "fast forward", "stop"};
// The window's key for each: README's keyboard table and the manual page list them.
const QKeySequence kCommandKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::CTRL | Qt::Key_P),
                                     QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::CTRL | Qt::Key_F),
                                     QKeySequence(Qt::Key_Escape)};

class TransportTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartForm(TemplateKind::kFiveSeconds);
    // The poll is not under test here; its ticks would only come with an event loop anyway.
    form().Timer1->SetEnabled(false);
    ASSERT_TRUE(seam_.messages.empty());
  }

  QPushButton* button(Command command) {
    QPushButton* const buttons[] = {form().BitBtn1, form().BitBtn2, form().BitBtn3, form().BitBtn4,
                                    form().BitBtn5};
    return buttons[command];
  }
  void click(Command command) { QTest::mouseClick(button(command), Qt::LeftButton); }
  // Keys reach the window's shortcuts only while it is the active window.
  void showActive() {
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  }

  // The device starts in `mode` at `position`, with the recorder's state `tag` and the poll at
  // `interval`, as earlier commands would have left them.
  void arrange(Mode mode, int32_t position, int32_t tag, int interval) {
    player().SetPosition(position);
    if (mode == Mode::kPlaying) player().Play();
    if (mode == Mode::kRecording) player().StartRecording();
    player().Tag = tag;
    form().Timer1->SetInterval(interval);
  }

  // Plays or records from `position`: what the device plays next is the element from there, and
  // what it records grows the element there.
  void expectGoesOnFrom(Mode mode, int32_t position) {
    if (mode == Mode::kPlaying) {
      const std::vector<uint8_t> element = player().Device().elementBytes();
      backend_->clearPlayed();
      backend_->pump(441, 17);
      const std::vector<uint8_t> played = backend_->played(kTemplateWave);
      ASSERT_EQ(played.size(), 441u * kBytesPerFrame);
      const auto from = element.begin() + frameAt(position) * kBytesPerFrame;
      ASSERT_LE(frameAt(position) * kBytesPerFrame + played.size(), element.size());
      EXPECT_TRUE(std::equal(played.begin(), played.end(), from));
    } else if (mode == Mode::kRecording) {
      const int32_t length = player().Length();
      backend_->pump(1103, 512);  // 100 ms
      player().Poll();  // as the next tick would
      EXPECT_EQ(player().Position(), position + 100);
      EXPECT_EQ(player().Length(), length + 100);
    }
  }
};

struct StateCase {
  const char* what;
  Mode modeBefore;
  int32_t positionBefore;
  int32_t tagBefore;
  int intervalBefore;
  Command command;
  const char* status;
  int32_t tag;
  int interval;
  Mode mode;
  int32_t position;
};

// 250 ms is an interval no command sets: a step or stop that left it alone shows it unchanged.
using enum Mode;
constexpr StateCase kStateCases[] = {
    {"record while stopped", kIdle, 2000, kTagStopped, 100, kRecord, "REC", kTagRecording, 1000, kRecording, 2000},
    {"record while playing", kPlaying, 2000, kTagPlaying, 100, kRecord, "REC", kTagRecording, 1000, kRecording, 2000},
    {"record twice goes on recording", kRecording, 2000, kTagRecording, 1000, kRecord, "REC", kTagRecording, 1000, kRecording, 2000},
    {"play while stopped", kIdle, 2000, kTagStopped, 1000, kPlay, "PLAY", kTagPlaying, 100, kPlaying, 2000},
    {"play at the end plays from the start", kIdle, kLength, kTagStopped, 1000, kPlay, "PLAY", kTagPlaying, 100, kPlaying, 0},
    {"play while recording", kRecording, 2000, kTagRecording, 1000, kPlay, "PLAY", kTagPlaying, 100, kPlaying, 2000},
    {"rewind while stopped only moves", kIdle, 3000, kTagStopped, 250, kRewind, "FRW ", kTagStopped, 250, kIdle, 2000},
    {"rewind at 400 goes to the start", kIdle, 400, kTagStopped, 250, kRewind, "FRW ", kTagStopped, 250, kIdle, 0},
    {"rewind at 1000 goes to the start", kIdle, 1000, kTagStopped, 250, kRewind, "FRW ", kTagStopped, 250, kIdle, 0},
    {"rewind at the start stays", kIdle, 0, kTagStopped, 250, kRewind, "FRW ", kTagStopped, 250, kIdle, 0},
    {"fast forward while stopped only moves", kIdle, 1000, kTagStopped, 250, kFastForward, "FFW ", kTagStopped, 250, kIdle, 2000},
    {"fast forward in the last second goes to the end", kIdle, 4500, kTagStopped, 250, kFastForward, "FFW ", kTagStopped, 250, kIdle, kLength},
    {"fast forward a second before the end reaches it", kIdle, 4000, kTagStopped, 250, kFastForward, "FFW ", kTagStopped, 250, kIdle, kLength},
    {"fast forward just short of that", kIdle, 3960, kTagStopped, 250, kFastForward, "FFW ", kTagStopped, 250, kIdle, 4960},
    {"fast forward at the end stays", kIdle, kLength, kTagStopped, 250, kFastForward, "FFW ", kTagStopped, 250, kIdle, kLength},
    {"rewind while playing resumes", kPlaying, 3000, kTagPlaying, 250, kRewind, "FRW ", kTagPlaying, 250, kPlaying, 2000},
    {"fast forward while playing resumes", kPlaying, 1000, kTagPlaying, 250, kFastForward, "FFW ", kTagPlaying, 250, kPlaying, 2000},
    {"rewind while recording resumes", kRecording, 3000, kTagRecording, 250, kRewind, "FRW ", kTagRecording, 250, kRecording, 2000},
    {"fast forward while recording resumes", kRecording, 1000, kTagRecording, 250, kFastForward, "FFW ", kTagRecording, 250, kRecording, 2000},
    // Tag says playing or recording while the device is idle (playback ran out, or nothing was
    // under way): the resume fails and the player plays instead, from the new place.
    {"rewind with Tag playing on an idle device plays", kIdle, 3000, kTagPlaying, 250, kRewind, "FRW ", kTagPlaying, 250, kPlaying, 2000},
    {"rewind with Tag recording on an idle device plays", kIdle, 3000, kTagRecording, 250, kRewind, "FRW ", kTagRecording, 250, kPlaying, 2000},
    {"fast forward to the end with Tag playing plays from the start", kIdle, 4500, kTagPlaying, 250, kFastForward, "FFW ", kTagPlaying, 250, kPlaying, 0},
    {"stop while playing", kPlaying, 2000, kTagPlaying, 250, kStop, "    ", kTagStopped, 250, kIdle, 2000},
    {"stop while recording", kRecording, 2000, kTagRecording, 250, kStop, "    ", kTagStopped, 250, kIdle, 2000},
    {"stop while stopped", kIdle, 2000, kTagStopped, 250, kStop, "    ", kTagStopped, 250, kIdle, 2000},
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.what; }

// The two ways of giving a command: its button's click, or the window's key for it, which gives
// the same command wherever the focus is and so does exactly what the click does, row for row.
enum class Way { kClick, kKey };
const char* const kWayNames[] = {"click", "key"};
void PrintTo(Way way, std::ostream* out) { *out << kWayNames[int(way)]; }

class StateTableTest : public TransportTest, public testing::WithParamInterface<std::tuple<Way, StateCase>> {};

// Each row from a fresh window, the command given the row's way once the row's state is arranged.
TEST_P(StateTableTest, EachCommandFollowsTheStateTable) {
  const auto& [way, c] = GetParam();
  SCOPED_TRACE(testing::Message() << c.what << " (" << kCommandNames[c.command] << " by "
                                  << (way == Way::kKey ? kCommandKeys[c.command].toString().toStdString() : "click")
                                  << ")");
  arrange(c.modeBefore, c.positionBefore, c.tagBefore, c.intervalBefore);

  if (way == Way::kKey) {
    ASSERT_NO_FATAL_FAILURE(showActive());
    QTest::keySequence(QApplication::focusWidget(), kCommandKeys[c.command]);
  } else {
    click(c.command);
  }

  EXPECT_EQ(form().Label5->Caption(), QString::fromUtf8(c.status));
  EXPECT_EQ(player().Tag, c.tag);
  EXPECT_EQ(form().Timer1->Interval(), c.interval);
  EXPECT_EQ(player().Device().mode(), c.mode);
  EXPECT_EQ(player().Position(), c.position);
  expectGoesOnFrom(c.mode, c.position);
  EXPECT_TRUE(seam_.messages.empty());
}

// "click_record_while_stopped", "key_record_while_stopped", ...
std::string rowName(const testing::TestParamInfo<StateTableTest::ParamType>& info) {
  std::string name = std::string(kWayNames[int(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).what;
  std::replace_if(name.begin(), name.end(), [](unsigned char ch) { return !std::isalnum(ch); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(ByClickAndByKey, StateTableTest,
                         testing::Combine(testing::Values(Way::kClick, Way::kKey), testing::ValuesIn(kStateCases)),
                         rowName);

// Ctrl+R records with the focus on any control, while the keys the controls use stay theirs: the
// arrows move the seek bar and Space presses the focused button.
TEST_F(TransportTest, CtrlRRecordsFromEveryControlAndLeavesTheControlsTheirKeys) {
  ASSERT_NO_FATAL_FAILURE(showActive());
  for (QWidget* control : std::initializer_list<QWidget*>{
           form().TrackBar1, form().ScrollBar1, form().RadioGroup1->Button(0), form().Button1, form().BitBtn2,
           form().BitBtn6}) {
    SCOPED_TRACE(control->objectName().toStdString());
    player().Stop();
    player().Tag = kTagStopped;
    form().Label5->SetCaption(QString());
    control->setFocus();
    QTest::keyClick(control, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("REC"));
    EXPECT_EQ(player().Tag, kTagRecording);
    EXPECT_EQ(player().Device().mode(), Mode::kRecording);
  }
  player().Stop();
  player().SetPosition(2000);
  form().TrackBar1->setFocus();
  const int before = form().TrackBar1->value();
  QTest::keyClick(form().TrackBar1, Qt::Key_Right);
  EXPECT_NE(form().TrackBar1->value(), before);
  EXPECT_NE(form().Label5->Caption(), QStringLiteral("FFW "));
  form().BitBtn2->setFocus();
  QTest::keyClick(form().BitBtn2, Qt::Key_Space);
  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("PLAY"));
}

// Recording into the empty template, then play: the position is at the end, so it plays the take
// from the start, runs to the end by itself, and Tag stays kTagPlaying.
TEST_F(TransportTest, PlayAfterRecordingPlaysTheTakeFromTheStartToTheEnd) {
  StartForm(TemplateKind::kShipped);
  form().Timer1->SetEnabled(false);
  std::vector<uint8_t> tone(kRate * kBytesPerFrame);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(128 + ((i / 2) % 50) * 2 - 50);
  backend_->setInput(kTemplateWave, tone);

  click(kRecord);
  backend_->pump(kRate, 17);
  click(kStop);
  ASSERT_EQ(player().Position(), 1000);
  ASSERT_EQ(player().Length(), 1000);

  click(kPlay);
  EXPECT_EQ(player().Position(), 0);
  backend_->clearPlayed();
  backend_->pump(2 * kRate, 512);
  player().Poll();  // as the next tick would
  EXPECT_EQ(backend_->played(kTemplateWave), tone);
  EXPECT_EQ(player().Device().mode(), Mode::kIdle);
  EXPECT_EQ(player().Position(), 1000);
  EXPECT_EQ(player().Tag, kTagPlaying);
  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("PLAY"));
  EXPECT_TRUE(seam_.messages.empty());
}

// With no device open (the template would not open), each command changes its status text (and,
// for record and play, the interval and Tag) first, then says there is no device.
TEST_F(TransportTest, WithNoDeviceOpenEachCommandSetsItsStateThenSaysSo) {
  StartForm(TemplateKind::kMissing);
  form().Timer1->SetEnabled(false);
  ASSERT_FALSE(player().IsOpen());
  const struct {
    Command command;
    const char* status;
    int32_t tag;
    int interval;
  } cases[] = {
      {kRecord, "REC", kTagRecording, 1000}, {kPlay, "PLAY", kTagPlaying, 100}, {kRewind, "FRW ", kTagPlaying, 100},
      {kFastForward, "FFW ", kTagPlaying, 100}, {kStop, "    ", kTagStopped, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kCommandNames[c.command]);
    seam_.messages.clear();
    click(c.command);
    EXPECT_EQ(seam_.messages, (std::vector<ShownMessage>{{kNoDeviceText, kTitle, MessageIcon::Stop}}));
    EXPECT_EQ(form().Label5->Caption(), QString::fromUtf8(c.status));
    EXPECT_EQ(player().Tag, c.tag);
    EXPECT_EQ(form().Timer1->Interval(), c.interval);
  }
}

// A record that the device cannot start is said in the error display, after the status text, the
// interval and Tag have changed as for any record. Every cause, for record and play, is the media
// player's table (tests/media/player_test.cpp); this is the one that reaches the user.
TEST_F(TransportTest, ARecordThatCannotStartIsReported) {
  form().Timer1->SetInterval(250);
  backend_->failNextOpen(DeviceError::kNoInputDevice);

  click(kRecord);

  ASSERT_EQ(seam_.messages.size(), 1u);
  const std::string cause = player().ErrorMessage();
  EXPECT_EQ(cause.rfind(deviceErrorText(DeviceError::kNoInputDevice), 0), 0u) << cause;
  EXPECT_EQ(seam_.messages.front(), (ShownMessage{QString::fromStdString(cause) + '.', kTitle, MessageIcon::Stop}));
  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("REC"));
  EXPECT_EQ(player().Tag, kTagRecording);
  EXPECT_EQ(form().Timer1->Interval(), 1000);
  EXPECT_EQ(player().Device().mode(), Mode::kIdle);
  // The element stays open and usable: the next try starts.
  seam_.messages.clear();
  click(kRecord);
  EXPECT_TRUE(seam_.messages.empty());
  EXPECT_EQ(player().Device().mode(), Mode::kRecording);
}

TEST_F(TransportTest, PauseButtonChangesNothing) {
  arrange(Mode::kPlaying, 2000, kTagPlaying, 100);
  form().Label5->SetCaption(QStringLiteral("PLAY"));

  QTest::mouseClick(form().BitBtn6, Qt::LeftButton);

  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("PLAY"));
  EXPECT_EQ(player().Tag, kTagPlaying);
  EXPECT_EQ(form().Timer1->Interval(), 100);
  EXPECT_EQ(player().Device().mode(), Mode::kPlaying);
  EXPECT_EQ(player().Position(), 2000);
  expectGoesOnFrom(Mode::kPlaying, 2000);
  EXPECT_TRUE(seam_.messages.empty());
}

}  // namespace
