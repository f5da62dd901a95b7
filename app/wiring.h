#pragma once
// The one way to build the window: a TForm1 with every event wired to its handler through the
// guard, and the creation handler FormCreate already run under it. The program, the widget and
// sound tests and the benchmarks all build their window here. Window thread only.
#include <memory>

#include "recorder/form1.h"

class AudioBackend;

// `backend` carries the sound: the real one in the program, a virtual one in tests. An error in
// FormCreate (a template that cannot be opened) has reached the error display when this returns.
std::unique_ptr<TForm1> createForm1(std::unique_ptr<AudioBackend> backend);
