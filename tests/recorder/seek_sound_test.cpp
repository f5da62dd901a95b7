// Steps and the seek bar on the real sound path: the window on PulseBackend against the private
// sound server (scripts/with_services.sh). What comes out of the speaker and what goes into the
// take is held against the noise that went in, 10 ms at a time and each stretch to the frame
// (signal_analysis::stretches): a gap, a jump and a loss show where they fall and how large they
// are. Noise, not a sweep: a block of noise is found in one place only, a block of a sweep within
// a few milliseconds of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "components/track_bar.h"
#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"
#include "tests/support/require_services.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_tools.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

namespace {

using namespace std::chrono_literals;
constexpr signal_analysis::PcmFormat kFormat{11025, 2, 8};

class SeekSound : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    TERNWICK_REQUIRE_SOUND_SERVER();
  }

  std::string file(const char* name) const { return QDir::current().filePath(QString::fromUtf8(name)).toStdString(); }

  // The window on the real backend, with `samples` as its template.
  void startWith(const std::vector<uint8_t>& samples) {
    ASSERT_TRUE(signal_analysis::writeWave(file("p1108s.wav"), kFormat, samples));
    form_ = createForm1(makePulseBackend());
    ASSERT_TRUE(seam_.messages.empty());
    runEventsFor(300ms);
  }

  void wait(std::chrono::milliseconds pause) { runEventsFor(pause); }

  // A point in the seek bar's channel, beside the thumb as it is drawn now: towards the end
  // (`towardsMax`) or the start of the bar, a few pixels in from the bar's edge.
  QPoint channelPoint(bool towardsMax) {
    TTrackBar& bar = *form().TrackBar1;
    const QPoint at(towardsMax ? bar.width() - 4 : 3, bar.height() / 2);
    return at;
  }

  static std::vector<float> loud(const std::string& path) {
    const auto signal = signal_analysis::loadWave(path);
    return signal ? signal->mono : std::vector<float>{};
  }
};

struct Jump {
  double gapMs;   // silence heard between the two stretches
  double jumpMs;  // where the second began in the element, less where the first ended
};

// What the finder leaves unplaced between two stretches and is not silent is one place or the
// other, heard on: it is part of the jump, not a gap.
std::vector<Jump> jumps(const std::vector<float>& heard, const std::vector<signal_analysis::Stretch>& stretches,
                        uint32_t rate) {
  std::vector<Jump> out;
  for (size_t k = 1; k < stretches.size(); ++k) {
    const auto& a = stretches[k - 1];
    const auto& b = stretches[k];
    const size_t unplaced = b.heardFrom > a.heardTo ? b.heardFrom - a.heardTo : 0;
    const size_t silent = signal_analysis::silentFrames(heard, a.heardTo, b.heardFrom, rate);
    const double gap = double(silent) * 1000 / rate;
    const double jump = (double(b.referenceFrom) - double(a.referenceTo) - double(unplaced - silent)) * 1000 / rate;
    if (std::abs(jump) < 1 && gap < 1) continue;  // the finder split a stretch that goes on
    out.push_back({gap, jump});
  }
  return out;
}

std::string describe(const std::vector<Jump>& jumps) {
  std::ostringstream out;
  for (const Jump& j : jumps) out << " (gap " << j.gapMs << " ms, jump " << j.jumpMs << " ms)";
  return out.str();
}

