#pragma once
// What the program takes from its command line: the file to open in place of the template, and
// the two questions a command answers without a window. Qt is given none of it.
#include <string>
#include <vector>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kBadOption };
  Action action = Action::kRun;
  std::vector<std::string> files;  // in the order given; the first opens, the rest are named on stderr
  std::string badOption;           // for kBadOption: the argument that is no option of ours
};

// --help and --version win over everything else; "--" ends the options, so a file whose name
// begins with "-" can still be named.
CommandLine parseCommandLine(int argc, char** argv);

std::string versionText();  // "ternwick 0.1", with its line end
// One line for standard error, with its line end.
std::string badOptionText(const std::string& option);

// Whether a display is named for the window: the platform Qt is told to use, or an X11 or
// Wayland display. Any thread.
bool displayNamed();
std::string noDisplayText();  // one line for standard error, with its line end

// Until the application object is up, Qt's complaints about a display it cannot reach are held
// back: when Qt gives up (it aborts), standard error gets the one line of noDisplayText and the
// program exits 1; when it comes up, they are passed on as they were. Window thread only.
void holdDisplayComplaints();
void releaseDisplayComplaints();
