#pragma once
// Every sentence the program's entry says, in one place: its answer to --help, and the lines it
// writes to standard error before or beside the window (an option it does not know, no display to
// show the window on, the files of a command line past the first). Any thread.
#include <string>

// For standard output, with its line end.
std::string helpText();
// What cannot be said without the argument that is no option of ours.
std::string unknownOptionText(const std::string& option);
// No display is named for the window.
std::string noDisplayNamedText();
// A display is named, and it does not answer.
std::string displayUnreachableText();
// Only the first file of a command line opens; the rest follow this on standard error.
std::string onlyFirstFileOpensText();
