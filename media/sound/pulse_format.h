#pragma once
// What the pulse API takes as a stream, and its error codes by name: the library's headers only,
// so that the program answers on a format before the pulse module is loaded, with the same rule
// the loaded backend applies.
#include <string>

#include "media/core/device_error.h"
#include "media/core/wave_format.h"

// Any thread. The one rule on a stream's format, which both servers speak: a rate from 1 to
// PA_RATE_MAX, 1 to 8 channels (the device streams 8 at most), S16LE or FLOAT32LE.
// kFormatNotPlayable with the facts in `detail`, or kNone.
DeviceError pulseTakesFormat(const StreamFormat& format, std::string* detail);

// Any thread. A pulse error by its name and number, as a bug report wants it.
std::string pulseResultCode(int error);
