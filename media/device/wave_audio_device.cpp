#include "media/device/wave_audio_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "media/core/display_names.h"
#include "media/core/error_log.h"
#include "media/sound/sample_conversion.h"
#include "media/core/texts.h"
#include "media/files/sound_file_writer.h"
#include "media/files/wave_file.h"

WaveAudioDevice::WaveAudioDevice(std::unique_ptr<AudioBackend> backend)
    : backend_(std::move(backend)), scratch_(kScratchBytes) {
  writer_.setDeviceMoves([this] { return backend_->deviceMoves(); });
}

WaveAudioDevice::~WaveAudioDevice() { close(); }

DeviceError WaveAudioDevice::setResult(DeviceError code, const std::string& detail) {
  lastError_ = code;
  if (code == DeviceError::kNone) {
    message_.clear();
  } else {
    message_ = deviceErrorText(code);
    if (!detail.empty()) message_ += ": " + detail;
  }
  return code;
}

long WaveAudioDevice::process(const uint8_t* input, uint8_t* output, long frames) {
  const uint64_t bpf = format_.bytesPerFrame();
  // 16-bit samples travel as they are stored; every other kind is converted a block at a time
  // through the scratch buffer, which is never resized while a stream runs.
  const bool asStored = format_.bits == 16 && !format_.isFloat;
  const uint64_t streamBpf = streamFormatFor(format_).bytesPerFrame();
  const uint64_t scratchFrames = scratch_.size() / bpf;
  if (input) {
    arrived_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
    capturePeak_.take(input, static_cast<size_t>(frames) * format_.channels, streamFormatFor(format_).sample);
    if (asStored) {
      const size_t bytes = static_cast<size_t>(frames) * bpf;
      const size_t kept = ring_->writer().write(input, bytes, bpf);
      if (kept < bytes) dropped_.fetch_add((bytes - kept) / bpf, std::memory_order_relaxed);
      return frames;
    }
    for (uint64_t done = 0; done < static_cast<uint64_t>(frames);) {
      const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(frames) - done, scratchFrames);
      streamToElement(format_, input + done * streamBpf, scratch_.data(), static_cast<size_t>(n * format_.channels));
      const size_t bytes = static_cast<size_t>(n * bpf);
      const size_t kept = ring_->writer().write(scratch_.data(), bytes, bpf);
      if (kept < bytes) dropped_.fetch_add((bytes - kept) / bpf, std::memory_order_relaxed);
      done += n;
    }
    return frames;
  }
  return playOut(output, frames);
}

long WaveAudioDevice::playOut(uint8_t* output, long frames) {
  const uint64_t bpf = format_.bytesPerFrame();
  const uint64_t streamBpf = streamFormatFor(format_).bytesPerFrame();
  const uint64_t at = playCursor_.load(std::memory_order_relaxed);
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(frames), playEnd_ - at);
  // Only what the reader has in memory: a block it has not read yet is silence, never a wait.
  uint64_t got = 0;
  const bool asStored = format_.bits == 16 && !format_.isFloat;
  uint8_t* to = asStored ? output : scratch_.data();
  const uint64_t room = asStored ? n : std::min<uint64_t>(n, scratch_.size() / bpf);
  while (got < n) {
    const uint64_t want = std::min<uint64_t>(n - got, room);
    uint64_t k = reader_.copy(to, static_cast<size_t>(want * bpf)) / bpf;
    // A backend with no clock (a test's, pumped by hand) has no deadline to miss: it waits for
    // the reader, so what it plays is what the element holds.
    while (k < want && !paced_ && !reader_.heldOff()) {
      reader_.nudge();
      std::this_thread::yield();
      k += reader_.copy(to + k * bpf, static_cast<size_t>((want - k) * bpf)) / bpf;
    }
    if (!asStored) elementToStream(format_, scratch_.data(), output + got * streamBpf, static_cast<size_t>(k * format_.channels));
    got += k;
    if (k < want) break;
    if (asStored) to += k * bpf;
  }
  if (got < n) {
    std::memset(output + got * streamBpf, 0, static_cast<size_t>((n - got) * streamBpf));
    starved_.fetch_add(n - got, std::memory_order_relaxed);
  }
  playCursor_.store(at + got, std::memory_order_release);
  return static_cast<long>(n);
}

