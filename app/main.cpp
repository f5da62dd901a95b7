// Ternwick's entry function.
#include <QApplication>

#include "app/application.h"
#include "platform/media/cubeb_backend.h"

int main(int argc, char** argv) {
  // The program takes nothing from its command line: Qt sees the program's name only.
  (void)argc;
  int qtArgc = 1;
  // The application object exists before the guard, so that the guard can still show an error.
  QApplication app(qtArgc, argv);
  return runApplication(app, [] { return makeCubebBackend(); });
}