// Playing: a step forward, a step back and a click in the seek bar's channel each go on from
// where the sound is, without a gap: the stretch after each starts a second on, a second back, or
// 2 ms (a page) on from where the last one ended.
TEST_F(SeekSound, WhilePlayingStepsAndAChannelClickLeaveNoGapAndReplayNothing) {
  const auto noise = signal_analysis::noise(kFormat, 20.0, 0.5, 3);
  startWith(noise);
  const std::string heard = file("heard.wav");
  sound_tools::Child ears;
  ASSERT_TRUE(ears.start(sound_tools::recordSpeaker(heard, kFormat.rate, 1)));
  wait(500ms);
  QTest::mouseClick(form().BitBtn2, Qt::LeftButton);
  wait(1500ms);
  // Both servers: every row within 10 ms, no silence over 10 ms. A seek that reopens the stream
  // left 23-44 ms of silence at a step on PipeWire, and at a click a 71-73 ms gap and 95-134 ms
  // heard again; a write over what PipeWire's pulse server holds from the frame it reads next
  // fell short by what its graph had already taken (up to 66 ms).
  const double silenceMs = 10;
  const struct {
    const char* name;
    std::function<void()> press;
    double jumpMs;  // as far as the element moves between what was heard and what is heard next
    double againMs;  // at most heard again (or, forward, fallen short)
    double skippedMs;  // at most skipped (or, back, fallen short)
  } rows[] = {
      {"step forward", [&] { QTest::mouseClick(form().BitBtn4, Qt::LeftButton); }, 1000, 10.0, 10.0},
      {"step back", [&] { QTest::mouseClick(form().BitBtn3, Qt::LeftButton); }, -1000, 10.0, 10.0},
      // Once more each: how far a press falls short on PipeWire depends on where in the server's
      // cycle it falls, so one press may land right by chance.
      {"step forward again", [&] { QTest::mouseClick(form().BitBtn4, Qt::LeftButton); }, 1000, 10.0, 10.0},
      {"step back again", [&] { QTest::mouseClick(form().BitBtn3, Qt::LeftButton); }, -1000, 10.0, 10.0},
      {"click in the channel",
       [&] { QTest::mouseClick(form().TrackBar1, Qt::LeftButton, {}, channelPoint(true)); }, 2, 10.0, 10.0},
  };
  // A press is taken from where the sound is when its handler reads the position, and goes in when
  // the write reaches the server: what the machine takes between the two is heard on, and a loaded
  // machine takes longer. That time is each row's own allowance on top of the 10 ms.
  std::vector<double> pressMs;
  for (const auto& row : rows) {
    const auto began = std::chrono::steady_clock::now();
    row.press();
    pressMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    wait(1200ms);
  }
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  wait(300ms);
  ears.stop();
  EXPECT_TRUE(seam_.messages.empty());

  const auto reference = signal_analysis::fromPcm(noise, kFormat);
  const auto speaker = loud(heard);
  const auto found = jumps(speaker, signal_analysis::stretches(speaker, reference.mono, kFormat.rate), kFormat.rate);
  // The steps jump a second; the click a page of 2 ms, less the moment it took, which may be
  // too little to tell from no jump at all.
  ASSERT_GE(found.size(), 4u) << "a jump for each step, heard:" << describe(found);
  ASSERT_LE(found.size(), std::size(rows)) << "heard:" << describe(found);
  for (size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(std::string(rows[k].name) + ", the press took " + std::to_string(pressMs[k]) + " ms");
    EXPECT_LE(found[k].gapMs, silenceMs) << "silence at the jump";
    // Less than asked: what was heard is heard again (or, forward, the step fell short).
    EXPECT_LE(rows[k].jumpMs - found[k].jumpMs, rows[k].againMs + pressMs[k]) << "heard again";
    EXPECT_LE(found[k].jumpMs - rows[k].jumpMs, rows[k].skippedMs) << "skipped";
  }
}

