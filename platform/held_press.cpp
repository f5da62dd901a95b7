/*
 * Cross-casts each widget to HeldPress and ends the press of those that match.
 */
#include "platform/held_press.h"

#include <QApplication>
#include <QWidget>

void EndHeldPresses() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* control = dynamic_cast<HeldPress*>(widget)) control->EndHeldPress();
  }
}
