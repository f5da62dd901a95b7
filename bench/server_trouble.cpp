// bench_server_trouble: the sound path through a sound server in trouble, on a server of its own of
// the run's kind (scripts/with_services.sh, TERNWICK_SOUND_SERVER=pipewire for PipeWire). Prints
//   blocked_ms first|connected  how long a record press held the caller while the server was frozen
//   resume_ms                   from the server's restart to the take running again
//   heard_s STALL ours|paplay   seconds of a 30 s file heard through a server stall of STALL s
//                               begun 3 s in (the listener is the server's client too)
//   heard_s 10 ours|paplay stopped   the same through a 10 s SIGSTOP of the player itself
//   record_lost_s STALL ours parecord extra twin twin_extra   seconds of a fed noise missing from
//                               our take and from parecord's beside it through a server stall of
//                               STALL s, and from a twin of that parecord
// `long` adds the 60 s stalls (about 17 minutes more); `recording` runs the record_lost_s rows alone;
// `runs=N` records through each stall N times (3 by default); `holes` prints where in the feed each
// recording lacks the noise; `take_first` starts the take before the parecords beside it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// What stalls: the server's processes, or the player itself (as a suspend stops a program).
enum class Stalled { kServer, kPlayer };

// Waits `d` while polling `player`, as the window's poll would.
void waitPolling(TMediaPlayer* player, std::chrono::milliseconds d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
    std::this_thread::sleep_for(100ms);
    if (player) try { player->Poll(); } catch (const EMCIDeviceError&) {}
  }
}

// Stops `pid` for `seconds` from a helper process, so that the bench itself may be the one stopped.
void stopProcess(pid_t pid, int seconds) {
  sound_tools::Child stopper;
  const std::string p = std::to_string(pid);
  stopper.start({"sh", "-c", "kill -STOP " + p + "; sleep " + std::to_string(seconds) + "; kill -CONT " + p});
  stopper.wait(seconds + 30);
}