void WaveAudioDevice::drainRing() {
  if (mode_ != Mode::kRecording) return;
  bool grew = false;
  {
    std::lock_guard lock(takeLock_);
    grew = CaptureWriter::drain(*ring_, take_) == DeviceError::kNone;
  }
  if (!grew || writer_.outOfMemory()) {
    // Memory ran out for the take: keep what is there, stop, and say so once.
    halt();
    reportOutOfMemory();
    return;
  }
  reportUnspooled();
  // Frames lost while the take runs are told when it stops (halt), in one report: a box that came
  // up under a take would take the click meant for Stop, and the take would run on unseen.
}

void WaveAudioDevice::reportOutOfMemory() {
  reportPending_ = true;
  pendingReport_ = deviceErrorText(DeviceError::kOutOfMemory);
}

bool WaveAudioDevice::spliceTake() {
  try {
    element_.insert(insertFrame_ * bytesPerFrame(), take_.release());
    return true;
  } catch (const std::bad_alloc&) {
    // The element cannot take the splice: the take is lost here, the element stays as it was.
    // Its spool is left alone, so the next start makes it into a wave file.
    take_.clear();
    return false;
  }
}

void WaveAudioDevice::reportShrunkFile() {
  // Another program cut the opened file short: what it no longer holds plays and saves as
  // silence. Said once for the element, naming the file.
  std::string name;
  if (shrunkTold_ || reportPending_ || !element_.shrunkFile(&name)) return;
  shrunkTold_ = true;
  reportPending_ = true;
  pendingReport_ = fileShrankUnderUsText(displayName(name));
  logError(pendingReport_, ErrorDetail().path(name).text("the file is shorter than when it was opened").str());
}

void WaveAudioDevice::reportUnspooled() {
  // Said once for each take, whatever kept the spool off the disk: the recording goes on, in
  // memory only, with each folder tried and why.
  if (unspooledTold_ || reportPending_ || !writer_.unspooled()) return;
  unspooledTold_ = true;
  reportPending_ = true;
  std::vector<std::pair<std::string, DeviceError>> refused;
  ErrorDetail detail;
  for (const auto& [path, code] : writer_.refusedFolders()) {
    refused.emplace_back(path, code);
    detail.path(path);
  }
  pendingReport_ = noSpoolWhileRecordingText(refused);
  // One line: the folders are in the fields, their own lines in the box.
  logError(pendingReport_.substr(0, pendingReport_.find('\n')), detail.text("no spool folder takes the recording").str());
}

void WaveAudioDevice::reportDroppedFrames() {
  // A gap in a recording must not pass unnoticed: said once for each new run of dropped frames,
  // with its amount; standard error says whose the loss was. The recording goes on.
  const uint64_t dropped = droppedFrames();
  if (dropped <= reportedDropped_ || reportPending_) return;
  const uint64_t lostMs = (dropped - reportedDropped_) * 1000 / format_.rate;
  const uint64_t server = serverDroppedFrames();
  const uint64_t byServer = server - reportedServerDropped_;
  const uint64_t byRing = dropped - reportedDropped_ - byServer;
  reportedDropped_ = dropped;
  reportedServerDropped_ = server;
  reportPending_ = true;
  // The server's own loss is the server's to answer for; any of ours, and the recorder fell behind.
  pendingReport_ = byRing == 0 ? serverDroppedText(lostMs) : captureOverrunText(lostMs);
  ErrorDetail detail;
  if (byServer > 0) {
    detail.call("capture stream").code("server dropped").text(std::to_string(byServer) + " frames the sound server never delivered");
  }
  if (byRing > 0) detail.call("capture ring").code("full").text(std::to_string(byRing) + " frames the ring had no room for");
  logError(pendingReport_, detail.text(std::to_string(dropped) + " frames dropped in all").str());
}

uint64_t WaveAudioDevice::playedPosition() const {
  // What has been heard, never more than what was handed over.
  // The silence played while the reader was behind is no frame of the element.
  const uint64_t handed = playCursor_.load(std::memory_order_acquire) - playStart_;
  const uint64_t played = backend_->playedFrames();
  const uint64_t starved = std::min(played, starved_.load(std::memory_order_acquire));
  return playStart_ + std::min<uint64_t>(played - starved, handed);
}

void WaveAudioDevice::catchUp() {
  if (saving_) return;
  if (mode_ == Mode::kIdle) {
    resumeAfterLoss();
    return;
  }
  drainRing();
  if (mode_ == Mode::kIdle) return;
  if (backend_->streamFailed()) {
    const bool recording = mode_ == Mode::kRecording;
    const std::string detail = backend_->streamFailureDetail();
    // A stream that never started says why, as the press itself would have.
    const DeviceError cause = backend_->streamFailureCause();
    const Mode was = mode_;
    halt();
    resumable_ = Mode::kIdle;
    if (resuming_ && cause != DeviceError::kNone) {
      // A try after a loss that the server is not back for: the next one comes later.
      nextResumeTry_ = std::chrono::steady_clock::now() + kResumeTry;
      return;
    }
    resuming_ = false;
    if (cause == DeviceError::kNone) {
      afterLoss_ = was;
      nextResumeTry_ = std::chrono::steady_clock::now() + kResumeTry;
    }
    // What the take lost before the failure, told at its end by halt, stays in the one report.
    const std::string lossTold = reportPending_ ? "\n" + pendingReport_ : std::string();
    reportPending_ = true;
    pendingReport_ = (cause != DeviceError::kNone ? deviceErrorText(cause)
                      : recording                 ? streamLostUntilTheServerIsBackText(true)
                                                  : streamLostUntilTheServerIsBackText(false)) + lossTold;
    logError(pendingReport_, detail);
    return;
  }
  noteDeviceMove();
  reportShrunkFile();
  if (mode_ == Mode::kPlaying &&
      (backend_->playbackDrained() || playedPosition() >= playEnd_)) {
    backend_->closeStream();
    reader_.stop();
    mode_ = Mode::kIdle;
    position_ = playEnd_;
    resumable_ = Mode::kIdle;  // playback that ran to its end is nothing to resume
  }
}

void WaveAudioDevice::noteDeviceMove() {
  const uint64_t moves = backend_->deviceMoves();
  if (moves == movesTold_) return;
  movesTold_ = moves;
  const StreamDevice device = backend_->movedTo();
  deviceNotice_ = deviceMovedText(mode_ == Mode::kRecording, device.name, device.monitor);
  logError(deviceNotice_, ErrorDetail().call("stream moved").text(std::to_string(moves) + " moves this stream").str());
}

bool WaveAudioDevice::takeDeviceNotice(std::string* notice) {
  if (deviceNotice_.empty()) return false;
  *notice = std::move(deviceNotice_);
  deviceNotice_.clear();
  return true;
}

void WaveAudioDevice::resumeAfterLoss() {
  if (afterLoss_ == Mode::kIdle || !open_ || std::chrono::steady_clock::now() < nextResumeTry_) return;
  if (afterLoss_ == Mode::kPlaying && position_ >= elementFrames()) {
    forgetLoss();
    return;
  }
  // A server that is still gone refuses at once (no socket): nothing is told, and the next try
  // waits its turn, so a server that never comes back costs a refused connect twice a second.
  resuming_ = true;
  const std::string message = message_;
  const DeviceError last = lastError_;
  const DeviceError e = startStream(afterLoss_, /*quiet=*/true);
  message_ = message;
  lastError_ = last;
  if (e != DeviceError::kNone) {
    resuming_ = false;
    nextResumeTry_ = std::chrono::steady_clock::now() + kResumeTry;
    return;
  }
  logError("the sound server is back: going on", ErrorDetail().text(afterLoss_ == Mode::kRecording ? "recording" : "playing").str());
  afterLoss_ = Mode::kIdle;
  ++resumesAfterLoss_;
}

