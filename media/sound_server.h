#pragma once
// Which sound server answers the pulse protocol: PulseAudio itself, or PipeWire's pulse server.
// They buffer a stream differently, so playback asks each for what suits it.
#include <chrono>

enum class SoundServerKind { kPulseAudio, kPipeWire, kNotReached };

// Connects to the server that a stream would reach (PULSE_SERVER, else the session's own) and
// reads its name. Blocks for at most `timeout`; a server that does not answer within it, or none
// at all, is kNotReached. Never starts a server. Any thread.
SoundServerKind askSoundServerKind(std::chrono::milliseconds timeout);
