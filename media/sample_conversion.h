#pragma once
// 8-bit unsigned PCM (silence 0x80) to and from 16-bit signed PCM (silence 0), for sound systems
// that take 16-bit samples only. 8 -> 16 -> 8 gives every byte back.
#include <cstddef>
#include <cstdint>

// Audio thread; wait-free.
inline void pcm8ToPcm16(const uint8_t* in, int16_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>((in[i] - 128) * 256);
}

// Audio thread; wait-free. Keeps the high byte: each 8-bit step stands for 256 16-bit ones.
inline void pcm16ToPcm8(const int16_t* in, uint8_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<uint8_t>((in[i] + 32768) >> 8);
}
