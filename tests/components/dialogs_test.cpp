// Message boxes and file dialogs: the real Qt dialogs as users meet them (driven by key events
// once they are up), Qt's form of the filter, and the seam that answers them in other tests.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "components/dialogs.h"
#include "tests/support/answering_seam.h"
#include "tests/support/widget_probe.h"

namespace {

// Runs each case in a fresh empty folder as the current directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  }
  void TearDown() override { QDir::setCurrent(previous_); }
  QString path(const QString& name) const { return QDir(dir_.path()).absoluteFilePath(name); }
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray read(const QString& name) {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

QLineEdit* nameField(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

}  // namespace

TEST(Dialogs, FilterInQtsForm) {
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"ＷＡＶＥファイル|*.wav", {"ＷＡＶＥファイル (*.wav)"}},
      {"", {}},
      {"音声|*.wav;*.wave|すべて|*", {"音声 (*.wav *.wave)", "すべて (*)"}},
      {"description only", {}},
      {"empty pattern||wave|*.wav", {"wave (*.wav)"}},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(qtNameFilters(filter), expected) << filter.toStdString();
}

TEST(Dialogs, MessageBoxIsApplicationModalWithCaptionIconAndOneOk) {
  struct Case {
    MessageIcon icon;
    QMessageBox::Icon shown;
  };
  for (const Case& c : {Case{MessageIcon::None, QMessageBox::NoIcon},
                        Case{MessageIcon::Stop, QMessageBox::Critical}}) {
    SCOPED_TRACE(int(c.shown));
    QWidget window;
    window.resize(159, 254);
    auto* button = new QPushButton("新規作成", &window);
    button->setGeometry(0, 184, 145, 25);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    showForInput(window);
    bool seen = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->windowTitle(), "エラー");
      EXPECT_EQ(box->text(), "ベータ版では選択できません");
      EXPECT_EQ(box->icon(), c.shown);
      EXPECT_EQ(box->parentWidget(), nullptr);  // the application's, not the window's
      ASSERT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
      // A real click on the window while the box is up goes nowhere.
      QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
      QTest::keyClick(box, Qt::Key_Return);
    });
    showMessageBox("ベータ版では選択できません", "エラー", c.icon);
    EXPECT_TRUE(seen);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));  // the window is active again
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicks, 1);  // and takes clicks again
  }
}

// The box for what the poll finds while a take runs: the window goes on taking clicks and keys
// while it is up, it covers none of the window (beside it, wherever on the screen the window
// stands), and its answer is told once. Where no side has room it comes up where Qt puts it.
TEST(Dialogs, ABoxBesideTheWindowLeavesItsClicksAndKeysToIt) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* where;
    QPoint at;
  } cases[] = {
      {"left of the screen", room.topLeft() + QPoint(20, 20)},
      {"right edge", QPoint(room.right() - 170, room.top() + 20)},
      {"bottom right corner", room.bottomRight() - QPoint(170, 270)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QWidget window;
    window.resize(159, 254);
    window.move(c.at);
    auto* button = new QPushButton("停止", &window);
    button->setGeometry(0, 184, 145, 25);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    showForInput(window);
    int closed = 0;
    showMessageBoxBeside("ﾃﾞｨｽｸがいっぱいです", "Ternwick", MessageIcon::Stop, [&] { ++closed; });
    QMessageBox* box = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* shown = qobject_cast<QMessageBox*>(top); shown && shown->isVisible()) box = shown;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "ﾃﾞｨｽｸがいっぱいです");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(box->frameGeometry().intersects(window.frameGeometry())) << "the box covers the window";
    EXPECT_TRUE(room.contains(box->frameGeometry()));
    EXPECT_EQ(QApplication::activeWindow(), &window) << "the box took the keyboard";
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicks, 1) << "the click meant for the window went to the box";
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(closed, 1);
    QTest::qWait(50);
    EXPECT_EQ(closed, 1);
  }
}

using RealFileDialog = InTempDir;

// The save dialog as the window offers it: over a shown window of the form's size, with the
// default name.
struct SaveDialogOverWindow {
  SaveDialogOverWindow() {
    window.resize(159, 254);
    showForInput(window);
    dialog.FileName = "新規.wav";
  }
  QWidget window;
  TSaveDialog dialog{&window};
};

