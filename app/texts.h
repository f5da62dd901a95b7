#pragma once
// Every sentence the program's entry says, in one place: its answer to --help, and the lines it
// writes to standard error before or beside the window (an option it does not know, no display to
// show the window on, the files of a command line past the first). Any thread.
#include <cstdint>
#include <string>

// For standard output, with its line end.
std::string helpText();
// What cannot be said without the argument that is no option of ours.
std::string unknownOptionText(const std::string& option);
// An option of ours given a value it does not take, and why (one of the format texts below).
std::string badOptionValueText(const std::string& option, const std::string& reason);
// No display is named for the window.
std::string noDisplayNamedText();
// A display is named, and it does not answer.
std::string displayUnreachableText();
// Only the first file of a command line opens; the rest follow this on standard error.
std::string onlyFirstFileOpensText();
// Why --format's value is refused: not three parts, or which part is out of its range.
std::string formatShapeText();
std::string formatRateText(const std::string& rate, uint32_t minRate, uint32_t maxRate);
std::string formatBitsText(const std::string& bits);
std::string formatChannelsText(const std::string& channels, uint32_t maxChannels);
// --format and a file named together: each says what to open.
std::string formatWithFileText();
// The empty recording --format asks for could not be made (its file could not be written).
std::string emptyStartFailedText();
