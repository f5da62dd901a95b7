#pragma once
// The element's sample format as the wave file states it. The device keeps samples in this format
// end to end, interleaved frames as the file stores them: 8-bit unsigned, 16-, 24-, 32- or
// 64-bit signed little-endian integers (narrower samples sit in these, left-justified), or 32- or
// 64-bit little-endian IEEE floats. `bits` is the container's width.
#include <cstdint>

struct WaveFormat {
  uint32_t rate = 11025;
  uint16_t channels = 2;
  uint16_t bits = 8;
  bool isFloat = false;  // IEEE float samples (32 or 64 bits), integers otherwise

  uint32_t bytesPerSample() const { return bits / 8u; }
  uint32_t bytesPerFrame() const { return uint32_t{channels} * bytesPerSample(); }
  // The byte of silence: 8-bit PCM is unsigned around 0x80; every other kind is signed around 0.
  uint8_t silenceByte() const { return bits == 8 && !isFloat ? 0x80 : 0x00; }
  bool operator==(const WaveFormat&) const = default;
};

// The sample formats a sound stream carries (the sound servers take more; these two are enough):
// 16-bit signed for 8- and 16-bit elements, which it holds exactly, and 32-bit float for the wider
// ones, whose 24-bit mantissa holds a 24-bit sample exactly.
enum class StreamSample : uint8_t { kS16, kFloat32 };

struct StreamFormat {
  uint32_t rate = 11025;
  uint16_t channels = 2;
  StreamSample sample = StreamSample::kS16;

  uint32_t bytesPerFrame() const { return uint32_t{channels} * (sample == StreamSample::kS16 ? 2u : 4u); }
  bool operator==(const StreamFormat&) const = default;
};

// The stream an element of `format` plays and records through.
inline StreamFormat streamFormatFor(const WaveFormat& format) {
  return {format.rate, format.channels,
          format.bits <= 16 && !format.isFloat ? StreamSample::kS16 : StreamSample::kFloat32};
}
