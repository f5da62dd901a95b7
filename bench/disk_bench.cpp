// Audio on disk: resident memory after opening large files, its growth while recording, the time
// an open takes against reading a header alone, a save against cp, and a seek into a cold file to
// the first frame handed to the stream. Prints one markdown table; run it from the build folder:
//
//     build/bench/bench_disk [FOLDER [save]]
//     build/bench/bench_disk save-file SOURCE TARGET
//
// FOLDER (default /var/tmp) takes about 12 GB for the run: 1, 3, 8 and 50 GiB sparse files, a real
// 8 GiB and a real 3 GiB file, their saves and copies. "Cold" is the file's pages dropped from the
// page cache (posix_fadvise DONTNEED), which needs no privilege.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/core/posix_file.h"
#include "media/device/wave_audio_device.h"
#include "media/files/spool_file.h"
#include "media/files/unsaved_audio.h"
#include "media/sound/virtual_backend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double mib(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

uint64_t residentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A wave file with `dataBytes` of data: its header (RF64 past 4 GiB), then a hole or real bytes.
void makeWave(const std::string& path, const WaveFormat& format, uint64_t dataBytes, bool real) {
  uint8_t header[kSpoolHeaderBytes];
  spoolWaveHeader(format, dataBytes, header);
  const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  int err = 0;
  pwriteAll(fd.get(), header, sizeof header, 0, &err);
  if (!real) {
    if (::ftruncate(fd.get(), static_cast<off_t>(sizeof header + dataBytes)) != 0) std::perror("ftruncate");
    return;
  }
  std::vector<uint8_t> block(8 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  for (uint64_t done = 0; done < dataBytes; done += block.size()) {
    pwriteAll(fd.get(), block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), dataBytes - done)),
              sizeof header + done, &err);
  }
  ::fsync(fd.get());
}

