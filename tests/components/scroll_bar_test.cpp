// TScrollBar: each real scroll action reaches OnScroll with its code and the position worked out
// from it, before the bar takes that position, which the handler may change.
#include <QContextMenuEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "components/scroll_bar.h"
#include "media/core/exception.h"
#include "tests/support/widget_probe.h"

namespace {

// Records what the scroll handler is told and compares whole sequences, so a missing, extra or
// misordered call fails. Scroller hooks OnScroll to append one Notification per call and then runs
// an optional handler that may rewrite the position. Each Action pairs a gesture with its expected
// sequence and final position, and the parameterized test plays it on a fresh Scroller. Separate
// tests cover thumb drags, assignments by the program and the right click.
struct Notification {
  TScrollCode code;
  int scrollPos;
  int positionBefore;  // Position() while the handler runs
  bool operator==(const Notification&) const = default;
};
// Lets gtest print a mismatch as readable fields; it must stay in the namespace of Notification to
// be found.
std::ostream& operator<<(std::ostream& out, const Notification& n) {
  return out << "{code " << n.code << ", scrollPos " << n.scrollPos << ", before " << n.positionBefore
             << "}";
}

// A scroll bar 0..100 with small change 1 and large change 10, inside a window that counts its
// context menus.
struct Scroller {
  struct Window : QWidget {
    int contextMenus = 0;
    void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }
  } window;
  // window is declared above, so it exists when its address is passed here; as the parent it also
  // deletes the bar.
  TScrollBar* bar = new TScrollBar(&window);
  std::vector<Notification> seen;
  std::function<void(TScrollCode, int&)> handler;  // optional change of scrollPos

  explicit Scroller(int start) {
    window.resize(159, 60);
    bar->setGeometry(0, 0, 145, 17);
    bar->SetMin(0);
    bar->SetMax(100);
    bar->SetSmallChange(1);
    bar->SetLargeChange(10);
    // Set after the range, because the bar clamps a position to its limits.
    bar->SetPosition(start);
    bar->OnScroll = [this](TScrollCode code, int& scrollPos) {
      // Stored before the handler runs, so seen holds the position the bar proposed, not the
      // handler's answer. The lambda keeps this, so a Scroller must stay where it was built.
      seen.push_back({code, scrollPos, bar->Position()});
      if (handler) handler(code, scrollPos);
    };
    showForInput(window);
  }
  QRect part(QStyle::SubControl sub) { return sliderPart(*bar, sub); }
  void click(QStyle::SubControl sub) { QTest::mouseClick(bar, Qt::LeftButton, {}, part(sub).center()); }
  // delta is in Qt's angle units, 120 to a notch, positive for up. sendEvent delivers at once, so
  // the event can live on the stack.
  void wheel(int delta) {
    const QPoint at = bar->rect().center();
    QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &event);
  }
};

struct Action {
  const char* name;
  int start;
  std::function<void(Scroller&)> act;
  std::vector<Notification> seen;
  int final;
};

class TScrollBarAction : public ::testing::TestWithParam<Action> {};

// The key is captured by value because the returned action runs after this function has ended.
auto key(Qt::Key k) {
  return [k](Scroller& s) { QTest::keyClick(s.bar, k); };
}
auto click(QStyle::SubControl sub) {
  return [sub](Scroller& s) { s.click(sub); };
}

}  // namespace

TEST_P(TScrollBarAction, ReportsCodeAndNewPositionBeforeTakingIt) {
  const Action& a = GetParam();
  Scroller s(a.start);
  a.act(s);
  EXPECT_EQ(s.seen, a.seen);
  EXPECT_EQ(s.bar->Position(), a.final);
}

