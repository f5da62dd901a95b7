// The real sound path: PulseBackend against the private sound server (scripts/with_services.sh).
// A tone goes into "mic" with paplay; what the device plays is heard on "speaker.monitor".
// Timeouts are generous and nothing here times the device beyond the tolerances stated below.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "media/sound/pulse_backend.h"
#include "media/device/media_player.h"
#include "tests/media/media_fixture.h"
#include "tests/support/monitor_listener.h"
#include "tests/support/require_services.h"
#include "tests/support/sound_tools.h"
#include "tests/support/wait_until.h"

namespace media_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr WaveFormat kTemplate{11025, 2, 8};

const std::string kTemplatePath = std::string(TERNWICK_SOURCE_DIR) + "/templates/p1108s.wav";

class RealSound : public ::testing::Test {
 protected:
  void SetUp() override {
    TERNWICK_REQUIRE_SOUND_SERVER();
  }

  // A 440 Hz tone of `seconds` as the microphone will get it.
  std::string toneFile(double seconds) {
    const std::string path = dir_.file("tone.wav");
    signal_analysis::writeWave(path, {44100, 2, 16}, signal_analysis::tone({44100, 2, 16}, 440, seconds, 0.6));
    return path;
  }

  // Records until the capture is flowing: the server may take a moment to deliver the first block.
  static void startRecordingAndWaitForSound(TMediaPlayer& player) {
    player.StartRecording();
    ASSERT_TRUE(waitUntil([&] { return player.Position() > 200; }, 30s)) << "no frames arrived";
  }

  // Plays the open element from its position to its end while listening on the speaker, and
  // returns what the speaker played, from half a second before the play to half a second after
  // its end; nothing (and a failure) when the speaker cannot be heard or the play never ends.
  // `meanwhile` runs once just after the play started.
  std::optional<signal_analysis::Signal> playToTheEndListening(TMediaPlayer& player,
                                                               const std::function<void()>& meanwhile = {}) {
    const std::string heard = dir_.file("heard.wav");
    sound_tools::Child listen;
    if (!listen.start(sound_tools::recordSpeaker(heard, 44100, 1))) {
      ADD_FAILURE() << "cannot listen on speaker.monitor";
      return std::nullopt;
    }
    std::this_thread::sleep_for(500ms);
    player.Play();
    if (meanwhile) meanwhile();
    const bool ended = waitUntil(
        [&] {
          player.Poll();
          return player.Device().mode() == WaveAudioDevice::Mode::kIdle;
        },
        60s);
    std::this_thread::sleep_for(500ms);
    listen.stop();
    if (!ended) {
      ADD_FAILURE() << "the play never ended";
      return std::nullopt;
    }
    return signal_analysis::loadWave(heard);
  }

  // Plays the open element, a second of 440 Hz, to its end: the speaker plays that tone for as
  // long as it lasts, and the device reports no error.
  void playToTheEndHearingASecondOf440Hz(TMediaPlayer& player) {
    const auto signal = playToTheEndListening(player);
    ASSERT_TRUE(signal);
    EXPECT_EQ(player.Device().lastError(), DeviceError::kNone) << player.Device().errorMessage();
    const auto loud = signal_analysis::loudSpan(signal->mono, 44100, 0.05);
    ASSERT_TRUE(loud) << "no tone on speaker.monitor";
    EXPECT_NEAR(loud->loudSeconds, 1.0, 0.1);
    const auto from = static_cast<size_t>(loud->start * 44100);
    const auto to = static_cast<size_t>(loud->end * 44100);
    EXPECT_NEAR(signal_analysis::dominantFrequency(std::span<const float>(signal->mono.data() + from, to - from), 44100),
                440.0, 5.0);
  }

  ScratchDir dir_;
};

// The element's own format on both sides of the backend: the device converts 8-bit to 16-bit a
// block at a time, 16-bit goes to the server as it is stored, 24-bit travels as float.
constexpr WaveFormat kFormats[] = {kTemplate, {22050, 1, 16}, {48000, 2, 24}};

std::string formatName(const WaveFormat& f) {
  return std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + "-bit " + std::to_string(f.channels) + " ch";
}

// The text of the next report the poll raises, or empty when none came within `limit`.
std::string pollReport(TMediaPlayer& player, std::chrono::milliseconds limit) {
  std::string message;
  waitUntil(
      [&] {
        try {
          player.Poll();
        } catch (const EMCIDeviceError& e) {
          message = e.Message();
          return true;
        }
        return false;
      },
      limit);
  return message;
}

TEST_F(RealSound, RecordsTwoSecondsOfA440HzToneFromTheMicrophone) {
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const WaveFormat& format) {
    SCOPED_TRACE(formatName(format));
    const std::string empty = dir_.file("empty.wav");
    signal_analysis::writeWave(empty, pcm(format), {});
    TMediaPlayer player(makePulseBackend());
    player.FileName = format == kTemplate ? kTemplatePath : empty;
    player.Open();
    // A second client records the same microphone alongside: under load the server may hand its
    // recording clients a stretch twice (a rewind of the null sink), which is not ours to fix.
    const std::string reference = dir_.file("reference.wav");
    sound_tools::Child listen;
    ASSERT_TRUE(listen.start(sound_tools::recordMicrophone(reference, 44100, 1)));
    startRecordingAndWaitForSound(player);
    sound_tools::Child feed;
    ASSERT_TRUE(feed.start(sound_tools::feedMicrophone(toneFile(2.0))));
    ASSERT_EQ(feed.wait(60), 0) << "paplay failed";
    std::this_thread::sleep_for(500ms);
    player.Stop();
    listen.stop();
    EXPECT_EQ(player.Device().droppedFrames(), 0u);
    const auto heard = signal_analysis::loadWave(reference);
    ASSERT_TRUE(heard);
    const auto heardLoud = signal_analysis::loudSpan(heard->mono, 44100, 0.1);
    ASSERT_TRUE(heardLoud) << "the reference heard no tone";
    EXPECT_NEAR(heardLoud->loudSeconds, 2.0, 0.2);

    const Bytes element = player.Device().elementBytes();
    EXPECT_EQ(player.Device().format(), format);
    const auto signal = signal_analysis::fromPcm(element, pcm(format));
    const auto loud = signal_analysis::loudSpan(signal.mono, format.rate, 0.1);
    ASSERT_TRUE(loud);
    // As much tone as the server gave every client (a feed that stalled leaves a hole in the
    // span, which is paplay's), within the 10 ms windows of the measure at either end.
    EXPECT_NEAR(loud->loudSeconds, heardLoud->loudSeconds, 0.025)
        << "loud from " << loud->start << " s to " << loud->end << " s; the reference heard "
        << heardLoud->loudSeconds << " s";
    const auto from = static_cast<size_t>(loud->start * format.rate);
    const auto to = static_cast<size_t>(loud->end * format.rate);
    const std::span<const float> tone(signal.mono.data() + from, to - from);
    EXPECT_NEAR(signal_analysis::dominantFrequency(tone, format.rate), 440.0, 5.0);
  };
  for (const WaveFormat& format : kFormats) checkRow(format);
}

// From the start, and from 80 ms before the end: PulseAudio never started a stream that was
// handed so little before it ended, and the click there went unheard.
TEST_F(RealSound, PlaysAClickThatIsHeardOnTheSpeaker) {
  const struct {
    const char* name;
    int32_t fromMs;
    int32_t clickMs;
  } cases[] = {{"from the start", 0, 1000}, {"from 80 ms before the end", 1920, 1950}};
  for (const WaveFormat& format : kFormats) {
    // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
    const auto checkRow = [&](const auto& c) {
      SCOPED_TRACE(formatName(format) + ", " + c.name);
      const uint64_t clickFrame = uint64_t(c.clickMs) * format.rate / 1000;  // in a 2 s element
      signal_analysis::writeWave(dir_.file("click.wav"), pcm(format),
                                 signal_analysis::click(pcm(format), format.rate * 2, clickFrame));
      TMediaPlayer player(makePulseBackend());
      player.FileName = dir_.file("click.wav");
      player.Open();
      player.SetPosition(c.fromMs);

      const auto signal = playToTheEndListening(player);
      ASSERT_TRUE(signal);
      EXPECT_EQ(player.Position(), player.Length());
      const auto click = signal_analysis::findClick(signal->mono, 0.25);
      ASSERT_TRUE(click) << "no click on speaker.monitor";
      // One click: nothing as loud after it.
      EXPECT_FALSE(signal_analysis::findClick(signal->mono, 0.25, *click + 44100 / 20));
    };
    for (const auto& c : cases) checkRow(c);
  }
}

