// "ファイルを保存" with the real dialog, no seam: Qt's own file dialog in Japanese, the offered
// name in its name field, Enter saving under it, and the dialog's own question before it
// replaces a file, driven with key events as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "components/timer.h"
#include "media/core/texts.h"
#include "media/device/wave_audio_device.h"
#include "tests/recorder/file_menu_support.h"
#include "tests/support/form_fixture.h"
#include "tests/support/widget_probe.h"

namespace file_menu_test {
namespace {

constexpr Pcm kTemplate{11025, 2, 8};

class FileMenuRealDialog : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartForm(TemplateKind::kFiveSeconds);
    form().Timer1->SetEnabled(false);
    // Every dialog from here on is the real one. An error display would be real too and would
    // hold the test up, so none may come.
    installDialogSeam(nullptr);
    showForInput(form());
    // A dialog that stays up when it should have gone (a name that Enter cannot take) fails the
    // test instead of holding it.
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
      if (!QApplication::activeModalWidget()) return;
      ADD_FAILURE() << "a dialog stayed up";
      for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
    });
    watchdog_.start(15'000);
  }
  void TearDown() override {
    watchdog_.stop();
    FormTest::TearDown();
  }

  // Records `frames` more frames of a known signal at the end of the element.
  void recordMore(uint64_t frames, uint8_t seed) {
    player().SetPosition(player().Length());
    backend_->setInput(kTemplateWave, countingPcm(kTemplate, frames, seed));
    QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
    backend_->pump(frames, 512);
    QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
  }

  static QLineEdit* nameField(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

  QTimer watchdog_;
};

TEST_F(FileMenuRealDialog, TheOfferedNameIsInTheFieldAndEnterSavesIt) {
  bool shown = false;
  whenModal<QFileDialog>([&](QFileDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
    // Qt's Japanese translation is in place: the accept button says 保存.
    const auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_FALSE(buttons->buttons().isEmpty());
    EXPECT_TRUE(buttons->buttons().front()->text().contains(QStringLiteral("保存")))
        << buttons->buttons().front()->text().toStdString();
    QLineEdit* field = nameField(dialog);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("新規.wav"));
    QTest::keyClick(field, Qt::Key_Return);
  });
  form().SaveM->trigger();

  ASSERT_TRUE(shown);
  const QString saved = QDir::current().absoluteFilePath(QStringLiteral("新規.wav"));
  expectWave(saved, kTemplate, player().Device().elementBytes());
  EXPECT_EQ(QFileInfo(QString::fromStdString(player().FileName)), QFileInfo(saved));
}

// The second save offers the same name again; the file is there now, so the dialog asks first.
// Yes replaces it with what the element holds now; No keeps it as it was, and cancelling the
// dialog then saves nothing.
// The recorder's side of the dialog's question (RealFileDialog.SaveAsksBeforeOverwriting has the
// component's): the file is replaced by the element, or left as it was.
TEST_F(FileMenuRealDialog, SavingOverAnExistingFileAsksFirst) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const OverwriteAnswer& c) {
    SCOPED_TRACE(c.name);
    const QString saved = QDir::current().absoluteFilePath(QString::fromUtf8(c.name) + ".wav");
    player().FileName = saved.toStdString();
    whenModal<QFileDialog>([](QFileDialog* dialog) { QTest::keyClick(nameField(dialog), Qt::Key_Return); });
    form().SaveM->trigger();
    const Bytes first = readAll(saved);
    ASSERT_FALSE(first.empty());
    recordMore(1103, 9);

    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
      EXPECT_EQ(nameField(dialog)->text(), QFileInfo(saved).fileName());
      saveOverExisting(dialog, c, QFileInfo(saved).fileName(), &asked);
    });
    form().SaveM->trigger();

    EXPECT_TRUE(asked);
    if (c.chosen) {
      expectWave(saved, kTemplate, player().Device().elementBytes());
    } else {
      EXPECT_TRUE(readAll(saved) == first);
    }
    // Nothing half-written is left beside it.
    const QStringList files = QDir::current().entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(std::any_of(files.begin(), files.end(), [](const QString& f) { return f.startsWith(u'.'); }))
        << files.join(u' ').toStdString();
  };
  for (const OverwriteAnswer& c : kOverwriteAnswers) checkRow(c);
}

// A name that is a FIFO is no file to replace: the dialog does not ask, the save refuses it with
// a text that says what it is, and the FIFO stays; the next modal box is that refusal.
TEST_F(FileMenuRealDialog, ANameThatIsNoFileIsRefusedWithoutTheOverwriteQuestion) {
  const QString fifo = QDir::current().absoluteFilePath(QStringLiteral("fifo.wav"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  player().FileName = fifo.toStdString();
  QString shown;
  whenModal<QFileDialog>([&](QFileDialog* dialog) {
    whenModal<QMessageBox>(
        [&](QMessageBox* box) {
          shown = box->text();
          box->close();
        },
        dialog);
    QTest::keyClick(nameField(dialog), Qt::Key_Return);
  });
  form().SaveM->trigger();
  QTest::qWait(50);
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8(deviceErrorText(DeviceError::kSaveNotRegularFile))))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("FIFO"))) << shown.toStdString();
  struct stat st;
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The window's two dialogs are components: each is made once and is the same dialog at every
// use. A path typed into it and cancelled is gone at the next use, which offers what the command
// offers.
TEST_F(FileMenuRealDialog, EachDialogIsTheSameOneAtEveryUse) {
  const struct {
    const char* what;
    QAction* TForm1::*command;
    QString offered;  // in the name field at every use
  } cases[] = {
      {"ファイルを開く", &TForm1::FileOpenM, QString()},
      {"ファイルを保存", &TForm1::SaveM, QStringLiteral("新規.wav")},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    // Watched, not held: a dialog made for one use and destroyed after it reads null here.
    std::vector<QPointer<QFileDialog>> shown;
    for (int use = 0; use < 3; ++use) {
      whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shown.push_back(dialog);
        QLineEdit* field = nameField(dialog);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.offered);
        QTest::keyClicks(field, QDir::current().absoluteFilePath("typed then cancelled.wav"));
        QTest::keyClick(field, Qt::Key_Escape);
      });
      (form().*c.command)->trigger();
    }
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_FALSE(shown[0].isNull());
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
  };
  for (const auto& c : cases) checkRow(c);
  // Two dialogs in all, the window's own: they go when it goes.
  EXPECT_NE(form().OpenDialog1->Dialog(), form().SaveDialog1->Dialog());
  EXPECT_EQ(form().findChildren<QFileDialog*>().size(), 2);
}

}  // namespace
}  // namespace file_menu_test
