#pragma once
// The element's samples to and from the stream's (StreamFormat): 8- and 16-bit elements travel as
// 16-bit signed samples, every wider or float one as 32-bit float. 8 -> 16 -> 8 gives every byte
// back, and so does 24 -> float -> 24 (a float holds 24 bits exactly); 32- and 64-bit integer and
// 64-bit float elements are played to 24 bits, which is what the sound servers play anyway.
// Audio thread; wait-free: no allocation, no lock.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/core/wave_format.h"

inline void pcm8ToPcm16(const uint8_t* in, int16_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>((in[i] - 128) * 256);
}

// Keeps the high byte: each 8-bit step stands for 256 16-bit ones.
inline void pcm16ToPcm8(const int16_t* in, uint8_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<uint8_t>((in[i] + 32768) >> 8);
}

namespace sample_detail {
// A float sample the sound server can take: a NaN is silence and nothing is louder than full scale,
// so a damaged float file plays as noise at most, never as a stream the server gives up on.
inline float playable(double x) {
  if (!(x == x)) return 0.0f;
  return static_cast<float>(x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x);
}
inline double clamp1(float x) {
  if (!(x == x)) return 0.0;
  return x < -1.0f ? -1.0 : x > 1.0f ? 1.0 : double{x};
}
}  // namespace sample_detail

// `samples` samples (frames times channels) of the element's bytes `in` into the stream's samples
// `out` (int16_t or float, as streamFormatFor(format) says).
inline void elementToStream(const WaveFormat& format, const uint8_t* in, void* out, size_t samples) {
  using sample_detail::playable;
  if (format.isFloat) {
    auto* f = static_cast<float*>(out);
    if (format.bits == 32) {
      for (size_t i = 0; i < samples; ++i) {
        float x;
        std::memcpy(&x, in + 4 * i, 4);
        f[i] = playable(x);
      }
    } else {
      for (size_t i = 0; i < samples; ++i) {
        double x;
        std::memcpy(&x, in + 8 * i, 8);
        f[i] = playable(x);
      }
    }
    return;
  }
  switch (format.bits) {
    case 8:
      pcm8ToPcm16(in, static_cast<int16_t*>(out), samples);
      return;
    case 16:
      std::memcpy(out, in, samples * 2);
      return;
    case 24: {
      auto* f = static_cast<float*>(out);
      for (size_t i = 0; i < samples; ++i) {
        const uint8_t* p = in + 3 * i;
        // The top byte's sign, spread over the 32 bits, then scaled down by the 8 bits it gained.
        const int32_t v = static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24) / 256;
        f[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
      }
      return;
    }
    case 64: {
      auto* f = static_cast<float*>(out);
      for (size_t i = 0; i < samples; ++i) {
        int64_t v;
        std::memcpy(&v, in + 8 * i, 8);
        f[i] = static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
      }
      return;
    }
    default: {
      auto* f = static_cast<float*>(out);
      for (size_t i = 0; i < samples; ++i) {
        int32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        f[i] = static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
      }
      return;
    }
  }
}

// The stream's samples `in` into `samples` samples of the element's format at `out`: what a
// recording into the element stores. Float input past full scale is held at it.
inline void streamToElement(const WaveFormat& format, const void* in, uint8_t* out, size_t samples) {
  using sample_detail::clamp1;
  if (format.isFloat) {
    const auto* f = static_cast<const float*>(in);
    if (format.bits == 32) {
      std::memcpy(out, in, samples * 4);
    } else {
      for (size_t i = 0; i < samples; ++i) {
        const double x = f[i];
        std::memcpy(out + 8 * i, &x, 8);
      }
    }
    return;
  }
  switch (format.bits) {
    case 8:
      pcm16ToPcm8(static_cast<const int16_t*>(in), out, samples);
      return;
    case 16:
      std::memcpy(out, in, samples * 2);
      return;
    case 24: {
      const auto* f = static_cast<const float*>(in);
      for (size_t i = 0; i < samples; ++i) {
        const double scaled = std::nearbyint(clamp1(f[i]) * 8388608.0);
        const auto v = static_cast<int32_t>(scaled > 8388607.0 ? 8388607.0 : scaled);
        const auto u = static_cast<uint32_t>(v);
        out[3 * i] = static_cast<uint8_t>(u);
        out[3 * i + 1] = static_cast<uint8_t>(u >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(u >> 16);
      }
      return;
    }
    case 64: {
      // Full scale is 2^63, one past the largest sample: held at the largest.
      const auto* f = static_cast<const float*>(in);
      for (size_t i = 0; i < samples; ++i) {
        const double scaled = std::nearbyint(clamp1(f[i]) * 9223372036854775808.0);
        const int64_t v = scaled >= 9223372036854775807.0 ? INT64_MAX : static_cast<int64_t>(scaled);
        std::memcpy(out + 8 * i, &v, 8);
      }
      return;
    }
    default: {
      const auto* f = static_cast<const float*>(in);
      for (size_t i = 0; i < samples; ++i) {
        const double scaled = std::nearbyint(clamp1(f[i]) * 2147483648.0);
        const auto v = static_cast<int32_t>(scaled > 2147483647.0 ? 2147483647.0 : scaled);
        std::memcpy(out + 4 * i, &v, 4);
      }
      return;
    }
  }
}
