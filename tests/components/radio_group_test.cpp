// TRadioGroup: one radio button per item, top to bottom inside the box; the chosen item follows
// the user's click and the program's assignment.
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <gtest/gtest.h>

#include "components/radio_group.h"
#include "media/core/exception.h"
#include "tests/support/widget_probe.h"

namespace {

// Checks the radio buttons and the item index against each other, since they must agree after a
// click, an assignment or a new item list. Each test builds its own Group, so no choice carries
// over; the constructor fills a two-item box with item 1 chosen and shows the window, which gives
// the tests laid-out geometry, clicks and focus to work with. Button(i) gives the view from the
// widgets, ItemIndex() the view from the program.
struct Group {
  QWidget window;
  TRadioGroup* group = new TRadioGroup(&window);
  Group() {
    window.resize(159, 254);
    QFont font("IPAPGothic");  // the window's font, as substituted
    font.setPixelSize(12);
    window.setFont(font);
    group->setGeometry(72, 128, 73, 57);
    group->setTitle("bit");
    group->SetItems({"16ビット", "８ビット"});
    // The items must be in place first: an index is checked against the current list, and 1 is
    // valid only from two items on.
    group->SetItemIndex(1);
    showForInput(window);
  }
};

}  // namespace

TEST(TRadioGroup, ButtonsStandTopToBottomInsideTheBox) {
  Group g;
  QRadioButton* first = g.group->Button(0);
  QRadioButton* second = g.group->Button(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->text(), "16ビット");
  EXPECT_EQ(second->text(), "８ビット");
  EXPECT_LE(first->geometry().bottom(), second->geometry().top());
  for (QRadioButton* b : {first, second}) {
    // geometry() is in the parent's coordinates and rect() in the group's own, so this comparison
    // relies on the buttons being direct children of the group.
    EXPECT_TRUE(g.group->rect().contains(b->geometry())) << b->text().toStdString();
    EXPECT_TRUE(b->isVisible());
    // Room for its indicator and whole text.
    EXPECT_GE(b->height(), b->fontMetrics().height());
    const int needed = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                       b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) +
                       b->fontMetrics().horizontalAdvance(b->text());
    EXPECT_GE(b->width(), needed) << b->text().toStdString();
  }
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
}

TEST(TRadioGroup, ItemIndexFollowsClicksAndAssignments) {
  Group g;
  QTest::mouseClick(g.group->Button(0), Qt::LeftButton);
  EXPECT_EQ(g.group->ItemIndex(), 0);
  EXPECT_FALSE(g.group->Button(1)->isChecked());
  g.group->SetItemIndex(1);
  EXPECT_EQ(g.group->ItemIndex(), 1);
  EXPECT_FALSE(g.group->Button(0)->isChecked());
  // -1 means no choice. Qt keeps the checked button of an exclusive group checked on a plain
  // setChecked(false), so the button is looked at as well as the index.
  g.group->SetItemIndex(-1);
  EXPECT_EQ(g.group->ItemIndex(), -1);
  EXPECT_FALSE(g.group->Button(1)->isChecked());
  // With two items the valid range is -1 to 1; these are its nearest neighbours on either side,
  // and a refused one leaves the index alone.
  for (int bad : {-2, 2}) {
    EXPECT_THROW(g.group->SetItemIndex(bad), Exception) << bad;
    EXPECT_EQ(g.group->ItemIndex(), -1);
  }
}

TEST(TRadioGroup, NewItemsKeepTheChoiceWhileItIsInRange) {
  Group g;
  g.group->SetItems({"a", "b", "c"});
  EXPECT_EQ(g.group->ItemIndex(), 1);
  EXPECT_EQ(g.group->Button(2)->text(), "c");
  // Index 1 is past the end of a one-item list, so the choice is dropped to -1, not moved to item
  // 0.
  g.group->SetItems({"only"});
  EXPECT_EQ(g.group->ItemIndex(), -1);
  EXPECT_EQ(g.group->Button(1), nullptr);
  // Counts real children: old buttons must be gone when SetItems returns, not merely waiting for
  // deletion.
  EXPECT_EQ(g.group->findChildren<QRadioButton*>().size(), 1);
}

TEST(TRadioGroup, TabEntersAtTheChosenItem) {
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
    Group g;
    auto* before = new QLineEdit(&g.window);
    auto* after = new QLineEdit(&g.window);
    QWidget::setTabOrder(before, g.group->Button(0));
    QWidget::setTabOrder(g.group->Button(0), g.group->Button(1));
    QWidget::setTabOrder(g.group->Button(1), after);
    // Widgets added to a window already on screen stay hidden until shown, and a hidden one cannot
    // take focus.
    before->show();
    after->show();
    QLineEdit* from = backwards ? after : before;
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    // Going forwards, Button(0) is next in the tab order, yet focus must land on the chosen
    // Button(1).
    EXPECT_EQ(QApplication::focusWidget(), g.group->Button(1));
    EXPECT_EQ(g.group->ItemIndex(), 1);
  }
}
