#pragma once
// TTimer: the form's poll timer. Window thread only.
#include <QObject>
#include <functional>

class TTimer : public QObject {
  Q_OBJECT

 public:
  // Interval 100 ms, enabled from creation; the first tick comes once the event loop runs.
  // Raises EOutOfResources when no timer can be had.
  explicit TTimer(QObject* owner);

  int Interval() const { return interval_; }
  // The same value leaves a running timer undisturbed; a new value restarts its period. 0 stops the
  // ticks (the timer stays enabled). Raises EOutOfResources "ﾀｲﾏｰを取得できません" when no timer
  // can be had, and Exception for a negative interval.
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Called on every tick. It runs inside Qt's event dispatch, so it must not throw: wire it
  // through the guard.
  std::function<void()> OnTimer;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void restart();

  int interval_ = 100;
  bool enabled_ = true;
  int timerId_ = 0;
};
