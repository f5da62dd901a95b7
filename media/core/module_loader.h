#pragma once
// The program's own modules: small shared objects built with it, each linked against one library
// that the window does not need to appear (libpulse, libsndfile and the codecs it pulls in), and
// loaded at the first use of that library rather than before the window maps. Each has one
// factory symbol. They live beside the program; the build tree's tests and benchmarks find them
// through their run path.
#include <string>

// Any thread. The address of `symbol` in the module `file` ("ternwick-pulse.so"), loaded at the
// first call and kept for the program's life; later calls for it answer at once. Null when the
// module is missing or broken, with the technical facts in `detail` (ErrorDetail::str()); the
// next call tries again.
void* moduleSymbol(const char* file, const char* symbol, std::string* detail);