// Both dialogs lead to the working folder and to where unsaved audio is kept, before Qt's own
// places; a folder that is not there (nothing kept yet) is left out, and so is one that has gone
// since an earlier dialog showed it.
TEST_F(RealFileDialog, TheSideBarOffersTheGivenFoldersThatExistFirst) {
  ASSERT_TRUE(QDir::current().mkdir("未保存"));
  setFileDialogPlaces({path("."), path("未保存"), path("elsewhere/未保存")});
  QWidget window;
  TOpenDialog open(&window);
  TSaveDialog save(&window);
  const QList<QUrl> expected{QUrl::fromLocalFile(QDir(path(".")).canonicalPath()),
                             QUrl::fromLocalFile(QDir(path("未保存")).canonicalPath())};
  for (const bool isOpen : {true, false}) {
    SCOPED_TRACE(isOpen ? "open" : "save");
    whenModal<QFileDialog>([&](QFileDialog* shown) {
      EXPECT_EQ(shown->sidebarUrls().mid(0, 2), expected);
      EXPECT_FALSE(shown->sidebarUrls().contains(QUrl::fromLocalFile(path("elsewhere/未保存"))));
      shown->reject();
    });
    if (isOpen) {
      open.Execute();
    } else {
      save.Execute();
    }
  }
  setFileDialogPlaces({});
}

// A name without an extension gets the default one, as Qt's dialog itself adds it.
TEST_F(RealFileDialog, ANameWithoutAnExtensionGetsTheDefaultOne) {
  SaveDialogOverWindow over;
  over.dialog.DefaultExt = "wav";
  over.dialog.FileName = "テスト";
  whenModal<QFileDialog>([&](QFileDialog* shown) { QTest::keyClick(nameField(shown), Qt::Key_Return); });
  ASSERT_TRUE(over.dialog.Execute());
  EXPECT_EQ(QFileInfo(over.dialog.FileName), QFileInfo(path("テスト.wav")));
}

TEST_F(RealFileDialog, SaveOffersTheNameAndEnterTakesIt) {
  SaveDialogOverWindow over;
  TSaveDialog& dialog = over.dialog;
  whenModal<QFileDialog>([&](QFileDialog* shown) {
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(QDir(shown->directory()).canonicalPath(), QDir::current().canonicalPath());
    QLineEdit* field = nameField(shown);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "新規.wav");
    QTest::keyClick(field, Qt::Key_Return);
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(QFileInfo(dialog.FileName), QFileInfo(path("新規.wav")));
}

TEST_F(RealFileDialog, ListsSizesDatesAndTypesInTheProgramsLocaleAndCutsNothing) {
  // Qt's dialogs keep their column and sidebar widths in the user's settings; this is the dialog as
  // a new user first meets it.
  qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  write("録音.wav", QByteArray(44, '\0'));
  ASSERT_TRUE(QDir(path(".")).mkdir("フォルダー"));
  SaveDialogOverWindow over;
  TSaveDialog& dialog = over.dialog;
  whenModal<QFileDialog>([&](QFileDialog* shown) {
    auto* list = shown->findChild<QTreeView*>("treeView");
    auto* sidebar = shown->findChild<QListView*>("sidebar");
    ASSERT_TRUE(list && sidebar);
    QAbstractItemModel* model = list->model();
    const QModelIndex folder = list->rootIndex();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(folder), 2, 5000);
    QApplication::processEvents();
    const auto cell = [&](int row, int column) { return model->index(row, column, folder); };
    for (int row = 0; row < 2; ++row) {
      const bool isFolder = cell(row, 0).data().toString() == "フォルダー";
      SCOPED_TRACE(cell(row, 0).data().toString().toStdString());
      EXPECT_EQ(cell(row, 1).data().toString(), isFolder ? "" : "44 バイト");
      EXPECT_EQ(cell(row, 2).data().toString(), isFolder ? "フォルダー" : "WAV オーディオ");
      EXPECT_TRUE(QRegularExpression(R"(^\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d\d$)")
                      .match(cell(row, 3).data().toString()).hasMatch())
          << cell(row, 3).data().toString().toStdString();
      // Nothing cut: each cell's column is as wide as the cell wants, the name included.
      for (int column = 0; column < 4; ++column) {
        EXPECT_GE(list->header()->sectionSize(column), list->sizeHintForIndex(cell(row, column)).width())
            << "column " << column;
      }
    }
    for (int column = 0; column < 4; ++column) {
      const QString title = model->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(list->header()->sectionSize(column), list->fontMetrics().horizontalAdvance(title)) << column;
    }
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
      const QModelIndex place = sidebar->model()->index(row, 0);
      SCOPED_TRACE(place.data().toString().toStdString());
      EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForIndex(place).width());
    }
    shown->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  QLocale::setDefault(previous);
}

