#include "components/readout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cstdlib>

namespace {

// Static text named by what it shows, as a label is, unless it was given a name of its own.
class ReadoutAccessible : public QAccessibleWidget {
 public:
  explicit ReadoutAccessible(TReadout* readout) : QAccessibleWidget(readout, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const TReadout*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* readoutAccessible(const QString& className, QObject* object) {
  auto* readout = qobject_cast<TReadout*>(object);
  if (className != QLatin1String("TReadout") || !readout) return nullptr;
  return new ReadoutAccessible(readout);
}

}  // namespace

TReadout::TReadout(QWidget* parent) : QWidget(parent) {
  static const bool accessible = (QAccessible::installFactory(readoutAccessible), true);
  (void)accessible;
}

void TReadout::SetCaption(const QString& caption) {
  if (caption == text_) return;
  text_ = caption;
  advance_ = -1;
  if (autoSize_) AdjustBounds();
  update();
  // Asked only while a screen reader listens: the event would build the accessible object at
  // every change otherwise.
  if (QAccessible::isActive() && accessibleName().isEmpty()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void TReadout::setAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

int TReadout::textAdvance() const {
  if (advance_ >= 0) return advance_;
  // Laying out the whole text costs more than drawing it, at every change. The sum of its
  // characters' advances (each measured once for the font) is the same for the readout's digits;
  // near the box's width, where a kerned pair could tip the choice to condense, the text is laid
  // out in full.
  int sum = 0;
  for (const QChar c : text_) {
    if (c.isSurrogate()) return advance_ = fontMetrics().horizontalAdvance(text_);
    auto known = charAdvances_.constFind(c);
    if (known == charAdvances_.constEnd()) known = charAdvances_.insert(c, fontMetrics().horizontalAdvance(c));
    sum += *known;
  }
  const int width = contentsRect().width();
  advance_ = std::abs(sum - width) <= 2 * text_.size() ? fontMetrics().horizontalAdvance(text_) : sum;
  return advance_;
}

QSize TReadout::sizeHint() const {
  // An empty caption is measured as one blank, so the readout keeps a line's height.
  const QSize text = fontMetrics().size(Qt::TextSingleLine, text_.isEmpty() ? QStringLiteral(" ") : text_);
  const QMargins margins = contentsMargins();
  return text + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void TReadout::AdjustBounds() {
  const QSize size = sizeHint();
  const QRect box = geometry();
  const int left = (alignment_ & Qt::AlignRight) ? box.x() + box.width() - size.width() : box.x();
  setGeometry(left, box.y(), size.width(), size.height());
}

void TReadout::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  advance_ = -1;
  charAdvances_.clear();
  // As TLabel: the font a style sheet hands down at the first polish is the one the box was laid
  // out for, not a change.
  if (autoSize_ && testAttribute(Qt::WA_WState_Polished)) AdjustBounds();
  update();
}

void TReadout::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // A style sheet's ground, which it draws for a label by itself but for no widget of ours (it
  // turns off the palette's fill when it polishes one that has a ground of its own).
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  if (text_.isEmpty()) return;
  // The text as a label draws plain text.
  const QRect box = contentsRect();
  const int needed = textAdvance();
  if (autoSize_ || needed <= box.width()) {
    const int flags = int(QStyle::visualAlignment(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment_)) |
                      (text_.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, box, flags, option.palette, isEnabled(), text_, foregroundRole());
    return;
  }
  // Too wide for a fixed box: laid out at full width and squeezed as a whole across the box, in
  // its face, height and alignment, rather than cut off; a readout must be read whole.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.translate(box.left(), 0);
  painter.scale(qreal(box.width()) / needed, 1.0);
  const Qt::Alignment vertical = alignment_ & Qt::AlignVertical_Mask;
  painter.drawText(QRect(0, box.top(), needed, box.height()), int(vertical | Qt::AlignLeft), text_);
}
