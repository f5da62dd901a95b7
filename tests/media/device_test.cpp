// The device's commands on the VirtualBackend, pumped by hand in blocks of 1, 17 and 512 frames:
// a block size must never change what ends up in the element or where the position is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

constexpr WaveFormat kTemplateFormat{11025, 2, 8};
constexpr WaveFormat kMono16{8000, 1, 16};

class DeviceTest : public ::testing::TestWithParam<long> {
 public:  // the tables' steps drive the fixture from outside
  long block() const { return GetParam(); }

  void openElement(const WaveFormat& format, uint64_t frames) {
    format_ = format;
    path_ = dir_.file("element.wav");
    original_ = writeCountingWave(path_, format, frames);
    auto backend = std::make_unique<VirtualBackend>();
    backend_ = backend.get();
    device_ = std::make_unique<WaveAudioDevice>(std::move(backend));
    ASSERT_EQ(device_->open(path_), DeviceError::kNone) << device_->errorMessage();
  }

  // Input that differs from every frame of the element, so a misplaced frame shows.
  Bytes input(uint64_t frames) { return signal_analysis::counting(pcm(format_), frames, 1'000'000); }

  // The audio side moves `frames`, then the window thread catches up, as each tick of the poll does.
  void pumpAndPoll(uint64_t frames) {
    pump(*backend_, frames, block());
    device_->catchUp();
  }

  int32_t positionMs() {
    int32_t v = -1;
    EXPECT_EQ(device_->position(&v), DeviceError::kNone);
    return v;
  }
  int32_t lengthMs() {
    int32_t v = -1;
    EXPECT_EQ(device_->length(&v), DeviceError::kNone);
    return v;
  }
  uint64_t frames() const { return original_.size() / format_.bytesPerFrame(); }
  // Where a seek to `ms` lands.
  uint64_t frameOf(int64_t ms) const { return (static_cast<uint64_t>(ms) * format_.rate + 999) / 1000; }

  ScratchDir dir_;
  std::string path_;
  WaveFormat format_;
  Bytes original_;
  VirtualBackend* backend_ = nullptr;
  std::unique_ptr<WaveAudioDevice> device_;
};

INSTANTIATE_TEST_SUITE_P(Blocks, DeviceTest, ::testing::Values(1L, 17L, 512L),
                         [](const auto& info) { return "block" + std::to_string(info.param); });

struct InsertCase {
  const char* name;
  WaveFormat format;
  uint64_t elementFrames;
  int64_t seekMs;  // where recording begins; past the length means the end
};

TEST_P(DeviceTest, RecordingInsertsAtThePositionWhilePositionAndLengthFollow) {
  const InsertCase cases[] = {
      {"empty template", kTemplateFormat, 0, 0},
      {"at the start", kTemplateFormat, 11025, 0},
      {"in the middle", kTemplateFormat, 11025, 437},
      {"at the end", kTemplateFormat, 11025, 5000},
      {"16-bit mono, middle", kMono16, 8000, 611},
      // 8000 Hz 16-bit mono holds 65536 ms in a block of the element: splices between and in blocks.
      {"long element, at a block boundary", kMono16, 8000 * 70, 65536},
      {"long element, inside a later block", kMono16, 8000 * 70, 66001},
      // Wider samples go through the float stream and back: 24 bits survive it exactly.
      {"24-bit stereo, middle", {48000, 2, 24}, 48000, 555},
      {"24-bit six channels, inside a later block", {48000, 6, 24}, 48000 * 2, 1500},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.name);
    openElement(c.format, c.elementFrames);
    ASSERT_EQ(device_->seek(c.seekMs), DeviceError::kNone);
    const uint64_t at = std::min(frameOf(c.seekMs), frames());
    const uint64_t recorded = 5003;
    const Bytes in = input(recorded);
    backend_->setInput(format_, in);
    ASSERT_EQ(device_->record(), DeviceError::kNone);
    // Position and length grow with every drained block while recording.
    for (uint64_t done = 0; done < recorded;) {
      const uint64_t step = std::min<uint64_t>(1000, recorded - done);
      pumpAndPoll(step);
      done += step;
      EXPECT_EQ(positionMs(), ms(at + done, c.format.rate));
      EXPECT_EQ(lengthMs(), ms(frames() + done, c.format.rate));
    }
    ASSERT_EQ(device_->stop(), DeviceError::kNone);
    EXPECT_EQ(positionMs(), ms(at + recorded, c.format.rate));
    EXPECT_EQ(lengthMs(), ms(frames() + recorded, c.format.rate));
    const Bytes expected = concat({slice(original_, 0, at, c.format), in, slice(original_, at, frames(), c.format)});
    EXPECT_EQ(device_->elementBytes(), expected);
    // Playback reads the spliced element across its blocks.
    device_->seek(0);
    backend_->clearPlayed();
    ASSERT_EQ(device_->play(), DeviceError::kNone);
    pump(*backend_, expected.size() / c.format.bytesPerFrame() + 1, block());
    EXPECT_EQ(backend_->played(format_), expected);
  };
  for (const auto& c : cases) checkRow(c);
}

// A seek while recording moves where the next frames go and nothing else: the capture stream runs
// on, every frame that arrives is kept, each stretch where it was recorded.
TEST_P(DeviceTest, ASeekWhileRecordingMovesTheInsertionPointAndKeepsEveryFrame) {
  openElement(kTemplateFormat, 11025);
  const Bytes in = input(2400 + 3 * 551);
  backend_->setInput(format_, in);
  Bytes expected = original_;
  const auto insert = [&](uint64_t at, uint64_t from, uint64_t to) {
    const Bytes part = slice(in, from, to, format_);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at * format_.bytesPerFrame()), part.begin(),
                    part.end());
  };
  const auto frameIn = [&](int64_t ms) {
    // Where a seek lands in the element as it is after the stretches so far.
    const uint64_t total = expected.size() / format_.bytesPerFrame();
    return std::min(total, ms <= 0 ? 0 : (static_cast<uint64_t>(ms) * format_.rate + 999) / 1000);
  };
  device_->seek(300);
  uint64_t at = frameOf(300);
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  const int streams = backend_->streamsOpened();
  const struct {
    uint64_t frames;  // arriving before the seek
    int64_t seekMs;   // then: where the next frames go
  } steps[] = {{1000, 200}, {500, 0}, {300, 60'000}, {1, 150}, {0, 700}, {599, 700},
               // The seek bar held: each step lands inside the piece just cut, 2 ms before where the
               // last one landed, so every piece splits the one before it.
               {551, 745}, {551, 743}, {551, 741}};
  uint64_t done = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.seekMs);
    pump(*backend_, step.frames, block());
    insert(at, done, done + step.frames);
    done += step.frames;
    ASSERT_EQ(device_->seek(step.seekMs), DeviceError::kNone);
    at = frameIn(step.seekMs);
    EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kRecording);
    EXPECT_EQ(device_->positionFrames(), at);
    EXPECT_EQ(device_->lengthFrames(), expected.size() / format_.bytesPerFrame());
  }
  pump(*backend_, 0, block());
  ASSERT_EQ(device_->stop(), DeviceError::kNone);
  EXPECT_EQ(backend_->streamsOpened(), streams) << "the capture stream ran on through every seek";
  EXPECT_EQ(device_->droppedFrames(), 0u);
  EXPECT_EQ(device_->elementBytes(), expected);
  EXPECT_TRUE(device_->hasUnsavedAudio());
}

