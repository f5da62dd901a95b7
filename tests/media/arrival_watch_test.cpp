// What counts as frames the sound server dropped: a step against the clock once frames flow in
// real time again, never latency, a stall that is made good, or a device clock that drifts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "media/sound/arrival_watch.h"
#include "media/device/capture_writer.h"

namespace {

constexpr uint32_t kRate = 11025;

// Runs the watch as the capture writer does, once each period over `seconds` and once more at the
// stop, with `arrivedAt(t)` the frames that have come by time t; returns the frames it found missing.
uint64_t missing(double seconds, const std::function<double(double)>& arrivedAt) {
  ArrivalWatch watch(kRate);
  const double period = std::chrono::duration<double>(CaptureWriter::kDefaultPeriod).count();
  uint64_t lost = 0;
  double t = 0;
  for (; t <= seconds; t += period) lost += watch.observe(1000 + t, static_cast<uint64_t>(arrivedAt(t)));
  return lost + watch.settle(1000 + t, static_cast<uint64_t>(arrivedAt(t)));
}

// Frames of a stream that started at 0.1 s and delivers in 20 ms fragments.
double steady(double t) { return t < 0.1 ? 0 : std::floor((t - 0.1) / 0.02) * 0.02 * kRate; }
// The same in the 100 ms fragments the real capture stream asks for, a little late at random.
double coarse(double t) {
  const double late = 0.03 * std::fabs(std::sin(t * 7.3));
  return t < 0.1 + late ? 0 : std::floor((t - 0.1 - late) / 0.1) * 0.1 * kRate;
}

TEST(ArrivalWatch, CountsOnlyWhatTheServerNeverDelivered) {
  const struct {
    const char* name;
    double seconds;
    std::function<double(double)> arrived;
    double lostSeconds;
  } cases[] = {
      {"ten minutes in fragments", 600, steady, 0},
      {"ten minutes in coarse fragments, late by turns", 600, coarse, 0},
      {"a tenth of a second short, once: a period", 60,
       [](double t) { return t < 20 ? steady(t) : steady(t) - 0.1 * kRate; }, 0},
      {"a fifth of a second dropped once", 60, [](double t) { return t < 20 ? steady(t) : steady(t) - 0.2 * kRate; },
       0.2},
      {"two losses of about 0.2 s in coarse fragments", 120,
       [](double t) { return t < 30 ? coarse(t) : t < 70 ? coarse(t) - 0.2 * kRate : coarse(t) - 0.42 * kRate; },
       0.42},
      {"first frames half a second late", 60, [](double t) { return t < 0.5 ? 0 : steady(t); }, 0},
      {"a device clock 0.1 % slow for ten hours", 36000, [](double t) { return steady(t) * 0.999; }, 0},
      {"starved 3 s, then everything arrives",
       60, [](double t) { return t >= 10 && t < 13 ? steady(10) : steady(t); }, 0},
      {"stopped 40 s, the whole backlog handed over",
       120, [](double t) { return t >= 10 && t < 50 ? steady(10) : steady(t); }, 0},
      {"stopped 120 s, the server kept 96 s of it",
       200, [](double t) { return t < 10 ? steady(t) : t < 130 ? steady(10) : steady(t) - 24.0 * kRate; }, 24},
      // Stopped before the frames flow steadily again: what is missing then is missing from the
      // take, counted from the floor of the last half second.
      {"stopped while the server still catches up after a 60 s stall", 75,
       [](double t) { return t < 10 ? steady(t) : t < 70 ? steady(10) : steady(10) + (t - 70) * 3 * kRate; }, 50},
      {"stopped 2 s into a starvation", 12, [](double t) { return t < 10 ? steady(t) : steady(10); }, 1.6},
      {"two such stops", 400,
       [](double t) {
         return t < 10 ? steady(t) : t < 130 ? steady(10) : t < 200 ? steady(t) - 24.0 * kRate
                : t < 320 ? steady(200) - 24.0 * kRate : steady(t) - 48.0 * kRate;
       },
       48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(static_cast<double>(missing(c.seconds, c.arrived)) / kRate, c.lostSeconds, 0.03);
  }
}

}  // namespace
