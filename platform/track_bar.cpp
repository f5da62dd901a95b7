#include "platform/track_bar.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QWheelEvent>
#include <cstdlib>

#include "platform/click_style.h"
#include "platform/slider_range.h"

namespace {

bool isMoveKey(int key) {
  switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setStyle(new ChannelClickStyle(this));
  setTickPosition(QSlider::TicksBelow);
  setFocusPolicy(Qt::StrongFocus);
  // The window's popup menu opens over the bar too.
  setContextMenuPolicy(Qt::NoContextMenu);
  // Qt reports every user action here (and never for setValue/setRange), before applying it.
  connect(this, &QAbstractSlider::actionTriggered, this, &TTrackBar::userAction);
}

void TTrackBar::SetMin(int min) { SetSliderMin(*this, QStringLiteral("ﾄﾗｯｸﾊﾞｰ"), min); }

void TTrackBar::SetMax(int max) { SetSliderMax(*this, QStringLiteral("ﾄﾗｯｸﾊﾞｰ"), max); }

void TTrackBar::SetPosition(int position) { setValue(position); }
void TTrackBar::SetLineSize(int size) { setSingleStep(size); }
void TTrackBar::SetPageSize(int size) { setPageStep(size); }
void TTrackBar::SetFrequency(int ticks) { setTickInterval(ticks); }

void TTrackBar::paintEvent(QPaintEvent*) {
  // What QSlider paints, in the style's own order (groove, ticks, thumb), with the ticks from the
  // cached strip.
  QStylePainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  paintedHandle_ = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (tickPosition() == NoTicks) {
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    painter.drawComplexControl(QStyle::CC_Slider, option);
    return;
  }
  option.subControls = QStyle::SC_SliderGroove;
  painter.drawComplexControl(QStyle::CC_Slider, option);
  painter.drawPixmap(0, 0, tickStrip(option));
  option.subControls = QStyle::SC_SliderHandle;
  painter.drawComplexControl(QStyle::CC_Slider, option);
}

const QPixmap& TTrackBar::tickStrip(const QStyleOptionSlider& option) {
  const TickKey key{size(), devicePixelRatioF(), option.minimum, option.maximum, option.tickInterval,
                    option.singleStep, option.pageStep, int(option.tickPosition), option.upsideDown,
                    option.palette.cacheKey(), int(option.state), style()};
  if (key == tickKey_ && !tickStrip_.isNull()) return tickStrip_;
  tickKey_ = key;
  tickStrip_ = QPixmap(size() * key.ratio);
  tickStrip_.setDevicePixelRatio(key.ratio);
  tickStrip_.fill(Qt::transparent);
  QPainter painter(&tickStrip_);
  QStyleOptionSlider ticks = option;
  ticks.subControls = QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &ticks, &painter, this);
  return tickStrip_;
}

void TTrackBar::sliderChange(SliderChange change) {
  // The poll moves the position ten times a second; on a long element most moves leave the thumb
  // on the same pixel, and then there is nothing new to show.
  if (change == SliderValueChange && !paintedHandle_.isNull()) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    if (style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this) == paintedHandle_)
      return;
  }
  QSlider::sliderChange(change);
}

void TTrackBar::userAction(int action) {
  if (action == SliderNoAction) return;
  // Qt would take the new position only after this signal; take it now so that the handler reads
  // it. Qt's own assignment that follows is then a no-op.
  setValue(sliderPosition());
  changed();
}

void TTrackBar::changed() {
  if (OnChange) OnChange();
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
  // The whole bar beside the thumb is channel, the strip of tick marks included: a left press
  // there steps a page towards it. The style would take only its thin groove, and under a style
  // sheet Qt does that hit test itself, past any proxy style.
  if (event->button() == Qt::LeftButton && !isSliderDown() && rect().contains(event->position().toPoint())) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (!thumb.contains(at)) {
      const bool reversed = invertedAppearance() != (layoutDirection() == Qt::RightToLeft);
      const bool towardsMax = (at.x() > thumb.center().x()) != reversed;
      const SliderAction action = towardsMax ? SliderPageStepAdd : SliderPageStepSub;
      triggerAction(action);
      setRepeatAction(action);
      paging_ = true;
      mouseMove_ = true;
      event->accept();
      return;
    }
  }
  QSlider::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && event->isAccepted()) mouseMove_ = true;
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  if (paging_ && event->button() == Qt::LeftButton) {
    paging_ = false;
    mouseMove_ = false;
    setRepeatAction(SliderNoAction);
    event->accept();
    changed();
    return;
  }
  const bool ending = mouseMove_ && event->button() == Qt::LeftButton;
  QSlider::mouseReleaseEvent(event);
  if (!ending) return;
  mouseMove_ = false;
  changed();
}

void TTrackBar::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat() || !isMoveKey(event->key())) {
    QSlider::keyReleaseEvent(event);
    return;
  }
  changed();
}

void TTrackBar::wheelEvent(QWheelEvent* event) {
  // A line per notch, like the arrow keys. Qt's own wheel step is capped at one page, which is 2 ms
  // on the seek bar.
  constexpr int kNotch = 120;
  const QPoint delta = event->angleDelta();
  wheelRest_ += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : -delta.x();
  for (; wheelRest_ >= kNotch; wheelRest_ -= kNotch) triggerAction(SliderSingleStepAdd);
  for (; wheelRest_ <= -kNotch; wheelRest_ += kNotch) triggerAction(SliderSingleStepSub);
  event->accept();
}

void TTrackBar::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }
