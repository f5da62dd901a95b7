/*
 * Stands in for the pulse backend and loads its module at the first openStream, then forwards
 * calls to the backend the module made. Until then, calls get the answers of a backend with no
 * stream. The backend is reached in two ways: real_ owns it for the window thread, and loaded_
 * shows the same object to other threads.
 */
#include "media/sound/pulse_module.h"

#include <atomic>

#include "media/core/error_log.h"
#include "media/core/module_loader.h"
#include "media/sound/pulse_format.h"

namespace {

class DeferredPulseBackend final : public AudioBackend {
 public:
  DeviceError openStream(StreamDirection direction, const StreamFormat& format, AudioEngine* engine,
                         std::string* detail) override {
    // A failed load leaves real_ empty, so the next openStream tries again; after a success the
    // module is not asked again.
    if (!real_ && !load(detail)) return DeviceError::kNoSoundServer;
    return real_->openStream(direction, format, engine, detail);
  }
  DeviceError checkFormat(const StreamFormat& format, std::string* detail) override {
    return pulseTakesFormat(format, detail);
  }
  DeviceError start(std::string* detail) override { return real_ ? real_->start(detail) : DeviceError::kUnknown; }
  void stop() override {
    if (real_) real_->stop();
  }
  void closeStream() override {
    if (real_) real_->closeStream();
  }
  uint64_t playedFrames() override { return real_ ? real_->playedFrames() : 0; }
  DeviceError seekPlayback(const std::function<void()>& moveCursor, std::string* detail) override {
    if (real_) return real_->seekPlayback(moveCursor, detail);
    // With no stream to flush, the cursor still has to move, so the caller's function runs
    // directly.
    moveCursor();
    return DeviceError::kNone;
  }
  // The getters that any thread may call read the backend through the atomic, which is set once.
  bool streamFailed() const override {
    // Acquire pairs with the release store in load(): a thread that sees the pointer also sees the
    // finished backend behind it.
    const AudioBackend* real = loaded_.load(std::memory_order_acquire);
    return real && real->streamFailed();
  }
  bool playbackDrained() const override {
    const AudioBackend* real = loaded_.load(std::memory_order_acquire);
    return real && real->playbackDrained();
  }
  uint64_t lostFrames() const override {
    const AudioBackend* real = loaded_.load(std::memory_order_acquire);
    return real ? real->lostFrames() : 0;
  }
  uint64_t deviceMoves() const override {
    const AudioBackend* real = loaded_.load(std::memory_order_acquire);
    return real ? real->deviceMoves() : 0;
  }
  // This getter and the three below read real_ without the atomic, so they are for the window
  // thread.
  StreamDevice movedTo() const override { return real_ ? real_->movedTo() : StreamDevice{}; }
  DeviceError streamFailureCause() const override { return real_ ? real_->streamFailureCause() : DeviceError::kNone; }
  std::string streamFailureDetail() const override { return real_ ? real_->streamFailureDetail() : std::string(); }
  std::string captureSourceName() const override { return real_ ? real_->captureSourceName() : std::string(); }

 private:
  bool load(std::string* detail) {
    using Factory = AudioBackend* (*)(unsigned);
    const auto factory = reinterpret_cast<Factory>(moduleSymbol(kPulseModule, kPulseFactory, detail));
    if (!factory) return false;
    // The factory hands over ownership, and gives null when its version differs from ours.
    real_.reset(factory(kPulseModuleVersion));
    if (!real_) {
      *detail = ErrorDetail().call(kPulseFactory).text("version " + std::to_string(kPulseModuleVersion) +
                                                       " refused by " + kPulseModule).str();
      return false;
    }
    // Published last, once real_ holds a complete backend.
    loaded_.store(real_.get(), std::memory_order_release);
    return true;
  }

  // Window thread only.
  std::unique_ptr<AudioBackend> real_;
  // Does not own. It stays valid as long as this object, since load() runs only while real_ is
  // empty and so never replaces a backend.
  std::atomic<const AudioBackend*> loaded_{nullptr};
};

}  // namespace

std::unique_ptr<AudioBackend> makeDeferredPulseBackend() { return std::make_unique<DeferredPulseBackend>(); }
