// Ternwick's entry function.
#include <QApplication>

#include "app/application.h"
#include "media/pulse_backend.h"

int main(int argc, char** argv) {
  // The program takes nothing from its command line: Qt sees the program's name only.
  (void)argc;
  int qtArgc = 1;
  // The window's repaints are small (the readout, ten times a second while playing). Through X's
  // shared memory each one made the next wait for the X server to confirm the last, a round trip
  // and a wake-up of Qt's event thread; sent over the connection they cost less. Someone who
  // set it either way keeps theirs.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  // The application object exists before the guard, so that the guard can still show an error.
  QApplication app(qtArgc, argv);
  return runApplication(app, [] { return makePulseBackend(); });
}