TEST_P(DeviceTest, PlayRunsToTheEndAndStopsThereByItself) {
  const struct {
    WaveFormat format;
    uint64_t frames;
    int64_t startMs;
  } cases[] = {{kTemplateFormat, 11025, 0}, {kTemplateFormat, 11025, 250}, {kTemplateFormat, 11025, 999},
               {kMono16, 8000 * 70, 65000}};
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& row) {
    const auto& [format, elementFrames, startMs] = row;
    SCOPED_TRACE(startMs);
    openElement(format, elementFrames);
    device_->seek(startMs);
    const uint64_t start = frameOf(startMs);
    ASSERT_EQ(device_->play(), DeviceError::kNone);
    ASSERT_EQ(device_->mode(), WaveAudioDevice::Mode::kPlaying);
    pumpAndPoll(frames() - start + 10'000);
    EXPECT_EQ(backend_->played(format_), slice(original_, start, frames(), format_));
    EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kIdle);
    EXPECT_EQ(positionMs(), lengthMs());
    EXPECT_FALSE(backend_->hasStream());
    // Playback that ran to its end is nothing to resume.
    EXPECT_EQ(device_->resume(), DeviceError::kNothingToResume);
  };
  for (const auto& row : cases) checkRow(row);
}

TEST_P(DeviceTest, StopKeepsThePosition) {
  openElement(kTemplateFormat, 11025);
  device_->seek(100);
  ASSERT_EQ(device_->play(), DeviceError::kNone);
  pump(*backend_, 3000, block());
  ASSERT_EQ(device_->stop(), DeviceError::kNone);
  EXPECT_EQ(device_->positionFrames(), frameOf(100) + 3000);
  EXPECT_EQ(device_->stop(), DeviceError::kNone) << "stop while stopped is no failure";
  EXPECT_EQ(device_->positionFrames(), frameOf(100) + 3000);

  backend_->setInput(format_, input(2000));
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  pump(*backend_, 2000, block());
  ASSERT_EQ(device_->stop(), DeviceError::kNone);
  EXPECT_EQ(device_->positionFrames(), frameOf(100) + 5000);
  EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kIdle);
}

TEST_P(DeviceTest, SeekClampsToTheElementAndPlaysOnInTheSameStream) {
  // 1 s and 7 frames: the length in milliseconds (1000) falls between frames.
  openElement(kTemplateFormat, 11025 + 7);
  const struct {
    int64_t targetMs;
    uint64_t frame;
  } cases[] = {
      {-100, 0}, {0, 0}, {1, 12}, {500, 5513}, {999, 11014},
      {1000, 11032},  // the length: the end itself, so position reads the length again
      {60'000, 11032},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.targetMs);
    device_->seek(0);
    ASSERT_EQ(device_->play(), DeviceError::kNone);
    const int streams = backend_->streamsOpened();
    pump(*backend_, 100, block());
    backend_->clearPlayed();
    ASSERT_EQ(device_->seek(c.targetMs), DeviceError::kNone);
    EXPECT_EQ(device_->positionFrames(), c.frame);
    EXPECT_EQ(backend_->streamsOpened(), streams) << "a seek opens no stream";
    if (c.frame == frames()) {
      // Nothing is left to play: the stream stops at the end.
      EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kIdle);
      EXPECT_FALSE(backend_->running());
      return;
    }
    EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kPlaying);
    EXPECT_TRUE(backend_->running());
    pump(*backend_, 7, block());
    EXPECT_EQ(backend_->played(format_), slice(original_, c.frame, c.frame + 7, format_)) << "heard from the target on";
    device_->stop();
  };
  for (const auto& c : cases) checkRow(c);
  // Every target reads back as itself.
  for (int32_t t = 0; t <= lengthMs(); ++t) {
    device_->seek(t);
    ASSERT_EQ(positionMs(), t);
  }
}