// Each triple is code, proposed position, position before. From 50, a small change proposes 51 and
// a large one 60; from 95 a page would reach 105 and is clamped to 100. A line up at 0 still
// reports, though nothing moves. A wheel turn of -240 gives two line steps, 51 then 52, but a
// single scEndScroll.
INSTANTIATE_TEST_SUITE_P(
    Codes, TScrollBarAction,
    ::testing::Values(
        Action{"RightArrowButton", 50, click(QStyle::SC_ScrollBarAddLine),
               {{scLineDown, 51, 50}, {scEndScroll, 51, 51}}, 51},
        Action{"LeftArrowButton", 50, click(QStyle::SC_ScrollBarSubLine),
               {{scLineUp, 49, 50}, {scEndScroll, 49, 49}}, 49},
        Action{"LeftArrowButtonAtMin", 0, click(QStyle::SC_ScrollBarSubLine),
               {{scLineUp, 0, 0}, {scEndScroll, 0, 0}}, 0},
        Action{"ChannelRightOfThumb", 50, click(QStyle::SC_ScrollBarAddPage),
               {{scPageDown, 60, 50}, {scEndScroll, 60, 60}}, 60},
        Action{"ChannelLeftOfThumb", 50, click(QStyle::SC_ScrollBarSubPage),
               {{scPageUp, 40, 50}, {scEndScroll, 40, 40}}, 40},
        Action{"ChannelClampedAtMax", 95, click(QStyle::SC_ScrollBarAddPage),
               {{scPageDown, 100, 95}, {scEndScroll, 100, 100}}, 100},
        Action{"RightKey", 50, key(Qt::Key_Right), {{scLineDown, 51, 50}, {scEndScroll, 51, 51}}, 51},
        Action{"LeftKey", 50, key(Qt::Key_Left), {{scLineUp, 49, 50}, {scEndScroll, 49, 49}}, 49},
        Action{"UpKey", 50, key(Qt::Key_Up), {{scLineUp, 49, 50}, {scEndScroll, 49, 49}}, 49},
        Action{"DownKey", 50, key(Qt::Key_Down), {{scLineDown, 51, 50}, {scEndScroll, 51, 51}}, 51},
        Action{"PageDownKey", 50, key(Qt::Key_PageDown),
               {{scPageDown, 60, 50}, {scEndScroll, 60, 60}}, 60},
        Action{"PageUpKey", 50, key(Qt::Key_PageUp), {{scPageUp, 40, 50}, {scEndScroll, 40, 40}}, 40},
        Action{"HomeKey", 50, key(Qt::Key_Home), {{scTop, 0, 50}, {scEndScroll, 0, 0}}, 0},
        Action{"EndKey", 50, key(Qt::Key_End), {{scBottom, 100, 50}, {scEndScroll, 100, 100}}, 100},
        Action{"WheelUp", 50, [](Scroller& s) { s.wheel(120); },
               {{scLineUp, 49, 50}, {scEndScroll, 49, 49}}, 49},
        Action{"WheelDownTwoNotches", 50, [](Scroller& s) { s.wheel(-240); },
               {{scLineDown, 51, 50}, {scLineDown, 52, 51}, {scEndScroll, 52, 52}}, 52},
        Action{"HandlerChangesThePosition", 50,
               [](Scroller& s) {
                 // Only the line step is rewritten, so the 7 in the following scEndScroll shows
                 // that the bar took the handler's value in place of 51.
                 s.handler = [](TScrollCode code, int& pos) { if (code == scLineDown) pos = 7; };
                 s.click(QStyle::SC_ScrollBarAddLine);
               },
               {{scLineDown, 51, 50}, {scEndScroll, 7, 7}}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TScrollBar, ThumbDragTracksEachMoveThenReportsPositionAndEnd) {
  Scroller s(0);
  const QPoint grip = s.part(QStyle::SC_ScrollBarSlider).center();
  const QRect groove = s.part(QStyle::SC_ScrollBarGroove);
  QTest::mousePress(s.bar, Qt::LeftButton, {}, grip);
  EXPECT_TRUE(s.seen.empty());
  QTest::mouseMove(s.bar, grip + QPoint(groove.width() / 3, 0));
  QTest::mouseMove(s.bar, QPoint(s.bar->width() + 40, grip.y()));  // past the end
  QTest::mouseRelease(s.bar, Qt::LeftButton, {}, QPoint(s.bar->width() + 40, grip.y()));
  ASSERT_EQ(s.seen.size(), 4u);
  // The value for a third of the groove depends on the style's pixel sizes, so it is read from the
  // first record and only bounded. The second record must then show it as the position before,
  // which proves the bar took it between the two moves.
  const int middle = s.seen[0].scrollPos;
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 100);
  EXPECT_EQ(s.seen[0], (Notification{scTrack, middle, 0}));
  EXPECT_EQ(s.seen[1], (Notification{scTrack, 100, middle}));
  EXPECT_EQ(s.seen[2], (Notification{scPosition, 100, 100}));
  EXPECT_EQ(s.seen[3], (Notification{scEndScroll, 100, 100}));
}

TEST(TScrollBar, HandlerCanHoldTheThumbDuringADrag) {
  Scroller s(0);
  // The cap applies to every code, so the calls made at release cannot carry the thumb past 30
  // either.
  s.handler = [](TScrollCode, int& pos) { pos = std::min(pos, 30); };
  const QPoint grip = s.part(QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(s.bar, Qt::LeftButton, {}, grip);
  QTest::mouseMove(s.bar, QPoint(s.bar->width() + 40, grip.y()));
  EXPECT_EQ(s.bar->Position(), 30);
  QTest::mouseRelease(s.bar, Qt::LeftButton, {}, QPoint(s.bar->width() + 40, grip.y()));
  EXPECT_EQ(s.bar->Position(), 30);
}

TEST(TScrollBar, ProgramAssignmentsAreClampedAndSilent) {
  Scroller s(50);
  s.bar->SetPosition(500);
  EXPECT_EQ(s.bar->Position(), 100);
  // Lowering Max below the position pulls it along, from 100 to 20.
  s.bar->SetMax(20);
  EXPECT_EQ(s.bar->Position(), 20);
  // With the range now 0 to 20, -1 would put Max below Min and 21 would put Min above Max; both
  // are refused and the limits stay as they were.
  EXPECT_THROW(s.bar->SetMax(-1), Exception);
  EXPECT_THROW(s.bar->SetMin(21), Exception);
  EXPECT_EQ(s.bar->Min(), 0);
  EXPECT_EQ(s.bar->Max(), 20);
  EXPECT_TRUE(s.seen.empty());
}

TEST(TScrollBar, RightClickOpensTheWindowsMenuNotOneOfItsOwn) {
  Scroller s(50);
  // Sent to the native window, not the bar, so that Qt itself turns the press into a context menu
  // event. The bar is a direct child of the window, so its geometry is already in the coordinates
  // needed here.
  QTest::mouseClick(s.window.windowHandle(), Qt::RightButton, {}, s.bar->geometry().center());
  EXPECT_EQ(s.window.contextMenus, 1);
  // A plain QScrollBar opens a popup menu of its own on a right click; none may be open here.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(s.seen.empty());
}
