#pragma once
// The wave-audio device's error codes. Commands return one; WaveAudioDevice gives the text.
#include <cstdint>

enum class DeviceError : int32_t {
  kNone = 0,
  // The rest are added with the device; each has a Japanese text of its own.
};