// A tone of `seconds` in any element format, written sample by sample here (not through the
// device's conversions, so that a fault there cannot hide in the test).
Bytes toneIn(const WaveFormat& f, double frequency, double seconds, double amplitude) {
  const auto frames = static_cast<uint64_t>(seconds * f.rate);
  Bytes out;
  out.reserve(frames * f.bytesPerFrame());
  for (uint64_t i = 0; i < frames; ++i) {
    const double x = amplitude * std::sin(2 * M_PI * frequency * double(i) / f.rate);
    for (uint16_t c = 0; c < f.channels; ++c) {
      uint8_t bytes[8];
      if (f.isFloat && f.bits == 64) {
        std::memcpy(bytes, &x, 8);
      } else if (f.isFloat) {
        const auto v = static_cast<float>(x);
        std::memcpy(bytes, &v, 4);
      } else {
        const auto v = static_cast<int64_t>(std::lround(x * double((int64_t{1} << (f.bits - 1)) - 1)));
        for (uint32_t b = 0; b < f.bytesPerSample(); ++b) bytes[b] = static_cast<uint8_t>(v >> (8 * b));
      }
      out.insert(out.end(), bytes, bytes + f.bytesPerSample());
    }
  }
  return out;
}

// Wider samples travel to the server as floats: the tone a 24-bit, a float and a six-channel file
// hold is what the speaker plays, for as long as it lasts.
TEST_F(RealSound, Plays24BitFloatAndSurroundFilesAtTheirOwnRate) {
  const WaveFormat formats[] = {{48000, 2, 24}, {44100, 2, 32, true}, {96000, 1, 64, true}, {48000, 6, 24}};
  for (const WaveFormat& format : formats) {
    SCOPED_TRACE(formatName(format) + (format.isFloat ? " float" : ""));
    const uint16_t tag = format.isFloat ? 3 : 1;
    writeBytes(dir_.file("tone.wav"),
               riffFile({{"fmt ", format.channels > 2 ? extensibleFmtBody(tag, format.channels, format.rate, format.bits)
                                                      : fmtBody(tag, format.channels, format.rate, format.bits)},
                         {"data", toneIn(format, 440, 1.0, 0.5)}}));
    TMediaPlayer player(makePulseBackend());
    player.FileName = dir_.file("tone.wav");
    player.Open();
    ASSERT_EQ(player.Device().format(), format);

    playToTheEndHearingASecondOf440Hz(player);
  }
}

// The sound layer streams what the pulse API takes, which both servers speak: up to PA_RATE_MAX
// (384000 Hz, the fastest a wave file opens at too) and 8 channels, in 16-bit or float samples.
// The fastest file opens and plays on either server; a stream past those bounds is refused by
// the format check, naming its rate, before anything is opened.
TEST_F(RealSound, TheFastestRateThePulseApiTakesPlaysAndAFasterStreamIsRefusedNamingIt) {
  signal_analysis::writeWave(dir_.file("fast.wav"), {384000, 2, 16}, signal_analysis::tone({384000, 2, 16}, 440, 0.1));
  WaveAudioDevice device(makePulseBackend());
  ASSERT_EQ(device.open(dir_.file("fast.wav")), DeviceError::kNone) << device.errorMessage();
  EXPECT_EQ(device.format().rate, 384000u);
  EXPECT_EQ(device.play(), DeviceError::kNone) << device.errorMessage();
  EXPECT_TRUE(waitUntil(
      [&] {
        device.catchUp();
        return device.mode() == WaveAudioDevice::Mode::kIdle;
      },
      10s));
  EXPECT_EQ(device.lastError(), DeviceError::kNone) << device.errorMessage();

  const struct {
    const char* name;
    StreamFormat format;
    DeviceError expected;
  } rows[] = {
      {"384000 Hz, 16-bit", {384000, 2, StreamSample::kS16}, DeviceError::kNone},
      {"384000 Hz, 8 ch float", {384000, 8, StreamSample::kFloat32}, DeviceError::kNone},
      {"1000 Hz, 1 ch", {1000, 1, StreamSample::kS16}, DeviceError::kNone},
      {"384001 Hz", {384001, 2, StreamSample::kS16}, DeviceError::kFormatNotPlayable},
      {"768000 Hz float", {768000, 2, StreamSample::kFloat32}, DeviceError::kFormatNotPlayable},
      {"9 ch", {48000, 9, StreamSample::kS16}, DeviceError::kFormatNotPlayable},
      {"0 ch", {48000, 0, StreamSample::kS16}, DeviceError::kFormatNotPlayable},
  };
  const auto backend = makePulseBackend();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string detail;
    EXPECT_EQ(backend->checkFormat(row.format, &detail), row.expected) << detail;
    if (row.expected != DeviceError::kNone) {
      EXPECT_NE(detail.find("rate=" + std::to_string(row.format.rate)), std::string::npos) << detail;
    }
  }
}

