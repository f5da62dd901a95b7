#pragma once
// A recording once it has stopped, as the microphone gave it: what tells a silent one. Plain data.
#include <cstdint>
#include <string>

struct StoppedRecording {
  uint64_t serial = 0;  // the recordings stopped on this device so far, this one included
  uint64_t frames = 0;  // what the capture callback had
  float peak = 0;       // its loudest sample, as a fraction of full scale
  std::string source;   // the source it came from, as the server names it; empty when unknown
};
