// A recording through the real backend in a process of its own, for the tests and the benchmark
// that stop it (SIGSTOP) or kill it.
//   capture_child ELEMENT REPORT POLL-MS RING-SECONDS [WORKING-FOLDER]
// Records into the element ELEMENT from the default source; every POLL-MS (0: never, a window
// thread that is away) appends "poll <ms since record> <position ms>" to REPORT. SIGINT ends it: it
// stops and appends "end <ms since record> <length ms> <dropped frames> <gap ms told> <length
// frames>", then exits
// 0. With a working folder, takes are spooled and unsaved audio kept there, as the program does.
// With CAPTURE_CHILD_WARM set, a take of a second comes first and the measured one starts at
// SIGUSR1 (after "ready" in REPORT). With CAPTURE_CHILD_SAVE set, the element is saved there after the stop (for the bench that
// compares the take's audio with another recorder's).
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "media/sound/pulse_backend.h"
#include "media/device/media_player.h"
#include "media/device/wave_audio_device.h"

namespace {
// The gap told by an error's text: its milliseconds stand between the parentheses.
long long toldGapMs(const std::string& text) {
  const size_t open = text.rfind('(');
  return open == std::string::npos ? -1 : std::atoll(text.c_str() + open + 1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s ELEMENT REPORT POLL-MS RING-SECONDS [WORKING-FOLDER]\n", argv[0]);
    return 2;
  }
  // Blocked before any thread exists, so every thread inherits it and only sigtimedwait sees it.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  sigset_t pressed;
  sigemptyset(&pressed);
  sigaddset(&pressed, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &pressed, nullptr);

  FILE* report = std::fopen(argv[2], "w");
  if (!report) return 2;
  const long pollMs = std::atol(argv[3]);
  TMediaPlayer player(makePulseBackend());
  player.Device().setCaptureRingSeconds(static_cast<uint32_t>(std::atol(argv[4])));
  if (argc > 5) player.Device().setUnsavedAudioStore(std::make_unique<UnsavedAudioStore>(argv[5], argv[5]));
  using Clock = std::chrono::steady_clock;
  long long told = 0;
  const auto query = [&](auto&& command) {
    try {
      return command();
    } catch (const EMCIDeviceError& e) {
      told += toldGapMs(e.Message());
      return command();
    }
  };
  try {
    player.FileName = argv[1];
    player.Open();
    if (std::getenv("CAPTURE_CHILD_WARM")) {
      // A take before the one measured, as a second press in the program: the connection to the
      // server is made already. Then "ready", and the measured take waits for SIGUSR1.
      player.StartRecording();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      player.Stop();
      player.Open();
      std::fprintf(report, "ready\n");
      std::fflush(report);
      sigset_t either = pressed;
      sigaddset(&either, SIGINT);
      int got = -1;
      while ((got = sigwaitinfo(&either, nullptr)) < 0) {
      }
      if (got == SIGINT) return 0;
    }
    player.StartRecording();
    const auto started = Clock::now();
    const auto elapsed = [&] {
      return static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    };
    const timespec tick{pollMs / 1000, (pollMs % 1000) * 1'000'000};
    while (pollMs > 0 ? sigtimedwait(&ending, nullptr, &tick) < 0 : sigwaitinfo(&ending, nullptr) < 0) {
      if (pollMs == 0) continue;
      // As the window's poll: catch up, then read.
      const int32_t position = query([&] {
        player.Poll();
        return player.Position();
      });
      std::fprintf(report, "poll %lld %d\n", elapsed(), position);
      std::fflush(report);
    }
    const long long total = elapsed();
    query([&] {
      player.Stop();
      return 0;
    });
    std::fprintf(report, "end %lld %d %llu %lld %llu\n", total, player.Length(),
                 static_cast<unsigned long long>(player.Device().droppedFrames()), told,
                 static_cast<unsigned long long>(player.Device().lengthFrames()));
    if (const char* save = std::getenv("CAPTURE_CHILD_SAVE")) {
      player.FileName = save;
      player.Save();
    }
  } catch (const EMCIDeviceError& e) {
    std::fprintf(report, "error %s\n", e.Message().c_str());
  }
  std::fclose(report);
  return 0;
}
