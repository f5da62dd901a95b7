// The wave-audio device's costs: open and save of a one-hour element beside plain reads and writes of
// the same bytes, and position/length queries on a ten-hour element, idle, playing and recording.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/virtual_backend.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/signal_analysis.h"

namespace {

namespace fs = std::filesystem;
constexpr WaveFormat kFormat{11025, 2, 8};
constexpr uint64_t kHour = uint64_t{11025} * 3600;

const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "ternwick-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  // Registered once `dir` is made, so it runs before `dir` is destroyed (registered inside the
  // initialiser it ran after, removing nothing, and left gigabytes behind).
  static const bool removedAtExit =
      std::atexit([] { std::error_code ignored; fs::remove_all(scratch(), ignored); }) == 0;
  (void)removedAtExit;
  return dir;
}

// A one-hour element: a tone, so the bytes are not all alike.
const std::string& oneHourFile() {
  static const std::string path = [] {
    const std::string p = (scratch() / "hour.wav").string();
    const auto second = signal_analysis::tone({kFormat.rate, kFormat.channels, kFormat.bits}, 440, 1.0);
    std::vector<uint8_t> all;
    all.reserve(second.size() * 3600);
    for (int s = 0; s < 3600; ++s) all.insert(all.end(), second.begin(), second.end());
    if (!signal_analysis::writeWave(p, {kFormat.rate, kFormat.channels, kFormat.bits}, all)) std::abort();
    return p;
  }();
  return path;
}

