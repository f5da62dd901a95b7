#pragma once
// The real sound path: the pulse protocol, which PulseAudio and PipeWire's pulse server both
// speak, on the desktop's default input or output device, in the element's rate and channels.
// One connection to the sound server serves every stream of the program's life: it is made at
// the first record or play, and made again only after the server went away.
#include <memory>

#include "media/sound/audio_backend.h"

std::unique_ptr<AudioBackend> makePulseBackend();
