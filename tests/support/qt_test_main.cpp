// The main of the window's test programs: one application object, set up as the program sets up
// its own, for every test of the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/application.h"

int main(int argc, char** argv) {
  // Listing the tests (gtest_discover_tests) runs without CTest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  initializeApplication(app);
  setApplicationTitle();
  return RUN_ALL_TESTS();
}