TEST_P(DeviceTest, ResumeGoesOnWithWhatTheSeekInterrupted) {
  using Mode = WaveAudioDevice::Mode;
  struct Case {
    const char* name;
    std::function<void(DeviceTest&)> before;  // ends with the device idle after a seek to 600 ms
    DeviceError result;
    Mode mode;
  };
  const auto seekTo600 = [](DeviceTest& t) { ASSERT_EQ(t.device_->seek(600), DeviceError::kNone); };
  const Case cases[] = {
      {"seek while playing", [&](DeviceTest& t) { t.device_->play(); pump(*t.backend_, 500, t.block()); seekTo600(t); },
       DeviceError::kNone, Mode::kPlaying},
      {"seek while recording", [&](DeviceTest& t) { t.device_->record(); pump(*t.backend_, 500, t.block()); seekTo600(t); },
       DeviceError::kNone, Mode::kRecording},
      {"two seeks while playing", [&](DeviceTest& t) { t.device_->play(); t.device_->seek(100); seekTo600(t); },
       DeviceError::kNone, Mode::kPlaying},
      {"seek after stop", [&](DeviceTest& t) { t.device_->play(); t.device_->stop(); seekTo600(t); },
       DeviceError::kNothingToResume, Mode::kIdle},
      {"seek after the end of playback", [&](DeviceTest& t) { t.device_->play(); pump(*t.backend_, 30'000, t.block()); seekTo600(t); },
       DeviceError::kNothingToResume, Mode::kIdle},
      {"seek with nothing before", seekTo600, DeviceError::kNothingToResume, Mode::kIdle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openElement(kTemplateFormat, 11025);
    c.before(*this);
    const uint64_t lengthBefore = device_->lengthFrames();
    const Bytes elementBefore = device_->elementBytes();
    backend_->clearPlayed();
    const Bytes in = input(700);
    backend_->setInput(format_, in);
    EXPECT_EQ(device_->resume(), c.result);
    EXPECT_EQ(device_->mode(), c.mode);
    pump(*backend_, 700, block());
    const uint64_t at = frameOf(600);
    if (c.mode == Mode::kPlaying) {
      EXPECT_EQ(backend_->played(format_), slice(elementBefore, at, at + 700, format_));
    } else if (c.mode == Mode::kRecording) {
      device_->stop();
      EXPECT_EQ(device_->elementBytes(), concat({slice(elementBefore, 0, at, format_), in,
                                                 slice(elementBefore, at, lengthBefore, format_)}));
    }
  }
}

TEST_P(DeviceTest, PositionWhilePlayingIsWhatHasBeenHeard) {
  openElement(kTemplateFormat, 11025);
  backend_->setPlaybackLatency(300);
  device_->seek(200);
  const uint64_t start = frameOf(200);
  ASSERT_EQ(device_->play(), DeviceError::kNone);
  pumpAndPoll(1000);
  // 1000 frames handed over, the last 300 still in the device's buffer.
  EXPECT_EQ(device_->positionFrames(), start + 700);
  pumpAndPoll(frames() - start - 1000);
  EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kPlaying) << "the end is handed over, not heard yet";
  EXPECT_EQ(device_->positionFrames(), frames() - 300);
  pumpAndPoll(300);
  EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kIdle);
  EXPECT_EQ(device_->positionFrames(), frames());
}

TEST_P(DeviceTest, SaveWhileRecordingWritesTheElementAsItIsThenRecordingGoesOn) {
  openElement(kTemplateFormat, 11025);
  device_->seek(500);
  const uint64_t at = frameOf(500);
  const Bytes in = input(6000);
  backend_->setInput(format_, in);
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  pump(*backend_, 2500, block());
  const std::string saved = dir_.file("while-recording.wav");
  ASSERT_EQ(device_->save(saved), DeviceError::kNone) << device_->errorMessage();
  EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kRecording);
  pump(*backend_, 3500, block());
  device_->stop();

  WaveAudioDevice reader(std::make_unique<VirtualBackend>());
  ASSERT_EQ(reader.open(saved), DeviceError::kNone);
  EXPECT_EQ(reader.format(), format_);
  EXPECT_EQ(reader.elementBytes(), concat({slice(original_, 0, at, format_), slice(in, 0, 2500, format_),
                                           slice(original_, at, frames(), format_)}));
  EXPECT_EQ(device_->elementBytes(),
            concat({slice(original_, 0, at, format_), in, slice(original_, at, frames(), format_)}));
}