// Recording: steps, a click in the seek bar's channel and the bar held down for 1.5 s each move
// where the next frames go, and nothing else: the take holds every second of the noise fed in, as
// much of it as a second client recording the microphone beside it got.
TEST_F(SeekSound, WhileRecordingStepsAndTheSeekBarLoseNothing) {
  startWith({});
  const double seconds = 7.0;
  const auto fed = signal_analysis::noise(kFormat, seconds, 0.5, 5);
  ASSERT_TRUE(signal_analysis::writeWave(file("feed.wav"), kFormat, fed));
  const std::string beside = file("beside.wav");
  sound_tools::Child reference;
  ASSERT_TRUE(reference.start(sound_tools::recordMicrophone(beside, kFormat.rate, 1)));
  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return player().Position() > 200; }, 30s, runEventsFor)) << "no frames arrived";
  sound_tools::Child feed;
  ASSERT_TRUE(feed.start(sound_tools::feedMicrophone(file("feed.wav"))));
  wait(1200ms);
  QTest::mouseClick(form().BitBtn3, Qt::LeftButton);  // a second back
  wait(700ms);
  QTest::mouseClick(form().BitBtn4, Qt::LeftButton);  // a second on
  wait(700ms);
  QTest::mouseClick(form().TrackBar1, Qt::LeftButton, {}, channelPoint(false));
  wait(700ms);
  QTest::mousePress(form().TrackBar1, Qt::LeftButton, {}, channelPoint(false));
  wait(1500ms);
  QTest::mouseRelease(form().TrackBar1, Qt::LeftButton, {}, channelPoint(false));
  ASSERT_TRUE(waitUntil([&] { return feed.wait(0) >= 0; }, 30s, runEventsFor)) << "paplay did not end";
  wait(800ms);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  reference.stop();
  EXPECT_TRUE(seam_.messages.empty()) << "a loss was told";
  EXPECT_EQ(player().Device().droppedFrames(), 0u);

  const auto want = signal_analysis::fromPcm(fed, kFormat);
  const auto take = signal_analysis::fromPcm(player().Device().elementBytes(), kFormat);
  const auto inTake = signal_analysis::stretches(take.mono, want.mono, kFormat.rate);
  const auto inBeside = signal_analysis::stretches(loud(beside), want.mono, kFormat.rate);
  // Every second of the noise, counted in whatever order the take holds its pieces.
  const auto heldIn = [&](const std::vector<signal_analysis::Stretch>& stretches, size_t from, size_t to) {
    size_t held = 0;
    for (const auto& s : stretches) {
      const size_t lo = std::max(from, s.referenceFrom), hi = std::min(to, s.referenceTo);
      if (hi > lo) held += hi - lo;
    }
    return double(held) * 1000 / kFormat.rate;
  };
  // Every frame that came in is counted, placed or not. A cut splits what was recorded around it
  // (a press steps from where the bar was drawn, which may be inside the piece just recorded), and
  // a held press leaves 2 ms shards of it between its pieces, where the finder's 10 ms blocks place
  // nothing, or place a neighbour's frames over them. So the noise the take holds is counted as
  // its sounding frames, against the recording beside it: a frame lost leaves the take short, a
  // frame kept twice leaves it long. Both recordings hold the whole noise between silences.
  const auto soundingMs = [&](const std::vector<float>& mono) {
    return double(mono.size() - signal_analysis::silentFrames(mono, 0, mono.size(), kFormat.rate)) * 1000 /
           kFormat.rate;
  };
  const double inTakeMs = soundingMs(take.mono), besideMs = soundingMs(loud(beside));
  // 10 ms: a few frames at either end of the noise, where each resampler starts and ends (the two
  // agreed within 0.5 ms). A seek that stops and starts the capture left the take 62 ms short on
  // PulseAudio and 1.6 s on PipeWire.
  EXPECT_NEAR(inTakeMs, besideMs, 10.0) << "the take holds " << inTake.size() << " stretches of the noise";
  for (size_t second = 0; second < size_t(seconds); ++second) {
    // Every second is there, where no cut fell: the places between the cuts are not lost either.
    SCOPED_TRACE("second " + std::to_string(second));
    const size_t from = second * kFormat.rate, to = from + kFormat.rate;
    EXPECT_GE(heldIn(inTake, from, to), heldIn(inBeside, from, to) - 150.0);
  }
}

// Twenty steps while playing: the server sees no new client and no new stream of ours.
TEST_F(SeekSound, TwentyStepsWhilePlayingOpenNoConnectionAndNoStream) {
  startWith(signal_analysis::noise(kFormat, 30.0, 0.5, 9));
  QTest::mouseClick(form().BitBtn2, Qt::LeftButton);
  wait(800ms);
  // The server's own account of what comes and goes, from now on.
  const std::string events = file("events.txt");
  sound_tools::Child subscribe;
  ASSERT_TRUE(subscribe.start({"sh", "-c", "exec pactl subscribe > '" + events + "'"}));
  wait(800ms);
  for (int step = 0; step < 20; ++step) {
    QTest::mouseClick(step % 3 == 2 ? form().BitBtn3 : form().BitBtn4, Qt::LeftButton);
    wait(150ms);
  }
  wait(500ms);
  EXPECT_EQ(player().Device().mode(), WaveAudioDevice::Mode::kPlaying);
  subscribe.stop();
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  EXPECT_TRUE(seam_.messages.empty());
  std::FILE* in = std::fopen(events.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string all;
  char line[256];
  int newClients = 0, newStreams = 0;
  while (std::fgets(line, sizeof line, in)) {
    const std::string l(line);
    all += l;
    if (l.find("'new' on client") != std::string::npos) ++newClients;
    if (l.find("'new' on sink-input") != std::string::npos) ++newStreams;
  }
  std::fclose(in);
  EXPECT_EQ(newClients, 0) << all;
  EXPECT_EQ(newStreams, 0) << all;
}

}  // namespace
