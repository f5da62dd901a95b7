#pragma once
// The sound path loaded when first needed. makePulseBackend() lives in a module of ours,
// ternwick-pulse.so, the one part of the program linked against libpulse (which brings D-Bus,
// its own common library and libsndfile with every codec): the program loads it at the first
// record or play, not before the window maps. Tests and benchmarks that link the backend itself
// call makePulseBackend() directly.
#include <memory>

#include "media/sound/audio_backend.h"
#include "media/sound/pulse_format.h"  // pulseTakesFormat: checkFormat's answer before the module loads

// Raised whenever AudioBackend changes, so that a module from another build is refused rather
// than called through the wrong interface.
inline constexpr unsigned kPulseModuleVersion = 2;
// The module's one symbol: extern "C" AudioBackend* ternwick_pulse_backend(unsigned version), a new
// backend the caller owns, or null when `version` is not the module's own.
inline constexpr const char* kPulseModule = "ternwick-pulse.so";
inline constexpr const char* kPulseFactory = "ternwick_pulse_backend";

// Window thread. A backend that behaves as makePulseBackend()'s and loads the module at the
// first openStream. Until then it answers as the pulse backend with no stream; checkFormat
// answers from the pulse API's own limits, which need no library. A module that is missing or
// broken makes openStream fail as kNoSoundServer, its facts in `detail`; the next try loads again.
std::unique_ptr<AudioBackend> makeDeferredPulseBackend();
