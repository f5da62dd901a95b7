/*
 * Runs one Qt timer and passes its ticks to OnTimer; the constructor and both setters go through
 * restart(), which replaces the running timer to match interval_ and enabled_.
 */
#include "components/timer.h"

#include <QTimerEvent>

#include "components/texts.h"
#include "media/core/exception.h"

TTimer::TTimer(QObject* owner) : QObject(owner) { restart(); }

void TTimer::SetInterval(int ms) {
  if (ms < 0) throw Exception(kNegativeTimerIntervalText);
  if (ms == interval_) return;
  interval_ = ms;
  restart();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

void TTimer::restart() {
  if (timerId_ != 0) {
    killTimer(timerId_);
    timerId_ = 0;
  }
  if (!enabled_ || interval_ == 0) return;
  // Precise: the poll of a playing element should come every 100 ms, not anywhere within 5 %.
  timerId_ = startTimer(interval_, Qt::PreciseTimer);
  // startTimer returns 0 on failure, so timerId_ again means no timer and the next restart() has
  // nothing to kill.
  if (timerId_ == 0) throw EOutOfResources(kNoTimerText);
}

void TTimer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timerId_) {
    QObject::timerEvent(event);
    return;
  }
  if (OnTimer) OnTimer();
}