std::vector<UnsavedAudioKeeper::SpoolPart> WaveAudioDevice::spoolParts(const std::vector<SpooledPiece>& pieces) const {
  std::vector<UnsavedAudioKeeper::SpoolPart> parts;
  for (const SpooledPiece& piece : pieces) {
    parts.push_back({piece.path, piece.fromByte / bytesPerFrame(), piece.bytes / bytesPerFrame()});
  }
  return parts;
}

void WaveAudioDevice::halt() {
  if (mode_ == Mode::kIdle) return;
  backend_->stop();
  if (mode_ == Mode::kRecording) {
    // No callback runs any more: whatever is in the ring is the end of the take.
    const std::vector<SpooledPiece> pieces = writer_.stop();
    lastStopped_ = {lastStopped_.serial + 1, arrived_.load(std::memory_order_acquire), capturePeak_.peak(),
                    backend_->captureSourceName()};
    if (writer_.outOfMemory()) {
      reportOutOfMemory();
    } else {
      reportDroppedFrames();
    }
    const uint64_t takeFrames = take_.bytes() / bytesPerFrame();
    if (spliceTake()) {
      position_ = insertFrame_ + takeFrames;
      keeper_.tookFrames(insertFrame_, takeFrames, spoolParts(pieces));
    } else {
      position_ = insertFrame_;
      reportOutOfMemory();
    }
    // Where the takes that seeks cut are on disk is known now that the writer has stopped.
    std::vector<std::vector<UnsavedAudioKeeper::SpoolPart>> later;
    for (const auto& [from, to] : cutTakes_) later.push_back(spoolParts(writer_.spooledBetween(from, to)));
    keeper_.spooledLater(later);
    cutTakes_.clear();
  } else {
    position_ = std::min<uint64_t>(playedPosition(), playEnd_);
    reader_.stop();
  }
  backend_->closeStream();
  mode_ = Mode::kIdle;
}

DeviceError WaveAudioDevice::startStream(Mode mode, bool quiet) {
  std::string detail;
  const StreamDirection direction =
      mode == Mode::kRecording ? StreamDirection::kCapture : StreamDirection::kPlayback;
  if (mode == Mode::kRecording) {
    insertFrame_ = position_;
    take_.clear();
    capturePeak_.reset();
    ring_->reset();
    cutTakes_.clear();
    cutBytes_ = 0;
  } else {
    playStart_ = position_;
    playEnd_ = elementFrames();
    playCursor_.store(position_, std::memory_order_relaxed);
    starved_.store(0, std::memory_order_relaxed);
    paced_ = backend_->paced();
    reader_.start(element_, position_ * bytesPerFrame(), playEnd_ * bytesPerFrame(), bytesPerFrame(),
                  uint64_t{format_.rate} * bytesPerFrame());
  }
  // The counts of the last stream and its writer start again with the next: what they hold goes
  // into the total first.
  serverDropped_.fetch_add(backend_->lostFrames(), std::memory_order_relaxed);
  DeviceError e = backend_->openStream(direction, streamFormatFor(format_), this, &detail);
  movesTold_ = 0;
  if (e == DeviceError::kNone && mode == Mode::kRecording) {
    unspooledTold_ = false;
    serverDropped_.fetch_add(writer_.serverDroppedFrames(), std::memory_order_relaxed);
    arrived_.store(0, std::memory_order_relaxed);
    writer_.start(*ring_, take_, takeLock_, format_, keeper_.spoolFolders(),
                  backend_->paced() ? &arrived_ : nullptr);
  }
  if (e == DeviceError::kNone) e = backend_->start(&detail);
  if (e != DeviceError::kNone) {
    backend_->closeStream();
    writer_.stop();  // nothing was captured, so it spooled nothing
    reader_.stop();
    // The user reads what to do; the backend's words are for a bug report.
    if (!quiet) logError(deviceErrorText(e), detail);
    return setResult(e);
  }
  mode_ = mode;
  resumable_ = Mode::kIdle;
  return setResult(DeviceError::kNone);
}