double heard(sound_tools::OwnSoundServer& server, const std::string& file, int stall, bool ours, Stalled what) {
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
  waitPolling(ours ? &player : nullptr, 3s);
  if (what == Stalled::kPlayer) {
    stopProcess(ours ? ::getpid() : paplay.pid(), stall);
  } else {
    server.freeze();
    waitPolling(ours ? &player : nullptr, std::chrono::seconds(stall));
    server.thaw();
  }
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

// The stretches of `reference` that `recorded` does not hold, as "from-to" seconds, the short ones
// left out: where in the feed a recording lost its noise.
std::string holes(const std::vector<float>& recorded, const std::vector<float>& reference, uint32_t rate) {
  std::vector<std::pair<size_t, size_t>> held;
  for (const auto& s : signal_analysis::stretches(recorded, reference, rate)) held.push_back({s.referenceFrom, s.referenceTo});
  std::sort(held.begin(), held.end());
  std::string out;
  size_t at = 0;
  const auto hole = [&](size_t from, size_t to) {
    if (to - from < rate / 100) return;
    char text[48];
    std::snprintf(text, sizeof text, " %.3f-%.3f", double(from) / rate, double(to) / rate);
    out += text;
  };
  for (const auto& [from, to] : held) {
    if (from > at) hole(at, from);
    at = std::max(at, to);
  }
  if (reference.size() > at) hole(at, reference.size());
  return out.empty() ? " none" : out;
}

// Seconds of `reference` that `recorded` does not hold.
double missing(const std::vector<float>& recorded, const std::vector<float>& reference, uint32_t rate) {
  const size_t held = signal_analysis::framesHeld(signal_analysis::stretches(recorded, reference, rate));
  return double(reference.size() - std::min(held, reference.size())) / rate;
}

// Records while noise is fed into "mic" and the server stalls `stall` s, 3 s into the feed, with
// three parecords beside the take: two as like it as a client can be (the default source, the
// template's format, the take's fragment on that server) and one as a user runs it (its defaults,
// on the microphone's monitor). Prints what each lost of the noise; the feeder stalls with the
// server, so what it never played counts for all alike. After a stall PipeWire loses a different
// amount for each stream, so the like ones are the measure, and what the two of them differ by is
// what the server's own hand-out varies by between twin clients.
void recordThrough(sound_tools::OwnSoundServer& server, const std::string& feed, const std::vector<float>& noise,
                   int stall, bool takeFirst, bool showHoles) {
  const std::string beside = "/tmp/bench_server_trouble_beside." + std::to_string(::getpid());
  const std::string like = beside + ".like.wav", twin = beside + ".twin.wav", plain = beside + ".plain.wav";
  // The take's capture fragment: 20 ms on PipeWire, 100 ms on PulseAudio (pulse_backend.cpp).
  const std::string latency = sound_tools::soundServerIsPipeWire() ? "--latency-msec=20" : "--latency-msec=100";
  const auto likeTheTake = [&](const std::string& file) {
    return std::vector<std::string>{"parecord", latency, "--file-format=wav", "--format=u8", "--rate=11025", "--channels=2", file};
  };
  sound_tools::Child likeUs, twinOfIt, asUsers;
  const auto startBeside = [&] {
    return likeUs.start(likeTheTake(like)) && twinOfIt.start(likeTheTake(twin)) &&
           asUsers.start({"parecord", "--device=mic.monitor", "--file-format=wav", "--format=s16le", "--rate=11025",
                          "--channels=1", plain});
  };
  if (!takeFirst && !startBeside()) return;
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplate;
  player.Open();
  player.StartRecording();
  pollUntil(player, [&] { return player.Position() > 500; }, 10s);
  if (takeFirst) {
    if (!startBeside()) return;
    std::this_thread::sleep_for(500ms);  // the parecords' streams running before the feed starts
  }
  sound_tools::Child feeder;
  feeder.start(sound_tools::feedMicrophone(feed));
  waitPolling(&player, 3s);
  server.freeze();
  waitPolling(&player, std::chrono::seconds(stall));
  server.thaw();
  pollUntil(player, [&] { return feeder.wait(0) != -1 || !feeder.running(); }, 120s);
  waitPolling(&player, 1s);
  try {
    player.Stop();  // a loss is told at the stop
  } catch (const EMCIDeviceError&) {
  }
  likeUs.stop();
  twinOfIt.stop();
  asUsers.stop();
  const WaveFormat format = player.Device().format();
  const auto take = signal_analysis::fromPcm(player.Device().elementBytes(), {format.rate, format.channels, format.bits});
  const auto likeHeard = signal_analysis::loadWave(like);
  const auto twinHeard = signal_analysis::loadWave(twin);
  const auto plainHeard = signal_analysis::loadWave(plain);
  for (const std::string& f : {like, twin, plain}) ::unlink(f.c_str());
  if (!likeHeard || !twinHeard || !plainHeard) return;
  const double ours = missing(take.mono, noise, format.rate);
  const double reference = missing(likeHeard->mono, noise, format.rate);
  const double twinLost = missing(twinHeard->mono, noise, format.rate);
  std::printf("record_lost_s %d%s ours %.3f parecord %.3f extra %+.3f twin %.3f twin_extra %+.3f (parecord with its defaults %.3f, told %.3f)\n",
              stall, takeFirst ? " take_first" : "", ours, reference, ours - reference, twinLost, twinLost - reference,
              missing(plainHeard->mono, noise, format.rate), double(player.Device().droppedFrames()) / format.rate);
  if (showHoles) {
    std::printf("  holes ours%s\n  holes parecord%s\n  holes twin%s\n", holes(take.mono, noise, format.rate).c_str(),
                holes(likeHeard->mono, noise, format.rate).c_str(), holes(twinHeard->mono, noise, format.rate).c_str());
  }
  std::fflush(stdout);
}

void playbackRows(sound_tools::OwnSoundServer& server, bool longStalls) {
  const std::string file = "/tmp/bench_server_trouble_tone." + std::to_string(::getpid()) + ".wav";
  const signal_analysis::PcmFormat format{11025, 2, 16};
  signal_analysis::writeWave(file, format, signal_analysis::tone(format, 440, 30, 0.5));
  std::vector<int> stalls{1, 10};
  if (longStalls) stalls.push_back(60);
  for (const int stall : stalls) {
    for (const bool ours : {true, false}) {
      std::printf("heard_s %d %s %.2f\n", stall, ours ? "ours" : "paplay", heard(server, file, stall, ours, Stalled::kServer));
      std::fflush(stdout);
    }
  }
  for (const bool ours : {true, false}) {
    std::printf("heard_s 10 %s stopped %.2f\n", ours ? "ours" : "paplay", heard(server, file, 10, ours, Stalled::kPlayer));
    std::fflush(stdout);
  }
  ::unlink(file.c_str());
}

void recordingRows(sound_tools::OwnSoundServer& server, bool longStalls, int runs, bool takeFirst, bool showHoles) {
  const signal_analysis::PcmFormat noiseFormat{11025, 1, 16};
  const std::string feed = "/tmp/bench_server_trouble_noise." + std::to_string(::getpid()) + ".wav";
  const auto noisePcm = signal_analysis::noise(noiseFormat, 8);
  signal_analysis::writeWave(feed, noiseFormat, noisePcm);
  const auto noise = signal_analysis::fromPcm(noisePcm, noiseFormat).mono;
  std::vector<int> recordStalls{10};
  if (longStalls) recordStalls.push_back(60);
  // Several of each: what the server loses varies from stall to stall.
  for (const int stall : recordStalls) {
    for (int i = 0; i < runs; ++i) recordThrough(server, feed, noise, stall, takeFirst, showHoles);
  }
  ::unlink(feed.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool longStalls = false, recordingOnly = false, takeFirst = false, showHoles = false;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("runs=", 0) == 0) runs = std::max(1, std::atoi(argv[i] + 5));
    longStalls = longStalls || std::string(argv[i]) == "long";
    recordingOnly = recordingOnly || std::string(argv[i]) == "recording";
    takeFirst = takeFirst || std::string(argv[i]) == "take_first";
    showHoles = showHoles || std::string(argv[i]) == "holes";
  }
  sound_tools::OwnSoundServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  if (!recordingOnly) {
    blocked(server, false);
    blocked(server, true);
    resume(server);
    playbackRows(server, longStalls);
  }
  recordingRows(server, longStalls, runs, takeFirst, showHoles);
  return 0;
}
