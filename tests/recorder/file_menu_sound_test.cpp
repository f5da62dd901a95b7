// "ファイルを保存" on a real recording: the window on PulseBackend against the private sound server
// (scripts/with_services.sh), a 440 Hz tone going into "mic". One save while the recording runs,
// one after it stopped; sox, another program, must read both as the tone the microphone got.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <chrono>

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

// Runs a program to its end; its standard output, trimmed, or an empty string when it failed.
QString run(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *error = program + ' ' + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

class FileMenuSound : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    TERNWICK_REQUIRE_SOUND_SERVER();
  }

  // Waits with the window's event loop running (the poll ticks as it would); false on timeout.
  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitUntil(done, timeout, runEventsFor);
  }
};

TEST_F(FileMenuSound, ARealRecordingSavedWhileRecordingAndAfterPlaysInSox) {
  PutTemplate(TemplateKind::kShipped);  // the empty template: the element is the recording
  form_ = createForm1(makePulseBackend());
  ASSERT_TRUE(seam_.messages.empty());

  QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return player().Position() > 200; }, 30s)) << "no frames arrived";
  const std::string tone = QDir::current().filePath("tone.wav").toStdString();
  signal_analysis::writeWave(tone, {44100, 2, 16}, signal_analysis::tone({44100, 2, 16}, 440, 2.0, 0.6));
  sound_tools::Child feed;
  ASSERT_TRUE(feed.start(sound_tools::feedMicrophone(tone)));
  int fed = -1;
  ASSERT_TRUE(waitFor([&] { return (fed = feed.wait(0.01)) != -1; }, 60s)) << "paplay did not end";
  ASSERT_EQ(fed, 0) << "paplay failed";
  QTest::qWait(500);

  const QString during = QDir::current().absoluteFilePath("while recording.wav");
  seam_.fileAnswer = during;
  form().SaveM->trigger();
  EXPECT_EQ(player().Device().mode(), WaveAudioDevice::Mode::kRecording);
  QTest::qWait(300);
  QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  const QString after = QDir::current().absoluteFilePath("録音.wav");
  seam_.fileAnswer = after;
  form().SaveM->trigger();
  EXPECT_TRUE(seam_.messages.empty());
  EXPECT_EQ(player().Device().droppedFrames(), 0u);

  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const QString& saved) {
    SCOPED_TRACE(saved.toStdString());
    QString error;
    // The template's format, as sox reads it from the header.
    EXPECT_EQ(run("soxi", {"-r", saved}, &error), "11025") << error.toStdString();
    EXPECT_EQ(run("soxi", {"-c", saved}, &error), "2") << error.toStdString();
    EXPECT_EQ(run("soxi", {"-b", saved}, &error), "8") << error.toStdString();
    EXPECT_EQ(run("soxi", {"-e", saved}, &error), "Unsigned Integer PCM") << error.toStdString();
    // sox decodes it: the tone is there, two seconds of 440 Hz.
    const QString decoded = saved + ".decoded.wav";
    ASSERT_TRUE(run("sox", {saved, "-b", "16", "-e", "signed-integer", decoded}, &error).isEmpty() && error.isEmpty())
        << error.toStdString();
    std::string why;
    const auto signal = signal_analysis::loadWave(decoded.toStdString(), &why);
    ASSERT_TRUE(signal) << why;
    const auto loud = signal_analysis::loudSpan(signal->mono, 11025, 0.1);
    ASSERT_TRUE(loud) << "no tone in the saved file";
    EXPECT_NEAR(loud->duration(), 2.0, 0.05);
    const auto from = size_t(loud->start * 11025);
    const auto to = size_t(loud->end * 11025);
    EXPECT_NEAR(signal_analysis::dominantFrequency({signal->mono.data() + from, to - from}, 11025), 440.0, 5.0);
  };
  for (const QString& saved : {during, after}) checkRow(saved);
  // The second save has all of the first and what came after it.
  QString error;
  EXPECT_LT(run("soxi", {"-D", during}, &error).toDouble(), run("soxi", {"-D", after}, &error).toDouble());
  EXPECT_NEAR(run("soxi", {"-D", after}, &error).toDouble(), player().Length() / 1000.0, 0.001);
}

}  // namespace
