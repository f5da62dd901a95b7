#pragma once
// The real sound path: cubeb on the desktop's default input or output device, in the element's
// rate and channels.
#include <memory>

#include "media/audio_backend.h"

std::unique_ptr<AudioBackend> makeCubebBackend();