void BM_OpenOneHourElement(benchmark::State& state) {
  const std::string& path = oneHourFile();
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  for (auto _ : state) {
    if (device.open(path) != DeviceError::kNone) state.SkipWithError("open failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_OpenOneHourElement)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadOfTheSameBytes(benchmark::State& state) {
  const std::string& path = oneHourFile();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_PlainReadOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveOneHourElement(benchmark::State& state) {
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  if (device.open(oneHourFile()) != DeviceError::kNone) std::abort();
  const std::string out = (scratch() / "saved.wav").string();
  for (auto _ : state) {
    if (device.save(out) != DeviceError::kNone) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
}
BENCHMARK(BM_SaveOneHourElement)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the save does with the bytes, done plainly: write them beside, sync, rename over.
void BM_PlainSyncedCopyOfTheSameBytes(benchmark::State& state) {
  std::ifstream in(oneHourFile(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string temp = (scratch() / ".copy.tmp").string();
  const std::string out = (scratch() / "copy.wav").string();
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), out.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainSyncedCopyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- opening long elements: the cost per hour stays flat, and a large file costs what reading it does

// A wave file of `dataBytes` bytes of a repeated one-second tone, written in pieces (a 3 GB file is
// never held in memory).
std::string longFile(const std::string& name, uint64_t dataBytes) {
  const std::string p = (scratch() / name).string();
  if (fs::exists(p)) return p;
  const auto second = signal_analysis::tone({kFormat.rate, kFormat.channels, kFormat.bits}, 440, 1.0);
  const auto le = [](std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  std::vector<uint8_t> head{'R', 'I', 'F', 'F'};
  le(head, 36 + dataBytes, 4);
  head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(head, 16, 4);
  le(head, 1, 2);
  le(head, kFormat.channels, 2);
  le(head, kFormat.rate, 4);
  le(head, kFormat.rate * kFormat.bytesPerFrame(), 4);
  le(head, kFormat.bytesPerFrame(), 2);
  le(head, kFormat.bits, 2);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  le(head, dataBytes, 4);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  for (uint64_t done = 0; done < dataBytes;) {
    const uint64_t n = std::min<uint64_t>(second.size(), dataBytes - done);
    out.write(reinterpret_cast<const char*>(second.data()), std::streamsize(n));
    done += n;
  }
  out.close();
  if (!out) std::abort();
  ::sync();  // no writeback of the new file while it is read
  return p;
}

const std::string& hoursFile(int hours) {
  static std::string paths[21];
  if (paths[hours].empty()) {
    paths[hours] = longFile("hours" + std::to_string(hours) + ".wav", uint64_t(hours) * kHour * kFormat.bytesPerFrame());
  }
  return paths[hours];
}

const std::string& threeGigabyteFile() {
  static const std::string path = longFile("3gb.wav", 3'000'000'000ull);
  return path;
}

// Each open is timed alone: the previous element is closed outside the timing.
void openRepeatedly(benchmark::State& state, const std::string& path) {
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  for (auto _ : state) {
    if (device.open(path) != DeviceError::kNone) state.SkipWithError("open failed");
    state.PauseTiming();
    device.close();
    ::malloc_trim(0);  // the next open gets fresh pages, as the first open in the program does
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

// The file read into fresh memory of its size with read(2): what any program that keeps the audio
// must at least do (the pages are new to the process each time).
void plainReadIntoFreshMemory(benchmark::State& state, const std::string& path) {
  const size_t size = fs::file_size(path);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::read(fd, bytes.get() + done, size - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.get());
    state.PauseTiming();
    bytes.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// What `dd bs=1M of=/dev/null` does: the file through one reused megabyte, nothing kept.
void readThroughOneBuffer(benchmark::State& state, const std::string& path) {
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

void BM_OpenHours(benchmark::State& state) {
  const int hours = int(state.range(0));
  openRepeatedly(state, hoursFile(hours));
  // The figure to compare across lengths: flat when no step touches all earlier blocks.
  state.counters["ms_per_hour"] =
      benchmark::Counter(hours / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenHours)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainReadHours(benchmark::State& state) { plainReadIntoFreshMemory(state, hoursFile(int(state.range(0)))); }
BENCHMARK(BM_PlainReadHours)->Arg(1)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Open3GB(benchmark::State& state) { openRepeatedly(state, threeGigabyteFile()); }
BENCHMARK(BM_Open3GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainRead3GB(benchmark::State& state) { plainReadIntoFreshMemory(state, threeGigabyteFile()); }
BENCHMARK(BM_PlainRead3GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadThroughOneBuffer3GB(benchmark::State& state) { readThroughOneBuffer(state, threeGigabyteFile()); }
BENCHMARK(BM_ReadThroughOneBuffer3GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- an hour recorded, sped up

// The capture path's CPU for one hour of the template's format, sped up: the virtual backend hands
// over a second at a time, in callbacks of 512 frames, and the capture writer takes it from the
// ring (spool:1 also writes it to a spool on disk, as the program does); the window thread polls
// once per second of audio. Process CPU, all threads. Not here: the sound server client and cubeb.
void BM_AnHourRecordedSpedUp(benchmark::State& state) {
  const bool spool = state.range(0) != 0;
  const fs::path working = scratch() / (spool ? "spool-work" : "no-spool-work");
  fs::create_directories(working);
  for (auto _ : state) {
    auto owned = std::make_unique<VirtualBackend>();
    VirtualBackend& backend = *owned;
    WaveAudioDevice device(std::move(owned));
    if (spool) device.setUnsavedAudioStore(std::make_unique<UnsavedAudioStore>(working.string(), working.string()));
    if (device.open(std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav") != DeviceError::kNone) std::abort();
    device.record();
    for (uint64_t second = 0; second < 3600; ++second) {
      backend.pump(kFormat.rate, 512);
      device.catchUp();
    }
    device.stop();
    device.save((working / "saved.wav").string());  // so closing keeps no copy
  }
}
BENCHMARK(BM_AnHourRecordedSpedUp)->ArgName("spool")->Arg(0)->Arg(1)->Iterations(3)->MeasureProcessCPUTime()
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- ten hours

// Records `frames` into the device through the virtual backend, draining as the poll would.
void recordFrames(WaveAudioDevice& device, VirtualBackend& backend, uint64_t frames) {
  for (uint64_t done = 0; done < frames;) {
    const uint64_t step = std::min<uint64_t>(frames - done, uint64_t{kFormat.rate} * 10);
    backend.pump(step, 65536);
    device.catchUp();
    done += step;
  }
}

struct TenHours {
  VirtualBackend* backend = nullptr;
  std::unique_ptr<WaveAudioDevice> device;
};

TenHours& tenHourElement() {
  static TenHours t = [] {
    TenHours h;
    auto backend = std::make_unique<VirtualBackend>();
    h.backend = backend.get();
    h.device = std::make_unique<WaveAudioDevice>(std::move(backend));
    if (h.device->open(std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav") != DeviceError::kNone) std::abort();
    h.device->record();
    recordFrames(*h.device, *h.backend, 10 * kHour);
    h.device->stop();
    return h;
  }();
  return t;
}

void BM_PositionIdleAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  t.device->seek(10 * 3600 * 1000 - 5000);
  int32_t ms = 0;
  for (auto _ : state) {
    t.device->position(&ms);
    benchmark::DoNotOptimize(ms);
  }
}
BENCHMARK(BM_PositionIdleAtHourTen);

void BM_LengthIdleAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  int32_t ms = 0;
  for (auto _ : state) {
    t.device->length(&ms);
    benchmark::DoNotOptimize(ms);
  }
}
BENCHMARK(BM_LengthIdleAtHourTen);

void BM_PositionWhilePlayingAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  t.device->seek(10 * 3600 * 1000 - 60'000);
  t.device->play();
  t.backend->pump(1000, 512);
  int32_t ms = 0;
  for (auto _ : state) {
    t.device->position(&ms);
    benchmark::DoNotOptimize(ms);
  }
  t.device->stop();
}
BENCHMARK(BM_PositionWhilePlayingAtHourTen);

void BM_PositionAndLengthWhileRecordingAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  t.device->seek(INT32_MAX);
  t.device->record();
  t.backend->pump(11025, 512);
  int32_t position = 0;
  int32_t length = 0;
  for (auto _ : state) {
    t.device->position(&position);
    t.device->length(&length);
    benchmark::DoNotOptimize(position + length);
  }
  t.device->stop();
}
BENCHMARK(BM_PositionAndLengthWhileRecordingAtHourTen);

// The poll while recording: a second of audio arrived since the last one, and is drained.
void BM_OnePollOfASecondWhileRecordingAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  t.device->seek(INT32_MAX);
  t.device->record();
  int32_t ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.backend->pump(kFormat.rate, 512);
    state.ResumeTiming();
    t.device->position(&ms);
    benchmark::DoNotOptimize(ms);
  }
  t.device->stop();
}
BENCHMARK(BM_OnePollOfASecondWhileRecordingAtHourTen)->Unit(benchmark::kMicrosecond);

// Stopping splices the take into the element once: a minute recorded at the end, or at the start.
void BM_StopAfterAMinuteAtHourTen(benchmark::State& state) {
  auto& t = tenHourElement();
  const bool atStart = state.range(0) == 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.device->seek(atStart ? 0 : INT32_MAX);
    t.device->record();
    recordFrames(*t.device, *t.backend, uint64_t{kFormat.rate} * 60);
    state.ResumeTiming();
    t.device->stop();
  }
  state.SetLabel(atStart ? "inserted at the start" : "appended at the end");
}
BENCHMARK(BM_StopAfterAMinuteAtHourTen)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
