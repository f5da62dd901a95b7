// bench_dropouts [TAKES]: dropouts in plays and in recordings through PulseBackend, counted against
// the file. Each play sends three seconds of noise through the device and records "speaker.monitor";
// each recording feeds the same noise into "mic" and keeps what the device recorded. Every take is
// then held against the noise block by block (signal_analysis::continuity): silence put in or frames
// left out is a dropout. Run under scripts/with_services.sh, on either server, loaded as
// bench/README.md says.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "media/sound/pulse_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_tools.h"
#include "tests/support/wait_until.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const WaveFormat kFormat{11025, 2, 8};  // the template's, as users record and play
constexpr double kSeconds = 3.0;
// The feeding and listening tools ask for a deep buffer, so that their own underruns and overruns
// do not count against the device; they also leave the server's period to the device's streams.
constexpr int kToolLatencyMs = 200;

struct TakeResult {
  bool ok = false;
  std::string error;
  signal_analysis::Continuity continuity;
  uint64_t droppedByDevice = 0;
};

TakeResult play(const std::string& element, const std::vector<float>& reference, const fs::path& dir) {
  TakeResult take;
  const std::string heard = (dir / "heard.wav").string();
  sound_tools::Child listener;
  if (!listener.start({"parecord", "--device=speaker.monitor", "--latency-msec=" + std::to_string(kToolLatencyMs),
                       "--file-format=wav", "--format=s16le", "--rate=" + std::to_string(kFormat.rate),
                       "--channels=1", heard})) {
    take.error = "cannot start parecord";
    return take;
  }
  std::this_thread::sleep_for(400ms);
  WaveAudioDevice device(makePulseBackend());
  if (device.open(element) != DeviceError::kNone || device.play() != DeviceError::kNone) {
    take.error = "play: " + device.errorMessage();
    return take;
  }
  // The wait catches up as the poll does.
  if (!waitUntil([&] { return device.catchUp(), device.mode() != WaveAudioDevice::Mode::kPlaying; }, 20s)) {
    take.error = "the play did not end";
    return take;
  }
  std::this_thread::sleep_for(500ms);
  listener.stop();
  std::string error;
  const auto recorded = signal_analysis::loadWave(heard, &error);
  if (!recorded) {
    take.error = "the speaker's recording: " + error;
    return take;
  }
  take.continuity = signal_analysis::continuity(recorded->mono, reference, kFormat.rate);
  take.ok = true;
  return take;
}

TakeResult record(const std::string& feed, const std::vector<float>& reference) {
  TakeResult take;
  WaveAudioDevice device(makePulseBackend());
  const std::string empty = std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav";
  if (device.open(empty) != DeviceError::kNone || device.record() != DeviceError::kNone) {
    take.error = "record: " + device.errorMessage();
    return take;
  }
  if (!waitUntil([&] { return device.catchUp(), device.lengthFrames() > 0; }, 20s)) {
    take.error = "no frames arrived";
    return take;
  }
  sound_tools::Child feeder;
  if (!feeder.start({"paplay", "--device=mic", "--latency-msec=" + std::to_string(kToolLatencyMs), feed})) {
    take.error = "cannot start paplay";
    return take;
  }
  if (feeder.wait(kSeconds + 20) != 0) {
    take.error = "paplay failed";
    return take;
  }
  std::this_thread::sleep_for(500ms);
  device.stop();
  const auto recorded = signal_analysis::fromPcm(device.elementBytes(), {kFormat.rate, kFormat.channels, kFormat.bits});
  take.continuity = signal_analysis::continuity(recorded.mono, reference, kFormat.rate);
  take.droppedByDevice = device.droppedFrames();
  take.ok = true;
  return take;
}

// One line a take; returns whether it had any dropout.
bool report(const char* kind, int n, const TakeResult& take) {
  if (!take.ok) {
    std::printf("%s %2d: FAILED: %s\n", kind, n, take.error.c_str());
    return false;
  }
  const auto& c = take.continuity;
  const bool whole = c.found && c.heldSeconds > kSeconds - 0.021;
  std::printf("%s %2d: %zu dropouts", kind, n, c.dropouts.size());
  if (!c.found) std::printf("  the start of the noise missing");
  if (c.heldSeconds <= kSeconds - 0.021) std::printf("  the noise held up to %.3f s only", c.heldSeconds);
  for (const auto& d : c.dropouts) std::printf("  [%.3f s: %+.1f ms]", d.at, d.jumpMs);
  if (take.droppedByDevice) std::printf("  device dropped %llu frames", static_cast<unsigned long long>(take.droppedByDevice));
  std::printf("\n");
  std::fflush(stdout);
  return !c.dropouts.empty() || !whole || take.droppedByDevice > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int takes = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!sound_tools::soundServerAvailable()) {
    std::fprintf(stderr, "no sound server: run under scripts/with_services.sh\n");
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("ternwick-dropouts." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const signal_analysis::PcmFormat pcm{kFormat.rate, kFormat.channels, kFormat.bits};
  const auto noise = signal_analysis::noise(pcm, kSeconds);
  const std::string file = (dir / "noise.wav").string();
  signal_analysis::writeWave(file, pcm, noise);
  const auto reference = signal_analysis::fromPcm(noise, pcm).mono;

  int playsWithDropouts = 0, recordingsWithDropouts = 0, failed = 0;
  for (int n = 1; n <= takes; ++n) {
    const TakeResult p = play(file, reference, dir);
    playsWithDropouts += report("play     ", n, p);
    failed += !p.ok;
    const TakeResult r = record(file, reference);
    recordingsWithDropouts += report("recording", n, r);
    failed += !r.ok;
  }
  fs::remove_all(dir);
  std::printf("plays with dropouts       %d of %d\n", playsWithDropouts, takes);
  std::printf("recordings with dropouts  %d of %d\n", recordingsWithDropouts, takes);
  if (failed) std::printf("takes that failed         %d\n", failed);
  return failed ? 1 : 0;
}
