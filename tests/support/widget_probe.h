#pragma once
// Helpers for driving the components with real Qt events: where their parts are on screen, a window
// ready for input, the event loop run while a test waits, and a way to act on a modal dialog once
// it is up.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

// The rectangle of a part (thumb, channel, arrow) of a slider or a scroll bar as its own style lays
// it out, with the thumb where it is or at `position`. The option is filled as the widget fills its
// own (initStyleOption is not public), so this works on the form's bars as they stand.
inline QRect sliderPart(const QAbstractSlider& bar, QStyle::SubControl sub,
                        std::optional<int> position = std::nullopt) {
  const bool scrollBar = qobject_cast<const QScrollBar*>(&bar) != nullptr;
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = position.value_or(bar.sliderPosition());
  option.sliderValue = position.value_or(bar.value());
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  if (scrollBar) {
    option.upsideDown = bar.invertedAppearance();
  } else {
    const auto& slider = static_cast<const QSlider&>(bar);
    option.tickPosition = static_cast<QSlider::TickPosition>(slider.tickPosition());
    option.tickInterval = slider.tickInterval();
    option.upsideDown = bar.orientation() == Qt::Horizontal
                            ? bar.invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !bar.invertedAppearance();
    option.direction = Qt::LeftToRight;  // a slider says right-to-left through upsideDown
  }
  return bar.style()->subControlRect(scrollBar ? QStyle::CC_ScrollBar : QStyle::CC_Slider, &option, sub, &bar);
}

// Runs the event loop for `pause`: what waitUntil does between checks in the window's tests.
inline void runEventsFor(std::chrono::milliseconds pause) { QTest::qWait(int(pause.count())); }

// Shows `w` on the offscreen screen and waits until it can take input.
inline void showForInput(QWidget& w) {
  w.show();
  w.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Runs `act` on the first application-modal widget of type T that comes up and is not `previous`.
// Gives up after `timeoutMs`, rejecting whatever is modal, so a test fails instead of hanging.
template <class T>
void whenModal(std::function<void(T*)> act, QWidget* previous = nullptr, int timeoutMs = 10000) {
  auto* poll = new QTimer(qApp);
  auto* elapsed = new int(0);
  QObject::connect(poll, &QTimer::timeout, [=] {
    *elapsed += 10;
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal && modal != previous && modal->isVisible()) {
      poll->stop();
      poll->deleteLater();
      delete elapsed;
      act(modal);
    } else if (*elapsed > timeoutMs) {
      poll->stop();
      poll->deleteLater();
      delete elapsed;
      ADD_FAILURE() << "no modal dialog came up";
      for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    }
  });
  poll->start(10);
}

// The answers to a save dialog's question before it replaces a file: the rows of every
// save-over-existing test. Yes takes the name; No leaves the dialog up, and the user cancels it.
struct OverwriteAnswer {
  const char* name;
  QMessageBox::StandardButton button;
  bool chosen;
};
inline constexpr OverwriteAnswer kOverwriteAnswers[] = {{"yes", QMessageBox::Yes, true},
                                                        {"no", QMessageBox::No, false}};

// Presses Enter in the name field of `dialog`, which offers `fileName`, an existing file; when the
// question comes, checks that it names the file, sets `*asked` and answers it with keys as a user
// would.
inline void saveOverExisting(QFileDialog* dialog, const OverwriteAnswer& answer, const QString& fileName,
                             bool* asked) {
  whenModal<QMessageBox>(
      [=](QMessageBox* question) {
        *asked = true;
        EXPECT_TRUE(question->text().contains(fileName)) << question->text().toStdString();
        QTest::keyClick(question->button(answer.button), Qt::Key_Space);
        if (!answer.chosen) whenModal<QFileDialog>([](QFileDialog* again) { QTest::keyClick(again, Qt::Key_Escape); });
      },
      dialog);
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
}
