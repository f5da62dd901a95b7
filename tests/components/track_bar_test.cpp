// TTrackBar: the program's assignments keep the values consistent and stay silent; every user move
// reaches OnChange with the new position already in place; a channel click steps one page whatever
// the style; right clicks go on to the window.
#include <QContextMenuEvent>
#include <QProxyStyle>
#include <QWheelEvent>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "components/click_style.h"
#include "components/track_bar.h"
#include "media/core/exception.h"
#include "tests/support/widget_probe.h"

namespace {

// The seek bar as the window sets it up, inside a window that counts its context menus.
struct SeekBar {
  struct Window : QWidget {
    int contextMenus = 0;
    void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }
  } window;
  TTrackBar* bar = new TTrackBar(&window);
  std::vector<int> seen;  // Position() at each OnChange

  SeekBar() {
    window.resize(159, 60);
    bar->setGeometry(0, 0, 145, 25);
    bar->SetMax(100000);
    bar->SetLineSize(1000);
    bar->SetPageSize(2);
    bar->SetFrequency(10000);
    bar->OnChange = [this] { seen.push_back(bar->Position()); };
    showForInput(window);
  }
  QRect thumb() { return sliderPart(*bar, QStyle::SC_SliderHandle); }
  void click(QPoint at) { QTest::mouseClick(bar, Qt::LeftButton, {}, at); }
};

}  // namespace

