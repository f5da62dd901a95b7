// "新規作成" during a real recording: the window on PulseBackend against the private sound server
// (scripts/with_services.sh), with a tone going into "mic". Reopening must end the capture stream
// that is running, drop the take, and leave a device on which the next recording captures again.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "components/label.h"
#include "components/timer.h"
#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"
#include "tests/support/require_services.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_tools.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// The largest distance of an 8-bit sample from silence (128).
int loudest(const std::vector<uint8_t>& samples) {
  int peak = 0;
  for (uint8_t s : samples) peak = std::max(peak, std::abs(int(s) - 128));
  return peak;
}

class FormatSound : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    TERNWICK_REQUIRE_SOUND_SERVER();
  }
};

TEST_F(FormatSound, NewFileDuringARealRecordingDropsTheTakeAndTheNextRecordingCaptures) {
  PutTemplate(TemplateKind::kShipped);  // the empty template
  form_ = createForm1(makePulseBackend());
  form().Timer1->SetEnabled(false);
  ASSERT_TRUE(seam_.messages.empty());
  const std::string tone = QDir::current().filePath("tone.wav").toStdString();
  signal_analysis::writeWave(tone, {44100, 2, 16}, signal_analysis::tone({44100, 2, 16}, 440, 20.0, 0.6));
  sound_tools::Child feed;
  ASSERT_TRUE(feed.start(sound_tools::feedMicrophone(tone)));

  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return player().Position() > 1000; }, 30s)) << "no frames arrived";
  ASSERT_GT(loudest(player().Device().elementBytes()), 40) << "the tone is not in the take";

  QTest::mouseClick(form().Button1, Qt::LeftButton);

  EXPECT_TRUE(seam_.messages.empty());
  EXPECT_EQ(player().Device().mode(), WaveAudioDevice::Mode::kIdle);
  EXPECT_EQ(player().FileName, "新規.wav");
  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("REC"));
  EXPECT_EQ(player().Tag, kTagRecording);
  // Nothing of the take, and nothing arriving late from the stream that was running.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(player().Length(), 0);
  EXPECT_EQ(player().Position(), 0);

  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return player().Position() > 1000; }, 30s)) << "the new element records nothing";
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  EXPECT_GT(loudest(player().Device().elementBytes()), 40);
  EXPECT_EQ(player().Device().droppedFrames(), 0u);
  EXPECT_TRUE(seam_.messages.empty());
}

}  // namespace