void dropCache(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ::fdatasync(fd.get());
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

double timed(const std::function<void()>& work) {
  const auto t0 = Clock::now();
  work();
  return ms(Clock::now() - t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void row(const std::string& figure, const std::string& value) { std::printf("| %s | %s |\n", figure.c_str(), value.c_str()); }

std::string fmt(const char* format, double a, double b = 0, double c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

constexpr WaveFormat kCd{48000, 2, 16};

// After the open, and after a second played through the virtual backend (the read-ahead ring and
// what it has read ahead are then in memory as well).
void residentAfterOpens(const std::string& folder) {
  for (const int gib : {1, 3, 8, 50}) {
    const std::string path = folder + "/sparse-" + std::to_string(gib) + ".wav";
    makeWave(path, kCd, uint64_t(gib) << 30, false);
    auto backend = std::make_unique<VirtualBackend>();
    VirtualBackend* virt = backend.get();
    WaveAudioDevice device(std::move(backend));
    const uint64_t before = residentBytes();
    device.open(path);
    if (!device.isOpen()) std::fprintf(stderr, "%s did not open: %s\n", path.c_str(), device.errorMessage().c_str());
    const uint64_t opened = residentBytes();
    device.play();
    virt->pump(kCd.rate, 1024);
    virt->clearPlayed();
    const uint64_t played = residentBytes();
    device.stop();
    row("resident memory after opening " + std::to_string(gib) + " GiB (sparse)",
        fmt("%.1f MiB (%.1f MiB before the open; %.1f MiB after playing a second)", mib(opened), mib(before), mib(played)));
    ::unlink(path.c_str());
  }
}

// Records `gib` through the virtual backend as fast as the spool takes it.
void recordingGrowth(const std::string& folder, const WaveFormat& format, const char* name, int gib) {
  const std::string work = folder + "/work";
  fs::create_directories(work);
  const std::string templ = folder + "/empty.wav";
  makeWave(templ, format, 0, true);
  auto backend = std::make_unique<VirtualBackend>();
  VirtualBackend* virt = backend.get();
  WaveAudioDevice device(std::move(backend));
  device.setUnsavedAudioStore(std::make_unique<UnsavedAudioStore>(work, folder + "/state"));
  device.open(templ);
  const uint64_t second = format.rate;
  std::vector<uint8_t> input(second * streamFormatFor(format).bytesPerFrame(), 0);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i % 251);
  device.record();
  const uint64_t start = residentBytes();
  // The fixed costs come first: the ring's pages as it fills, the test backend's copy of the
  // input. Growth per GiB is counted from the first 256 MiB recorded on.
  uint64_t before = 0;
  const uint64_t total = (uint64_t(gib) << 30) + (uint64_t{256} << 20);
  const auto t0 = Clock::now();
  while (device.lengthFrames() * format.bytesPerFrame() < total) {
    if (before == 0 && device.lengthFrames() * format.bytesPerFrame() >= (uint64_t{256} << 20)) before = residentBytes();
    virt->setInput(input);
    virt->pump(second, 4096);
    device.catchUp();
    while (device.pcmBytesInMemory() > (8u << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double took = ms(Clock::now() - t0);
  device.stop();
  row(std::string("resident memory grown recording ") + std::to_string(gib) + " GiB at " + name,
      fmt("%.1f MiB after the first 256 MiB (%.1f MiB of fixed costs before them; %.0f ms in all)",
          mib(residentBytes() - before), mib(before - start), took));
  device.setUnsavedAudioStore(nullptr);
  device.close();
  fs::remove_all(work);
  fs::remove_all(folder + "/state");
}

void openTimes(const std::string& folder, const std::string& big) {
  const std::string small = folder + "/one-second.wav";
  makeWave(small, kCd, kCd.rate * kCd.bytesPerFrame(), true);
  const auto openOnce = [](const std::string& path) {
    WaveAudioDevice device(std::make_unique<VirtualBackend>());
    const double took = timed([&] { device.open(path); });
    if (!device.isOpen()) std::fprintf(stderr, "%s did not open: %s\n", path.c_str(), device.errorMessage().c_str());
    return took;
  };
  const auto headerOnce = [](const std::string& path) {
    return timed([&] {
      const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      uint8_t header[4096];
      preadAll(fd.get(), 0, header, sizeof header);
    });
  };
  for (const bool cold : {false, true}) {
    std::vector<double> open8, header8, open1;
    for (int i = 0; i < 5; ++i) {
      if (cold) dropCache(big), dropCache(small);
      open8.push_back(openOnce(big));
      if (cold) dropCache(big);
      header8.push_back(headerOnce(big));
      open1.push_back(openOnce(small));
    }
    row(std::string("open of an 8 GiB file, ") + (cold ? "cold" : "warm") + " (median of 5)",
        fmt("%.3f ms; its header alone %.3f ms; a one-second file %.3f ms", median(open8), median(header8), median(open1)));
  }
  ::unlink(small.c_str());
}

// Makes what was removed in `folder` durable and lets the disk settle, outside any timing: the
// next command starts with no writeback of the last one still going on.
void settle(const std::string& folder) {
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ::syncfs(dir.get());
}

// A save and cp with sync of the same 3 GiB, taking turns (save, cp, save, cp, ...); the ratio is
// the median of the pairs' ratios, so a disk that gets busier halfway hurts both alike. Each writes
// a target that is not there ("new": the other's file and its own last one removed and the removal
// synced outside the timing), or the file it wrote the turn before ("replacing": the save renames
// over it, cp truncates it). Warm: the source's pages are in the page cache for both (one pair
// before the counted ones); cold: dropped before each of both.
void saveAgainstCp(const std::string& folder) {
  const std::string src = folder + "/three.wav";
  makeWave(src, kCd, uint64_t(3) << 30, true);
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  device.open(src);
  const std::string saved = folder + "/three-saved.wav";
  const std::string copied = folder + "/three-copied.wav";
  const std::string command = "cp '" + src + "' '" + copied + "' && sync '" + copied + "'";
  struct Kind {
    const char* name;
    bool cold;
    bool replacing;
  };
  for (const Kind kind : {Kind{"to a new file, warm", false, false}, Kind{"to a new file, cold", true, false},
                          Kind{"over the file written before, warm", false, true}}) {
    constexpr int kPairs = 5;
    std::vector<double> save, cp, ratio;
    for (int i = -1; i < kPairs; ++i) {
      const auto before = [&](const std::string& own) {
        if (!kind.replacing) ::unlink(own.c_str());
        settle(folder);
        if (kind.cold) dropCache(src);
      };
      before(saved);
      const double ours = timed([&] { device.save(saved); });
      before(copied);
      const double theirs = timed([&] {
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
      });
      if (i < 0) continue;
      save.push_back(ours);
      cp.push_back(theirs);
      ratio.push_back(ours / theirs);
    }
    std::sort(ratio.begin(), ratio.end());
    row(std::string("save of 3 GiB ") + kind.name + " (with fsync; 5 pairs taking turns)",
        fmt("%.0f ms; cp and sync %.0f ms; per pair %.2f x", median(save), median(cp), median(ratio)) +
            fmt(" (%.2f..%.2f)", ratio.front(), ratio.back()));
  }
  ::unlink(saved.c_str());
  ::unlink(copied.c_str());
  ::unlink(src.c_str());
}

void coldSeeks(const std::string& big) {
  auto backend = std::make_unique<VirtualBackend>();
  VirtualBackend* virt = backend.get();
  WaveAudioDevice device(std::move(backend));
  device.open(big);
  device.play();
  virt->pump(1024, 1024);
  std::vector<double> firstFrame;
  uint32_t seed = 12345;
  int32_t length = 0;
  device.length(&length);
  for (int i = 0; i < 20; ++i) {
    seed = seed * 1103515245 + 12345;
    const int64_t to = (seed >> 4) % static_cast<uint32_t>(length);
    dropCache(big);
    firstFrame.push_back(timed([&] {
      device.seek(to);
      virt->pump(1, 1);
    }));
    virt->clearPlayed();
  }
  device.stop();
  std::sort(firstFrame.begin(), firstFrame.end());
  row("seek to a random place of a cold 8 GiB file, to the first frame handed to the stream (20 seeks)",
      fmt("median %.2f ms, slowest %.2f ms", median(firstFrame), firstFrame.back()));
}

}  // namespace

// One save of SOURCE to TARGET, as the program makes it: for timing it as a whole command
// beside `cp SOURCE TARGET && sync TARGET` (with /usr/bin/time, say).
int saveFile(const std::string& source, const std::string& target) {
  WaveAudioDevice device(std::make_unique<VirtualBackend>());
  device.open(source);
  if (!device.isOpen() || device.save(target) != DeviceError::kNone) {
    std::fprintf(stderr, "%s\n", device.errorMessage().c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "save-file") return saveFile(argv[2], argv[3]);
  const std::string folder = std::string(argc > 1 ? argv[1] : "/var/tmp") + "/ternwick-disk-bench";
  fs::create_directories(folder);
  std::printf("| figure | this run |\n|---|---|\n");
  if (argc > 2 && std::string(argv[2]) == "save") {  // that row alone
    saveAgainstCp(folder);
    fs::remove_all(folder);
    return 0;
  }
  residentAfterOpens(folder);
  recordingGrowth(folder, {48000, 2, 24}, "48 kHz 24-bit stereo", 1);
  recordingGrowth(folder, {384000, 8, 32, true}, "384 kHz 8-channel float", 2);
  const std::string big = folder + "/eight.wav";
  makeWave(big, kCd, uint64_t(8) << 30, true);
  openTimes(folder, big);
  coldSeeks(big);
  ::unlink(big.c_str());
  saveAgainstCp(folder);
  fs::remove_all(folder);
  return 0;
}
