// The guard and the error display: what reaches the user for each kind of error, that a grab
// never keeps the mouse from the display, and that only one display is up at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "components/guard.h"
#include "media/core/exception.h"
#include "media/device/media_player.h"
#include "tests/support/form_fixture.h"

namespace {

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override { installDialogSeam(&seam_); }
  void TearDown() override { installDialogSeam(nullptr); }
  AnsweringSeam seam_;
};

TEST_F(GuardTest, ShowsTheMessageWithAFullStopUnderTheApplicationTitle) {
  const struct {
    const char* what;
    std::function<void()> raise;
    const char* shown;
    const char* logged;  // what standard error keeps after the time stamp; empty: nothing
  } cases[] = {
      {"the class library's error", [] { throw Exception("録音を開始できません"); }, "録音を開始できません.", ""},
      {"a message that ends in a full stop", [] { throw Exception("終わり."); }, "終わり..", ""},
      {"the media player's error", [] { throw EMCIDeviceError("MCI ﾃﾞﾊﾞｲｽがありません"); }, "MCI ﾃﾞﾊﾞｲｽがありません.", ""},
      {"no timer to be had", [] { throw EOutOfResources("ﾀｲﾏｰを取得できません"); }, "ﾀｲﾏｰを取得できません.", ""},
      // The standard library's own words are a developer's: standard error gets them.
      {"a standard library error", [] { throw std::out_of_range("vector::_M_range_check: __n (which is 3)"); },
       "原因不明のｴﾗｰ.",
       " ternwick: 原因不明のｴﾗｰ | code=std::exception text=vector::_M_range_check: __n (which is 3)\n"},
      {"memory ran out", [] { throw std::bad_alloc(); }, "ﾒﾓﾘｰが足りません.", ""},
      {"something that is no exception", [] { throw 42; }, "原因不明のｴﾗｰ.",
       " ternwick: 原因不明のｴﾗｰ | code=not an exception\n"},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    seam_.messages.clear();
    int steps = 0;
    testing::internal::CaptureStderr();
    guarded([&] {
      ++steps;
      c.raise();
      ++steps;
    });
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.empty() ? "" : logged.substr(logged.find(' ')), c.logged);
    EXPECT_EQ(steps, 1);  // the handler stops at the error; what it did stays done
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages.front(),
              (ShownMessage{QString::fromUtf8(c.shown), kTitle, MessageIcon::Stop}));
  };
  for (const auto& c : cases) checkRow(c);
}

TEST_F(GuardTest, NothingIsShownWhenTheHandlerSucceeds) {
  bool ran = false;
  guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(seam_.messages.empty());
}

// The display must be able to take the mouse: a widget's grab or an open popup menu (which holds
// one) would keep it.
TEST_F(GuardTest, AMouseGrabIsReleasedBeforeTheDisplayShows) {
  QWidget grabber;
  grabber.resize(50, 50);
  grabber.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grabber));
  grabber.grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), &grabber);
  QWidget* grabAtDisplay = &grabber;
  seam_.whileShown = [&] { grabAtDisplay = QWidget::mouseGrabber(); };

  guarded([] { throw Exception("x"); });

  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_EQ(grabAtDisplay, nullptr);
}

TEST_F(GuardTest, AnOpenPopupMenuClosesBeforeTheDisplayShows) {
  QMenu popup;
  popup.addAction(QStringLiteral("x"));
  popup.popup(QPoint(10, 10));
  QTRY_VERIFY(popup.isVisible());
  QWidget* popupAtDisplay = &popup;
  seam_.whileShown = [&] { popupAtDisplay = QApplication::activePopupWidget(); };

  guarded([] { throw Exception("x"); });

  ASSERT_EQ(seam_.messages.size(), 1u);
  EXPECT_EQ(popupAtDisplay, nullptr);
  EXPECT_FALSE(popup.isVisible());
}

// A modal display runs its own event loop, in which timer ticks and other handlers go on: an error
// they raise while the display is up is not stacked on top of it, but shown once it has closed, and
// only once however often it came (a failure reported a single time must not be lost that way).
TEST_F(GuardTest, AtMostOneErrorDisplayIsUpAtATimeAndNothingIsLost) {
  int depth = 0;
  int deepest = 0;
  int shown = 0;
  seam_.whileShown = [&] {
    deepest = std::max(deepest, ++depth);
    if (shown++ == 0) {
      for (const char* text : {"二つ目", "一つ目", "二つ目", "三つ目"}) guarded([=] { throw Exception(text); });
    }
    --depth;
  };
  guarded([] { throw Exception("一つ目"); });
  EXPECT_EQ(deepest, 1);
  ASSERT_EQ(seam_.messages.size(), 3u);
  EXPECT_EQ(seam_.messages[0].text, QStringLiteral("一つ目."));
  EXPECT_EQ(seam_.messages[1].text, QStringLiteral("二つ目."));
  EXPECT_EQ(seam_.messages[2].text, QStringLiteral("三つ目."));

  // Once they are down, the next error shows at once.
  guarded([] { throw Exception("四つ目"); });
  ASSERT_EQ(seam_.messages.size(), 4u);
  EXPECT_EQ(seam_.messages.back().text, QStringLiteral("四つ目."));
}

// The poll's failure comes up beside the window and returns at once; it is still one box at a
// time: a press's error and the next tick's wait until it is answered, then come in turn.
TEST(GuardBeside, APollFailureIsShownBesideTheWindowAndHoldsTheNextUntilAnswered) {
  struct HoldingSeam : AnsweringSeam {
    void messageBoxBeside(const QString& text, const QString& caption, MessageIcon icon,
                          std::function<void()> closed) override {
      beside.push_back(text);
      answer = std::move(closed);
      (void)caption, (void)icon;
    }
    std::vector<QString> beside;
    std::function<void()> answer;
  } seam;
  installDialogSeam(&seam);
  PollGuard poll;
  poll([] { throw Exception("ﾃﾞｨｽｸがいっぱいです"); });
  ASSERT_EQ(seam.beside, std::vector<QString>{QStringLiteral("ﾃﾞｨｽｸがいっぱいです.")});
  EXPECT_TRUE(seam.messages.empty());
  guarded([] { throw Exception("再生できません"); });
  EXPECT_TRUE(seam.messages.empty()) << "a second box came up over the first";
  auto answer = std::move(seam.answer);
  answer();
  ASSERT_EQ(seam.messages.size(), 1u);
  EXPECT_EQ(seam.messages.front().text, QStringLiteral("再生できません."));
  installDialogSeam(nullptr);
}

}  // namespace
