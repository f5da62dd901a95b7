// bench_seeks [RUNS]: steps of a second forward and back while the device plays noise through the
// real backend, and what the speaker gave at each: the silence at the jump and how far it went.
// The device is driven directly (no window), so this is the sound path's own share of a step.
// Each step prints (silence, jump, press to new place), in ms. Press to new place is by the wall
// clock: the recording's frames are put on the clock by the position read many times while the
// file plays steadily before the first step (the median, so a position that is a few ms off now
// and then does not move it), and the new place's first frame is set against the press.
// Run it under scripts/with_services.sh, on either server.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_tools.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The recording's frame 0 on the clock, in ms after the first of the `steady` readings (when, the
// position then), all heard in the recording's `first` stretch.
static double recordingZero(const std::vector<std::pair<Clock::time_point, int32_t>>& steady,
                            const signal_analysis::Stretch& first, uint32_t rate) {
  std::vector<double> zeros;
  for (const auto& [when, at] : steady) {
    const double heardAt = double(first.heardFrom) + double(at) * rate / 1000 - double(first.referenceFrom);
    zeros.push_back(ms(when - steady.front().first) - heardAt * 1000 / rate);
  }
  std::nth_element(zeros.begin(), zeros.begin() + zeros.size() / 2, zeros.end());
  return zeros[zeros.size() / 2];
}

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const WaveFormat format{11025, 2, 8};
  const signal_analysis::PcmFormat pcm{format.rate, format.channels, format.bits};
  // Noise kept below four fifths of the element's top frequency: the servers' resamplers take
  // the top off, and a block of noise that lost it is no longer found again where it was.
  std::mt19937 random(7);
  const size_t frames = size_t{format.rate} * 30;
  std::vector<double> white(frames + 4);
  for (double& v : white) v = double(random() % 2001) / 1000.0 - 1.0;
  std::vector<uint8_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double v = (white[i] + 4 * white[i + 1] + 6 * white[i + 2] + 4 * white[i + 3] + white[i + 4]) / 16;
    samples[2 * i] = samples[2 * i + 1] = uint8_t(std::lround(128 + std::clamp(v * 2.2, -1.0, 1.0) * 100));
  }
  const fs::path dir = fs::temp_directory_path() / "ternwick-bench-seeks";
  fs::create_directories(dir);
  const std::string element = (dir / "noise.wav").string();
  signal_analysis::writeWave(element, pcm, samples);
  const auto reference = signal_analysis::loadWave(element);
  const int steps[] = {+1, -1, +1, +1, -1, -1, +1, +1};
  std::vector<double> gaps, landings, delays;
  for (int run = 0; run < runs; ++run) {
    const std::string heard = (dir / "heard.wav").string();
    sound_tools::Child ears;
    // On PipeWire its own recorder: its pulse server hands parecord its frames unevenly, and the
    // recording would not keep the clock's time.
    const char* server = std::getenv("TERNWICK_SOUND_SERVER");
    if (server && std::string(server) == "pipewire") {
      ears.start({"pw-record", "--target=speaker", "-P", "stream.capture.sink=true", "--rate=11025", "--channels=1",
                  "--format=s16", heard});
    } else {
      ears.start({"parecord", "--device=speaker.monitor", "--latency-msec=100", "--file-format=wav", "--format=s16le",
                  "--rate=11025", "--channels=1", heard});
    }
    std::this_thread::sleep_for(400ms);
    WaveAudioDevice device(makePulseBackend());
    if (device.open(element) != DeviceError::kNone || device.seek(2000) != DeviceError::kNone ||
        device.play() != DeviceError::kNone) {
      std::fprintf(stderr, "play: %s\n", device.errorMessage().c_str());
      return 1;
    }
    // (when, the position then): for the recording's place on the clock.
    std::vector<std::pair<Clock::time_point, int32_t>> steady;
    const auto steadyFrom = Clock::now() + 500ms;
    while (Clock::now() < steadyFrom + 1000ms) {
      std::this_thread::sleep_for(20ms);
      int32_t at = 0;
      device.catchUp();
      if (Clock::now() >= steadyFrom && device.position(&at) == DeviceError::kNone) steady.emplace_back(Clock::now(), at);
    }
    std::vector<Clock::time_point> presses;
    for (const int step : steps) {
      device.catchUp();
      int32_t at = 0;
      device.position(&at);
      presses.push_back(Clock::now());
      device.seek(at + step * 1000);
      device.resume();
      for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(100ms);
        device.catchUp();
        device.position(&at);
      }
    }
    device.stop();
    std::this_thread::sleep_for(300ms);
    ears.stop();
    const auto recorded = signal_analysis::loadWave(heard);
    if (!recorded) return 1;
    const auto stretches = signal_analysis::stretches(recorded->mono, reference->mono, format.rate);
    if (stretches.empty() || steady.empty()) continue;
    const double zero = recordingZero(steady, stretches.front(), format.rate);
    struct Jump {
      double gap, jump, delay;  // ms
    };
    std::vector<Jump> jumps;
    for (size_t k = 1; k < stretches.size(); ++k) {
      const auto& a = stretches[k - 1];
      const auto& b = stretches[k];
      // What the finder could not place and is not silent is one place or the other heard on
      // (it stops a frame or a few milliseconds short of a seam): part of the jump, not silence.
      const size_t unplaced = b.heardFrom > a.heardTo ? b.heardFrom - a.heardTo : 0;
      const size_t silent = signal_analysis::silentFrames(recorded->mono, a.heardTo, b.heardFrom, format.rate);
      const double gap = double(silent) * 1000 / format.rate;
      const double jump =
          double(int64_t(b.referenceFrom) - int64_t(a.referenceTo) - int64_t(unplaced - silent)) * 1000 / format.rate;
      if (std::abs(jump) < 1 && gap < 1) continue;
      // The seam lies in what the finder could not place; it is taken at its middle.
      const double seam = double(b.heardFrom) - double(unplaced - silent) / 2;
      const size_t press = std::min(jumps.size(), presses.size() - 1);
      const double delay = zero + seam * 1000 / format.rate - ms(presses[press] - steady.front().first);
      jumps.push_back({gap, jump, delay});
    }
    std::printf("run %d:", run);
    for (const auto& j : jumps) std::printf(" (%.1f, %+.1f, %.1f)", j.gap, j.jump, j.delay);
    std::printf("\n");
    if (jumps.size() != std::size(steps)) continue;
    for (size_t k = 0; k < jumps.size(); ++k) {
      gaps.push_back(jumps[k].gap);
      landings.push_back(jumps[k].jump - steps[k] * 1000.0);
      delays.push_back(jumps[k].delay);
    }
  }
  fs::remove_all(dir);
  if (gaps.empty()) return 1;
  std::sort(gaps.begin(), gaps.end());
  std::sort(landings.begin(), landings.end());
  std::sort(delays.begin(), delays.end());
  std::printf("silence at a step   min %.1f  median %.1f  max %.1f ms (%zu steps)\n", gaps.front(),
              gaps[gaps.size() / 2], gaps.back(), gaps.size());
  std::printf("landing minus ±1 s  min %+.1f  median %+.1f  max %+.1f ms\n", landings.front(),
              landings[landings.size() / 2], landings.back());
  std::printf("press to new place  min %.1f  median %.1f  max %.1f ms\n", delays.front(), delays[delays.size() / 2],
              delays.back());
  return 0;
}