TEST_P(DeviceTest, TheWriterTakesEverythingWhileTheWindowThreadDoesNotPollForLongerThanTheRing) {
  openElement(kTemplateFormat, 0);
  const uint64_t ringFrames = uint64_t{format_.rate} * WaveAudioDevice::kRingSeconds;
  const uint64_t total = ringFrames * 3;
  const uint64_t chunk = ringFrames / 4;
  const Bytes in = input(total);
  backend_->setInput(format_, in);
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  // The window thread makes no call into the device while three rings' worth arrive: only the
  // writer empties the ring, and each chunk waits for room, as a sound server's would.
  for (uint64_t pumped = 0; pumped < total;) {
    pumped += pump(*backend_, std::min(chunk, total - pumped), block());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (device_->takenFrames() < pumped && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(device_->takenFrames(), pumped) << "the ring was not drained while the window thread was away";
  }
  EXPECT_EQ(device_->droppedFrames(), 0u);
  device_->stop();
  EXPECT_EQ(device_->elementBytes(), in);
}

TEST_P(DeviceTest, AFullRingKeepsWhatItHoldsAndTellsOfTheGapOnce) {
  openElement(kTemplateFormat, 0);
  // A writer that never comes round stands for a burst faster than any drain.
  device_->setCaptureWriterPeriod(std::chrono::hours(1));
  const uint64_t ringFrames = uint64_t{format_.rate} * WaveAudioDevice::kRingSeconds;
  const Bytes in = input(ringFrames + 1000);
  backend_->setInput(format_, in);
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  // Nobody drains: the ring holds it all.
  pumpAndPoll(ringFrames);
  EXPECT_EQ(device_->lengthFrames(), ringFrames);
  EXPECT_EQ(device_->droppedFrames(), 0u);
  pump(*backend_, 1000, block());
  device_->stop();
  EXPECT_EQ(device_->elementBytes(), in);

  // Past what the ring holds, frames are dropped and counted, and the element stays in order.
  backend_->setInput(format_, input(ringFrames + 500));
  device_->seek(0);
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  pumpAndPoll(ringFrames + 500);
  EXPECT_EQ(device_->droppedFrames(), 500u);
  // The recording goes on, and the gap waits for its end: a box up now would take the click on Stop.
  std::string message;
  EXPECT_FALSE(device_->takePendingReport(&message));
  EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kRecording);
  device_->stop();
  // Told once, when the take stops.
  ASSERT_TRUE(device_->takePendingReport(&message));
  EXPECT_EQ(message, std::string(deviceErrorText(DeviceError::kCaptureOverrun)) + " (" +
                         std::to_string(500 * 1000 / format_.rate) + " ﾐﾘ秒)");
  EXPECT_FALSE(device_->takePendingReport(&message));
  EXPECT_EQ(device_->lengthFrames(), ringFrames * 2 + 1000);
  EXPECT_EQ(slice(device_->elementBytes(), 0, ringFrames, format_), slice(input(ringFrames), 0, ringFrames, format_));
}

TEST_P(DeviceTest, FramesTheServerNeverSentAreToldAsTheServersWhenTheTakeStops) {
  openElement(kTemplateFormat, 0);
  const uint64_t second = format_.rate;
  backend_->setInput(format_, input(2 * second));
  ASSERT_EQ(device_->record(), DeviceError::kNone);
  pumpAndPoll(second);
  backend_->dropAtServer(second / 2);
  pumpAndPoll(second);
  std::string message;
  EXPECT_FALSE(device_->takePendingReport(&message)) << "a box came up under the take";
  device_->stop();
  ASSERT_TRUE(device_->takePendingReport(&message));
  EXPECT_EQ(message, serverDroppedText(second / 2 * 1000 / format_.rate));
  EXPECT_EQ(device_->droppedFrames(), second / 2);
}

