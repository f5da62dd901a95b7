// The element as pieces over audio on disk: every layout of pieces plays and saves the bytes an
// element held whole in memory would; a long recording holds almost nothing of itself in memory;
// the opened file changed under us (cut short, replaced) plays on without a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/files/unsaved_audio.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kStereo16{8000, 2, 16};

bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A device over an opened counting file, its takes spooled (so they are read back from disk) or
// not (so they stay in memory), beside the element a plain byte vector would have been.
class PieceFixture {
 public:
  PieceFixture(const WaveFormat& format, uint64_t frames, bool spooled) : format_(format) {
    path_ = dir_.file("opened.wav");
    model_ = writeCountingWave(path_, format, frames);
    auto backend = std::make_unique<VirtualBackend>();
    backend_ = backend.get();
    device_ = std::make_unique<WaveAudioDevice>(std::move(backend));
    if (spooled) {
      std::filesystem::create_directories(dir_.path() / "work");
      device_->setUnsavedAudioStore(
          std::make_unique<UnsavedAudioStore>((dir_.path() / "work").string(), (dir_.path() / "state").string()));
    }
    EXPECT_EQ(device_->open(path_), DeviceError::kNone) << device_->errorMessage();
  }

  uint64_t bpf() const { return format_.bytesPerFrame(); }

  // Records `frames` at `ms` as a take of its own, and puts the same into the model.
  void takeAt(int64_t ms, uint64_t frames) {
    ASSERT_EQ(device_->seek(ms), DeviceError::kNone);
    const uint64_t at = device_->positionFrames();
    const Bytes in = signal_analysis::counting(pcm(format_), frames, 1'000'000 + takes_++ * 977);
    backend_->setInput(format_, in);
    ASSERT_EQ(device_->record(), DeviceError::kNone);
    backend_->pump(frames, 64);
    ASSERT_EQ(device_->stop(), DeviceError::kNone);
    model_.insert(model_.begin() + static_cast<std::ptrdiff_t>(at * bpf()), in.begin(), in.end());
  }

  // Plays the whole element from the start and returns what the stream got.
  Bytes playAll() {
    backend_->clearPlayed();
    EXPECT_EQ(device_->seek(0), DeviceError::kNone);
    EXPECT_EQ(device_->play(), DeviceError::kNone);
    backend_->pump(model_.size() / bpf() + 100, 509);
    device_->catchUp();
    return backend_->played(format_);
  }

  // Saves and reads the saved file's element back.
  Bytes saveAndReadBack() {
    const std::string saved = dir_.file("saved.wav");
    EXPECT_EQ(device_->save(saved), DeviceError::kNone) << device_->errorMessage();
    WaveAudioDevice reader(std::make_unique<VirtualBackend>());
    EXPECT_EQ(reader.open(saved), DeviceError::kNone) << reader.errorMessage();
    return reader.elementBytes();
  }

  ScratchDir dir_;
  WaveFormat format_;
  std::string path_;
  Bytes model_;
  int takes_ = 0;
  VirtualBackend* backend_ = nullptr;
  std::unique_ptr<WaveAudioDevice> device_;
};

struct Layout {
  const char* name;
  uint64_t fileFrames;
  bool spooled;
  // The takes, in the order recorded: where (ms) and how long (frames).
  std::vector<std::pair<int64_t, uint64_t>> takes;
};

