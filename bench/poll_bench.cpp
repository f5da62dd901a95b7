// One tick of the window's poll while recording (readout, the bar's Max and Position, through the
// wiring table's guard), a second into the recording and ten hours into it. Each tick first drains
// the second of audio that arrived since the last one, as it does in the program.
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

void BM_PollTickWhileRecording(benchmark::State& state) {
  const uint64_t recordedSeconds = static_cast<uint64_t>(state.range(0));
  QTemporaryDir folder;
  if (!folder.isValid() || !QDir::setCurrent(folder.path()) ||
      !QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), QStringLiteral("p1108s.wav")))
    std::abort();
  auto owned = std::make_unique<VirtualBackend>();
  VirtualBackend& backend = *owned;
  const std::unique_ptr<TForm1> connected = createForm1(std::move(owned));
  TForm1& form = *connected;
  form.Timer1->SetEnabled(false);
  TMediaPlayer& player = *form.MediaPlayer1;
  player.StartRecording();
  // In slices the capture ring holds, drained between them as the poll would.
  for (uint64_t done = 0; done < recordedSeconds; done += 10) {
    backend.pump(std::min<uint64_t>(10, recordedSeconds - done) * kRate, 65536);
    player.Position();
  }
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