DeviceError WaveAudioDevice::open(const std::string& path) {
  close();
  LoadedWave loaded;
  if (const DeviceError e = load(path, &loaded); e != DeviceError::kNone) return e;
  return install(std::move(loaded));
}

DeviceError WaveAudioDevice::load(const std::string& path, LoadedWave* loaded) {
  LoadedWave out;
  std::string detail;
  // A rate or channel count the sound system cannot play is said at the open, naming it, rather
  // than at the first play or record as a fault of the microphone or speaker.
  const auto playable = [this](const WaveFormat& format, std::string* why) {
    std::string technical;
    const StreamFormat stream = streamFormatFor(format);
    const DeviceError e = backend_->checkFormat(stream, &technical);
    if (e != DeviceError::kNone) {
      *why = streamFormatText(stream.rate, stream.channels);
      logError(deviceErrorText(e), technical);
    }
    return e;
  };
  const DeviceError e = readWaveFile(path, &out.format, &out.element, &detail, readProgress_, playable);
  const std::string name = displayName(path);
  if (e != DeviceError::kNone) return setResult(e, detail.empty() ? name : name + " (" + detail + ")");
  const uint64_t ringBytes =
      std::min(uint64_t{out.format.rate} * out.format.bytesPerFrame() * ringSeconds_, kRingMaxBytes);
  out.ring = std::make_unique<SpscRing>(static_cast<size_t>(ringBytes));
  if (out.ring->capacity() == 0) return setResult(DeviceError::kOutOfMemory, name);
  out.path = path;
  *loaded = std::move(out);
  return setResult(DeviceError::kNone);
}

DeviceError WaveAudioDevice::install(LoadedWave&& loaded) {
  close();
  ring_ = std::move(loaded.ring);
  element_ = std::move(loaded.element);
  format_ = loaded.format;
  name_ = std::move(loaded.path);
  shrunkTold_ = false;
  position_ = 0;
  resumable_ = Mode::kIdle;
  keeper_.opened();
  open_ = true;
  return setResult(DeviceError::kNone);
}

DeviceError WaveAudioDevice::close() {
  forgetLoss();
  halt();
  if (open_) keeper_.keep(format_, [this] { return elementNow(); });
  open_ = false;
  element_.clear();
  take_.clear();
  ring_.reset();
  name_.clear();
  position_ = 0;
  resumable_ = Mode::kIdle;
  reportPending_ = false;
  pendingReport_.clear();
  return setResult(DeviceError::kNone);
}

bool WaveAudioDevice::keepUnsavedAudio() {
  catchUp();
  halt();
  resumable_ = Mode::kIdle;
  if (!open_) return true;
  return keeper_.keep(format_, [this] { return elementNow(); });
}

DeviceError WaveAudioDevice::record() {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  forgetLoss();
  if (mode_ == Mode::kRecording) return setResult(DeviceError::kNone);
  halt();
  return startStream(Mode::kRecording);
}

DeviceError WaveAudioDevice::play() {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  forgetLoss();
  if (mode_ == Mode::kPlaying) return setResult(DeviceError::kNone);
  halt();
  resumable_ = Mode::kIdle;
  // At the end there is nothing to play: the playback is over as soon as it began.
  if (position_ >= elementFrames()) return setResult(DeviceError::kNone);
  return startStream(Mode::kPlaying);
}

