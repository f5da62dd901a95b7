// bench_server_trouble: the sound path through a sound server in trouble, on a server of its own of
// the run's kind (scripts/with_services.sh, TERNWICK_SOUND_SERVER=pipewire for PipeWire). Prints
//   blocked_ms first|connected  how long a record press held the caller while the server was frozen
//   resume_ms                   from the server's restart to the take running again
//   heard_s STALL ours|paplay   seconds of a 30 s file heard through a server stall of STALL s
//                               begun 3 s in (the listener is the server's client too)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "media/core/wave_format.h"
#include "media/device/media_player.h"
#include "media/device/wave_audio_device.h"
#include "media/sound/pulse_backend.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_tools.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::string kTemplate = std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav";

bool pollUntil(TMediaPlayer& player, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    try {
      player.Poll();
    } catch (const EMCIDeviceError&) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void blocked(sound_tools::OwnSoundServer& server, bool connected) {
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplate;
  player.Open();
  if (connected) {
    player.Play();
    player.Stop();
  }
  server.freeze();
  const auto began = Clock::now();
  try {
    player.StartRecording();
  } catch (const EMCIDeviceError&) {
  }
  std::printf("blocked_ms %s %.1f\n", connected ? "connected" : "first", ms(Clock::now() - began));
  pollUntil(player, [&] { return player.Device().mode() == WaveAudioDevice::Mode::kIdle; }, 10s);
  server.thaw();
  std::this_thread::sleep_for(500ms);
}

void resume(sound_tools::OwnSoundServer& server) {
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplate;
  player.Open();
  player.StartRecording();
  pollUntil(player, [&] { return player.Position() > 1500; }, 30s);
  server.kill();
  pollUntil(player, [&] { return player.Device().mode() == WaveAudioDevice::Mode::kIdle; }, 30s);
  std::this_thread::sleep_for(3s);
  if (!server.restart()) return;
  const auto back = Clock::now();
  if (pollUntil(player, [&] { return player.Device().mode() == WaveAudioDevice::Mode::kRecording; }, 30s)) {
    std::printf("resume_ms %.1f\n", ms(Clock::now() - back));
  }
  player.Stop();
}

double heard(sound_tools::OwnSoundServer& server, const std::string& file, int stall, bool ours) {
  const std::string heardFile = "/tmp/bench_server_trouble_heard." + std::to_string(::getpid()) + ".wav";
  sound_tools::Child listener;
  if (!listener.start(sound_tools::recordSpeaker(heardFile, 44100, 1))) return -1;
  std::this_thread::sleep_for(500ms);
  TMediaPlayer player(makePulseBackend());
  sound_tools::Child paplay;
  if (ours) {
    player.FileName = file;
    player.Open();
    player.Play();
  } else {
    paplay.start({"paplay", file});
  }
  const auto wait = [&](std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      if (ours) try { player.Poll(); } catch (const EMCIDeviceError&) {}
    }
  };
  wait(3s);
  server.freeze();
  wait(std::chrono::seconds(stall));
  server.thaw();
  if (ours) {
    pollUntil(player, [&] { return player.Device().mode() == WaveAudioDevice::Mode::kIdle; }, 90s);
  } else {
    paplay.wait(90);
  }
  std::this_thread::sleep_for(500ms);
  listener.stop();
  const auto signal = signal_analysis::loadWave(heardFile);
  const auto loud = signal ? signal_analysis::loudSpan(signal->mono, signal->format.rate, 0.1) : std::nullopt;
  return loud ? loud->loudSeconds : 0;
}

}  // namespace

int main() {
  sound_tools::OwnSoundServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  blocked(server, false);
  blocked(server, true);
  resume(server);
  const std::string file = "/tmp/bench_server_trouble_tone." + std::to_string(::getpid()) + ".wav";
  const signal_analysis::PcmFormat format{11025, 2, 16};
  signal_analysis::writeWave(file, format, signal_analysis::tone(format, 440, 30, 0.5));
  for (const int stall : {1, 10}) {
    for (const bool ours : {true, false}) {
      std::printf("heard_s %d %s %.2f\n", stall, ours ? "ours" : "paplay", heard(server, file, stall, ours));
      std::fflush(stdout);
    }
  }
  return 0;
}
