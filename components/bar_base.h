#pragma once
// What the track bar and the scroll bar share: the range and position as the form sets them (Min
// may not pass Max, and the refusal names the bar and both values), the channel click taken as a
// page step, no context menu of their own (the window's popup menu opens over them), and the end
// of a held press that a modal box brings. Window thread only.
#include <QAbstractSlider>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>
#include <string>

#include "components/click_style.h"
#include "components/held_press.h"

// Raise Exception instead of an empty range; otherwise set it (Qt moves the position into it).
void setSliderMin(QAbstractSlider& bar, const std::string& barName, int min);
void setSliderMax(QAbstractSlider& bar, const std::string& barName, int max);

// `QtBar` is QSlider or QScrollBar, horizontal.
template <class QtBar>
class BarBase : public QtBar, public HeldPress {
 public:
  int Min() const { return this->minimum(); }
  int Max() const { return this->maximum(); }
  int Position() const { return this->value(); }
  void SetMin(int min) { setSliderMin(*this, barName_, min); }
  void SetMax(int max) { setSliderMax(*this, barName_, max); }
  void SetPosition(int position) { this->setValue(position); }

 protected:
  BarBase(const char* barName, QWidget* parent) : QtBar(Qt::Horizontal, parent), barName_(barName) {
    this->setStyle(new ChannelClickStyle(this));
    this->setFocusPolicy(Qt::StrongFocus);
    this->setContextMenuPolicy(Qt::NoContextMenu);
  }

  bool event(QEvent* event) override {
    if (EndsHold(event)) EndHeldPress();
    return QtBar::event(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override { event->ignore(); }

  // Qt's own part of a held press (the repeat, the pressed control, a thumb held down) ends as on
  // a release. The thumb tracks, so its position is already the value and no move is left to
  // report.
  void releaseHeldPress() {
    this->setRepeatAction(QAbstractSlider::SliderNoAction);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QtBar::mouseReleaseEvent(&release);
  }

  // The whole wheel notches `event` adds to what earlier ones left short of a notch: positive for
  // the wheel turned up, or sideways the way `rightIsUp` says; the rest waits for the next event.
  int wheelNotches(const QWheelEvent* event, bool rightIsUp) {
    constexpr int kNotch = 120;  // QWheelEvent's angle delta for one notch
    const QPoint delta = event->angleDelta();
    wheelRest_ += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : rightIsUp ? delta.x() : -delta.x();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    return notches;
  }

 private:
  std::string barName_;
  int wheelRest_ = 0;  // wheel delta short of a whole notch
};