std::vector<Layout> layouts() {
  std::vector<Layout> rows = {
      {"one piece", 20'000, false, {}},
      {"a take at the start", 20'000, true, {{0, 3000}}},
      {"a take in the middle", 20'000, true, {{1250, 3000}}},
      {"a take at the end", 20'000, true, {{2500, 3000}}},
      {"takes in memory and on disk, one inside another", 20'000, true, {{1000, 4000}, {1200, 500}, {0, 77}}},
      // Pieces larger than the save's copy buffer, placed elsewhere in their pages than in the file saved.
      {"a long take in the middle of a long file", 200'000, true, {{12'500, 70'000}}},
  };
  Layout many{"a thousand small pieces", 8'000, false, {}};
  // Each take lands at a place of its own, splitting what is there: about a thousand pieces.
  for (int i = 0; i < 500; ++i) many.takes.push_back({(i * 7919) % 1000, 8 + i % 5});
  rows.push_back(many);
  return rows;
}

class PieceLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(PieceLayouts, PlayAndSaveGiveTheBytesOfTheElementHeldWhole) {
  const Layout& row = GetParam();
  PieceFixture f(kStereo16, row.fileFrames, row.spooled);
  for (const auto& [ms, frames] : row.takes) {
    f.takeAt(ms, frames);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(f.device_->elementBytes(), f.model_);
  EXPECT_EQ(f.playAll(), f.model_);
  EXPECT_EQ(f.saveAndReadBack(), f.model_);
  if (row.spooled) {
    EXPECT_EQ(f.device_->pcmBytesInMemory(), 0u) << "every take is in its spool";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PieceLayouts, ::testing::ValuesIn(layouts()),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// Plays 10 ms on each side of every seam of the long recording's element: file [0, 250 ms),
// take 2, file [250, 500 ms), take 1, file [500 ms, 1 s).
void expectSeamsExact(PieceFixture& f, const std::vector<uint64_t>& takeFrames) {
  const WaveFormat kWide = f.format_;
  const uint64_t second = kWide.rate;
  const auto file = [&](uint64_t from, uint64_t to) { return slice(f.model_, from, to, kWide); };
  const auto input = [&](uint64_t first, uint64_t n) { return signal_analysis::counting(pcm(kWide), n, first); };
  const uint64_t q = second / 4;
  struct Seam {
    uint64_t at;  // element frame
    Bytes expected;  // 10 ms before it, 10 ms after it
  };
  const uint64_t e = second / 100;
  const uint64_t t2 = q;
  const uint64_t t1 = q + takeFrames[1] + q;
  const std::vector<Seam> seams = {
      {t2, concat({file(q - e, q), input(takeFrames[0], e)})},
      {t2 + takeFrames[1], concat({input(takeFrames[0] + takeFrames[1] - e, e), file(q, q + e)})},
      {t1, concat({file(2 * q - e, 2 * q), input(0, e)})},
      {t1 + takeFrames[0], concat({input(takeFrames[0] - e, e), file(2 * q, 2 * q + e)})},
  };
  for (const Seam& seam : seams) {
    SCOPED_TRACE(seam.at);
    f.backend_->clearPlayed();
    // Seeks go to whole milliseconds: 10 ms before the seam is one (the seams are at whole ms).
    ASSERT_EQ((seam.at - e) * 1000 % kWide.rate, 0u);
    ASSERT_EQ(f.device_->seek(static_cast<int64_t>((seam.at - e) * 1000 / kWide.rate)), DeviceError::kNone);
    ASSERT_EQ(f.device_->play(), DeviceError::kNone);
    f.backend_->pump(2 * e, 333);
    ASSERT_EQ(f.device_->stop(), DeviceError::kNone);
    EXPECT_TRUE(f.backend_->played(kWide) == seam.expected);
  }
}

// A long recording (pumped as fast as the writer takes it) is read back from its spools: what
// the device holds in memory stays a few blocks, however long it gets; and it plays back exactly
// across every place where one piece meets the next.
TEST(LongRecording, HoldsAlmostNothingInMemoryAndPlaysBackExactlyAcrossItsPieces) {
  constexpr WaveFormat kWide{192000, 8, 16};  // 3 MB a second
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // Under a sanitizer each byte costs many times more: a tenth of the length still crosses
  // hundreds of blocks, both takes and every seam between their pieces.
  constexpr uint64_t kRecordBytes = uint64_t{1} << 28;  // 256 MiB
#else
  constexpr uint64_t kRecordBytes = uint64_t{5} << 29;  // 2.5 GiB
#endif
  constexpr uint64_t kMemoryBound = uint64_t{48} << 20;
  PieceFixture f(kWide, 192000, true);
  const uint64_t bpf = f.bpf();
  const uint64_t second = kWide.rate;
  // Two takes: from 500 ms on, then (a seek while recording) from 250 ms on, splitting the file.
  ASSERT_EQ(f.device_->seek(500), DeviceError::kNone);
  ASSERT_EQ(f.device_->record(), DeviceError::kNone);
  uint64_t recorded = 0;
  uint64_t peak = 0;
  std::vector<uint64_t> takeFrames(2, 0);
  for (int take = 0; take < 2; ++take) {
    if (take == 1) {
      // At the pace of a real stream the spool is at most a writer period behind at a seek; what
      // it has not got of the cut take yet stays in memory, so the test lets it catch up first.
      ASSERT_TRUE(waitFor([&] { return f.device_->pcmBytesInMemory() <= 2 * Take::kBlockBytes; }));
      ASSERT_EQ(f.device_->seek(250), DeviceError::kNone);
    }
    for (uint64_t done = 0; done < kRecordBytes / 2 / bpf; done += second) {
      f.backend_->setInput(kWide, signal_analysis::counting(pcm(kWide), second, recorded));
      f.backend_->pump(second, 4096);
      recorded += second;
      takeFrames[take] += second;
      f.device_->catchUp();
      // As fast as the disk takes it: the writer spools what came, and memory goes down again.
      ASSERT_TRUE(waitFor([&] { return f.device_->pcmBytesInMemory() <= kMemoryBound / 2; }));
      peak = std::max(peak, f.device_->pcmBytesInMemory());
    }
  }
  ASSERT_EQ(f.device_->stop(), DeviceError::kNone);
  EXPECT_LE(peak, kMemoryBound);
  EXPECT_LE(f.device_->pcmBytesInMemory(), 2 * Take::kBlockBytes);
  ASSERT_EQ(f.device_->lengthFrames(), second + recorded);

  expectSeamsExact(f, takeFrames);
}

// The opened file changed by another program while it plays: renamed, deleted or replaced, we go
// on with what we opened; cut short, what it lost plays as silence and one box names the file.
TEST(ChangedUnderUs, AReplacedFilePlaysOnAsOpenedAndACutOneAsSilenceWithOneReport) {
  const struct {
    const char* name;
    bool cut;
  } rows[] = {{"replaced", false}, {"deleted", false}, {"cut short", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PieceFixture f(kStereo16, 80'000, false);  // 10 s
    ASSERT_EQ(f.device_->play(), DeviceError::kNone);
    f.backend_->pump(800, 100);
    const std::string other = f.dir_.file("other.wav");
    if (row.cut) {
      ASSERT_EQ(::truncate(f.path_.c_str(), 44 + 8'000 * 4 * 5), 0);  // 5 s left, the reader 2 s in
    } else if (std::string(row.name) == "deleted") {
      ASSERT_EQ(::unlink(f.path_.c_str()), 0);
    } else {
      writeCountingWave(other, kStereo16, 100);
      ASSERT_EQ(::rename(other.c_str(), f.path_.c_str()), 0);
    }
    f.backend_->pump(80'000, 512);
    f.device_->catchUp();
    Bytes expected = f.model_;
    if (row.cut) std::fill(expected.begin() + 8'000 * 4 * 5, expected.end(), 0);
    EXPECT_TRUE(f.backend_->played(kStereo16) == expected);
    std::string report;
    const bool told = f.device_->takePendingReport(&report);
    EXPECT_EQ(told, row.cut) << report;
    if (row.cut) {
      EXPECT_NE(report.find("opened.wav"), std::string::npos) << report;
    }
    EXPECT_FALSE(f.device_->takePendingReport(&report)) << "told once";
    // A save of what we opened: the part still there as it was, the rest as silence.
    EXPECT_EQ(f.saveAndReadBack(), expected);
  }
}

// A save over the opened file itself: the new file replaces it, and what is open still plays.
TEST(ChangedUnderUs, ASaveOverTheOpenedFileItselfWorks) {
  PieceFixture f(kStereo16, 8'000, true);
  f.takeAt(500, 1000);
  ASSERT_EQ(f.device_->save(f.path_), DeviceError::kNone) << f.device_->errorMessage();
  EXPECT_EQ(f.playAll(), f.model_);
  WaveAudioDevice reader(std::make_unique<VirtualBackend>());
  ASSERT_EQ(reader.open(f.path_), DeviceError::kNone);
  EXPECT_EQ(reader.elementBytes(), f.model_);
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// The playback reader with every thread it has at once: the callback on a thread of its own, the
// reader filling ahead, the window thread seeking in memory and elsewhere. Run under
// ThreadSanitizer (build-tsan) it shows any race between them; here it shows that what is played
// after each seek is the element from the seek's frame on.
TEST(PlaybackReaderThreads, SeeksWhileTheCallbackRunsPlayTheElementFromEachTarget) {
  PieceFixture f(kStereo16, 8000 * 60, false);  // a minute: most seeks land outside memory
  ASSERT_EQ(f.device_->play(), DeviceError::kNone);
  std::atomic<bool> done{false};
  std::thread callback([&] {
    while (!done.load()) f.backend_->pump(64, 64);
  });
  for (int i = 0; i < 200; ++i) {
    const int64_t ms = (i * 7919) % 59'000;
    ASSERT_EQ(f.device_->seek(ms), DeviceError::kNone);
    f.device_->catchUp();
    if (f.device_->mode() != WaveAudioDevice::Mode::kPlaying) {
      ASSERT_EQ(f.device_->play(), DeviceError::kNone);
    }
  }
  done = true;
  callback.join();
  ASSERT_EQ(f.device_->stop(), DeviceError::kNone);
  // One seek more, with the callback still: the next 100 ms played are the element's from there.
  f.backend_->clearPlayed();
  ASSERT_EQ(f.device_->seek(30'000), DeviceError::kNone);
  ASSERT_EQ(f.device_->play(), DeviceError::kNone);
  f.backend_->pump(800, 100);
  EXPECT_TRUE(f.backend_->played(kStereo16) == slice(f.model_, 240'000, 240'800, kStereo16));
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// A take recorded into an empty element is kept, when the element is dropped, by making its spool
// the wave file: the same file (inode) as the spool, no copy of the audio made.
TEST(KeepingFromPieces, ATakeThatIsTheWholeElementIsKeptAsItsOwnSpool) {
  PieceFixture f(kStereo16, 0, true);
  const Bytes in = signal_analysis::counting(pcm(kStereo16), 8000, 5);
  f.backend_->setInput(kStereo16, in);
  ASSERT_EQ(f.device_->record(), DeviceError::kNone);
  f.backend_->pump(8000, 100);
  ASSERT_EQ(f.device_->stop(), DeviceError::kNone);
  const fs::path unsaved = f.dir_.path() / "work" / kUnsavedFolderName;
  std::vector<fs::path> spools;
  for (const auto& e : fs::directory_iterator(unsaved)) spools.push_back(e.path());
  ASSERT_EQ(spools.size(), 1u);
  struct stat spool;
  ASSERT_EQ(::stat(spools[0].c_str(), &spool), 0);
  ASSERT_EQ(f.device_->close(), DeviceError::kNone);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(unsaved)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].extension(), ".wav");
  struct stat made;
  ASSERT_EQ(::stat(kept[0].c_str(), &made), 0);
  EXPECT_EQ(made.st_ino, spool.st_ino);
  WaveAudioDevice reader(std::make_unique<VirtualBackend>());
  ASSERT_EQ(reader.open(kept[0].string()), DeviceError::kNone);
  EXPECT_EQ(reader.elementBytes(), in);
}

}  // namespace
}  // namespace media_test