// Both directions with the audio side on a thread of its own, as on a sound card: under
// ThreadSanitizer every access the callback shares with the window thread is checked.
TEST_P(DeviceTest, TheAudioPathOnItsOwnThreadWhileTheWindowThreadPolls) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const bool recording) {
    SCOPED_TRACE(recording ? "recording" : "playing");
    openElement(kTemplateFormat, recording ? 4000 : 30'000);
    device_->seek(200);
    const uint64_t at = frameOf(200);
    const uint64_t total = recording ? 40'000 : frames() - at;
    const Bytes in = input(total);
    backend_->setInput(format_, in);
    backend_->setPlaybackLatency(recording ? 0 : 700);
    ASSERT_EQ(recording ? device_->record() : device_->play(), DeviceError::kNone);
    // Playback goes on past the end, until the stream reports itself drained.
    const uint64_t pumped = recording ? total : total + 2000;
    std::thread audio([&] {
      for (uint64_t done = 0; done < pumped; done += 1000) backend_->pump(1000, block());
    });
    uint64_t last = 0;
    for (int i = 0; i < 200; ++i) {
      device_->catchUp();
      const uint64_t p = device_->positionFrames();
      EXPECT_GE(p, last);
      last = p;
      if (recording) EXPECT_GE(device_->lengthFrames(), frames() + (p - at));
      else EXPECT_LE(p, frames());
    }
    audio.join();
    device_->catchUp();
    if (recording) {
      device_->stop();
      EXPECT_EQ(device_->elementBytes(),
                concat({slice(original_, 0, at, format_), in, slice(original_, at, frames(), format_)}));
    } else {
      EXPECT_EQ(backend_->played(format_), slice(original_, at, frames(), format_));
      EXPECT_EQ(device_->mode(), WaveAudioDevice::Mode::kIdle);
      EXPECT_EQ(device_->positionFrames(), frames());
    }
  };
  for (const bool recording : {true, false}) checkRow(recording);
}

// The device's last drain and its position rest on the backend's stop: once it returns, no
// callback runs. A stop while a slow callback is inside must wait for it, and nothing that
// callback moved may be lost or miscounted.
TEST_P(DeviceTest, StopWhileACallbackIsBusyWaitsForItAndKeepsItsFrames) {
  using namespace std::chrono_literals;
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const bool recording) {
    SCOPED_TRACE(recording ? "recording" : "playing");
    openElement(kTemplateFormat, 11025);
    device_->seek(100);
    const uint64_t at = frameOf(100);
    const Bytes in = input(5000);
    backend_->setInput(format_, in);
    std::atomic<bool> busy{false};
    std::atomic<int> blocks{0};
    backend_->setBlockHook([&] {
      // From the third block on, each one takes long enough that a stop arrives in the middle.
      if (blocks.fetch_add(1) < 2) return;
      busy.store(true);
      std::this_thread::sleep_for(50ms);
      busy.store(false);
    });
    ASSERT_EQ(recording ? device_->record() : device_->play(), DeviceError::kNone);
    uint64_t moved = 0;
    std::thread audio([&] { moved = backend_->pump(5000, block()); });
    while (!busy.load()) std::this_thread::yield();
    ASSERT_EQ(device_->stop(), DeviceError::kNone);
    EXPECT_FALSE(busy.load()) << "stop returned while the callback was still running";
    audio.join();
    backend_->setBlockHook(nullptr);
    ASSERT_GT(moved, 0u);
    ASSERT_LT(moved, 5000u) << "the stop did not end the stream";
    EXPECT_EQ(device_->positionFrames(), at + moved);
    if (recording) {
      EXPECT_EQ(device_->elementBytes(), concat({slice(original_, 0, at, format_), slice(in, 0, moved, format_),
                                                 slice(original_, at, frames(), format_)}));
    } else {
      EXPECT_EQ(backend_->played(format_), slice(original_, at, at + moved, format_));
    }
  };
  for (const bool recording : {true, false}) checkRow(recording);
}

}  // namespace
}  // namespace media_test
