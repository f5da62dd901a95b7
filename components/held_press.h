#pragma once
// Controls whose own press-and-hold repeats (the bars' arrows and channels, a dragged thumb). A
// modal box takes the mouse's release, so a hold that outlives the box's arrival would repeat
// under it and after it, each step free to raise again: one press, endless boxes. Window thread
// only.
#include <QEvent>

class HeldPress {
 public:
  // Ends the hold now, as if the mouse had been released, but silently: no end-of-move
  // notification, since what ends it is a box the user has to answer. Nothing when no press is
  // held.
  virtual void EndHeldPress() = 0;

 protected:
  ~HeldPress() = default;
  // For the control's event(): a modal window has blocked the control's window.
  static bool EndsHold(const QEvent* event) { return event->type() == QEvent::WindowBlocked; }
};

// Ends the hold of every control that holds one, in every window. The guard calls it before an
// error display; the controls also end their own when a modal window blocks theirs.
void endHeldPresses();
