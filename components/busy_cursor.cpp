#include "components/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor(std::chrono::milliseconds after) : after_(after) {}

BusyCursor::~BusyCursor() { end(); }

void BusyCursor::begin(uint64_t) { clock_.start(); }

void BusyCursor::advanced(uint64_t) {
  if (shown_ || !clock_.isValid() || clock_.elapsed() < after_.count()) return;
  // The platform sends the new cursor to the display at once; no event needs to run for it, so
  // nothing else is dispatched in the middle of the open.
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  shown_ = true;
}

void BusyCursor::end() {
  if (shown_) QGuiApplication::restoreOverrideCursor();
  shown_ = false;
  clock_.invalidate();
}