// The component's side of the question: what Execute says and names. The recorder's side (the
// file replaced or left as it was) is FileMenuRealDialog.SavingOverAnExistingFileAsksFirst.
TEST_F(RealFileDialog, SaveAsksBeforeOverwriting) {
  for (const OverwriteAnswer& c : kOverwriteAnswers) {
    SCOPED_TRACE(c.name);
    write("take1.wav", "RIFF old");
    TSaveDialog dialog(nullptr);
    dialog.FileName = "take1.wav";
    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog* shown) { saveOverExisting(shown, c, "take1.wav", &asked); });
    EXPECT_EQ(dialog.Execute(), c.chosen);
    EXPECT_TRUE(asked);
    EXPECT_EQ(QFileInfo(dialog.FileName), QFileInfo(c.chosen ? path("take1.wav") : "take1.wav"));
    EXPECT_EQ(read("take1.wav"), "RIFF old");  // the dialog itself never touches the file
  }
}

TEST_F(RealFileDialog, OpenOffersWaveFilesAndCancelKeepsTheName) {
  write("take2.wav", "RIFF");
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "enter");
    TOpenDialog dialog(nullptr);
    dialog.Filter = "ＷＡＶＥファイル|*.wav";
    dialog.FileName = "take2.wav";
    whenModal<QFileDialog>([&](QFileDialog* shown) {
      EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptOpen);
      EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(shown->nameFilters(), QStringList{"ＷＡＶＥファイル (*.wav)"});
      EXPECT_EQ(nameField(shown)->text(), "take2.wav");
      QTest::keyClick(nameField(shown), cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Execute(), !cancel);
    EXPECT_EQ(dialog.FileName, cancel ? QString("take2.wav") : path("take2.wav"));
  }
}

// The file type chosen in the save dialog is the kind saved: a name typed without an extension
// takes the type's, and a name with one has it replaced by the type's; "all files" changes none.
TEST_F(RealFileDialog, TheChosenFileTypeGivesTheNameItsExtension) {
  const struct {
    int type;        // the file type chosen, counted from the first
    const char* typed;  // what is in the name field then; null: the offered name as it is
    const char* expected;
  } cases[] = {{0, "take", "take.wav"},   {1, "take", "take.flac"},         {2, "take", "take.wav"},
               {1, nullptr, "新規.flac"}, {0, nullptr, "新規.wav"},          {1, "memo.txt", "memo.flac"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TSaveDialog dialog(nullptr);
    dialog.Filter = "ＷＡＶＥファイル|*.wav|FLAC|*.flac|すべてのファイル|*";
    dialog.DefaultExt = "wav";
    dialog.FileName = "新規.wav";
    whenModal<QFileDialog>([&](QFileDialog* shown) {
      auto* combo = shown->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(combo, nullptr);
      if (c.typed) nameField(shown)->setText(c.typed);
      combo->setFocus();
      for (int i = 0; i < c.type; ++i) QTest::keyClick(combo, Qt::Key_Down);
      QTest::keyClick(nameField(shown), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, path(c.expected)) << dialog.FileName.toStdString();
  }
}

TEST_F(RealFileDialog, OfferedPathOpensInItsFolder) {
  ASSERT_TRUE(QDir::current().mkdir("takes"));
  TSaveDialog dialog(nullptr);
  dialog.FileName = path("takes/song.wav");
  whenModal<QFileDialog>([&](QFileDialog* shown) {
    EXPECT_EQ(QDir(shown->directory()).canonicalPath(), QDir(path("takes")).canonicalPath());
    EXPECT_EQ(nameField(shown)->text(), "song.wav");
    shown->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, path("takes/song.wav"));
}

TEST(Dialogs, SeamAnswersInsteadOfTheRealDialogs) {
  AnsweringSeam seam;
  installDialogSeam(&seam);
  showMessageBox("text", "caption", MessageIcon::Stop);
  TSaveDialog save(nullptr);
  save.FileName = "新規.wav";
  seam.fileAnswer = "chosen.wav";
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "chosen.wav");
  TOpenDialog open(nullptr);
  open.Filter = "ＷＡＶＥファイル|*.wav";
  open.FileName = "before.wav";
  seam.fileAnswer.reset();
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, "before.wav");
  installDialogSeam(nullptr);

  EXPECT_EQ(seam.messages, (std::vector<ShownMessage>{{"text", "caption", MessageIcon::Stop}}));
  ASSERT_EQ(seam.fileDialogs.size(), 2u);
  EXPECT_EQ(seam.fileDialogs[0].kind, DialogSeam::FileDialogKind::Save);
  EXPECT_EQ(seam.fileDialogs[0].offered, "新規.wav");
  EXPECT_EQ(seam.fileDialogs[1].kind, DialogSeam::FileDialogKind::Open);
  EXPECT_EQ(seam.fileDialogs[1].filter, "ＷＡＶＥファイル|*.wav");
  EXPECT_EQ(seam.fileDialogs[1].offered, "before.wav");
}
