#pragma once
// Helpers for driving the components with real Qt events: where their parts are on screen, and a
// way to act on a modal dialog once it is up.
#include <QApplication>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

// The rectangle of a part (thumb, channel, arrow) of a slider-like widget, from its own style.
template <class Bar>
class Probe : public Bar {
 public:
  using Bar::Bar;
  QRect part(QStyle::ComplexControl control, QStyle::SubControl sub) {
    QStyleOptionSlider option;
    this->initStyleOption(&option);
    return this->style()->subControlRect(control, &option, sub, this);
  }
};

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
