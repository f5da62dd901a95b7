// The 8-bit <-> 16-bit conversion that the sound backend applies to every block of an 8-bit element.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/sample_conversion.h"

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