TEST_F(RealSound, ThePositionWhilePlayingTracksWhatIsHeard) {
  // Clicks at uneven times, so that no constant offset can pair them up wrongly; each is heard at
  // some moment, when the position should name it.
  const uint64_t frames = 11025 * 4;
  Bytes samples(frames * kTemplate.bytesPerFrame(), kTemplate.silenceByte());
  const std::vector<int32_t> clickMs = {500, 1200, 1640, 2480, 2800, 3520};
  for (const int32_t t : clickMs) {
    const uint64_t f = uint64_t(t) * kTemplate.rate / 1000;
    samples[f * 2] = samples[f * 2 + 1] = 0xFF;
  }
  signal_analysis::writeWave(dir_.file("clicks.wav"), pcm(kTemplate), samples);
  TMediaPlayer player(makePulseBackend());
  player.FileName = dir_.file("clicks.wav");
  player.Open();

  sound_tools::MonitorListener listener;
  std::string error;
  ASSERT_TRUE(listener.start("speaker.monitor", 44100, 0.25, &error)) << error;
  std::this_thread::sleep_for(300ms);
  std::vector<std::pair<Clock::time_point, int32_t>> reported;
  player.Play();
  const auto deadline = Clock::now() + 60s;
  for (;;) {
    player.Poll();
    if (player.Device().mode() == WaveAudioDevice::Mode::kIdle || Clock::now() >= deadline) break;
    reported.emplace_back(Clock::now(), player.Position());
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(300ms);
  listener.stop();

  const auto heard = listener.clicks();
  ASSERT_EQ(heard.size(), clickMs.size()) << "clicks went unheard, or more were heard";
  for (size_t k = 0; k < heard.size(); ++k) {
    const auto after = std::lower_bound(reported.begin(), reported.end(), heard[k],
                                        [](const auto& sample, Clock::time_point t) { return sample.first < t; });
    ASSERT_NE(after, reported.end());
    ASSERT_NE(after, reported.begin());
    const auto before = after - 1;
    const double span = std::chrono::duration<double>(after->first - before->first).count();
    const double into = std::chrono::duration<double>(heard[k] - before->first).count();
    const double position = before->second + (after->second - before->second) * (span > 0 ? into / span : 0);
    EXPECT_NEAR(position, clickMs[k], 100.0) << "click " << k;
  }
}

// A server that takes the connection and never says a word must not hold the record or play
// button up: the press says there is no sound server, within the connection's time limit.
TEST_F(RealSound, ASoundServerThatNeverAnswersIsNoServerAndHoldsNothingUp) {
  signal_analysis::writeWave(dir_.file("tone8.wav"), pcm(kTemplate), signal_analysis::tone(pcm(kTemplate), 440, 0.5));
  const std::string silent = dir_.file("silent");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(silent.size(), sizeof address.sun_path);
  silent.copy(address.sun_path, silent.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  const std::string saved = std::getenv("PULSE_SERVER");
  ::setenv("PULSE_SERVER", ("unix:" + silent).c_str(), 1);
  {
    TMediaPlayer player(makePulseBackend());
    player.FileName = dir_.file("tone8.wav");
    player.Open();
    for (const bool record : {true, false}) {
      SCOPED_TRACE(record ? "record" : "play");
      testing::internal::CaptureStderr();
      const auto began = Clock::now();
      // The press answers at once; the server's silence is told when its time is up.
      EXPECT_NO_THROW(record ? player.StartRecording() : player.Play());
      EXPECT_LT(Clock::now() - began, 1s);
      EXPECT_EQ(pollReport(player, 10s), deviceErrorText(DeviceError::kNoSoundServer));
      EXPECT_LT(Clock::now() - began, 10s);
      EXPECT_EQ(player.Device().mode(), WaveAudioDevice::Mode::kIdle);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("code=PA_ERR_TIMEOUT"), std::string::npos);
    }
  }
  ::close(listening);
  ::setenv("PULSE_SERVER", saved.c_str(), 1);
}

// A server that hangs a while (SIGSTOP of its processes) and goes on, or the program stopped a
// while (as a suspend stops it): playback goes on from the frame last heard, as paplay does
// through the same stall, and the readout never counts what nobody heard.
TEST_F(RealSound, PlaybackThroughAStallIsHeardToItsEnd) {
  sound_tools::OwnSoundServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  constexpr double kFileSeconds = 5.0;
  const std::string file = dir_.file("tone.wav");
  signal_analysis::writeWave(file, pcm(kTemplate), signal_analysis::tone(pcm(kTemplate), 440, kFileSeconds, 0.5));
  // What the speaker played while `play` ran and `stall` happened 1.5 s into it.
  const auto listen = [&](const std::function<void()>& play, const std::function<void()>& stall,
                          const std::function<void()>& waitForEnd) -> double {
    const std::string heard = dir_.file("heard.wav");
    sound_tools::Child listener;
    if (!listener.start(sound_tools::recordSpeaker(heard, 44100, 1))) return -1;
    std::this_thread::sleep_for(500ms);
    play();
    std::this_thread::sleep_for(1500ms);
    stall();
    waitForEnd();
    std::this_thread::sleep_for(500ms);
    listener.stop();
    const auto signal = signal_analysis::loadWave(heard);
    const auto loud = signal ? signal_analysis::loudSpan(signal->mono, signal->format.rate, 0.1) : std::nullopt;
    return loud ? loud->loudSeconds : 0.0;
  };
  const auto freezeServer = [&](int seconds) {
    server.freeze();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    server.thaw();
  };
  for (const int seconds : {1, 8}) {
    SCOPED_TRACE("the server stalled " + std::to_string(seconds) + " s");
    // The listener is the server's client too, and loses in the stall what it loses: paplay,
    // heard the same way through the same stall, is the measure.
    sound_tools::Child paplay;
    const double reference = listen([&] { paplay.start({"paplay", file}); }, [&] { freezeServer(seconds); },
                                    [&] { paplay.wait(30); });
    TMediaPlayer player(makePulseBackend());
    player.FileName = file;
    player.Open();
    int32_t atFreeze = 0, duringStall = 0;
    const double ours = listen([&] { player.Play(); },
                               [&] {
                                 player.Poll();
                                 atFreeze = player.Position();
                                 server.freeze();
                                 for (int i = 0; i < seconds * 10; ++i) {
                                   std::this_thread::sleep_for(100ms);
                                   player.Poll();
                                   duringStall = std::max(duringStall, player.Position());
                                 }
                                 server.thaw();
                               },
                               [&] {
                                 EXPECT_TRUE(waitUntil([&] {
                                   player.Poll();
                                   return player.Device().mode() == WaveAudioDevice::Mode::kIdle;
                                 }, 30s));
                               });
    // On PipeWire a long stall costs paplay and us alike 0 to 2.5 s, run by run, and us now and
    // then a second more: there only the short stall is held to paplay's figure.
    if (seconds == 1 || !sound_tools::soundServerIsPipeWire()) {
      EXPECT_GE(ours, reference - 0.3) << "paplay heard " << reference << " s";
    } else {
      EXPECT_GT(ours, 2.0) << "paplay heard " << reference << " s";
    }
    // While nothing sounds the position stands: at most what the server held when it stopped.
    EXPECT_LE(duringStall, atFreeze + 700) << "the readout ran on through the stall";
  }
  {
    SCOPED_TRACE("the program stopped 8 s");
    sound_tools::Child child;
    const double ours = listen([&] { ASSERT_TRUE(child.start({TERNWICK_PLAY_CHILD, file})); },
                               [&] {
                                 ::kill(child.pid(), SIGSTOP);
                                 std::this_thread::sleep_for(8s);
                                 ::kill(child.pid(), SIGCONT);
                               },
                               [&] { EXPECT_EQ(child.wait(30), 0) << "the play never ended"; });
    // paplay stopped the same way plays it all; the server's buffer and its restart cost a
    // little (0.2 to 0.35 s measured), a clock run on through the stop would cost all 8 s.
    EXPECT_GE(ours, kFileSeconds - 0.5);
  }
}

TEST_F(RealSound, APressWhileTheServerIsFrozenAnswersAtOnceAndTheTimeoutIsToldLater) {
  sound_tools::OwnSoundServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  signal_analysis::writeWave(dir_.file("tone8.wav"), pcm(kTemplate), signal_analysis::tone(pcm(kTemplate), 440, 0.5));
  TMediaPlayer player(makePulseBackend());
  player.FileName = dir_.file("tone8.wav");
  player.Open();
  for (const bool connected : {false, true}) {
    for (const bool record : {true, false}) {
      SCOPED_TRACE(std::string(connected ? "connected before, " : "first press, ") + (record ? "record" : "play"));
      if (connected) {
        // The connection is made and stays: the press below opens only a stream.
        player.Play();
        player.Stop();
      }
      server.freeze();
      const auto began = Clock::now();
      EXPECT_NO_THROW(record ? player.StartRecording() : player.Play());
      EXPECT_LT(Clock::now() - began, 1s) << "the window waited for the frozen server";
      testing::internal::CaptureStderr();
      EXPECT_EQ(pollReport(player, 10s), deviceErrorText(DeviceError::kNoSoundServer));
      EXPECT_NE(testing::internal::GetCapturedStderr().find("code=PA_ERR_TIMEOUT"), std::string::npos);
      EXPECT_EQ(player.Device().mode(), WaveAudioDevice::Mode::kIdle);
      server.thaw();
    }
  }
  // Thawed, the server answers again.
  EXPECT_TRUE(waitUntil([&] {
    try {
      player.Play();
      return true;
    } catch (const EMCIDeviceError&) {
      return false;
    }
  }, 10s));
  player.Stop();
}

TEST_F(RealSound, AProcessStoppedForLongerThanItsRingLosesNothingUntold) {
  // The child's ring holds 20 s (the program's holds more than the server keeps); stopped for 30 s,
  // it gets 30 s at once when it goes on, and its window thread never polls: only the capture
  // writer empties the ring, for 58 s in all.
  constexpr long long kRingMs = 20'000;
  constexpr long long kStopMs = 30'000;
  const std::string report = dir_.file("report");
  sound_tools::Child child;
  ASSERT_TRUE(child.start({TERNWICK_CAPTURE_CHILD, kTemplatePath, report, "0", std::to_string(kRingMs / 1000)}));
  std::this_thread::sleep_for(3s);
  ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(kStopMs));
  ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
  std::this_thread::sleep_for(25s);
  ASSERT_EQ(child.stop(30), 0);

  std::ifstream in(report);
  std::string line, word;
  long long elapsedMs = 0, lengthMs = 0, dropped = 0, toldMs = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    fields >> word;
    if (word == "end") fields >> elapsedMs >> lengthMs >> dropped >> toldMs;
    ASSERT_NE(word, "error") << line;
  }
  ASSERT_GT(elapsedMs, kStopMs) << "no end in the report";
  // Every millisecond the child ran is in the take or told as a gap, with its amount.
  EXPECT_NEAR(lengthMs + toldMs, elapsedMs, 500.0) << "length " << lengthMs << ", told " << toldMs;
  EXPECT_NEAR(toldMs, dropped * 1000 / kTemplate.rate, 1.0);
  // At most the part of the burst the ring cannot hold; a ring drained only by a poll that never
  // comes would have lost everything past its first 20 s.
  EXPECT_LE(toldMs, kStopMs - kRingMs + 1000);
}

