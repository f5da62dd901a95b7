#pragma once
// TReadout: a line of text that changes often, as the position readout does ten times a second
// while playing. It looks as a TLabel with the same font, colours and alignment, and is read by
// assistive technology as one (static text named by what it shows), but it paints the text
// itself: a label posts a layout request to its parent and lays its text out more than once at
// every change, which is most of the window's work while it plays. Window thread only.
#include <QHash>
#include <QString>
#include <QWidget>

class TReadout : public QWidget {
  Q_OBJECT
  // The form file sets them by these names.
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

 public:
  explicit TReadout(QWidget* parent = nullptr);

  // A caption that differs from the one shown repaints the readout; the same caption again does
  // nothing at all.
  void SetCaption(const QString& caption);
  QString Caption() const { return text_; }
  void setText(const QString& text) { SetCaption(text); }
  QString text() const { return text_; }

  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);

  // As TLabel's: auto-sized, the readout takes its text's width and height at every change of
  // caption or font, keeping its left and top (its right edge when right-aligned). Fixed size (the
  // default) keeps the box, and a text too wide for it is drawn condensed across the box.
  void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
  bool AutoSize() const { return autoSize_; }
  void AdjustBounds();

  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int textAdvance() const;

  QString text_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool autoSize_ = false;
  mutable int advance_ = -1;  // the text's width in the font, measured at the first paint after a change
  mutable QHash<QChar, int> charAdvances_;  // in the font, since its last change
};
