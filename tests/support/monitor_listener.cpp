/*
 * Listens to a named input through cubeb and notes the times at which loud sounds begin. The
 * stream's callback turns frame positions into times, while a second thread keeps the input
 * latency current for it. Times pass through a fixed array and an atomic count, so they can be
 * read while the stream runs. A start that fails halfway leaves what it opened to stop, which the
 * destructor also calls.
 */
#include "tests/support/monitor_listener.h"

#include <cubeb/cubeb.h>

#include <array>
#include <cmath>
#include <cstring>
#include <thread>

namespace sound_tools {

struct MonitorListener::Impl {
  cubeb* context = nullptr;
  cubeb_stream* stream = nullptr;
  uint32_t rate = 44100;
  int16_t threshold = 0;
  std::atomic<uint64_t>* frames = nullptr;
  uint64_t lastLoud = 0;
  bool armed = true;
  // Written by the callback only; `count` publishes them.
  std::array<int64_t, 256> clickNanos{};
  std::atomic<size_t> count{0};
  std::atomic<uint32_t> inputLatency{0};
  std::atomic<bool> polling{false};
  std::thread latencyPoll;

  static long data(cubeb_stream*, void* user, const void* input, void*, long n) {
    auto* self = static_cast<Impl*>(user);
    const auto now = Clock::now().time_since_epoch();
    const auto* samples = static_cast<const int16_t*>(input);
    const uint64_t first = self->frames->load(std::memory_order_relaxed);
    for (long i = 0; i < n; ++i) {
      const uint64_t frame = first + static_cast<uint64_t>(i);
      if (std::abs(int{samples[i]}) >= self->threshold) {
        if (self->armed && self->count.load(std::memory_order_relaxed) < self->clickNanos.size()) {
          // Frames from this one to the end of the block, plus the latency, give its age. With n
          // 220, i 20 and a latency of 441 at 44100 Hz, that is 641 frames, about 14.5 ms before
          // now.
          const double back = double(n - i + self->inputLatency.load()) / self->rate;
          const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                             static_cast<int64_t>(back * 1e9);
          const size_t k = self->count.load(std::memory_order_relaxed);
          self->clickNanos[k] = at;
          // Released after the slot is written, so a reader that acquires the new count finds the
          // time in place.
          self->count.store(k + 1, std::memory_order_release);
        }
        // Later loud frames belong to the same sound until more than a tenth of a second has
        // passed since the last one, 4410 frames at 44100 Hz. This holds with the array full too,
        // when new sounds are dropped.
        self->armed = false;
        self->lastLoud = frame;
      } else if (!self->armed && frame - self->lastLoud > self->rate / 10) {
        self->armed = true;
      }
    }
    self->frames->fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    // Returning fewer frames than given would tell cubeb to drain the stream.
    return n;
  }
  static void state(cubeb_stream*, void*, cubeb_state) {}
};

MonitorListener::MonitorListener() : impl_(std::make_unique<Impl>()) { impl_->frames = &frames_; }

MonitorListener::~MonitorListener() { stop(); }

bool MonitorListener::start(const std::string& source, uint32_t rate, double threshold, std::string* error) {
  Impl& s = *impl_;
  s.rate = rate;
  // From a fraction of full scale to sample units: 0.5 becomes 16384.
  s.threshold = static_cast<int16_t>(std::lround(threshold * 32767));
  if (cubeb_init(&s.context, "Ternwick test listener", nullptr) != CUBEB_OK) {
    *error = "cubeb_init failed";
    return false;
  }
  cubeb_device_collection devices{};
  cubeb_devid device = nullptr;
  if (cubeb_enumerate_devices(s.context, CUBEB_DEVICE_TYPE_INPUT, &devices) == CUBEB_OK) {
    for (size_t i = 0; i < devices.count; ++i) {
      if (devices.device[i].device_id && source == devices.device[i].device_id) device = devices.device[i].devid;
    }
  }
  // cubeb takes a null device as the default input, so an unknown name must end here.
  if (!device) {
    cubeb_device_collection_destroy(s.context, &devices);
    *error = "no source named " + source;
    return false;
  }
  cubeb_stream_params params{CUBEB_SAMPLE_S16NE, rate, 1, CUBEB_LAYOUT_MONO, CUBEB_STREAM_PREF_NONE};
  const int rv = cubeb_stream_init(s.context, &s.stream, "listener", device, &params, nullptr, nullptr,
                                   rate / 200, &Impl::data, &Impl::state, &s);
  cubeb_device_collection_destroy(s.context, &devices);
  if (rv != CUBEB_OK || cubeb_stream_start(s.stream) != CUBEB_OK) {
    *error = "the listening stream did not start";
    return false;
  }
  // The callback may not ask cubeb anything; the latency is fetched beside it.
  s.polling = true;
  // The flag is set before the thread starts, or its loop could end at once.
  s.latencyPoll = std::thread([&s] {
    while (s.polling) {
      uint32_t latency = 0;
      if (cubeb_stream_get_input_latency(s.stream, &latency) == CUBEB_OK) s.inputLatency = latency;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  return true;
}

void MonitorListener::stop() {
  Impl& s = *impl_;
  s.polling = false;
  // The thread uses the stream, so it has to finish before the stream is destroyed.
  if (s.latencyPoll.joinable()) s.latencyPoll.join();
  if (s.stream) {
    cubeb_stream_stop(s.stream);
    cubeb_stream_destroy(s.stream);
    s.stream = nullptr;
  }
  if (s.context) {
    cubeb_destroy(s.context);
    s.context = nullptr;
  }
}

std::vector<MonitorListener::Clock::time_point> MonitorListener::clicks() const {
  std::vector<Clock::time_point> out;
  // Pairs with the release in the callback; entries below n are not written again.
  const size_t n = impl_->count.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    out.emplace_back(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(impl_->clickNanos[i])));
  }
  return out;
}

}  // namespace sound_tools