TEST_F(RealSound, ASoundServerKilledMidRecordingLeavesTheFramesSoFarSavable) {
  sound_tools::OwnSoundServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplatePath;
  player.Open();
  startRecordingAndWaitForSound(player);
  sound_tools::Child feed;
  ASSERT_TRUE(feed.start(sound_tools::feedMicrophone(toneFile(10.0))));
  const int32_t before = player.Position();
  ASSERT_TRUE(waitUntil([&] { return player.Position() > before + 1500; }, 60s));
  server.kill();

  // The poll finds out: reported once.
  const std::string message = pollReport(player, 30s);
  ASSERT_FALSE(message.empty()) << "the failure was never reported";
  EXPECT_EQ(message.rfind(deviceErrorText(DeviceError::kStreamLost), 0), 0u) << message;
  EXPECT_NO_THROW(player.Poll());
  EXPECT_EQ(player.Device().mode(), WaveAudioDevice::Mode::kIdle);
  const int32_t kept = player.Length();
  EXPECT_GE(kept, before + 1500);

  player.FileName = dir_.file("kept.wav");
  player.Save();
  const auto saved = signal_analysis::loadWave(dir_.file("kept.wav"));
  ASSERT_TRUE(saved);
  EXPECT_NEAR(saved->seconds() * 1000, kept, 1.0);
  const auto loud = signal_analysis::loudSpan(saved->mono, kTemplate.rate, 0.1);
  ASSERT_TRUE(loud);
  EXPECT_GT(loud->duration(), 1.0);

  // With the server gone, a new recording says why it cannot start; the element stays.
  EXPECT_THROW(player.StartRecording(), EMCIDeviceError);
  EXPECT_EQ(player.Length(), kept);
}

