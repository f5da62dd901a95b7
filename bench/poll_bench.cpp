// One tick of the window's poll (readout, the bar's Max and Position, through the wiring table's
// guard). BM_PollTickWhileRecording: a second in and ten hours in, each tick after the second of
// audio that arrived since the last one, as in the program. BM_PollTickWithTheWindowShown: the
// same tick with the window on screen (the offscreen platform), and the repaints it causes, while
// recording and while playing a second, an hour and ten hours.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "app/wiring.h"
#include "platform/media/virtual_backend.h"
#include "platform/timer.h"

namespace {

constexpr uint64_t kRate = 11025;  // the template's format: 11025 Hz, 8-bit, stereo

// The window on the template in a folder of its own, the timer stopped so that only the
// benchmark ticks it, and `seconds` of audio recorded into it (recording goes on).
struct Recorded {
  QTemporaryDir folder;
  VirtualBackend* backend = nullptr;
  std::unique_ptr<TForm1> form;

  explicit Recorded(uint64_t seconds) {
    if (!folder.isValid() || !QDir::setCurrent(folder.path()) ||
        !QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), QStringLiteral("p1108s.wav")))
      std::abort();
    auto owned = std::make_unique<VirtualBackend>();
    backend = owned.get();
    form = createForm1(std::move(owned));
    form->Timer1->SetEnabled(false);
    form->MediaPlayer1->StartRecording();
    // In slices the capture ring holds, drained between them as the poll would.
    for (uint64_t done = 0; done < seconds; done += 10) {
      backend->pump(std::min<uint64_t>(10, seconds - done) * kRate, 65536);
      form->MediaPlayer1->Position();
    }
  }
};

void BM_PollTickWhileRecording(benchmark::State& state) {
  Recorded recorded(static_cast<uint64_t>(state.range(0)));
  VirtualBackend& backend = *recorded.backend;
  TForm1& form = *recorded.form;
  TMediaPlayer& player = *form.MediaPlayer1;
  for (auto _ : state) {
    state.PauseTiming();
    backend.pump(kRate, 512);
    state.ResumeTiming();
    form.Timer1->OnTimer();
  }
  player.Stop();
  state.counters["readout_ms"] = static_cast<double>(player.Position());
}
// 36000 s is ten hours: 800 MB in memory, a few seconds to build before it runs.
BENCHMARK(BM_PollTickWhileRecording)->Arg(1)->Arg(36000)->Iterations(300)->Unit(benchmark::kMicrosecond);

enum Activity { kRecording, kPlaying };

// A tick as the running program has it: the poll, then the repaints it asked for. Between ticks,
// outside the timing, the audio of one poll interval goes through the virtual device (a second
// while recording, 100 ms while playing); playback starts over from the beginning at the end.
void BM_PollTickWithTheWindowShown(benchmark::State& state) {
  const auto activity = static_cast<Activity>(state.range(0));
  Recorded recorded(static_cast<uint64_t>(state.range(1)));
  VirtualBackend& backend = *recorded.backend;
  TForm1& form = *recorded.form;
  TMediaPlayer& player = *form.MediaPlayer1;
  if (activity == kPlaying) {
    player.Stop();
    player.SetPosition(0);
    player.Play();
  }
  form.show();
  QApplication::processEvents();
  const uint64_t interval = activity == kRecording ? kRate : kRate / 10;
  for (auto _ : state) {
    state.PauseTiming();
    if (activity == kPlaying && player.Position() >= player.Length()) {
      player.SetPosition(0);
      player.Play();
    }
    backend.pump(interval, 512);
    backend.clearPlayed();
    state.ResumeTiming();
    form.Timer1->OnTimer();
    QApplication::processEvents();
  }
  player.Stop();
  state.counters["readout_ms"] = static_cast<double>(player.Position());
}
BENCHMARK(BM_PollTickWithTheWindowShown)
    ->ArgNames({"playing", "seconds"})
    ->ArgsProduct({{kRecording, kPlaying}, {1, 3600, 36000}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  initializeApplication(app);
  setApplicationTitle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
