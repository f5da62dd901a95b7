// Start-up: the entry function's order (title, window, message loop, exit 0, one guard), the
// template that is missing, empty or not a wave file, and Qt's Japanese translations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "platform/exception.h"
#include "platform/label.h"
#include "platform/media/media_player.h"
#include "platform/timer.h"
#include "tests/ui/form_fixture.h"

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

TEST_F(FormTest, BadTemplateIsReportedAndLeavesNoDeviceOpen) {
  for (TemplateKind kind : {TemplateKind::kMissing, TemplateKind::kEmptyFile, TemplateKind::kGarbage}) {
    SCOPED_TRACE(testing::Message() << kind);
    seam_.messages.clear();
    PutTemplate(kind);
    const QString expected = openFailureText();
    ASSERT_FALSE(expected.isEmpty());

    StartForm(kind);
    form().Timer1->SetEnabled(false);

    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages.front(), (ShownMessage{expected, kTitle, MessageIcon::Stop}));
    EXPECT_EQ(player().FileName, "p1108s.wav");
    EXPECT_FALSE(player().IsOpen());
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("PLAY"));

    // Each transport command changes its status text (and, for record and play, the interval and
    // Tag) first, then finds no device.
    const struct {
      QPushButton* button;
      const char* status;
      int32_t tag;
      int interval;
    } commands[] = {
        {form().BitBtn1, "REC", 2, 1000},  {form().BitBtn2, "PLAY", 1, 100},
        {form().BitBtn3, "FRW ", 1, 100},  {form().BitBtn4, "FFW ", 1, 100},
        {form().BitBtn5, "    ", 0, 100},
    };
    for (const auto& command : commands) {
      SCOPED_TRACE(command.status);
      seam_.messages.clear();
      QTest::mouseClick(command.button, Qt::LeftButton);
      EXPECT_EQ(seam_.messages, (std::vector<ShownMessage>{{kNoDeviceText, kTitle, MessageIcon::Stop}}));
      EXPECT_EQ(form().Label5->Caption(), QString::fromUtf8(command.status));
      EXPECT_EQ(player().Tag, command.tag);
      EXPECT_EQ(form().Timer1->Interval(), command.interval);
    }
  }
}

// The whole entry function on the test's application object: the window shows once the message
// loop runs, after any error of the template's open has been shown, and the function returns 0
// when the window is closed.
TEST_F(FormTest, EntryShowsTheWindowAfterStartUpAndReturnsZeroWhenItCloses) {
  for (TemplateKind kind : {TemplateKind::kShipped, TemplateKind::kGarbage}) {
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

    const int exitCode = RunApplication(*qApp, [] { return std::make_unique<VirtualBackend>(); });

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
  }
}

TEST_F(FormTest, ErrorEscapingTheWindowsCreationIsShownAndTheEntryStillReturnsZero) {
  const int exitCode = RunApplication(*qApp, []() -> std::unique_ptr<AudioBackend> {
    throw Exception("音声を扱えません");
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(seam_.messages,
            (std::vector<ShownMessage>{{QStringLiteral("音声を扱えません."), kTitle, MessageIcon::Stop}}));
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TForm1*>(top), nullptr);
}

TEST(StartUpTest, StandardButtonsAndDialogsSpeakJapanese) {
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("保存(&S)"));
  EXPECT_EQ(QLocale().formattedDataSize(44), QStringLiteral("44 バイト"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Ternwick"));
}

}  // namespace
