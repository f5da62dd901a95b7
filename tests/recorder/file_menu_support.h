#pragma once
// What the file menu's tests share: wave files written and read back by hand, byte for byte, so a
// saved file is checked against its own header and not through the reader the device uses.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/signal_analysis.h"
#include "tests/support/wave_bytes.h"

namespace file_menu_test {

using Bytes = signal_analysis::Bytes;
using Pcm = signal_analysis::PcmFormat;
using signal_analysis::waveBytes;

inline Bytes readAll(const QString& path) { return signal_analysis::readBytes(path.toStdString()); }

inline void writeAll(const QString& path, const Bytes& bytes) {
  ASSERT_TRUE(signal_analysis::writeBytes(path.toStdString(), bytes)) << path.toStdString();
}

// `frames` frames of the counting pattern, the `seed`th of its kind, so two inputs never agree.
inline Bytes countingPcm(const Pcm& format, uint64_t frames, uint8_t seed) {
  return signal_analysis::counting(format, frames, uint64_t{seed} << 32);
}

struct SavedWave {
  Pcm format;
  Bytes data;
};

// Reads a saved file as any player would: RIFF size matching the file, a 16-byte PCM fmt chunk
// whose block size and byte rate follow from it, and the data chunk running to the end.
inline std::optional<SavedWave> readSavedWave(const QString& path, std::string* why) {
  const Bytes b = readAll(path);
  const auto u32 = [&](size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  const auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  const auto id = [&](size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
  if (b.size() < 12 || id(0) != "RIFF" || id(8) != "WAVE") return *why = "not RIFF WAVE", std::nullopt;
  if (u32(4) + 8ull != b.size()) return *why = "RIFF size " + std::to_string(u32(4)) + " for " + std::to_string(b.size()) + " bytes", std::nullopt;
  std::optional<SavedWave> wave;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    if (at + 8 + size > b.size()) return *why = id(at) + " chunk runs past the end", std::nullopt;
    if (id(at) == "fmt ") {
      if (size < 16 || u16(at + 8) != 1) return *why = "fmt is not plain PCM", std::nullopt;
      const Pcm f{u32(at + 12), u16(at + 10), u16(at + 22)};
      if (u16(at + 20) != f.bytesPerFrame() || u32(at + 16) != f.rate * f.bytesPerFrame())
        return *why = "block size or byte rate does not follow from the format", std::nullopt;
      wave = SavedWave{f, {}};
      haveFormat = true;
    } else if (id(at) == "data") {
      if (!haveFormat) return *why = "data before fmt", std::nullopt;
      wave->data.assign(b.begin() + at + 8, b.begin() + at + 8 + size);
      return wave;
    }
    at += 8 + size + (size & 1);
  }
  *why = "no data chunk";
  return std::nullopt;
}

// The file at `path` is a wave file in `format` holding exactly `data`.
inline void expectWave(const QString& path, const Pcm& format, const Bytes& data) {
  std::string why;
  const auto wave = readSavedWave(path, &why);
  ASSERT_TRUE(wave) << path.toStdString() << ": " << why;
  EXPECT_EQ(wave->format, format);
  EXPECT_EQ(wave->data.size(), data.size());
  EXPECT_TRUE(wave->data == data) << "the samples differ";
}

}  // namespace file_menu_test
