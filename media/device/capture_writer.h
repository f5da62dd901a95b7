#pragma once
// The capture writer: a thread of its own, between the audio callback and the window thread. It
// drains the ring into the take ten times a second, so the ring never fills while the window
// thread is busy, and writes the take to the spool as it grows, syncing it once a second. More
// often cost a fifth of parecord's whole CPU in wake-ups (every 20 ms: 0.27 s a minute; every
// 100 ms: 0.07), for nothing: the ring holds 100 s.
//
// The ring's reading side and the take's growth are shared with the window thread, which drains
// too before it answers a query: both do so only under the take lock, so the ring keeps one
// reader at a time. Disk writes happen outside that lock: the window thread never waits on a disk.
#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/sound/arrival_watch.h"
#include "media/core/device_error.h"
#include "media/files/element.h"
#include "media/files/spool_file.h"
#include "media/sound/spsc_ring.h"
#include "media/files/unsaved_audio.h"
#include "media/core/wave_format.h"

// The loudest sample a capture stream has brought since reset(), as a fraction of full scale: what
// tells a take from a silent microphone. The audio thread is its one writer.
class CapturePeak {
 public:
  // Window thread only, while no capture callback runs.
  void reset() { peak_.store(0.0f, std::memory_order_release); }
  // Audio thread; wait-free. `samples` interleaved samples of one block, in the stream's samples.
  void take(const uint8_t* block, size_t samples, StreamSample kind) {
    float loudest = peak_.load(std::memory_order_relaxed);
    if (kind == StreamSample::kS16) {
      int widest = 0;
      for (size_t i = 0; i < samples; ++i) {
        int16_t v;
        std::memcpy(&v, block + 2 * i, sizeof v);
        widest = std::max(widest, v < 0 ? -int(v) : int(v));
      }
      loudest = std::max(loudest, float(widest) / 32768.0f);
    } else {
      for (size_t i = 0; i < samples; ++i) {
        float v;
        std::memcpy(&v, block + 4 * i, sizeof v);
        loudest = std::max(loudest, std::fabs(v));  // a NaN compares false and changes nothing
      }
    }
    peak_.store(loudest, std::memory_order_release);
  }
  // Window thread only, while no capture callback runs.
  float peak() const { return peak_.load(std::memory_order_acquire); }

 private:
  std::atomic<float> peak_{0.0f};
};

// A spool of one take: the take's bytes [fromByte, fromByte + bytes) are in the file at `path`.
// A take has more than one when a spool stopped growing (a full disk) and the next folder took
// the rest.
struct SpooledPiece {
  std::string path;
  uint64_t fromByte = 0;
  uint64_t bytes = 0;
};

class CaptureWriter {
 public:
  static constexpr std::chrono::milliseconds kDefaultPeriod{100};
  static constexpr std::chrono::milliseconds kSyncPeriod{1000};

  CaptureWriter() = default;
  ~CaptureWriter() { stop(); }
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Window thread only. How often the thread drains; only a test makes it longer than a burst
  // the ring can hold, to see what a full ring does.
  void setPeriod(std::chrono::milliseconds period) { period_ = period; }

  // Window thread only, before the capture stream starts. Drains `ring` into `take` (both
  // guarded by `takeLock`) until stop(). With `spoolFolders`, the take also goes to a spool in
  // the first of them that takes it, then the next when one fails.
  // With `arrived` (the frames the capture callback has had, counted by it), the writer also
  // watches them against the clock and counts what the sound server dropped on the way.
  void start(SpscRing& ring, Take& take, std::mutex& takeLock, const WaveFormat& format,
             std::vector<UnsavedAudioStore::Folder> spoolFolders, const std::atomic<uint64_t>* arrived);
  // Window thread only, once no capture callback runs any more. Drains what is left, writes and
  // syncs the spool, closes it and joins the thread. Returns the take's spools, in take order.
  std::vector<SpooledPiece> stop();
  // Window thread only, after stop() and before the next start(). The spools that hold the bytes
  // [fromByte, toByte), counted over every take since start() (a take cut by a seek is followed
  // by the next), as bytes from fromByte.
  std::vector<SpooledPiece> spooledBetween(uint64_t fromByte, uint64_t toByte) const;

