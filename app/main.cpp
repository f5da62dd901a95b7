// Ternwick's entry function.
#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "app/texts.h"
#include "media/sound/pulse_module.h"

int main(int argc, char** argv) {
  // What the command line asks is answered before Qt is asked for a display: --help and --version
  // need none.
  const CommandLine line = parseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(helpText().c_str(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::fputs(versionText().c_str(), stdout);
      return 0;
    case CommandLine::Action::kBadOption:
      std::fputs(badOptionText(line.badOption, line.badReason).c_str(), stderr);
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  if (!displayNamed()) {
    std::fputs(noDisplayText().c_str(), stderr);
    return 1;
  }
  // Qt sees the program's name only: the rest of the command line is ours.
  int qtArgc = 1;
  // The window's repaints are small (the readout, ten times a second while playing). Through X's
  // shared memory each one made the next wait for the X server to confirm the last, a round trip
  // and a wake-up of Qt's event thread; sent over the connection they cost less. Someone who
  // set it either way keeps theirs.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  // The application object exists before the guard, so that the guard can still show an error. A
  // display that does not answer ends the program here, in one line.
  holdDisplayComplaints();
  QApplication app(qtArgc, argv);
  releaseDisplayComplaints();
  return runApplication(app, [] { return makeDeferredPulseBackend(); }, line.files, line.startFormat);
}
