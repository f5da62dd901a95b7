// The poll and the seek bar on a TForm1 over the VirtualBackend: what a tick writes into the
// readout and the bar while the device stands, plays and records; that a tick never moves the
// device; that every user move of the bar seeks and, while playing or recording, goes on from the
// new place; and that a missing device is reported once, not once per tick.
//
// A tick is Timer1's OnTimer called by hand (the timer itself is disabled), which is the wiring
// table's entry with its guard, so the cases do not depend on the clock.
#include <gtest/gtest.h>

#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "components/label.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

namespace {

using Mode = WaveAudioDevice::Mode;

constexpr uint64_t kRate = 11025;
constexpr size_t kBytesPerFrame = 2;  // the templates are 8-bit stereo
constexpr int32_t kLength = 5000;     // TemplateKind::kFiveSeconds

class PollTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Start(TemplateKind::kFiveSeconds);
  }

 public:  // the cases' tables call these too

  void Start(TemplateKind kind) {
    StartForm(kind);
    form().Timer1->SetEnabled(false);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  }

  void tick() { form().Timer1->OnTimer(); }
  QString readout() { return form().Label4->Caption(); }
  TTrackBar& bar() { return *form().TrackBar1; }

  // Pumps like the audio thread, in slices the capture ring holds, draining between them as the
  // window thread would.
  void pump(uint64_t frames, long block) {
    constexpr uint64_t kSlice = 10 * kRate;
    for (uint64_t done = 0; done < frames; done += kSlice) {
      backend_->pump(std::min(kSlice, frames - done), block);
      player().Device().catchUp();
    }
  }

  // Puts the device in `mode` at `ms` with the recorder's state `tag`, as the transport leaves
  // them, then lets one tick bring the bar to the element.
  void arrange(Mode mode, int32_t ms, int32_t tag) {
    player().SetPosition(ms);
    if (mode == Mode::kPlaying) player().Play();
    if (mode == Mode::kRecording) player().StartRecording();
    player().Tag = tag;
    tick();
    ASSERT_EQ(bar().Position(), ms);
  }

  // The device goes on in `mode` from where it is now: it plays the element from there, or the
  // frames it records land there.
  void expectGoesOn(Mode mode) {
    ASSERT_EQ(player().Device().mode(), mode);
    const uint64_t from = player().Device().positionFrames();
    if (mode == Mode::kPlaying) {
      const std::vector<uint8_t> element = player().Device().elementBytes();
      backend_->clearPlayed();
      backend_->pump(441, 17);
      const std::vector<uint8_t> played = backend_->played(kTemplateWave);
      ASSERT_EQ(played.size(), 441 * kBytesPerFrame);
      ASSERT_LE(from * kBytesPerFrame + played.size(), element.size());
      EXPECT_TRUE(std::equal(played.begin(), played.end(), element.begin() + from * kBytesPerFrame));
    } else if (mode == Mode::kRecording) {
      const uint64_t length = player().Device().lengthFrames();
      backend_->pump(1103, 512);
      player().Device().catchUp();
      EXPECT_EQ(player().Device().positionFrames(), from + 1103);
      EXPECT_EQ(player().Device().lengthFrames(), length + 1103);
    }
  }

  // Where the bar's own style draws the thumb now.
  QRect thumb() { return sliderPart(bar(), QStyle::SC_SliderHandle); }
};

struct Step {
  uint64_t frames;  // pumped before the tick
  long block;
  const char* readout;
  int max;
  int position;
};

struct TickCase {
  const char* what;
  TemplateKind element;
  int32_t start;
  Mode mode;
  int32_t tag;
  std::vector<Step> steps;
  Mode modeAfter;
};

