#include "components/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QPoint keepOnScreen(const QRect& frame, const QRect& available) {
  // Past the right or bottom edge: back by the overhang. Then past the left or top (also what a
  // window too large for the area ends up at): forward to the edge.
  int x = std::min(frame.left(), available.right() + 1 - frame.width());
  int y = std::min(frame.top(), available.bottom() + 1 - frame.height());
  x = std::max(x, available.left());
  y = std::max(y, available.top());
  return {x, y};
}

void placeOnScreen(QWidget& window, const QPoint& designed) {
  QScreen* screen = QGuiApplication::screenAt(designed);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    window.move(designed);
    return;
  }
  // Before the window has a frame its frame geometry is its client area.
  const QRect frame(designed, window.frameGeometry().size());
  window.move(keepOnScreen(frame, screen->availableGeometry()));
}

void fitOnScreen(QWidget& window) {
  QWidget* parent = window.parentWidget();
  QScreen* screen = parent ? parent->screen() : window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Room for a usual frame: borders and a caption.
  constexpr int kFrameWidth = 16;
  constexpr int kFrameHeight = 48;
  const QRect available = screen->availableGeometry();
  const QSize room(std::max(1, available.width() - kFrameWidth), std::max(1, available.height() - kFrameHeight));
  // What the contents cannot do without is given up too: a dialog whose buttons are off the
  // screen cannot be used at all.
  window.setMinimumSize(window.minimumSize().boundedTo(room));
  if (window.layout()) window.layout()->setSizeConstraint(QLayout::SetNoConstraint);
  window.resize(window.size().boundedTo(room));
  QRect frame = window.frameGeometry();
  frame.setSize(window.size() + QSize(kFrameWidth, kFrameHeight));
  window.move(keepOnScreen(frame, available));
}
