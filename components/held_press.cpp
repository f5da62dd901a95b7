/*
 * Reaches the controls by cross-casting every widget, since HeldPress is no QObject.
 */
#include "components/held_press.h"

#include <QApplication>
#include <QWidget>

void endHeldPresses() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* control = dynamic_cast<HeldPress*>(widget)) control->EndHeldPress();
  }
}
