// bench_position_offset [RUNS]: how far the position reported while playing is from what is heard.
// Plays an element of clicks through PulseBackend, polls the position every millisecond, listens on
// "speaker.monitor", and for every click compares the position at the moment it was heard with the
// click's place in the element. Run it under scripts/with_services.sh.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/monitor_listener.h"
#include "tests/support/signal_analysis.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const WaveFormat format{11025, 2, 8};
  const uint64_t frames = uint64_t{format.rate} * 8;
  std::vector<uint8_t> samples(frames * format.bytesPerFrame(), format.silenceByte());
  std::vector<double> clickMs;
  for (double t = 700; t < 7600; t += 430 + std::fmod(t * 7, 190)) {
    const auto f = static_cast<uint64_t>(t * format.rate / 1000);
    samples[f * 2] = samples[f * 2 + 1] = 0xFF;
    clickMs.push_back(double(f) * 1000 / format.rate);
  }
  // A name of this run's own: two runs at once (another server's, another worktree's) must not
  // remove each other's file.
  const fs::path file = fs::temp_directory_path() / ("ternwick-offset-clicks-" + std::to_string(::getpid()) + ".wav");
  signal_analysis::writeWave(file.string(), {format.rate, format.channels, format.bits}, samples);

  std::vector<double> offsets;  // reported minus heard, milliseconds
  for (int run = 0; run < runs; ++run) {
    WaveAudioDevice device(makePulseBackend());
    if (device.open(file.string()) != DeviceError::kNone) {
      std::fprintf(stderr, "open: %s\n", device.errorMessage().c_str());
      return 1;
    }
    sound_tools::MonitorListener listener;
    std::string error;
    if (!listener.start("speaker.monitor", 44100, 0.25, &error)) {
      std::fprintf(stderr, "listener: %s\n", error.c_str());
      return 1;
    }
    std::this_thread::sleep_for(300ms);
    std::vector<std::pair<Clock::time_point, double>> reported;
    if (device.play() != DeviceError::kNone) {
      std::fprintf(stderr, "play: %s\n", device.errorMessage().c_str());
      return 1;
    }
    for (device.catchUp(); device.mode() == WaveAudioDevice::Mode::kPlaying; device.catchUp()) {
      // Frames, not milliseconds: the readout's rounding is not the offset being measured. A query
      // that waited (for the sound server's lock, or for the CPU) is not dated: when in it the
      // position was taken is not known.
      const auto before = Clock::now();
      const double ms = double(device.positionFrames()) * 1000 / format.rate;
      const auto after = Clock::now();
      if (after - before < 2ms) reported.emplace_back(before + (after - before) / 2, ms);
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(300ms);
    listener.stop();
    const auto heard = listener.clicks();
    if (heard.size() != clickMs.size()) {
      std::fprintf(stderr, "run %d: heard %zu of %zu clicks\n", run, heard.size(), clickMs.size());
      continue;
    }
    for (size_t k = 0; k < heard.size(); ++k) {
      const auto after = std::lower_bound(reported.begin(), reported.end(), heard[k],
                                          [](const auto& s, Clock::time_point t) { return s.first < t; });
      if (after == reported.begin() || after == reported.end()) continue;
      const auto before = after - 1;
      const double span = std::chrono::duration<double>(after->first - before->first).count();
      const double into = std::chrono::duration<double>(heard[k] - before->first).count();
      const double position = before->second + (after->second - before->second) * (span > 0 ? into / span : 0);
      offsets.push_back(position - clickMs[k]);
      if (std::fabs(offsets.back()) > 10) {
        std::printf("run %d: the click at %.0f ms was %+.1f ms off\n", run, clickMs[k], offsets.back());
      }
    }
  }
  fs::remove(file);
  if (offsets.empty()) {
    std::fprintf(stderr, "no measurements\n");
    return 1;
  }
  std::sort(offsets.begin(), offsets.end());
  double sum = 0, sumAbs = 0;
  for (double o : offsets) {
    sum += o;
    sumAbs += std::fabs(o);
  }
  const auto pct = [&](double p) { return offsets[std::min(offsets.size() - 1, size_t(p * double(offsets.size())))]; };
  std::printf("clicks measured   %zu over %d runs\n", offsets.size(), runs);
  std::printf("offset mean       %+.1f ms (reported minus heard)\n", sum / double(offsets.size()));
  std::printf("offset |mean|     %.1f ms\n", sumAbs / double(offsets.size()));
  std::printf("offset median     %+.1f ms\n", pct(0.5));
  std::printf("offset min / max  %+.1f / %+.1f ms\n", offsets.front(), offsets.back());
  std::vector<double> absolute;
  for (double o : offsets) absolute.push_back(std::fabs(o));
  std::sort(absolute.begin(), absolute.end());
  std::printf("|offset| p95 / max %.1f / %.1f ms\n",
              absolute[std::min(absolute.size() - 1, size_t(0.95 * double(absolute.size())))], absolute.back());
  return 0;
}
