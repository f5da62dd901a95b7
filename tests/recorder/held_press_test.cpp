// A held press on a bar ends when a box comes up: the box takes the mouse's release, so a hold that
// went on would repeat its step under the box and after it, and a step that raises would bring
// one box after another. Real presses (never released) on the window's own bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <functional>

#include "components/dialogs.h"
#include "components/guard.h"
#include "components/label.h"
#include "components/scroll_bar.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "media/core/exception.h"
#include "tests/support/form_fixture.h"

namespace {

// Where a press holds: a point of `part` of the bar, as its style lays it out.
QPoint pointOf(QAbstractSlider* bar, QStyle::ComplexControl control, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  if (auto* slider = qobject_cast<QSlider*>(bar)) {
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
  }
  return bar->style()->subControlRect(control, &option, part, bar).center();
}

// The seek bar's channel right of the thumb (at 0 while nothing is open).
QPoint seekChannel(TTrackBar* bar) {
  const QPoint thumb = pointOf(bar, QStyle::CC_Slider, QStyle::SC_SliderHandle);
  return {bar->width() - 8, thumb.y()};
}

struct HoldCase {
  const char* what;
  std::function<QWidget*(TForm1&)> bar;
  std::function<QPoint(TForm1&)> at;
  bool stepRaises;  // false: the rate bar's own handler, which never raises
};

class HoldTest : public FormTest {
 protected:
  // The rate bar's step made to raise, as any handler's step may; `steps` counts them.
  void makeRateStepRaise() {
    form().ScrollBar1->OnScroll = [this](TScrollCode, int&) {
      guarded([this] {
        ++steps_;
        throw Exception("step refused");
      });
    };
  }
  // The seek bar's steps counted, the real handler behind them.
  void countSeekSteps() {
    auto handler = form().TrackBar1->OnChange;
    form().TrackBar1->OnChange = [this, handler] {
      ++steps_;
      handler();
    };
  }

  int steps_ = 0;
};

const HoldCase kHolds[] = {
    {"seek bar channel, no device open", [](TForm1& f) { return f.TrackBar1; },
     [](TForm1& f) { return seekChannel(f.TrackBar1); }, true},
    {"rate bar right arrow", [](TForm1& f) { return f.ScrollBar1; },
     [](TForm1& f) { return pointOf(f.ScrollBar1, QStyle::CC_ScrollBar, QStyle::SC_ScrollBarAddLine); }, true},
    {"rate bar channel", [](TForm1& f) { return f.ScrollBar1; },
     [](TForm1& f) { return pointOf(f.ScrollBar1, QStyle::CC_ScrollBar, QStyle::SC_ScrollBarAddPage); }, true},
};

// One press whose step raises: one error display, no step after it however long the button stays
// down (the bars repeat every 50 ms after half a second), and the window goes on working.
TEST_F(HoldTest, AStepThatRaisesGivesOneErrorDisplayAndTheHoldEnds) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const HoldCase& c) {
    SCOPED_TRACE(c.what);
    StartForm(TemplateKind::kMissing);
    form().Timer1->SetEnabled(false);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    if (c.bar(form()) == form().ScrollBar1) makeRateStepRaise(); else countSeekSteps();
    seam_.messages.clear();
    steps_ = 0;
    // The box stays up a while, as a user reads it; the repeat would run meanwhile.
    seam_.whileShown = [] { QTest::qWait(800); };

    QTest::mousePress(c.bar(form()), Qt::LeftButton, Qt::NoModifier, c.at(form()));
    seam_.whileShown = nullptr;
    QTest::qWait(800);

    EXPECT_EQ(steps_, 1);
    ASSERT_EQ(seam_.messages.size(), 1u) << testing::PrintToString(seam_.messages);
    EXPECT_EQ(seam_.messages[0].icon, MessageIcon::Stop);
    // The release the box took comes to nothing; the window takes clicks as before.
    QTest::mouseRelease(c.bar(form()), Qt::LeftButton, Qt::NoModifier, c.at(form()));
    QTest::mouseClick(form().BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("REC"));
    QTest::mouseClick(form().BitBtn5, Qt::LeftButton);
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("    "));
    EXPECT_EQ(steps_, 1);
  };
  for (const HoldCase& c : kHolds) checkRow(c);
}

// Any modal box ends a hold, not only the error display: a real message box comes up (from a
// timer, as the poll's report would) while the rate bar's arrow is held, and once it is answered
// the bar steps no more.
TEST_F(HoldTest, AnyModalBoxEndsTheHold) {
  installDialogSeam(nullptr);
  StartForm(TemplateKind::kFiveSeconds);
  form().Timer1->SetEnabled(false);
  form().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  int afterBox = 0;
  bool boxUp = false;
  auto handler = form().ScrollBar1->OnScroll;
  form().ScrollBar1->OnScroll = [&](TScrollCode code, int& pos) {
    if (!boxUp && code != scEndScroll) ++afterBox;
    handler(code, pos);
  };
  QTimer::singleShot(100, [&] {
    boxUp = true;
    QTimer::singleShot(800, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    showMessageBox(QStringLiteral("a box"), QStringLiteral("Ternwick"), MessageIcon::Stop);
    boxUp = false;
    afterBox = 0;
  });

  QTest::mousePress(form().ScrollBar1, Qt::LeftButton, Qt::NoModifier,
                    pointOf(form().ScrollBar1, QStyle::CC_ScrollBar, QStyle::SC_ScrollBarSubLine));
  QTest::qWait(1500);

  EXPECT_EQ(afterBox, 0);
  QTest::mouseRelease(form().ScrollBar1, Qt::LeftButton);
}

}  // namespace
