#pragma once
// Listens on a sound-server source (the speaker's monitor) through cubeb and notes the moment each
// click is heard, so a test can hold what the device reports against what came out of it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sound_tools {

class MonitorListener {
 public:
  using Clock = std::chrono::steady_clock;

  MonitorListener();
  ~MonitorListener();
  MonitorListener(const MonitorListener&) = delete;
  MonitorListener& operator=(const MonitorListener&) = delete;

  // Starts listening on the source named `source` at `rate` Hz, mono. A click is a sample at or
  // above `threshold` (full scale 1) after at least 100 ms below it.
  bool start(const std::string& source, uint32_t rate, double threshold, std::string* error);
  void stop();

  // When each click reached the source: the callback's time, less the frames after the click in its
  // block, less the stream's input latency.
  std::vector<Clock::time_point> clicks() const;
  uint64_t framesHeard() const { return frames_.load(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<uint64_t> frames_{0};
};

}  // namespace sound_tools