// The server dies and is started again: the take up to the fault stays, the loss is told once,
// and the take goes on by itself into the same element once the server is back.
TEST_F(RealSound, ASoundServerKilledAndStartedAgainMidTakeResumesTheTake) {
  sound_tools::OwnSoundServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplatePath;
  player.Open();
  startRecordingAndWaitForSound(player);
  const int32_t before = player.Position();
  ASSERT_TRUE(waitUntil([&] { return player.Position() > before + 1500; }, 60s));
  server.kill();
  const std::string told = pollReport(player, 30s);
  EXPECT_EQ(told.rfind(deviceErrorText(DeviceError::kStreamLost), 0), 0u) << told;
  const int32_t kept = player.Length();
  EXPECT_GE(kept, before + 1500);
  // Gone for a while: nothing is told, nothing goes on.
  EXPECT_EQ(pollReport(player, 2s), "");
  EXPECT_EQ(player.Device().mode(), WaveAudioDevice::Mode::kIdle);
  // What the window's status label follows: no stream now, waiting for the server.
  EXPECT_TRUE(player.AwaitingServer());
  const uint64_t resumes = player.ResumesAfterLoss();

  ASSERT_TRUE(server.restart());
  const auto back = Clock::now();
  ASSERT_TRUE(waitUntil([&] {
    player.Poll();
    return player.Device().mode() == WaveAudioDevice::Mode::kRecording;
  }, 10s)) << "the take never went on";
  EXPECT_LT(Clock::now() - back, 3s);
  EXPECT_FALSE(player.AwaitingServer());
  EXPECT_EQ(player.ResumesAfterLoss(), resumes + 1);
  ASSERT_TRUE(waitUntil([&] {
    player.Poll();
    return player.Length() > kept + 1000;
  }, 20s));
  player.Stop();
  EXPECT_EQ(pollReport(player, 500ms), "") << "the gap was told twice";
  EXPECT_GE(player.Length(), kept + 1000);
}