// Each tick shows the device as it is; the readout is the bare number, whatever its size, and no
// tick opens a stream (a seek from the poll would stop the device or restart its stream).
TEST_F(PollTest, EachTickShowsThePositionAndSpansTheBarOverTheElement) {
  using enum Mode;
  const TickCase cases[] = {
      {"stopped at the start of the empty template", TemplateKind::kShipped, 0, kIdle, kTagStopped,
       {{0, 1, "0", 0, 0}}, kIdle},
      {"stopped inside the element", TemplateKind::kFiveSeconds, 2480, kIdle, kTagStopped,
       {{0, 1, "2480", kLength, 2480}, {0, 1, "2480", kLength, 2480}}, kIdle},
      {"stopped at the end", TemplateKind::kFiveSeconds, kLength, kIdle, kTagStopped,
       {{0, 1, "5000", kLength, kLength}}, kIdle},
      {"playing, up to the length and no further", TemplateKind::kFiveSeconds, 1000, kPlaying, kTagPlaying,
       {{441, 1, "1040", kLength, 1040},
        {4410, 17, "1440", kLength, 1440},
        {10 * kRate, 512, "5000", kLength, kLength},
        {0, 1, "5000", kLength, kLength}},
       kIdle},
      {"recording stretches the bar as the element grows", TemplateKind::kFiveSeconds, 2000, kRecording, kTagRecording,
       {{kRate, 17, "3000", 6000, 3000}, {kRate, 512, "4000", 7000, 4000}, {kRate / 2 + 1, 1, "4500", 7500, 4500}},
       kRecording},
      {"a long recording into the empty template", TemplateKind::kShipped, 0, kRecording, kTagRecording,
       {{13611102, 512, "1234567", 1234567, 1234567}}, kRecording},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.element);
    player().SetPosition(c.start);
    if (c.mode == kPlaying) player().Play();
    if (c.mode == kRecording) player().StartRecording();
    player().Tag = c.tag;
    const int streams = backend_->streamsOpened();
    for (const Step& step : c.steps) {
      SCOPED_TRACE(testing::Message() << "after " << step.frames << " frames");
      pump(step.frames, step.block);
      tick();
      EXPECT_EQ(readout(), QString::fromLatin1(step.readout));
      EXPECT_EQ(bar().Max(), step.max);
      EXPECT_EQ(bar().Position(), step.position);
      EXPECT_EQ(backend_->streamsOpened(), streams);
    }
    EXPECT_EQ(player().Device().mode(), c.modeAfter);
    EXPECT_EQ(player().Tag, c.tag);
    EXPECT_TRUE(seam_.messages.empty());
  }
}

// The bar never reaches past the element: a shorter element brings Max down and the thumb with
// it, and none of the poll's assignments comes back as a move of the user's, not even while the
// user holds the thumb.
TEST_F(PollTest, TheBarFollowsAShorterElementAndThePollNeverSeeks) {
  arrange(Mode::kPlaying, 4000, kTagPlaying);
  backend_->pump(4410, 512);
  const int streams = backend_->streamsOpened();

  QTest::mousePress(&bar(), Qt::LeftButton, {}, thumb().center());
  backend_->pump(441, 17);
  tick();
  EXPECT_EQ(bar().Position(), 4440);
  EXPECT_EQ(backend_->streamsOpened(), streams);
  EXPECT_EQ(player().Device().mode(), Mode::kPlaying);
  QTest::mouseRelease(&bar(), Qt::LeftButton, {}, thumb().center());

  // Another element, shorter than where the thumb stands.
  player().Stop();
  player().SetPosition(kLength);
  tick();
  ASSERT_EQ(bar().Position(), kLength);
  PutTemplate(TemplateKind::kShipped);
  player().FileName = "p1108s.wav";
  player().Open();
  const int reopened = backend_->streamsOpened();
  tick();
  EXPECT_EQ(readout(), QStringLiteral("0"));
  EXPECT_EQ(bar().Max(), 0);
  EXPECT_EQ(bar().Position(), 0);
  EXPECT_EQ(backend_->streamsOpened(), reopened);
  EXPECT_TRUE(seam_.messages.empty());
}

struct Gesture {
  const char* what;
  std::function<void(PollTest&, TTrackBar&)> act;
  int32_t position;  // where the bar and the device stand afterwards, from 2000
};

struct Transport {
  const char* what;
  Mode mode;
  int32_t tag;
  Mode goesOn;
};