  // Window thread only, before start: how often the stream was moved to another device (any
  // thread, wait-free). Each move starts the watch on the clock afresh: a new device's frames
  // come on a clock of its own, and the move is no loss.
  void setDeviceMoves(std::function<uint64_t()> moves) { moves_ = std::move(moves); }
  // Window thread only, while the writer runs. Ends the take at what has arrived so far: drains
  // the ring into it, then runs `takeAway(pieces)`, which moves the take's frames elsewhere (into
  // the element) and leaves it empty; `pieces` are the spools that hold the take on disk already
  // (take bytes, as stop() gives them). What they do not hold yet is written later, maybe into
  // another spool, maybe nowhere (a full disk): spooledBetween() tells where after stop(). The
  // writer goes on with the next frames as a new take, in the same spool. The writer thread is
  // held off meanwhile; nothing touches the disk here.
  template <class TakeAway>
  void cut(TakeAway takeAway) {
    std::lock_guard work(workLock_);
    {
      std::lock_guard lock(*takeLock_);
      if (drain(*ring_, *take_) != DeviceError::kNone) outOfMemory_.store(true, std::memory_order_release);
    }
    const uint64_t takeBytes = take_->bytes();
    // What the spool does not hold yet of this take is kept for the writer to write first.
    if (!spoolFolders_.empty() && !spoolFailed_) {
      if (carry_.empty()) carryFrom_ = std::max(spooled_, takeBase_);
      const uint64_t from = carryFrom_ + carry_.size() - takeBase_;
      if (takeBytes > from) {
        const size_t old = carry_.size();
        carry_.resize(old + static_cast<size_t>(takeBytes - from));
        readTake(from, takeBytes, carry_.data() + old);
      }
    }
    const std::vector<SpooledPiece> pieces = piecesOfTake(takeBytes);
    takeBase_ += takeBytes;
    takeAway(pieces);
  }

  // Caller holds the take lock. Moves everything readable from the ring into the take; kOutOfMemory
  // when the take could not grow, leaving in the ring what did not fit.
  static DeviceError drain(SpscRing& ring, Take& take);

  // Any thread; wait-free. The take could not grow: the window thread stops the recording.
  bool outOfMemory() const { return outOfMemory_.load(std::memory_order_acquire); }
  // Any thread; wait-free. No folder takes the spool any more, for whatever reason (a full disk,
  // a read-only one, a folder that is not ours): the rest of the take is held only in memory.
  bool unspooled() const { return unspooled_.load(std::memory_order_acquire); }
  // A folder the spool was tried in, and why it took no more of it.
  struct RefusedFolder {
    std::string path;
    DeviceError code;
  };
  // Window thread, once unspooled() said so (the writer adds none after that): every folder tried.
  const std::vector<RefusedFolder>& refusedFolders() const { return refused_; }
  // Any thread; wait-free. Frames the sound server dropped before they reached us, this take.
  uint64_t serverDroppedFrames() const { return serverDropped_.load(std::memory_order_acquire); }

 private:
  void run();
  // Writer thread (or the window thread once it has joined it). Spools the take's new bytes.
  void spoolNewBytes();
  // Writer thread. Opens a spool in the first folder that takes one; false when none does.
  bool openSpool();
  // Writer thread, or the window thread with it held off. Copies the take's bytes [from, to) out,
  // from memory or from disk, wherever they are.
  void readTake(uint64_t from, uint64_t to, uint8_t* out) const;
  // Writer thread. The take's bytes the open spool holds are on disk: the take lets them go.
  void takeOnDisk();
  // Writer thread. Writes what earlier takes left to be spooled, then the running take's new bytes.
  DeviceError writeCarry(std::string* detail);
  DeviceError writeTakeBytes(std::string* detail);
  // The spools that hold the running take's first `takeBytes`, in take bytes.
  std::vector<SpooledPiece> piecesOfTake(uint64_t takeBytes) const { return spooledBetween(takeBase_, takeBase_ + takeBytes); }
  // Writer thread. The spool failed with `code`: it stays as it is (finished), and the next spool
  // folder takes the rest of the take.
  void spoolElsewhere(DeviceError code, const std::string& detail);

  std::chrono::milliseconds period_ = kDefaultPeriod;
  SpscRing* ring_ = nullptr;
  Take* take_ = nullptr;
  std::mutex* takeLock_ = nullptr;
  WaveFormat format_;

  std::thread thread_;
  std::mutex workLock_;  // held by the writer thread for each round, and by cut()
  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // under wakeLock_
  std::atomic<bool> outOfMemory_{false};
  std::atomic<bool> unspooled_{false};
  std::atomic<uint64_t> serverDropped_{0};
  const std::atomic<uint64_t>* arrived_ = nullptr;
  std::function<uint64_t()> moves_;  // see setDeviceMoves
  uint64_t movesSeen_ = 0;
  std::optional<ArrivalWatch> watch_;  // writer thread's own

  // Writer thread's own while it runs.
  std::vector<UnsavedAudioStore::Folder> spoolFolders_;
  size_t folderAt_ = 0;
  SpoolFile spool_;
  std::shared_ptr<const PieceStore> spoolStore_;  // the open spool, read back through a descriptor of its own
  std::vector<uint8_t> buffer_;  // what one write to the spool takes at most
  // Byte counts run over every take since start(): a seek while recording cuts one take from the
  // next, and the spool goes on.
  uint64_t spooled_ = 0;     // bytes on disk, in the pieces and the spool
  uint64_t spoolStart_ = 0;  // the byte the open spool starts at
  uint64_t takeBase_ = 0;    // the byte the running take starts at
  std::vector<SpooledPiece> pieces_;  // the spools finished before the open one
  std::vector<uint8_t> carry_;  // bytes [carryFrom_, takeBase_): earlier takes, cut off before the spool had them
  uint64_t carryFrom_ = 0;
  bool spoolFailed_ = false;
  std::vector<RefusedFolder> refused_;  // the writer's until unspooled_ is set
  std::chrono::steady_clock::time_point lastSync_;
};