TEST(TTrackBar, ProgramAssignmentsKeepValuesConsistentAndNeverCallOnChange) {
  struct Case {
    const char* name;
    std::function<void(TTrackBar&)> act;
    bool raises;
    int min, max, position;
  };
  const std::vector<Case> cases = {
      {"position inside", [](TTrackBar& b) { b.SetPosition(5000); }, false, 0, 100000, 5000},
      {"position above Max", [](TTrackBar& b) { b.SetPosition(200000); }, false, 0, 100000, 100000},
      {"position below Min", [](TTrackBar& b) { b.SetPosition(-5); }, false, 0, 100000, 0},
      {"Max below the thumb", [](TTrackBar& b) { b.SetPosition(5000); b.SetMax(3000); }, false, 0, 3000, 3000},
      {"Max above the thumb", [](TTrackBar& b) { b.SetPosition(1000); b.SetMax(3000); }, false, 0, 3000, 1000},
      {"Max equal to Min", [](TTrackBar& b) { b.SetPosition(1000); b.SetMax(0); }, false, 0, 0, 0},
      {"Min above the thumb", [](TTrackBar& b) { b.SetPosition(5); b.SetMin(10); }, false, 10, 100000, 10},
      {"Max below Min", [](TTrackBar& b) { b.SetPosition(7); b.SetMax(-1); }, true, 0, 100000, 7},
      {"Min above Max", [](TTrackBar& b) { b.SetPosition(7); b.SetMin(100001); }, true, 0, 100000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeekBar s;
    if (c.raises) {
      EXPECT_THROW(c.act(*s.bar), Exception);
    } else {
      EXPECT_NO_THROW(c.act(*s.bar));
    }
    EXPECT_EQ(s.bar->Min(), c.min);
    EXPECT_EQ(s.bar->Max(), c.max);
    EXPECT_EQ(s.bar->Position(), c.position);
    EXPECT_TRUE(s.seen.empty());
  }
}

TEST(TTrackBar, ThePollDuringADragCallsNoOnChange) {
  SeekBar s;
  QTest::mousePress(s.bar, Qt::LeftButton, {}, s.thumb().center());
  s.bar->SetMax(50000);
  s.bar->SetPosition(20000);
  EXPECT_TRUE(s.seen.empty());
  QTest::mouseRelease(s.bar, Qt::LeftButton, {}, s.thumb().center());
  EXPECT_EQ(s.seen, std::vector<int>{20000});  // only the end of the move
}

struct Gesture {
  const char* name;
  int start;
  std::function<void(SeekBar&)> act;
  std::vector<int> seen;  // one entry for the action, one for its end (key or button release)
};

class TTrackBarGesture : public ::testing::TestWithParam<Gesture> {};

TEST_P(TTrackBarGesture, CallsOnChangeWithTheNewPosition) {
  const Gesture& g = GetParam();
  SeekBar s;
  s.bar->SetPosition(g.start);
  g.act(s);
  EXPECT_EQ(s.seen, g.seen);
  EXPECT_EQ(s.bar->Position(), g.seen.back());
}

namespace {
auto key(Qt::Key k) {
  return [k](SeekBar& s) { QTest::keyClick(s.bar, k); };
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Moves, TTrackBarGesture,
    ::testing::Values(
        Gesture{"RightArrow", 5000, key(Qt::Key_Right), {6000, 6000}},
        Gesture{"LeftArrow", 5000, key(Qt::Key_Left), {4000, 4000}},
        Gesture{"LeftArrowNearMin", 400, key(Qt::Key_Left), {0, 0}},
        Gesture{"RightArrowAtMax", 100000, key(Qt::Key_Right), {100000, 100000}},
        Gesture{"UpArrow", 5000, key(Qt::Key_Up), {6000, 6000}},
        Gesture{"DownArrow", 5000, key(Qt::Key_Down), {4000, 4000}},
        Gesture{"PageUp", 5000, key(Qt::Key_PageUp), {5002, 5002}},
        Gesture{"PageDown", 5000, key(Qt::Key_PageDown), {4998, 4998}},
        Gesture{"Home", 5000, key(Qt::Key_Home), {0, 0}},
        Gesture{"End", 5000, key(Qt::Key_End), {100000, 100000}},
        Gesture{"ClickRightOfThumb", 50000,
                [](SeekBar& s) { s.click(s.thumb().center() + QPoint(20, 0)); }, {50002, 50002}},
        Gesture{"ClickLeftOfThumb", 50000,
                [](SeekBar& s) { s.click(s.thumb().center() - QPoint(20, 0)); }, {49998, 49998}},
        Gesture{"ClickAtTheFarEnd", 0,
                [](SeekBar& s) { s.click(QPoint(s.bar->width() - 3, s.thumb().center().y())); },
                {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TTrackBar, EachStepOfADragAndItsEndCallOnChange) {
  SeekBar s;
  const QPoint grip = s.thumb().center();
  QTest::mousePress(s.bar, Qt::LeftButton, {}, grip);
  EXPECT_TRUE(s.seen.empty());  // pressing the thumb moves nothing yet
  for (int dx : {30, 60}) QTest::mouseMove(s.bar, grip + QPoint(dx, 0));
  QTest::mouseMove(s.bar, QPoint(s.bar->width() + 50, grip.y()));
  QTest::mouseRelease(s.bar, Qt::LeftButton, {}, QPoint(s.bar->width() + 50, grip.y()));
  ASSERT_EQ(s.seen.size(), 4u);
  EXPECT_LT(0, s.seen[0]);
  EXPECT_LT(s.seen[0], s.seen[1]);
  EXPECT_LT(s.seen[1], 100000);
  EXPECT_EQ(s.seen[2], 100000);  // dragged past the end: the thumb stops at Max
  EXPECT_EQ(s.seen[3], 100000);  // the end of the move
}

namespace {

// A style that moves the thumb straight to a left click, as some desktop styles do.
class JumpToClickStyle : public QProxyStyle {
 public:
  JumpToClickStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
    if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TEST(TTrackBar, ChannelClickStepsAPageWhateverTheStyle) {
  {
    // The fixture's style does jump on a plain slider.
    JumpToClickStyle jumping;
    QSlider plain(Qt::Horizontal);
    plain.setStyle(&jumping);
    plain.setRange(0, 100000);
    plain.setPageStep(2);
    plain.setGeometry(0, 0, 145, 25);
    showForInput(plain);
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(140, 12));
    ASSERT_GT(plain.value(), 50000);
  }
  const std::vector<std::pair<const char*, std::function<QStyle*()>>> styles = {
      {"application style", [] { return nullptr; }},
      {"Fusion", [] { return QStyleFactory::create("Fusion"); }},
      {"Windows", [] { return QStyleFactory::create("Windows"); }},
      {"jump to click", [] { return new JumpToClickStyle; }},
  };
  for (const auto& [name, make] : styles) {
    SCOPED_TRACE(name);
    SeekBar s;
    s.bar->setStyle(new ChannelClickStyle(s.bar, make()));
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton})
      QTest::mouseClick(s.bar, button, {}, QPoint(s.bar->width() - 3, s.thumb().center().y()));
    EXPECT_EQ(s.seen, (std::vector<int>{2, 2}));  // the middle button does nothing
  }
}

TEST(TTrackBar, RightClickOpensTheWindowsMenu) {
  SeekBar s;
  const int start = s.bar->Position();
  // Through the window system, as a real right click comes: Qt makes the context menu event.
  QTest::mouseClick(s.window.windowHandle(), Qt::RightButton, {}, s.bar->geometry().center());
  EXPECT_EQ(s.window.contextMenus, 1);
  EXPECT_TRUE(s.seen.empty());
  EXPECT_EQ(s.bar->Position(), start);
}

TEST(TTrackBar, WheelNotchMovesALine) {
  for (const auto& [delta, seen] : std::vector<std::pair<int, std::vector<int>>>{
           {120, {51000}}, {-240, {49000, 48000}}, {60, {}}}) {
    SCOPED_TRACE(delta);
    SeekBar s;
    s.bar->SetPosition(50000);
    const QPoint at = s.thumb().center();
    QWheelEvent event(at, s.bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.bar, &event);
    EXPECT_EQ(s.seen, seen);
  }
}

namespace {

// The seek bar as the window shows it, beside a plain QSlider with the same settings and style:
// the rendering made the straightforward way, with every tick mark drawn by the style at each paint.
struct LookAlike {
  QWidget window;
  TTrackBar* bar = new TTrackBar(&window);
  QSlider* plain = new QSlider(Qt::Horizontal, &window);

  LookAlike() {
    // The window's own style sheet rule, so both paint through the same style-sheet style.
    window.setStyleSheet(QStringLiteral("QWidget { font: 12px \"ＭＳ Ｐゴシック\"; }"));
    window.resize(159, 60);
    bar->setGeometry(0, 0, 145, 25);
    plain->setGeometry(0, 30, 145, 25);
    plain->setStyle(new ChannelClickStyle(plain));
    plain->setTickPosition(QSlider::TicksBelow);
    for (QSlider* s : {static_cast<QSlider*>(bar), plain}) {
      s->setMinimum(0);
      s->setSingleStep(1000);
      s->setPageStep(2);
      s->setTickInterval(10000);
    }
    showForInput(window);
  }
  void set(int max, int position) {
    bar->SetMax(max);
    bar->SetPosition(position);
    plain->setMaximum(max);
    plain->setValue(position);
  }
};

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

// The bar draws its tick marks from a cached strip; what it shows must be what the style draws,
// at a minute (6 ticks) and at ten hours (3600 ticks, many to a pixel), the thumb anywhere, and
// after the length changed under a strip already cached.
TEST(TTrackBar, LooksAsTheStyleDrawsItAtAnyLength) {
  struct Case {
    const char* name;
    int max, position;
  };
  const std::vector<Case> cases = {
      {"a minute, at the start", 60000, 0},
      {"a minute, in the middle", 60000, 31234},
      {"a minute, at the end", 60000, 60000},
      {"ten hours, at the start", 36000000, 0},
      {"ten hours, in the middle", 36000000, 17000000},
      {"ten hours, at the end", 36000000, 36000000},
      {"back to a minute after ten hours", 60000, 45000},
      {"ten hours and a bit, no tick at the end", 36004321, 100},
      {"the form's first length", 100000, 0},
  };
  LookAlike view;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.set(c.max, c.position);
    const QImage mine = view.bar->grab().toImage();
    const QImage theirs = view.plain->grab().toImage();
    EXPECT_EQ(differingPixels(mine, theirs), 0);
  }
  // With the focus the style draws a frame as well.
  view.bar->setFocus();
  const QImage mine = view.bar->grab().toImage();
  view.plain->setFocus();
  EXPECT_EQ(differingPixels(mine, view.plain->grab().toImage()), 0);
  // Recording grows the length by a second at each poll; past the marks' own spacing (every
  // 10000) the strip is kept while only the length grows, and must still match at every step,
  // on a mark (36000000), one short of one (36009999) and between them.
  LookAlike recording;
  for (int max = 35990000; max <= 36030000; max += max % 10000 == 9000 ? 999 : max % 10000 == 9999 ? 1 : 1000) {
    SCOPED_TRACE(max);
    recording.set(max, max);
    const QImage grown = recording.bar->grab().toImage();
    EXPECT_EQ(differingPixels(grown, recording.plain->grab().toImage()), 0);
  }
}

// The poll moves the position ten times a second; the bar repaints only when the thumb moves on
// screen, and always then.
TEST(TTrackBar, RepaintsWhenTheThumbMovesAndOnlyThen) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  LookAlike view;
  view.set(36000000, 0);
  PaintCounter counter;
  view.bar->installEventFilter(&counter);
  QApplication::processEvents();
  counter.paints = 0;
  // 100 ms on a ten-hour bar is far less than a pixel.
  for (int ms = 100; ms <= 1000; ms += 100) {
    view.bar->SetPosition(ms);
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.paints, 0);
  view.bar->SetPosition(18000000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
  EXPECT_EQ(view.bar->Position(), 18000000);
}
