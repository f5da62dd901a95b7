// BM_PollTickWithTheWindowShown: the same tick with the window on screen (the offscreen
// platform) and the repaints it causes, while recording and while playing 1 s, 1 h and 10 h.
// One tick of the window's poll while recording (readout, the bar's Max and Position, through the
// wiring table's guard), a second into the recording and ten hours into it, with the take spooled
// to disk and without. Each tick first drains what the capture writer has not taken yet of the
// second of audio that arrived since the last one, as it does in the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "app/wiring.h"
#include "components/timer.h"
#include "media/sound/virtual_backend.h"

namespace {

constexpr uint64_t kRate = 11025;  // the template's format: 11025 Hz, 8-bit, stereo

// The connected window in a fresh working folder holding the template, its timer held so that only
// the benchmark ticks, recording from the virtual device for `recordedSeconds` (in slices the
// capture ring holds, drained between them as the poll would).
struct RecordingWindow {
  QTemporaryDir folder;
  VirtualBackend* backend = nullptr;
  std::unique_ptr<TForm1> form;

  RecordingWindow(uint64_t recordedSeconds, bool spool) {
    if (!folder.isValid() || !QDir::setCurrent(folder.path()) ||
        !QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), QStringLiteral("p1108s.wav")))
      std::abort();
    auto owned = std::make_unique<VirtualBackend>();
    backend = owned.get();
    form = createForm1(std::move(owned));
    form->Timer1->SetEnabled(false);
    // As the program: the take spooled to 未保存 in the working folder by the capture writer.
    if (spool) form->StartKeepingUnsavedAudio();
    TMediaPlayer& player = *form->MediaPlayer1;
    player.StartRecording();
    for (uint64_t done = 0; done < recordedSeconds; done += 10) {
      backend->pump(std::min<uint64_t>(10, recordedSeconds - done) * kRate, 65536);
      player.Poll();
    }
  }
};

void BM_PollTickWhileRecording(benchmark::State& state) {
  const uint64_t recordedSeconds = static_cast<uint64_t>(state.range(0));
  const bool spool = state.range(1) != 0;
  RecordingWindow window(recordedSeconds, spool);
  VirtualBackend& backend = *window.backend;
  TForm1& form = *window.form;
  TMediaPlayer& player = *form.MediaPlayer1;
  for (auto _ : state) {
    state.PauseTiming();
    backend.pump(kRate, 512);
    state.ResumeTiming();
    form.Timer1->OnTimer();
  }
  player.Stop();
  // Saved, so the form's end keeps no copy of the ten hours.
  if (spool) {
    player.FileName = "bench.wav";
    player.Save();
  }
  state.counters["readout_ms"] = static_cast<double>(player.Position());
}
// 36000 s is ten hours: 800 MB in memory, a few seconds to build before it runs. The second
// argument: 0 without the spool, 1 with it (the take also written to disk by the capture writer).
BENCHMARK(BM_PollTickWhileRecording)
    ->ArgNames({"seconds", "spool"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({36000, 0})
    ->Args({36000, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

enum Activity { kRecording, kPlaying };

// A tick as the running program has it: the poll, then the repaints it asked for. Between ticks,
// outside the timing, one poll interval of audio goes through the virtual device (a second while
// recording, 100 ms while playing); playback starts over from the beginning at the end.
void BM_PollTickWithTheWindowShown(benchmark::State& state) {
  const auto activity = static_cast<Activity>(state.range(0));
  const uint64_t recordedSeconds = static_cast<uint64_t>(state.range(1));
  RecordingWindow window(recordedSeconds, false);
  VirtualBackend& backend = *window.backend;
  TForm1& form = *window.form;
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
