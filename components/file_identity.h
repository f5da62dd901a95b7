#pragma once
// Whether two names lead to one file, however each is written. Any thread (no shared state).
#include <string>

// True when `a` and `b` name the same file: the same file on disk when both exist (through a
// relative or absolute name, a symlink or a hard link), or the same place in the same folder
// when either does not exist yet, so that a file about to be made under one name is found to be
// the other. Relative names resolve against the current directory.
bool namesSameFile(const std::string& a, const std::string& b);