// Every move of the user's seeks to the bar's position; with Tag playing or recording the device
// then goes on from there (playing again when playback had run out), stopped it only moves. The bar spans
// 0..5000 ms: the thumb stands near its middle, so either end of the channel is beside it.
TEST_F(PollTest, EveryMoveOfTheBarSeeksAndGoesOnWhilePlayingOrRecording) {
  const auto key = [](Qt::Key k) { return [k](PollTest&, TTrackBar& bar) { QTest::keyClick(&bar, k); }; };
  // On the groove's line, or below it on the strip of tick marks, which is channel too.
  const auto click = [](bool right, bool onTicks) {
    return [right, onTicks](PollTest& test, TTrackBar& bar) {
      const int y = onTicks ? bar.height() - 3 : test.thumb().center().y();
      QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(right ? bar.width() - 3 : 3, y));
    };
  };
  const Gesture gestures[] = {
      {"right arrow", key(Qt::Key_Right), 3000},
      {"left arrow", key(Qt::Key_Left), 1000},
      {"page up", key(Qt::Key_PageUp), 2002},
      {"page down", key(Qt::Key_PageDown), 1998},
      {"home", key(Qt::Key_Home), 0},
      {"click in the channel right of the thumb", click(true, false), 2002},
      {"click in the channel left of the thumb", click(false, false), 1998},
      {"click on the tick marks left of the thumb", click(false, true), 1998},
  };
  const Transport transports[] = {
      {"stopped", Mode::kIdle, kTagStopped, Mode::kIdle},
      {"playing", Mode::kPlaying, kTagPlaying, Mode::kPlaying},
      {"recording", Mode::kRecording, kTagRecording, Mode::kRecording},
      {"playback ran out, Tag still playing", Mode::kIdle, kTagPlaying, Mode::kPlaying},
  };
  for (const Transport& t : transports) {
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(testing::Message() << g.what << ", " << t.what);
      Start(TemplateKind::kFiveSeconds);
      arrange(t.mode, 2000, t.tag);

      g.act(*this, bar());

      EXPECT_EQ(bar().Position(), g.position);
      EXPECT_EQ(player().Position(), g.position);
      EXPECT_EQ(player().Tag, t.tag);
      expectGoesOn(t.goesOn);
      EXPECT_TRUE(seam_.messages.empty());
    }
  }
}

// A drag seeks at each step and at its end; while playing, playback starts again from each new
// point.
TEST_F(PollTest, EachStepOfADragSeeksAndGoesOnFromThere) {
  const Transport transports[] = {
      {"stopped", Mode::kIdle, kTagStopped, Mode::kIdle},
      {"playing", Mode::kPlaying, kTagPlaying, Mode::kPlaying},
      {"recording", Mode::kRecording, kTagRecording, Mode::kRecording},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const Transport& t) {
    SCOPED_TRACE(t.what);
    Start(TemplateKind::kFiveSeconds);
    arrange(t.mode, 1000, t.tag);
    const QPoint grip = thumb().center();
    QTest::mousePress(&bar(), Qt::LeftButton, {}, grip);
    int32_t last = bar().Position();
    for (int dx : {20, 45, 70}) {
      SCOPED_TRACE(dx);
      QTest::mouseMove(&bar(), grip + QPoint(dx, 0));
      ASSERT_GT(bar().Position(), last);
      last = bar().Position();
      EXPECT_EQ(player().Position(), last);
      expectGoesOn(t.goesOn);  // the device moves on a little here, as time passes mid-drag
    }
    QTest::mouseRelease(&bar(), Qt::LeftButton, {}, grip + QPoint(70, 0));
    EXPECT_EQ(bar().Position(), last);
    EXPECT_EQ(player().Position(), last);  // the end of the move seeks once more
    expectGoesOn(t.goesOn);
    EXPECT_EQ(player().Tag, t.tag);
    EXPECT_TRUE(seam_.messages.empty());
  };
  for (const Transport& t : transports) checkRow(t);
}

// Without a device every tick fails in its length query. The user hears of it once, and once more
// only after a tick has worked in between; meanwhile the readout shows 0 and the bar keeps what it
// showed. Ticks that come while another error display is up (the start-up's failed open, or the
// poll's own box) never stack a second box: the poll's report follows once the first has closed.
TEST_F(PollTest, AMissingDeviceIsReportedOnceUntilATickSucceeds) {
  const ShownMessage noDevice{kNoDeviceText, kTitle, MessageIcon::Stop};
  // The real timer ticks while the start-up's error display is up, and while the poll's own is.
  seam_.whileShown = [] { QTest::qWait(350); };
  Start(TemplateKind::kMissing);
  ASSERT_EQ(seam_.messages.size(), 2u);
  ASSERT_NE(seam_.messages.front(), noDevice);
  EXPECT_EQ(seam_.messages.back(), noDevice);
  EXPECT_EQ(readout(), QStringLiteral("0"));
  EXPECT_EQ(bar().Max(), 100000);
  seam_.whileShown = [this] { tick(); tick(); };

  for (int i = 0; i < 5; ++i) tick();
  ASSERT_EQ(seam_.messages.size(), 2u);
  EXPECT_EQ(seam_.messages.back(), noDevice);
  EXPECT_EQ(readout(), QStringLiteral("0"));
  EXPECT_EQ(bar().Max(), 100000);

  // The device comes back: the tick works and says nothing.
  PutTemplate(TemplateKind::kFiveSeconds);
  player().FileName = "p1108s.wav";
  player().Open();
  player().SetPosition(1200);
  tick();
  EXPECT_EQ(seam_.messages.size(), 2u);
  EXPECT_EQ(readout(), QStringLiteral("1200"));
  EXPECT_EQ(bar().Max(), kLength);

  // Gone again: reported again, once.
  player().Close();
  for (int i = 0; i < 5; ++i) tick();
  ASSERT_EQ(seam_.messages.size(), 3u);
  EXPECT_EQ(seam_.messages.back(), noDevice);
  EXPECT_EQ(readout(), QStringLiteral("0"));
  EXPECT_EQ(bar().Max(), kLength);
  EXPECT_EQ(bar().Position(), 1200);

  // The window stays usable: a move of the bar still reports the missing device, as it always does.
  seam_.whileShown = nullptr;
  QTest::keyClick(&bar(), Qt::Key_Left);
  EXPECT_GT(seam_.messages.size(), 3u);
  EXPECT_EQ(seam_.messages.back(), noDevice);
}

