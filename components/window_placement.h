#pragma once
// Where a top-level window opens: where its form puts it, unless that leaves part of it off the
// screen (a small screen, a scale factor that doubles every coordinate); then moved just enough.
// Window thread only.
#include <QPoint>
#include <QRect>

class QWidget;

// The top-left at which `frame` (the whole window, its frame included) lies within `available`,
// moved as little as it can be: unchanged when it already does. A window larger than the area keeps
// its top-left corner on it, so its caption and first controls can still be reached.
QPoint keepOnScreen(const QRect& frame, const QRect& available);

// Moves `window` to `designed` (its frame's top-left), or just enough to stay within the available
// area of the screen that point lies on (the primary screen when it lies on none). Once the window
// has a frame, call it again: the frame may have pushed it over an edge.
void placeOnScreen(QWidget& window, const QPoint& designed);

// Makes `window` no larger than the available area of the screen it opens on, less room for the
// frame a window manager adds, and moves it onto that area: a dialog sized for its contents at a
// large scale factor would otherwise reach past the screen's edge with its buttons.
void fitOnScreen(QWidget& window);