DeviceError WaveAudioDevice::stop() {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  forgetLoss();
  halt();
  resumable_ = Mode::kIdle;
  return setResult(DeviceError::kNone);
}

uint64_t WaveAudioDevice::seekTarget(int64_t ms) const {
  const uint64_t frames = elementFrames();
  const int64_t lengthMs = static_cast<int64_t>(frames * 1000 / format_.rate);
  if (ms <= 0) return 0;
  if (ms >= lengthMs) return frames;
  // The first frame at or after t: reading the position back gives t again (rates of 1000 Hz
  // and up), where rounding down would read t - 1 for most targets.
  return (static_cast<uint64_t>(ms) * format_.rate + 999) / 1000;
}

DeviceError WaveAudioDevice::seek(int64_t ms) {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  // A running stream goes on from the target: reopening it would leave a gap in what is heard,
  // and a recording would lose what came in meanwhile.
  if (mode_ == Mode::kPlaying) return seekWhilePlaying(seekTarget(ms));
  if (mode_ == Mode::kRecording) return seekWhileRecording(ms);
  position_ = seekTarget(ms);
  return setResult(DeviceError::kNone);
}

DeviceError WaveAudioDevice::seekWhilePlaying(uint64_t target) {
  if (target >= elementFrames()) {
    // At the end there is nothing left to play: the stream stops there, and a resume after this
    // seek finds the end and plays nothing, as it would after a seek while stopped.
    halt();
    position_ = target;
    resumable_ = Mode::kPlaying;
    return setResult(DeviceError::kNone);
  }
  std::string detail;
  // What is not in memory yet is read here, before the stream is touched: the callback goes on
  // with the old place meanwhile, and never waits for the new one.
  reader_.prepare(target * bytesPerFrame());
  const DeviceError e = backend_->seekPlayback(
      [&] {
        reader_.place();
        playStart_ = target;
        playCursor_.store(target, std::memory_order_relaxed);
        starved_.store(0, std::memory_order_relaxed);
      },
      &detail);
  reader_.resume();
  // The server keeps what it held from the old place; the sound goes on, from the new place once
  // that has played. Nothing for the user to do.
  if (e != DeviceError::kNone) logError(deviceErrorText(e), detail);
  return setResult(DeviceError::kNone);
}

DeviceError WaveAudioDevice::seekWhileRecording(int64_t ms) {
  // The take so far goes into the element where it was recorded; what comes in from now on is a
  // take of its own at the target. The capture stream never stops, so nothing that arrives
  // meanwhile is lost.
  const uint64_t bpf = bytesPerFrame();
  bool spliced = true;
  writer_.cut([&](const std::vector<SpooledPiece>&) {
    const uint64_t takeBytes = take_.bytes();
    const uint64_t takeFrames = takeBytes / bpf;
    spliced = spliceTake();
    if (spliced) {
      // The spool goes on with the next take. What it did not have of this one yet is written
      // later, maybe elsewhere or nowhere (a full disk): the keeper learns where at the stop, so
      // that what it keeps holds each frame once.
      keeper_.tookFramesSpooledLater(insertFrame_, takeFrames);
      cutTakes_.emplace_back(cutBytes_, cutBytes_ + takeBytes);
    }
    cutBytes_ += takeBytes;
  });
  if (!spliced || writer_.outOfMemory()) {
    halt();
    reportOutOfMemory();
    return setResult(DeviceError::kNone);
  }
  insertFrame_ = seekTarget(ms);
  reportDroppedFrames();
  return setResult(DeviceError::kNone);
}

DeviceError WaveAudioDevice::resume() {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  if (mode_ != Mode::kIdle) return setResult(DeviceError::kNone);
  if (resumable_ == Mode::kIdle) return setResult(DeviceError::kNothingToResume);
  if (resumable_ == Mode::kPlaying && position_ >= elementFrames()) {
    resumable_ = Mode::kIdle;
    return setResult(DeviceError::kNone);
  }
  return startStream(resumable_);
}

