#pragma once
// Frames the sound server dropped before they reached us. A stopped process (SIGSTOP, a suspended
// session) gets the server's backlog when it goes on, but the server keeps only so much (4 MiB on
// PulseAudio) and drops the rest without a word. Against the clock, that shows as a step: once the
// backlog has arrived and frames flow in real time again, fewer frames have come than time has
// passed, by the amount dropped. A device clock that drifts from ours moves the same difference
// slowly, so the baseline follows such slow moves and only a step counts.
// One thread only (the capture writer's); plain arithmetic, no clock of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

class ArrivalWatch {
 public:
  static constexpr double kDriftPerSecond = 0.005;  // far beyond any sound card's clock
  static constexpr double kMinGapSeconds = 1.0;     // smaller jitters are latency, not loss
  static constexpr double kSteadySeconds = 0.5;     // frames flowing in real time for this long

  explicit ArrivalWatch(uint32_t rate) : rate_(rate) {}

  // `now` in seconds on a steady clock, `arrived` the frames the callback has had so far. Returns
  // the frames newly found missing (0 almost always).
  uint64_t observe(double now, uint64_t arrived) {
    if (arrived == 0) return 0;
    if (!start_) {
      // The clock starts with the first frames, so the stream's start-up is no gap.
      start_ = now - static_cast<double>(arrived) / rate_;
      lastNow_ = steadySince_ = now;
      return 0;
    }
    const double behind = (now - *start_) - static_cast<double>(arrived + counted_) / rate_;
    if (!baseline_ || behind < *baseline_) baseline_ = behind;
    // Drift creeps; a stall or a step jumps, and moves the baseline not at all.
    if (behind - *baseline_ < kMinGapSeconds / 4) {
      *baseline_ = std::min(*baseline_ + kDriftPerSecond * std::max(0.0, now - lastNow_), behind);
    }
    lastNow_ = now;
    // Steady: how far behind we are has not moved for a while, so no backlog is still coming in.
    if (std::abs(behind - steadyBehind_) > 0.05) {
      steadyBehind_ = behind;
      steadySince_ = now;
      return 0;
    }
    if (now - steadySince_ < kSteadySeconds || behind - *baseline_ < kMinGapSeconds) return 0;
    const auto lost = static_cast<uint64_t>((behind - *baseline_) * rate_);
    counted_ += lost;
    steadyBehind_ -= static_cast<double>(lost) / rate_;
    return lost;
  }

 private:
  uint32_t rate_;
  std::optional<double> start_;
  std::optional<double> baseline_;
  double lastNow_ = 0;
  double steadyBehind_ = 0;
  double steadySince_ = 0;
  uint64_t counted_ = 0;  // frames already reported missing
};
