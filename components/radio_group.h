#pragma once
// TRadioGroup: a group box holding one radio button per item, top to bottom; Tab enters the group
// at the chosen item. Window thread only.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ Items WRITE SetItems)
  Q_PROPERTY(int itemIndex READ ItemIndex WRITE SetItemIndex)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  // New buttons replace the old ones; the selection stays when it is still in range, else none.
  void SetItems(const QStringList& items);
  QStringList Items() const { return items_; }
  // -1: no item chosen. An index outside -1 .. items - 1 raises Exception.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The button of item `index`, for tests and tab order.
  QRadioButton* Button(int index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList items_;
  QButtonGroup* group_;
};
