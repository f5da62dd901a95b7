#include "components/track_bar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <cstdlib>

#include "components/texts.h"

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

// Whether the drawn marks fill one unbroken run of columns (rows, upright) `extent` long, as dense
// marks do in the styles that place them where the thumb would stand.
bool denseMarksAsPredicted(const QImage& strip, Qt::Orientation orientation, int extent) {
  const bool horizontal = orientation == Qt::Horizontal;
  const int lines = horizontal ? strip.width() : strip.height();
  const int across = horizontal ? strip.height() : strip.width();
  int first = -1, last = -1, marked = 0;
  for (int i = 0; i < lines; ++i) {
    bool any = false;
    for (int j = 0; j < across && !any; ++j) any = qAlpha(horizontal ? strip.pixel(i, j) : strip.pixel(j, i)) != 0;
    if (!any) continue;
    if (first < 0) first = i;
    last = i;
    ++marked;
  }
  const qreal ratio = strip.devicePixelRatio();
  return first >= 0 && marked == last - first + 1 && qRound((last - first) / ratio) == extent;
}

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : BarBase(kTrackBarName, parent) {
  setTickPosition(QSlider::TicksBelow);
  // Qt reports every user action here (and never for setValue/setRange), before applying it.
  connect(this, &QAbstractSlider::actionTriggered, this, &TTrackBar::userAction);
}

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

std::optional<TTrackBar::DenseEnd> TTrackBar::denseEnd(const QStyleOptionSlider& option) const {
  const qint64 span = qint64(option.maximum) - option.minimum;
  const int interval = option.tickInterval;
  if (interval <= 0 || span <= 0) return std::nullopt;
  // The marks stand where the thumb would for their values: their spread is the thumb's travel.
  QStyleOptionSlider at = option;
  at.sliderPosition = option.minimum;
  const QRect first = style()->subControlRect(QStyle::CC_Slider, &at, QStyle::SC_SliderHandle, this);
  at.sliderPosition = option.maximum;
  const QRect last = style()->subControlRect(QStyle::CC_Slider, &at, QStyle::SC_SliderHandle, this);
  const int travel = std::abs(orientation() == Qt::Horizontal ? last.x() - first.x() : last.y() - first.y());
  if (travel <= 0 || qint64(interval) * travel > span) return std::nullopt;
  // The style steps from Min by the interval while the value stays within Max + 1, and draws the
  // last step at Max itself when it lands on or just past it.
  const qint64 lastValue = option.minimum + (span + 1) / interval * interval;
  const int shown = int(std::min<qint64>(lastValue, option.maximum));
  return DenseEnd{QStyle::sliderPositionFromValue(option.minimum, option.maximum, shown, travel),
                  lastValue >= option.maximum};
}

const QPixmap& TTrackBar::tickStrip(const QStyleOptionSlider& option) {
  const TickKey key{size(), devicePixelRatioF(), option.minimum, option.tickInterval, option.singleStep,
                    option.pageStep, int(option.tickPosition), option.upsideDown,
                    option.palette.cacheKey(), int(option.state), style()};
  const std::optional<DenseEnd> end = denseEndsHold_ ? denseEnd(option) : std::nullopt;
  for (const Strip& strip : strips_) {
    if (!strip.pixmap.isNull() && strip.key == key &&
        (strip.max == option.maximum || (end && strip.end && *end == *strip.end)))
      return strip.pixmap;
  }
  Strip& strip = strips_[nextStrip_];
  nextStrip_ = (nextStrip_ + 1) % strips_.size();
  strip.key = key;
  strip.max = option.maximum;
  strip.end = end;
  strip.pixmap = QPixmap(size() * key.ratio);
  strip.pixmap.setDevicePixelRatio(key.ratio);
  strip.pixmap.fill(Qt::transparent);
  {
    QPainter painter(&strip.pixmap);
    QStyleOptionSlider ticks = option;
    ticks.subControls = QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &ticks, &painter, this);
  }
  if (end && !denseMarksAsPredicted(strip.pixmap.toImage(), orientation(), end->column)) {
    denseEndsHold_ = false;
    for (Strip& s : strips_) s.end.reset();
  }
  return strip.pixmap;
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
      // The side of the thumb is the one the user saw; the page is stepped from the values as
      // they are now.
      if (OnMouseDown) {
        pressTaken_ = false;
        OnMouseDown();
        if (pressTaken_) {
          event->accept();
          return;
        }
      }
      // Held before the first step: a step that raises brings up a box, which must find the
      // hold to end it, or the repeat would start once the box is answered.
      paging_ = true;
      mouseMove_ = true;
      setRepeatAction(action);
      event->accept();
      triggerAction(action);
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

void TTrackBar::EndHeldPress() {
  pressTaken_ = true;
  if (!paging_ && !mouseMove_ && !isSliderDown()) return;
  paging_ = false;
  mouseMove_ = false;
  releaseHeldPress();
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
  const int notches = wheelNotches(event, /*rightIsUp=*/false);
  for (int i = 0; i < notches; ++i) triggerAction(SliderSingleStepAdd);
  for (int i = 0; i > notches; --i) triggerAction(SliderSingleStepSub);
  event->accept();
}
