#pragma once
// TScrollBar: a horizontal scroll bar whose handler sees each scroll notification, and may change
// the new position, before the bar takes it. Window thread only.
#include <QScrollBar>
#include <functional>

#include "components/bar_base.h"

enum TScrollCode {
  scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll
};

// Min, Max and Position as BarBase has them: Position is clamped into [Min, Max]; a Max below Min
// (or Min above Max) raises Exception. None of the setters calls OnScroll.
class TScrollBar : public BarBase<QScrollBar> {
  Q_OBJECT

 public:
  explicit TScrollBar(QWidget* parent = nullptr);

  void SetSmallChange(int change);  // arrow buttons, arrow keys, wheel notches
  void SetLargeChange(int change);  // clicks in the channel, Page Up/Down
  int SmallChange() const { return singleStep(); }
  int LargeChange() const { return pageStep(); }

  // Called for every scroll notification with its code and the new position worked out from it:
  // line codes move by the small change, page codes by the large change, scTop/scBottom go to
  // Min/Max, scTrack (each thumb move) and scPosition (thumb released) take the thumb's position,
  // scEndScroll (after every mouse or key action) keeps the current one; clamped to [Min, Max].
  // The bar takes scrollPos after the handler, which may change it. It runs inside Qt's event
  // dispatch, so it must not throw: wire it through the guard.
  std::function<void(TScrollCode code, int& scrollPos)> OnScroll;

  // A held arrow or channel stops repeating, a dragged thumb stays where it is; no scEndScroll.
  void EndHeldPress() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Styles draw no focus on a scroll bar (it is rarely a tab stop); this one is the second.
  void paintEvent(QPaintEvent* event) override;

 private:
  void userAction(int action);
  void scroll(TScrollCode code, int newPos);

  bool mouseActive_ = false;  // a left press is being held on an arrow, the channel or the thumb
  bool ended_ = false;        // a box ended the hold while the press was being handled
};
