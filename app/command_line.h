#pragma once
// What the program takes from its command line: the file to open in place of the template, or
// the format of an empty recording to start with, and the two questions a command answers without
// a window. Qt is given none of it.
#include <optional>
#include <string>
#include <vector>

#include "media/core/wave_format.h"

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kBadOption };
  Action action = Action::kRun;
  std::vector<std::string> files;  // in the order given; the first opens, the rest are named on stderr
  std::string badOption;           // for kBadOption: the argument that is no option of ours
  std::string badReason;           // for kBadOption: what is wrong with it, when it is ours
  // --format RATE,BITS,CHANNELS: the window starts on an empty element of that format.
  std::optional<WaveFormat> startFormat;
};

// The option that names the start format, and what it takes: "44100,16,2"; BITS is 8, 16, 24 or
// 32 for integers, 32f or 64f for floats; RATE 1000 to 384000 Hz; CHANNELS 1 to 8.
inline constexpr char kFormatOption[] = "--format";
// The format "RATE,BITS,CHANNELS" names, or nothing with `*reason` saying which part is wrong.
std::optional<WaveFormat> parseStartFormat(const std::string& text, std::string* reason);

// --help and --version win over everything else; "--" ends the options, so a file whose name
// begins with "-" can still be named. --format with a file is refused: each says what to open.
CommandLine parseCommandLine(int argc, char** argv);

std::string versionText();  // "ternwick 0.1", with its line end
// One line for standard error, with its line end: the option, and why when it is ours.
std::string badOptionText(const std::string& option, const std::string& reason = "");

// Whether a display is named for the window: the platform Qt is told to use, or an X11 or
// Wayland display. Any thread.
bool displayNamed();
std::string noDisplayText();  // one line for standard error, with its line end

// Until the application object is up, Qt's complaints about a display it cannot reach are held
// back: when Qt gives up (it aborts), standard error gets the one line of noDisplayText and the
// program exits 1; when it comes up, they are passed on as they were. Window thread only.
void holdDisplayComplaints();
void releaseDisplayComplaints();
