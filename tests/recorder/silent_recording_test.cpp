// A recording told at its stop when the microphone gave only silence (every sample below -60 dBFS):
// one line on standard error naming the source; a recording with sound says nothing. Real clicks
// on a TForm1 on the VirtualBackend, fed a known level in the stream's 16-bit samples.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/timer.h"
#include "recorder/texts.h"
#include "tests/support/form_fixture.h"

namespace {

constexpr uint32_t kRate = 11025;

// `seconds` of a 440 Hz sine in 16-bit stereo whose peak is `amplitude` (0: digital silence).
std::vector<uint8_t> sineAt(int amplitude, double seconds) {
  const size_t frames = size_t(seconds * kRate);
  std::vector<uint8_t> pcm(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / kRate)));
    std::memcpy(&pcm[i * 4], &v, 2);
    std::memcpy(&pcm[i * 4 + 2], &v, 2);
  }
  return pcm;
}

// The lines standard error got that tell of a silent recording.
int silentLines(const std::string& err) {
  int n = 0;
  for (size_t at = err.find(kSilentRecordingLog); at != std::string::npos; at = err.find(kSilentRecordingLog, at + 1)) ++n;
  return n;
}

class SilentRecordingTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartForm(TemplateKind::kShipped);
    form().Timer1->SetEnabled(false);
  }
  // Records one second of `pcm` and stops it with `stopper`; returns what standard error got.
  std::string recordAndStop(std::vector<uint8_t> pcm, QPushButton* stopper) {
    backend_->setInput(std::move(pcm));
    testing::internal::CaptureStderr();
    QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
    backend_->pump(kRate, 512);
    QTest::mouseClick(stopper, Qt::LeftButton);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SilentRecordingTest, OnlyARecordingBelowMinus60DbfsIsToldAndOnce) {
  const struct {
    const char* name;
    int amplitude;  // of 32768
    bool told;
  } rows[] = {
      {"digital silence", 0, true},
      {"-61 dBFS, a muted input's hum", 29, true},
      {"-59 dBFS, a quiet room", 37, false},
      {"-20 dBFS, a voice", 3277, false},
      {"full scale", 32767, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (QPushButton* stopper : {form().BitBtn5, form().BitBtn2}) {
      SCOPED_TRACE(stopper == form().BitBtn5 ? "stopped" : "played");
      const std::string err = recordAndStop(sineAt(row.amplitude, 1.0), stopper);
      EXPECT_EQ(silentLines(err), row.told ? 1 : 0) << err;
      if (row.told) {
        EXPECT_NE(err.find("source=virtual-microphone"), std::string::npos) << err;
      }
      // The same recording is told once, however often it is stopped again.
      testing::internal::CaptureStderr();
      QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
      QTest::mouseClick(form().BitBtn2, Qt::LeftButton);
      QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
      EXPECT_EQ(silentLines(testing::internal::GetCapturedStderr()), 0);
    }
  }
}

// One loud moment anywhere makes the recording one with sound, across a seek that cut it in two;
// a recording with nothing in it at all (stopped before any frame came) is no silent microphone.
TEST_F(SilentRecordingTest, ALoudMomentAnywhereOrNoFramesAtAllIsNotTold) {
  std::vector<uint8_t> pcm = sineAt(0, 2.0);
  const std::vector<uint8_t> click = sineAt(20000, 0.01);
  std::copy(click.begin(), click.end(), pcm.begin() + ptrdiff_t(kRate / 2 * 4));  // in the first take
  backend_->setInput(pcm);
  testing::internal::CaptureStderr();
  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  backend_->pump(kRate, 512);
  QTest::mouseClick(form().BitBtn3, Qt::LeftButton);  // a step back cuts the take
  backend_->pump(kRate, 512);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  EXPECT_EQ(silentLines(testing::internal::GetCapturedStderr()), 0);

  testing::internal::CaptureStderr();
  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  EXPECT_EQ(silentLines(testing::internal::GetCapturedStderr()), 0);
}

// A silent recording that 新規作成 ends is no stop of the transport's: nothing is told then, nor at
// the next stop, which stops no recording.
TEST_F(SilentRecordingTest, ARecordingNewFileDroppedIsNotToldLater) {
  backend_->setInput(sineAt(0, 1.0));
  testing::internal::CaptureStderr();
  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  backend_->pump(kRate, 512);
  QTest::mouseClick(form().Button1, Qt::LeftButton);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  QTest::mouseClick(form().BitBtn2, Qt::LeftButton);
  EXPECT_EQ(silentLines(testing::internal::GetCapturedStderr()), 0);
}

}  // namespace
