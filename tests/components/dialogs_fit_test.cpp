// Every dialog fits the screen it opens on at a large scale factor: on a 1024 x 768 screen at
// QT_SCALE_FACTOR=2 (set up by this program's main), where Qt's own sizes put the file dialogs'
// buttons past the screen's edge.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>

#include "components/dialogs.h"
#include "tests/support/widget_probe.h"

namespace {

class DialogsOnASmallScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(folder_.path());
    // The screen the test is meant for, or it tests nothing.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(512, 384))
        << "not the screen main() asked for";
    window_.setGeometry(100, 100, 151, 227);
    window_.show();
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  // The whole of `dialog`, its frame included, and every button of it lies on the screen.
  static void expectOnScreen(QWidget* dialog) {
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
        << "frame " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(dialog)) continue;
      const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
      EXPECT_TRUE(screen.contains(onScreen)) << button->text().toStdString();
    }
  }

  QWidget window_;

 private:
  QTemporaryDir folder_;
  QString previous_;
};

TEST_F(DialogsOnASmallScreen, TheFileDialogsFit) {
  TOpenDialog open(&window_);
  open.Filter = QStringLiteral("ＷＡＶＥファイル|*.wav|すべてのファイル|*");
  TSaveDialog save(&window_);
  save.FileName = QStringLiteral("新規.wav");
  const struct {
    const char* name;
    std::function<bool()> execute;
  } dialogs[] = {{"open", [&] { return open.Execute(); }}, {"save", [&] { return save.Execute(); }}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    bool seen = false;
    whenModal<QFileDialog>([&](QFileDialog* shown) {
      seen = true;
      expectOnScreen(shown);
      shown->reject();
    });
    d.execute();
    EXPECT_TRUE(seen);
  }
}

TEST_F(DialogsOnASmallScreen, AMessageBoxWithALongTextFits) {
  bool seen = false;
  whenModal<QMessageBox>([&](QMessageBox* box) {
    seen = true;
    expectOnScreen(box);
    box->accept();
  });
  showMessageBox(QStringLiteral("ﾌｧｲﾙを保存できません: /home/someone/音楽/Ternwick/とても長い名前の録音ファイル 2026-12-20 07-12-33.wav."),
                 QStringLiteral("Ternwick"), MessageIcon::Stop);
  EXPECT_TRUE(seen);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The offscreen platform, given one screen of 1024 x 768; everything at twice its size.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TERNWICK_SMALL_SCREEN);
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
