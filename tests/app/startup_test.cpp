// Start-up: the entry function's order (title, window, message loop, exit 0, one guard), a template
// that will not open, and Qt's Japanese translations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "components/label.h"
#include "components/timer.h"
#include "media/core/exception.h"
#include "media/device/media_player.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"

namespace {

// What the device says of the template in the working folder: the text that the error display
// must show, with its full stop.
QString openFailureText() {
  TMediaPlayer probe(std::make_unique<VirtualBackend>());
  probe.FileName = "p1108s.wav";
  try {
    probe.Open();
  } catch (const EMCIDeviceError& error) {
    return QString::fromStdString(error.Message()) + '.';
  }
  return {};
}

// Each way a template can be bad is the reader's table (tests/media/wave_file_test.cpp), and what
// the transport does with no device is the transport's (tests/recorder/transport_test.cpp); here
// the start-up shows the cause.
TEST_F(FormTest, BadTemplateIsReportedAndLeavesNoDeviceOpen) {
  PutTemplate(TemplateKind::kGarbage);
  const QString expected = openFailureText();
  ASSERT_FALSE(expected.isEmpty());

  StartForm(TemplateKind::kGarbage);
  form().Timer1->SetEnabled(false);

  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_EQ(seam_.messages.front(), (ShownMessage{expected, kTitle, MessageIcon::Stop}));
  EXPECT_EQ(player().FileName, "p1108s.wav");
  EXPECT_FALSE(player().IsOpen());
  EXPECT_EQ(form().Label5->Caption(), QStringLiteral("PLAY"));
}

// The whole entry function on the test's application object: the window shows once the message
// loop runs, after any error of the template's open has been shown, and the function returns 0
// when the window is closed.
TEST_F(FormTest, EntryShowsTheWindowAfterStartUpAndReturnsZeroWhenItCloses) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](TemplateKind kind) {
    SCOPED_TRACE(testing::Message() << kind);
    seam_.messages.clear();
    PutTemplate(kind);
    const QString expected = kind == TemplateKind::kGarbage ? openFailureText() : QString();
    bool windowUpAtDisplay = true;
    seam_.whileShown = [&] {
      if (seam_.messages.size() != 1) return;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TForm1*>(top)) windowUpAtDisplay = top->isVisible();
    };
    bool shownInLoop = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TForm1*>(top); window && window->isVisible()) {
          shownInLoop = true;
          window->close();
        }
      }
    });

    const int exitCode = runApplication(*qApp, [] { return std::make_unique<VirtualBackend>(); });

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(shownInLoop);
    if (kind == TemplateKind::kGarbage) {
      ASSERT_FALSE(seam_.messages.empty());
      EXPECT_EQ(seam_.messages.front(), (ShownMessage{expected, kTitle, MessageIcon::Stop}));
      EXPECT_FALSE(windowUpAtDisplay);
    } else {
      EXPECT_TRUE(seam_.messages.empty());
    }
    seam_.whileShown = nullptr;
  };
  for (TemplateKind kind : {TemplateKind::kShipped, TemplateKind::kGarbage}) checkRow(kind);
}

TEST_F(FormTest, ErrorEscapingTheWindowsCreationIsShownAndTheEntryStillReturnsZero) {
  const int exitCode = runApplication(*qApp, []() -> std::unique_ptr<AudioBackend> {
    throw Exception("音声を扱えません");
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(seam_.messages,
            (std::vector<ShownMessage>{{QStringLiteral("音声を扱えません."), kTitle, MessageIcon::Stop}}));
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TForm1*>(top), nullptr);
}

// --format's start: an empty element of the named format, as if an empty file of it had been
// opened; a recording goes into it and the first save offers 新規.wav in that format.
TEST_F(FormTest, AnEmptyStartHasTheNamedFormatAndRecordsAndSavesInIt) {
  StartForm(TemplateKind::kShipped);
  form().Timer1->SetEnabled(false);
  for (const WaveFormat format : {WaveFormat{44100, 2, 16, false}, WaveFormat{96000, 1, 24, false},
                                  WaveFormat{48000, 2, 32, true}}) {
    SCOPED_TRACE(testing::Message() << format.rate << " Hz " << format.bits << " bits " << format.channels);
    openEmptyStart(form(), format);
    ASSERT_TRUE(player().IsOpen());
    EXPECT_EQ(player().Device().format(), format);
    EXPECT_EQ(player().Length(), 0);
    EXPECT_EQ(player().FileName, "新規.wav");
    EXPECT_TRUE(seam_.messages.empty());

    QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
    backend_->pump(format.rate / 2, 512);  // half a second
    QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
    EXPECT_EQ(player().Length(), 500);
    player().FileName = "take.wav";
    player().Save();
    TMediaPlayer reader(std::make_unique<VirtualBackend>());
    reader.FileName = "take.wav";
    reader.Open();
    EXPECT_EQ(reader.Device().format(), format);
    EXPECT_EQ(reader.Length(), 500);
  }
}

TEST(StartUpTest, StandardButtonsAndDialogsSpeakJapanese) {
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("保存(&S)"));
  EXPECT_EQ(QLocale().formattedDataSize(44), QStringLiteral("44 バイト"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Ternwick"));
}

}  // namespace
