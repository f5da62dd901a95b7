#pragma once
// What a message may show of names that come from outside: a file's path as the user gave it, a
// chunk id from a file's bytes. Nothing that draws the text wrongly (a right-to-left override), or
// breaks its line, reaches a message. Any thread (plain functions).
#include <cstdint>
#include <string>

// A file's name as a message may show it: control characters and the marks that reorder text are
// written as code points ("<U+202E>"), everything else as it is.
std::string displayName(const std::string& path);

// A chunk id as it may be shown: itself in quotes when it is four printable ASCII characters, else
// its bytes in hex, so a NUL, a line feed or a bidirectional control from the file never reaches a
// message.
std::string chunkIdText(const uint8_t* id);
