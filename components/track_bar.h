#pragma once
// TTrackBar: a horizontal track bar (the seek bar) that tells user moves apart from the program's
// own assignments. Window thread only.
#include <QPixmap>
#include <QSlider>
#include <array>
#include <functional>
#include <optional>

#include "components/bar_base.h"

// Min, Max and Position as BarBase has them. The values stay consistent: a position is clamped
// into [Min, Max], and when Max falls below the thumb the thumb follows. A Max below Min (or a Min
// above Max) raises Exception. None of the setters calls OnChange.
class TTrackBar : public BarBase<QSlider> {
  Q_OBJECT

 public:
  explicit TTrackBar(QWidget* parent = nullptr);

  void SetLineSize(int size);   // arrow keys
  void SetPageSize(int size);   // Page Up/Down and clicks in the channel
  void SetFrequency(int ticks); // one tick mark every `ticks`, below the bar; 0 hides them

  // Called for every change the user makes, with Position() already holding the new value: each
  // step of a drag, each click in the channel (one page towards the click, repeated while held),
  // each arrow, Page Up/Down, Home/End key and wheel notch (a line; up is towards Max), and once
  // more at the end of the move (mouse or key release). It runs inside Qt's event dispatch, so it
  // must not throw: wire it through the guard.
  std::function<void()> OnChange;
  // Called at a left press in the channel (beside the thumb as it was drawn), before the page
  // step: the program brings Max and Position up to date here, so that the click steps from where
  // things are now rather than from the last refresh. Wired through the guard like OnChange; a box
  // it brings up takes the press, which then moves nothing.
  std::function<void()> OnMouseDown;

  // A held channel press stops paging, a dragged thumb stays where it is; OnChange is not called.
  void EndHeldPress() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void sliderChange(SliderChange change) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void userAction(int action);
  void changed();

  bool mouseMove_ = false;  // a left press started a move that its release ends
  bool paging_ = false;     // a left press beside the thumb pages until its release
  bool pressTaken_ = false; // a box came up during OnMouseDown

  // The tick marks as the style draws them, kept until anything they depend on changes: a ten-hour
  // element has 3600 of them, which the style would walk on every repaint.
  struct TickKey {
    QSize size;
    qreal ratio = 0;
    int min = 0, interval = 0, singleStep = 0, pageStep = 0, ticks = 0;
    bool upsideDown = false;
    qint64 palette = 0;
    int state = 0;
    const QStyle* style = nullptr;
    bool operator==(const TickKey&) const = default;
  };
  // Marks closer together than a pixel fill every column from the first to the last, so as Max grows
  // (once a second while recording) the strip changes only where the last mark falls and whether
  // it marks Max itself.
  struct DenseEnd {
    int column = 0;  // from the first mark's column
    bool atMax = false;
    bool operator==(const DenseEnd&) const = default;
  };
  std::optional<DenseEnd> denseEnd(const QStyleOptionSlider& option) const;
  const QPixmap& tickStrip(const QStyleOptionSlider& option);
  // A few strips: recording's growing Max moves between a plain last mark and one marking Max
  // itself every ten seconds, and each should be drawn once, not at every such change.
  struct Strip {
    TickKey key;
    int max = 0;
    std::optional<DenseEnd> end;
    QPixmap pixmap;
  };
  std::array<Strip, 4> strips_;
  size_t nextStrip_ = 0;
  bool denseEndsHold_ = true;  // cleared for good if the style ever draws dense marks otherwise
  QRect paintedHandle_;  // where the last paint put the thumb
};