// The timer runs from the window's creation, but its first tick waits for the event loop: until
// then the readout keeps the form's "000000".
TEST_F(PollTest, TheFirstTickComesOnceTheLoopRuns) {
  StartForm(TemplateKind::kFiveSeconds);
  EXPECT_EQ(readout(), QStringLiteral("000000"));
  EXPECT_EQ(bar().Max(), 100000);
  EXPECT_TRUE(waitUntil([&] { return readout() != QStringLiteral("000000"); }, std::chrono::milliseconds(5000),
                        runEventsFor));
  EXPECT_EQ(readout(), QStringLiteral("0"));
  EXPECT_EQ(bar().Max(), kLength);
  EXPECT_EQ(form().Timer1->Interval(), 100);
}

}  // namespace

// The status label says what is true while the server is away: a tick that finds the stream lost
// blanks it before its box comes up, and it stays blank through the tries that find the server
// still gone; the take or playback going on by itself brings back the text the command wrote.
// Tag stays the command's throughout. A Stop given meanwhile leaves the label blank for good.
TEST_F(PollTest, TheLabelIsBlankWhileTheServerIsAwayAndComesBackWithTheStream) {
  struct Case {
    const char* what;
    Mode mode;
    int32_t tag;
    const char* status;
    bool stopMeanwhile;
  };
  const Case cases[] = {
      {"recording", Mode::kRecording, kTagRecording, "REC", false},
      {"playing", Mode::kPlaying, kTagPlaying, "PLAY", false},
      {"playing after a step", Mode::kPlaying, kTagPlaying, "FFW ", false},
      {"recording, then Stop while the server is away", Mode::kRecording, kTagRecording, "REC", true},
  };
  const auto waitForTry = [] { QTest::qWait(600); };  // past the device's half-second between tries
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player().Stop();
    arrange(c.mode, 1000, c.tag);
    form().Label5->SetCaption(QString::fromUtf8(c.status));
    backend_->pump(441, 17);
    backend_->vanish();

    QString shownWithTheBox;
    seam_.whileShown = [&] { shownWithTheBox = form().Label5->Caption(); };
    const size_t boxes = seam_.messages.size();
    tick();
    ASSERT_EQ(seam_.messages.size(), boxes + 1);
    seam_.whileShown = nullptr;
    EXPECT_EQ(shownWithTheBox, QStringLiteral("    "));
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("    "));
    EXPECT_EQ(player().Tag, c.tag);

    // Still gone at the next try: no box, still blank.
    backend_->failNextOpen(DeviceError::kNoSoundServer);
    waitForTry();
    tick();
    EXPECT_EQ(seam_.messages.size(), boxes + 1);
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("    "));
    EXPECT_EQ(player().Device().mode(), Mode::kIdle);

    if (c.stopMeanwhile) form().BitBtn5->click();
    waitForTry();
    tick();
    EXPECT_EQ(seam_.messages.size(), boxes + 1);
    EXPECT_EQ(player().Device().mode(), c.stopMeanwhile ? Mode::kIdle : c.mode);
    EXPECT_EQ(form().Label5->Caption(), QString::fromUtf8(c.stopMeanwhile ? "    " : c.status));
    EXPECT_EQ(player().Tag, c.stopMeanwhile ? kTagStopped : c.tag);
  }
}
