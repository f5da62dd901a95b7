#pragma once
// Frames the sound server dropped before they reached us. A stopped process (SIGSTOP, a suspended
// session) gets the server's backlog when it goes on, but the server keeps only so much (4 MiB on
// PulseAudio) and drops the rest without a word. Against the clock, that shows as a step: once the
// backlog has arrived and frames flow in real time again, fewer frames have come than time has
// passed, by the amount dropped. A device clock that drifts from ours moves the same difference
// slowly, so the baseline follows such slow moves and only a step counts, from a period and a
// half up.
// One thread only (the capture writer's); plain arithmetic, no clock of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>

class ArrivalWatch {
 public:
  static constexpr double kDriftPerSecond = 0.005;  // far beyond any sound card's clock
  // More than the capture stream's period (100 ms): PipeWire's pulse server starts a capture
  // stream a period short now and then, which is no loss of the user's.
  static constexpr double kMinGapSeconds = 0.15;
  static constexpr double kWindowSeconds = 0.5;     // longer than any fragment the server sends
  static constexpr double kSteadySeconds = 1.0;     // frames flowing in real time for this long

  explicit ArrivalWatch(uint32_t rate) : rate_(rate) {}

  // `now` in seconds on a steady clock, `arrived` the frames the callback has had so far. Returns
  // the frames newly found missing (0 almost always).
  uint64_t observe(double now, uint64_t arrived) {
    if (arrived == 0) return 0;
    if (!start_) {
      // The clock starts with the first frames, so the stream's start-up is no gap.
      start_ = now - static_cast<double>(arrived + counted_) / rate_;
      lastNow_ = steadySince_ = now;
    }
    const double behind = (now - *start_) - static_cast<double>(arrived + counted_) / rate_;
    // Frames come in fragments, so how far behind we are saws up and down by a fragment; the
    // least of it over a window longer than a fragment is what moves only with a stall or a loss.
    recent_.push_back({now, behind});
    while (recent_.size() > 1 && recent_.front().first < now - kWindowSeconds) recent_.pop_front();
    double floor = behind;
    for (const auto& [when, b] : recent_) floor = std::min(floor, b);
    if (!baseline_ || floor < *baseline_) baseline_ = floor;
    // Drift creeps; a stall or a step jumps, and moves the baseline not at all.
    if (floor - *baseline_ < kMinGapSeconds / 2) {
      *baseline_ = std::min(*baseline_ + kDriftPerSecond * std::max(0.0, now - lastNow_), floor);
    }
    lastNow_ = now;
    // Steady: the floor has not moved for a while, so no backlog is still coming in.
    if (std::abs(floor - steadyFloor_) > 0.01) {
      steadyFloor_ = floor;
      steadySince_ = now;
      return 0;
    }
    if (now - steadySince_ < kSteadySeconds || floor - *baseline_ < kMinGapSeconds) return 0;
    const auto lost = static_cast<uint64_t>((floor - *baseline_) * rate_);
    counted_ += lost;
    const double step = static_cast<double>(lost) / rate_;
    steadyFloor_ -= step;
    for (auto& [when, b] : recent_) b -= step;
    return lost;
  }

  // At the stop: nothing more comes into the take, so what is still missing counts now, steady
  // or not (after a long stall PipeWire's pulse server is still catching up seconds later, and
  // the take ends short of the wall clock by what it never handed over). Counted from the floor of
  // the last window, so a fragment's saw is never taken for loss; a gap still growing then counts
  // as it stood at the window's start.
  uint64_t settle(double now, uint64_t arrived) {
    uint64_t lost = observe(now, arrived);
    if (!baseline_ || recent_.empty()) return lost;
    double floor = recent_.back().second;
    for (const auto& [when, b] : recent_) floor = std::min(floor, b);
    if (floor - *baseline_ < kMinGapSeconds) return lost;
    const auto more = static_cast<uint64_t>((floor - *baseline_) * rate_);
    counted_ += more;
    return lost + more;
  }

  // The frames come from another device now (the server moved the stream): its clock starts
  // afresh, so the move itself is never counted as loss.
  void restart() {
    start_.reset();
    baseline_.reset();
    recent_.clear();
    steadyFloor_ = 0;
  }

 private:
  uint32_t rate_;
  std::optional<double> start_;
  std::optional<double> baseline_;
  std::deque<std::pair<double, double>> recent_;  // (now, behind) over the last window
  double lastNow_ = 0;
  double steadyFloor_ = 0;
  double steadySince_ = 0;
  uint64_t counted_ = 0;  // frames already reported missing
};
