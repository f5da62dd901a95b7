#include "components/scroll_bar.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>

#include "components/texts.h"

namespace {

// Left and Up step towards Min, Right and Down towards Max, Page Up/Down a page, Home/End to the
// ends. (Qt's own scroll bar inverts Left and Right, for the sake of Up and Page Up.)
QAbstractSlider::SliderAction keyAction(int key) {
  switch (key) {
    case Qt::Key_Left: case Qt::Key_Up: return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right: case Qt::Key_Down: return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp: return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown: return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home: return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End: return QAbstractSlider::SliderToMaximum;
    default: return QAbstractSlider::SliderNoAction;
  }
}

}  // namespace

// No "scroll here" menu of its own (BarBase): the window's popup menu opens over the bar too.
TScrollBar::TScrollBar(QWidget* parent) : BarBase(kScrollBarName, parent) {
  connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::userAction);
}

void TScrollBar::SetSmallChange(int change) { setSingleStep(change); }
void TScrollBar::SetLargeChange(int change) { setPageStep(change); }

void TScrollBar::userAction(int action) {
  const long long pos = value();
  switch (action) {
    case SliderSingleStepSub: scroll(scLineUp, std::max<long long>(pos - singleStep(), minimum())); break;
    case SliderSingleStepAdd: scroll(scLineDown, std::min<long long>(pos + singleStep(), maximum())); break;
    case SliderPageStepSub: scroll(scPageUp, std::max<long long>(pos - pageStep(), minimum())); break;
    case SliderPageStepAdd: scroll(scPageDown, std::min<long long>(pos + pageStep(), maximum())); break;
    case SliderToMinimum: scroll(scTop, minimum()); break;
    case SliderToMaximum: scroll(scBottom, maximum()); break;
    case SliderMove: scroll(scTrack, sliderPosition()); break;
    default: break;
  }
}

void TScrollBar::scroll(TScrollCode code, int newPos) {
  newPos = std::clamp(newPos, minimum(), maximum());
  if (OnScroll) OnScroll(code, newPos);
  // Inside Qt's action this also becomes the position that Qt applies afterwards. A handler's value
  // outside the range is clamped, as setValue does.
  setValue(newPos);
}

void TScrollBar::mousePressEvent(QMouseEvent* event) {
  // Qt takes the first step inside its press; a step that raises brings up a box, which ends the
  // hold, and the press must not count as held once the box is answered.
  ended_ = false;
  QScrollBar::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && event->isAccepted() && !ended_) mouseActive_ = true;
}

void TScrollBar::EndHeldPress() {
  ended_ = true;
  mouseActive_ = false;
  releaseHeldPress();
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  const bool ending = mouseActive_ && event->button() == Qt::LeftButton;
  const bool thumb = ending && isSliderDown();
  QScrollBar::mouseReleaseEvent(event);
  if (!ending) return;
  mouseActive_ = false;
  if (thumb) scroll(scPosition, sliderPosition());
  scroll(scEndScroll, value());
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  const SliderAction action = keyAction(event->key());
  if (action == SliderNoAction) {
    QScrollBar::keyPressEvent(event);
    return;
  }
  triggerAction(action);
}

void TScrollBar::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat() || keyAction(event->key()) == SliderNoAction) {
    QScrollBar::keyReleaseEvent(event);
    return;
  }
  scroll(scEndScroll, value());
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
  // One line per notch (towards Min when the wheel turns up or left), then the end of the scroll,
  // as if the arrow had been clicked.
  const int notches = wheelNotches(event, /*rightIsUp=*/true);
  for (int i = 0; i < notches; ++i)
    scroll(scLineUp, std::max<long long>(static_cast<long long>(value()) - singleStep(), minimum()));
  for (int i = 0; i > notches; --i)
    scroll(scLineDown, std::min<long long>(static_cast<long long>(value()) + singleStep(), maximum()));
  if (notches != 0) scroll(scEndScroll, value());
  event->accept();
}

void TScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  // The style's own focus frame, just inside the bar's edge, over the arrows and the channel.
  QStylePainter painter(this);
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  frame.rect = rect().adjusted(1, 1, -1, -1);
  frame.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}
