// The conversions the device applies to every block between the element's samples and the stream's:
// 8-bit <-> 16-bit, and 24- and 32-bit integers and 64-bit floats <-> 32-bit float.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/sound/sample_conversion.h"

namespace {

TEST(SampleConversion, KnownSamplesMapBothWays) {
  const struct {
    const char* name;
    uint8_t pcm8;
    int16_t pcm16;
  } cases[] = {
      {"silence", 0x80, 0},
      {"lowest", 0x00, -32768},
      {"highest", 0xFF, 32512},
      {"one step up", 0x81, 256},
      {"one step down", 0x7F, -256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t wide = 1;
    pcm8ToPcm16(&c.pcm8, &wide, 1);
    EXPECT_EQ(wide, c.pcm16);
    uint8_t narrow = 1;
    pcm16ToPcm8(&c.pcm16, &narrow, 1);
    EXPECT_EQ(narrow, c.pcm8);
  }
  // 16-bit samples between the steps fall to the step at or below them.
  const struct {
    int16_t pcm16;
    uint8_t pcm8;
  } between[] = {{32767, 0xFF}, {255, 0x80}, {-1, 0x7F}, {-32767, 0x00}};
  for (const auto& c : between) {
    SCOPED_TRACE(c.pcm16);
    uint8_t narrow = 1;
    pcm16ToPcm8(&c.pcm16, &narrow, 1);
    EXPECT_EQ(narrow, c.pcm8);
  }
}

TEST(SampleConversion, ARampSurvivesTheRoundTrip) {
  std::vector<uint8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<int16_t> wide(ramp.size());
  pcm8ToPcm16(ramp.data(), wide.data(), ramp.size());
  for (size_t i = 1; i < wide.size(); ++i) EXPECT_EQ(wide[i] - wide[i - 1], 256) << i;
  std::vector<uint8_t> back(ramp.size());
  pcm16ToPcm8(wide.data(), back.data(), wide.size());
  EXPECT_EQ(back, ramp);

  // Every 16-bit sample lands on the 8-bit step whose range holds it.
  std::vector<int16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
  std::vector<uint8_t> narrow(all.size());
  pcm16ToPcm8(all.data(), narrow.data(), all.size());
  std::vector<int16_t> again(all.size());
  pcm8ToPcm16(narrow.data(), again.data(), narrow.size());
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_LE(again[i], all[i]) << all[i];
    ASSERT_GT(again[i] + 256, all[i]) << all[i];
  }
}

}  // namespace

namespace {

// 24-bit samples travel as floats and come back as they were, every one of them.
TEST(SampleConversion, Every24BitSampleSurvivesTheFloatStream) {
  const WaveFormat format{48000, 1, 24};
  std::vector<uint8_t> all(3u << 24);
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    all[3 * v] = static_cast<uint8_t>(v);
    all[3 * v + 1] = static_cast<uint8_t>(v >> 8);
    all[3 * v + 2] = static_cast<uint8_t>(v >> 16);
  }
  std::vector<float> stream(1u << 24);
  elementToStream(format, all.data(), stream.data(), stream.size());
  std::vector<uint8_t> back(all.size());
  streamToElement(format, stream.data(), back.data(), stream.size());
  EXPECT_TRUE(back == all);
}

// Known values each way, and what the stream must never get: a NaN or more than full scale.
TEST(SampleConversion, WideSamplesMapToFullScaleFloatsAndBack) {
  const auto bytesOf = [](auto v, size_t n) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    b.resize(n);
    return b;
  };
  const struct {
    const char* name;
    WaveFormat format;
    std::vector<uint8_t> element;
    float stream;
    std::vector<uint8_t> recorded;  // what the stream's sample records as
  } cases[] = {
      {"24-bit lowest", {48000, 1, 24}, {0x00, 0x00, 0x80}, -1.0f, {0x00, 0x00, 0x80}},
      {"24-bit highest", {48000, 1, 24}, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f, {0xFF, 0xFF, 0x7F}},
      {"24-bit one step down", {48000, 1, 24}, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f, {0xFF, 0xFF, 0xFF}},
      {"32-bit lowest", {48000, 1, 32}, bytesOf(int32_t{INT32_MIN}, 4), -1.0f, bytesOf(int32_t{INT32_MIN}, 4)},
      {"32-bit half", {48000, 1, 32}, bytesOf(int32_t{1} << 30, 4), 0.5f, bytesOf(int32_t{1} << 30, 4)},
      {"64-bit integer lowest", {48000, 1, 64}, bytesOf(INT64_MIN, 8), -1.0f, bytesOf(INT64_MIN, 8)},
      {"64-bit integer half", {48000, 1, 64}, bytesOf(int64_t{1} << 62, 8), 0.5f, bytesOf(int64_t{1} << 62, 8)},
      {"64-bit integer highest", {48000, 1, 64}, bytesOf(INT64_MAX, 8), 1.0f, bytesOf(INT64_MAX, 8)},
      {"64-bit float quarter", {48000, 1, 64, true}, bytesOf(0.25, 8), 0.25f, bytesOf(0.25, 8)},
      {"64-bit float past full scale", {48000, 1, 64, true}, bytesOf(3.0, 8), 1.0f, bytesOf(1.0, 8)},
      {"32-bit float NaN is silence", {48000, 1, 32, true}, bytesOf(std::nanf(""), 4), 0.0f, bytesOf(0.0f, 4)},
      {"64-bit float -inf", {48000, 1, 64, true}, bytesOf(-HUGE_VAL, 8), -1.0f, bytesOf(-1.0, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float stream = 99.0f;
    elementToStream(c.format, c.element.data(), &stream, 1);
    EXPECT_EQ(stream, c.stream);
    std::vector<uint8_t> recorded(c.format.bytesPerSample());
    streamToElement(c.format, &stream, recorded.data(), 1);
    EXPECT_EQ(recorded, c.recorded);
  }
  // A float stream past full scale records at full scale, not wrapped round.
  const float loud = 1.5f;
  std::vector<uint8_t> clipped(3);
  streamToElement({48000, 1, 24}, &loud, clipped.data(), 1);
  EXPECT_EQ(clipped, (std::vector<uint8_t>{0xFF, 0xFF, 0x7F}));
  std::vector<uint8_t> clipped64(8);
  streamToElement({48000, 1, 64}, &loud, clipped64.data(), 1);
  int64_t v;
  std::memcpy(&v, clipped64.data(), 8);
  EXPECT_EQ(v, INT64_MAX);
}

}  // namespace
