#include "components/radio_group.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "components/texts.h"
#include "media/core/exception.h"

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  // The boxes are small (73 x 57 for two items): the buttons share the height below the title
  // evenly, with a narrow margin so that a four-character item fits beside its indicator.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 0, 0, 0);
  layout->setSpacing(0);
}

void TRadioGroup::SetItems(const QStringList& items) {
  const int kept = ItemIndex();
  for (QAbstractButton* button : group_->buttons()) {
    group_->removeButton(button);
    delete button;
  }
  items_ = items;
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(items_[i], this);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    button->installEventFilter(this);
    layout()->addWidget(button);
    group_->addButton(button, i);
  }
  if (kept >= 0 && kept < items_.size()) Button(kept)->setChecked(true);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= items_.size())
    throw Exception(itemIndexOutOfRangeText(index, static_cast<int>(items_.size()) - 1));
  if (index >= 0) {
    Button(index)->setChecked(true);
    return;
  }
  if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive group never lets its last checked button go.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
}

QRadioButton* TRadioGroup::Button(int index) const {
  return static_cast<QRadioButton*>(group_->button(index));
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
  // Qt lets Tab into an exclusive group at its first button in the focus chain; users expect the
  // chosen one, as arrow keys then move from there.
  if (event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    QAbstractButton* checked = group_->checkedButton();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && checked &&
        checked != watched) {
      checked->setFocus(reason);
      return true;
    }
  }
  return QGroupBox::eventFilter(watched, event);
}
