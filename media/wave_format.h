#pragma once
// The element's PCM format as the wave file states it. The device keeps samples in this format
// end to end: 8-bit unsigned or 16-bit signed little-endian, interleaved frames.
#include <cstdint>

struct WaveFormat {
  uint32_t rate = 11025;
  uint16_t channels = 2;
  uint16_t bits = 8;

  uint32_t bytesPerFrame() const { return uint32_t{channels} * (bits / 8u); }
  // The byte of silence: 8-bit PCM is unsigned around 0x80, 16-bit is signed around 0.
  uint8_t silenceByte() const { return bits == 8 ? 0x80 : 0x00; }
  bool operator==(const WaveFormat&) const = default;
};