uint64_t WaveAudioDevice::positionFrames() const {
  switch (mode_) {
    case Mode::kRecording:
      return insertFrame_ + take_.bytes() / bytesPerFrame();
    case Mode::kPlaying:
      return std::min<uint64_t>(playedPosition(), playEnd_);
    case Mode::kIdle:
      break;
  }
  return position_;
}

uint64_t WaveAudioDevice::lengthFrames() const {
  if (!open_) return 0;
  return (element_.bytes() + (mode_ == Mode::kRecording ? take_.bytes() : 0)) / bytesPerFrame();
}

namespace {
int32_t framesToMs(uint64_t frames, uint32_t rate) {
  const uint64_t ms = frames * 1000 / rate;
  return static_cast<int32_t>(std::min<uint64_t>(ms, std::numeric_limits<int32_t>::max()));
}
}  // namespace

DeviceError WaveAudioDevice::position(int32_t* ms) const {
  *ms = 0;
  if (!open_) return DeviceError::kNotOpen;
  *ms = framesToMs(positionFrames(), format_.rate);
  return DeviceError::kNone;
}

DeviceError WaveAudioDevice::length(int32_t* ms) const {
  *ms = 0;
  if (!open_) return DeviceError::kNotOpen;
  *ms = framesToMs(lengthFrames(), format_.rate);
  return DeviceError::kNone;
}

DeviceError WaveAudioDevice::setTimeFormat(TimeFormat) {
  // Milliseconds is the one format there is; positions are always counted in it.
  return setResult(open_ ? DeviceError::kNone : DeviceError::kNotOpen);
}

Element WaveAudioDevice::elementNow() const {
  if (mode_ != Mode::kRecording) return element_;
  const uint64_t at = insertFrame_ * bytesPerFrame();
  Element now = element_.slice(0, at);
  std::vector<Piece> take;
  {
    // The pieces stay valid after the lock: the take only grows behind them.
    std::lock_guard lock(takeLock_);
    take_.pieces(0, take_.bytes(), &take);
  }
  for (Piece& piece : take) now.append(std::move(piece));
  now.append(element_.slice(at, element_.bytes()));
  return now;
}

std::vector<uint8_t> WaveAudioDevice::elementBytes() const {
  const Element now = elementNow();
  std::vector<uint8_t> out(static_cast<size_t>(now.bytes()));
  now.read(0, out.data(), out.size());
  return out;
}

uint64_t WaveAudioDevice::pcmBytesInMemory() const {
  std::lock_guard lock(takeLock_);
  return element_.memoryBytes() + take_.memoryBytes();
}

DeviceError WaveAudioDevice::save(const std::string& path) {
  if (!open_) return setResult(DeviceError::kNotOpen);
  catchUp();
  std::string detail;
  const uint64_t running = runningTakeFrames();
  saving_ = true;
  const DeviceError e = writeSoundFile(path, format_, elementNow(), &detail, saveProgress_);
  saving_ = false;
  if (e != DeviceError::kNone) return setResult(e, detail.empty() ? path : path + " (" + detail + ")");
  // The saved file holds every finished take; a take still running keeps its spool until stop.
  keeper_.saved(running);
  return setResult(DeviceError::kNone);
}

bool WaveAudioDevice::hasUnsavedAudio() const { return open_ && keeper_.hasUnsaved(runningTakeFrames()); }

uint64_t WaveAudioDevice::runningTakeFrames() const {
  return mode_ == Mode::kRecording ? take_.bytes() / bytesPerFrame() : 0;
}

bool WaveAudioDevice::takePendingReport(std::string* message) {
  if (!reportPending_) return false;
  reportPending_ = false;
  *message = std::move(pendingReport_);
  pendingReport_.clear();
  return true;
}
