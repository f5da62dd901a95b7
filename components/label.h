#pragma once
// TLabel: a label that is either sized to its text or keeps its box. Window thread only.
#include <QLabel>

class QColor;

// How far apart two colours are to the eye, as WCAG counts it: 1 (the same) to 21 (black on
// white). Text wants at least 4.5 against what is behind it. Any thread.
double contrastRatio(const QColor& a, const QColor& b);

class TLabel : public QLabel {
  Q_OBJECT
  // The form file sets it by this name.
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

 public:
  explicit TLabel(QWidget* parent = nullptr);

  // Auto-sized, the label takes the width and height of its text at every later change of its
  // caption (SetCaption) or font, keeping its left and top (a right-aligned one keeps its right
  // edge). Turning it on does not resize by itself, so the label keeps the box it was laid out
  // with until its text or font changes. Fixed size (the default) keeps the box always.
  void SetAutoSize(bool autoSize);
  bool AutoSize() const { return autoSize_; }

  void SetCaption(const QString& caption);
  QString Caption() const { return text(); }

  // Takes the width and height of the text now, by the same rule (whatever AutoSize says).
  void AdjustBounds();

 protected:
  void changeEvent(QEvent* event) override;
  // A fixed box too narrow for its text draws the text condensed across the box's width, in its
  // face, height and alignment, rather than cut off: a readout must be read whole.
  void paintEvent(QPaintEvent* event) override;

 private:

  bool autoSize_ = false;
};
