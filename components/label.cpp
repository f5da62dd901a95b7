#include "components/label.h"

#include <QColor>
#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <climits>

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  // A caption is text as it stands, never markup.
  setTextFormat(Qt::PlainText);
}

void TLabel::SetAutoSize(bool autoSize) { autoSize_ = autoSize; }

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  if (autoSize_) AdjustBounds();
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // The font a style sheet hands down while the label is first polished is the one its box was
  // laid out for, not a change.
  if (event->type() == QEvent::FontChange && autoSize_ && testAttribute(Qt::WA_WState_Polished)) AdjustBounds();
}

void TLabel::AdjustBounds() {
  const QFontMetrics metrics(font());
  // An empty caption is measured as one blank, so the label keeps a line's height.
  const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
  QSize size;
  if (wordWrap()) {
    size = metrics.boundingRect(QRect(0, 0, contentsRect().width(), INT_MAX / 2),
                                Qt::TextWordWrap | Qt::TextExpandTabs, measured).size();
    size.setWidth(contentsRect().width());
  } else {
    size = metrics.size(Qt::TextExpandTabs, measured);
  }
  const QMargins margins = contentsMargins();
  size += QSize(margins.left() + margins.right() + 2 * margin(),
                margins.top() + margins.bottom() + 2 * margin());
  const QRect box = geometry();
  const int left = (alignment() & Qt::AlignRight) ? box.x() + box.width() - size.width() : box.x();
  setGeometry(left, box.y(), size.width(), size.height());
}

void TLabel::paintEvent(QPaintEvent* event) {
  const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const int needed = fontMetrics().horizontalAdvance(text());
  if (autoSize_ || wordWrap() || text().isEmpty() || needed <= box.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.translate(box.left(), 0);
  painter.scale(qreal(box.width()) / needed, 1.0);
  // Laid out at full width and squeezed as a whole, so the text fills the box edge to edge.
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  painter.drawText(QRect(0, box.top(), needed, box.height()), int(vertical | Qt::AlignLeft), text());
}

namespace {

double relativeLuminance(const QColor& colour) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
