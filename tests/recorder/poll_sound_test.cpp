// The poll on the real sound path: the window on PulseBackend against the private sound server
// (scripts/with_services.sh), its timer running in the event loop. Every tick is noted with the
// time it came and what it wrote, so the cases see the rhythm of the readout as a user does.
// The tolerances are wide: the ticks must keep their interval, not a given machine's speed.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "components/label.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"
#include "tests/support/require_services.h"
#include "tests/support/sound_tools.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

namespace {

struct Tick {
  qint64 atMs;
  int readout;
  int max;
  int position;
};

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class PollSound : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    TERNWICK_REQUIRE_SOUND_SERVER();
    writeRampWave(QDir::current().filePath(QStringLiteral("p1108s.wav")), 33075);  // 3000 ms
    form_ = createForm1(makePulseBackend());
    ASSERT_TRUE(seam_.messages.empty());
    // Each tick runs the window's own handler through its guard, then is noted.
    std::function<void()> poll = form().Timer1->OnTimer;
    form().Timer1->OnTimer = [this, poll] {
      poll();
      ticks_.push_back({clock_.elapsed(), form().Label4->Caption().toInt(), form().TrackBar1->Max(),
                        form().TrackBar1->Position()});
    };
    clock_.start();
  }

  // Runs the event loop until `done` or `timeoutMs`; the ticks come meanwhile.
  bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    return waitUntil(done, std::chrono::milliseconds(timeoutMs), runEventsFor);
  }

  std::vector<Tick> ticksFrom(qint64 atMs) const {
    std::vector<Tick> out;
    for (const Tick& t : ticks_) if (t.atMs >= atMs) out.push_back(t);
    return out;
  }

  static std::vector<qint64> gaps(const std::vector<Tick>& ticks) {
    std::vector<qint64> out;
    for (size_t i = 1; i < ticks.size(); ++i) out.push_back(ticks[i].atMs - ticks[i - 1].atMs);
    return out;
  }
  static std::vector<int> rises(const std::vector<Tick>& ticks) {
    std::vector<int> out;
    for (size_t i = 1; i < ticks.size(); ++i) out.push_back(ticks[i].readout - ticks[i - 1].readout);
    return out;
  }

  QElapsedTimer clock_;
  std::vector<Tick> ticks_;
};

// Ten ticks a second while the 3 s element plays; each shows about 100 ms more, none goes back, and
// the last shows the whole length on the readout and the bar.
TEST_F(PollSound, WhilePlayingTheReadoutRisesTenTimesASecondUpToTheLength) {
  ASSERT_TRUE(runUntil([&] { return !ticks_.empty(); }, 5000)) << "no tick came";
  const qint64 start = clock_.elapsed();
  QTest::mouseClick(form().BitBtn2, Qt::LeftButton);
  ASSERT_TRUE(seam_.messages.empty());
  ASSERT_TRUE(runUntil([&] { return !ticks_.empty() && ticks_.back().readout == 3000; }, 20000))
      << "the readout never reached the length";

  std::vector<Tick> playing;
  for (const Tick& t : ticksFrom(start)) if (t.readout > 0) playing.push_back(t);
  ASSERT_GE(playing.size(), 20u) << "too few ticks with the element playing";
  // A tick asks for the position twice; the device may have moved on a little in between.
  for (const Tick& t : playing) {
    EXPECT_EQ(t.max, 3000);
    EXPECT_NEAR(t.position, t.readout, 30);
  }
  const std::vector<int> up = rises(playing);
  EXPECT_TRUE(std::all_of(up.begin(), up.end(), [](int r) { return r >= 0; }));
  EXPECT_NEAR(median(gaps(playing)), 100, 25);
  EXPECT_NEAR(median(up), 100, 40);
  EXPECT_EQ(form().Label4->Caption(), QStringLiteral("3000"));
  EXPECT_EQ(form().TrackBar1->Position(), 3000);
  EXPECT_EQ(player().Device().mode(), WaveAudioDevice::Mode::kIdle);
  EXPECT_EQ(player().Tag, kTagPlaying);
  EXPECT_TRUE(seam_.messages.empty());
}

// Once a second while recording: each tick shows about a second more, and the bar stretches with
// the element, which holds the template's 3 s besides the take.
TEST_F(PollSound, WhileRecordingTheReadoutRisesOnceASecondAndTheBarGrows) {
  ASSERT_TRUE(runUntil([&] { return !ticks_.empty(); }, 5000)) << "no tick came";
  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(seam_.messages.empty());
  const qint64 start = clock_.elapsed();
  runUntil([] { return false; }, 5600);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);

  const std::vector<Tick> recording = ticksFrom(start);
  ASSERT_GE(recording.size(), 4u);
  ASSERT_LE(recording.size(), 7u);
  for (const Tick& t : recording) {
    EXPECT_NEAR(t.max, t.readout + 3000, 30);  // recording inserts at the start: the template follows
    EXPECT_NEAR(t.position, t.readout, 30);
  }
  EXPECT_NEAR(median(gaps(recording)), 1000, 100);
  // The first second may start late while the server opens the stream; later ones keep pace.
  const std::vector<int> up = rises(recording);
  EXPECT_NEAR(median(up), 1000, 200);
  EXPECT_TRUE(std::all_of(up.begin(), up.end(), [](int r) { return r > 0; }));
  EXPECT_EQ(player().Device().droppedFrames(), 0u);
  EXPECT_TRUE(seam_.messages.empty());
}

}  // namespace