// The microphone unplugged under a take (its sink module unloaded): the server moves the take to
// the only source left, the speaker's monitor; the move is told once, plainly, and is no loss.
TEST_F(RealSound, AMicrophoneUnpluggedWhileRecordingIsToldAsAMoveAndNoLoss) {
  sound_tools::OwnSoundServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  TMediaPlayer player(makePulseBackend());
  player.FileName = kTemplatePath;
  player.Open();
  startRecordingAndWaitForSound(player);
  ASSERT_TRUE(waitUntil([&] { return player.Position() > 1500; }, 30s));
  ASSERT_EQ(std::system("pactl unload-module $(pactl list short modules | awk '/sink_name=mic/ {print $1}')"), 0);
  std::string notice;
  EXPECT_TRUE(waitUntil([&] {
    player.Poll();
    return player.TakeDeviceNotice(&notice);
  }, 10s)) << "the move was never told";
  EXPECT_EQ(notice.rfind("録音の入力が「", 0), 0u) << notice;
  EXPECT_NE(notice.find("ｽﾋﾟｰｶｰから出る音"), std::string::npos) << notice;
  // The take goes on from the new source, and nothing is counted lost.
  const int32_t moved = player.Length();
  ASSERT_TRUE(waitUntil([&] {
    player.Poll();
    return player.Length() > moved + 3000;
  }, 30s));
  EXPECT_EQ(player.Device().mode(), WaveAudioDevice::Mode::kRecording);
  player.Stop();
  EXPECT_EQ(pollReport(player, 500ms), "") << "a loss was told for the move";
  EXPECT_EQ(player.Device().droppedFrames(), 0u);
  EXPECT_FALSE(player.TakeDeviceNotice(&notice)) << "told twice: " << notice;
}

TEST_F(RealSound, RecordAndPlaySayWhyTheyCannotStartAndTheElementStays) {
  signal_analysis::writeWave(dir_.file("tone8.wav"), pcm(kTemplate), signal_analysis::tone(pcm(kTemplate), 440, 0.5));
  const auto expectCauses = [&](DeviceError recordCause, DeviceError playCause) {
    TMediaPlayer player(makePulseBackend());
    player.FileName = dir_.file("tone8.wav");
    player.Open();
    player.SetPosition(100);
    for (const bool record : {true, false}) {
      SCOPED_TRACE(record ? "record" : "play");
      const DeviceError cause = record ? recordCause : playCause;
      testing::internal::CaptureStderr();
      try {
        record ? player.StartRecording() : player.Play();
        ADD_FAILURE() << "nothing raised";
      } catch (const EMCIDeviceError& e) {
        // The user's text says what to do; which backend and call failed goes to standard error.
        EXPECT_EQ(e.Message(), deviceErrorText(cause));
      }
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(std::regex_search(
          err, std::regex(R"(^\d{4}-\d\d-\d\dT[\d:.]{12}Z ternwick: .+ \| backend=\w[\w-]* call=pa_\w+ )"
                          R"(code=PA_ERR_\w+ \(\d+\) text=.+\n$)")))
          << err;
      EXPECT_TRUE(player.IsOpen());
      EXPECT_EQ(player.Length(), 500);
      EXPECT_EQ(player.Position(), 100);
    }
  };
  {
    SCOPED_TRACE("no sound server");
    const std::string saved = std::getenv("PULSE_SERVER");
    ::setenv("PULSE_SERVER", ("unix:" + dir_.file("no-server")).c_str(), 1);
    expectCauses(DeviceError::kNoSoundServer, DeviceError::kNoSoundServer);
    ::setenv("PULSE_SERVER", saved.c_str(), 1);
  }
  {
    SCOPED_TRACE("a sound server without devices");
    sound_tools::OwnSoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    ASSERT_EQ(std::system("pactl unload-module module-null-sink"), 0);
    expectCauses(DeviceError::kNoInputDevice, DeviceError::kNoOutputDevice);
  }
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// Every kind of audio file a user has, made by its own encoder from a second of 440 Hz (flac,
// oggenc, opusenc, lame, sox), and the PCM wave kinds of narrow samples in wide containers and of
// 64-bit integers: each opens at its own rate and channel count, and the speaker plays its tone
// for as long as it lasts.
TEST_F(RealSound, EveryKindOfAudioFileMadeByItsOwnEncoderPlaysItsTone) {
  const WaveFormat source{48000, 2, 16};
  const Bytes tone = toneIn(source, 440, 1.0, 0.5);
  writeBytes(dir_.file("tone.wav"), riffFile({{"fmt ", fmtBody(1, 2, 48000, 16)}, {"data", tone}}));
  // The same tone in the three PCM wave kinds, each sample widened from the 16-bit one.
  Bytes twelve = tone;
  for (size_t i = 0; i < twelve.size(); i += 2) twelve[i] &= 0xF0;
  Bytes twenty, wide;
  for (size_t i = 0; i < tone.size(); i += 2) twenty.insert(twenty.end(), {0x00, tone[i], tone[i + 1]});
  // Three channels of the left one, with low bits set that a 32-bit cut would drop.
  for (size_t f = 0; f + 3 < tone.size(); f += 4) {
    for (int c = 0; c < 3; ++c) wide.insert(wide.end(), {0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, tone[f], tone[f + 1]});
  }
  const struct {
    const char* name;
    std::string command;  // makes the file from tone.wav; empty: the bytes below
    WaveFormat format;
    Bytes bytes = {};
  } kinds[] = {
      {"tone.flac", "flac --silent -f -o OUT IN", source},
      {"tone.ogg", "oggenc --quiet -o OUT IN", source},
      {"tone.opus", "opusenc --quiet IN OUT", source},
      {"tone.mp3", "lame --quiet IN OUT", source},
      {"tone.aiff", "sox IN OUT", source},
      {"tone.aifc", "sox IN -t aifc OUT", source},
      {"tone.au", "sox IN OUT", source},
      {"tone.w64", "sox IN OUT", source},
      {"twelve-in-16.wav", "", {48000, 2, 16}, riffFile({{"fmt ", fmtBody(1, 2, 48000, 12)}, {"data", twelve}})},
      {"twenty-in-24.wav", "", {48000, 2, 24},
       riffFile({{"fmt ", extensibleFmtBody(1, 2, 48000, 24, 20)}, {"data", twenty}})},
      {"wide.wav", "", {48000, 3, 64}, riffFile({{"fmt ", fmtBody(1, 3, 48000, 64)}, {"data", wide}})},
  };
  const auto checkRow = [&](const auto& k) {
    SCOPED_TRACE(k.name);
    const std::string path = dir_.file(k.name);
    if (k.command.empty()) {
      writeBytes(path, k.bytes);
    } else {
      std::string command = k.command;
      command.replace(command.find("IN"), 2, "'" + dir_.file("tone.wav") + "'");
      command.replace(command.find("OUT"), 3, "'" + path + "'");
      ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0)
          << command << " failed (scripts/deps.sh --test installs the encoders)";
    }
    TMediaPlayer player(makePulseBackend());
    player.FileName = path;
    player.Open();
    ASSERT_EQ(player.Device().lastError(), DeviceError::kNone) << player.Device().errorMessage();
    EXPECT_EQ(player.Device().format(), k.format);
    playToTheEndHearingASecondOf440Hz(player);
  };
  for (const auto& k : kinds) checkRow(k);
}

}  // namespace
}  // namespace media_test
