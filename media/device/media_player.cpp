/*
 * Forwards the form's commands to one WaveAudioDevice and decides which outcomes become
 * exceptions. Most commands check that a device is open, store the device's code in error_, and
 * last look for a pending report, so a report raised there finds the command already carried out.
 * Failures of opening, recording, playing and saving throw, while stop, seek and close leave their
 * code for Error(). The device works with raw pointers to progress objects owned here.
 */
#include "media/device/media_player.h"

#include "media/sound/audio_backend.h"
#include "media/core/device_error.h"
#include "media/core/texts.h"
#include "media/device/wave_audio_device.h"

TMediaPlayer::TMediaPlayer(std::unique_ptr<AudioBackend> backend)
    : device_(std::make_unique<WaveAudioDevice>(std::move(backend))) {}

// Members go in reverse order of declaration, so device_ is destroyed before the progress objects
// it points to.
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::CheckOpen() const {
  if (!device_->isOpen()) throw EMCIDeviceError(deviceErrorText(DeviceError::kNotOpen));
}

void TMediaPlayer::RaisePendingReport() {
  std::string message;
  if (device_->takePendingReport(&message)) throw EMCIDeviceError(message);
}

// The text is fetched from the device when asked, not stored beside error_.
std::string TMediaPlayer::ErrorMessage() const {
  return error_ == DeviceError::kNone ? std::string() : device_->errorMessage();
}

void TMediaPlayer::RaiseOpenFailure() const {
  const std::string& text = device_->errorMessage();
  throw EMCIDeviceError(text.empty() ? deviceErrorText(DeviceError::kUnknown) : text);
}

void TMediaPlayer::Open() {
  error_ = device_->open(FileName);
  if (error_ != DeviceError::kNone) RaiseOpenFailure();
}

TMediaFile::TMediaFile(std::unique_ptr<LoadedWave> wave) : wave_(std::move(wave)) {}
// Defaulted here because the header only declares LoadedWave, and unique_ptr needs the full type
// to delete it.
TMediaFile::TMediaFile(TMediaFile&&) noexcept = default;
TMediaFile& TMediaFile::operator=(TMediaFile&&) noexcept = default;
TMediaFile::~TMediaFile() = default;

TMediaFile TMediaPlayer::Read(const std::string& fileName) {
  auto wave = std::make_unique<LoadedWave>();
  error_ = device_->load(fileName, wave.get());
  if (error_ != DeviceError::kNone) RaiseOpenFailure();
  return TMediaFile(std::move(wave));
}

// `file` must still hold its wave: one that was moved from has a null wave_, which is dereferenced
// here. A failed install is not thrown, so the caller has to look at Error().
void TMediaPlayer::Open(TMediaFile file) { error_ = device_->install(std::move(*file.wave_)); }

void TMediaPlayer::SetOpenProgress(std::unique_ptr<ReadProgress> progress) {
  openProgress_ = std::move(progress);
  device_->setReadProgress(openProgress_.get());
}

void TMediaPlayer::Close() { error_ = device_->close(); }

std::function<std::vector<std::string>()> TMediaPlayer::KeepUnsavedAudioIn(const std::string& workingFolder,
                                                                           KeptAudioListener listener) {
  auto store = std::make_unique<UnsavedAudioStore>(workingFolder, defaultStateFolder(), defaultTemporaryFolder(),
                                                   std::move(listener));
  // A copy for the job, which tells no listener: the window thread announces what it made.
  auto folders = std::make_shared<UnsavedAudioStore>(*store);
  device_->setUnsavedAudioStore(std::move(store));
  // The job shares ownership of the copy, so it does not depend on this player still existing.
  return [folders] { return folders->recoverSpools(); };
}

bool TMediaPlayer::KeepUnsavedAudioNow() { return device_->keepUnsavedAudio(); }

bool TMediaPlayer::HasUnsavedAudio() const { return device_->hasUnsavedAudio(); }

bool TMediaPlayer::IsOpen() const { return device_->isOpen(); }

void TMediaPlayer::StartRecording() {
  CheckOpen();
  error_ = device_->record();
  // A recording that cannot start is said so; the element stays open as it was.
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingReport();
}

void TMediaPlayer::Play() {
  CheckOpen();
  // At its end, so the rewind below sees a playback that ran out as at the end.
  device_->catchUp();
  // With a length of 5000 ms, position 5000 seeks to 0 first, while 4990 plays the last 10 ms. The
  // codes of these three calls are dropped; error_ takes that of play().
  if (AutoRewind) {
    int32_t position = 0;
    int32_t length = 0;
    device_->position(&position);
    device_->length(&length);
    if (position == length) device_->seek(0);
  }
  error_ = device_->play();
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingReport();
}

void TMediaPlayer::Stop() {
  CheckOpen();
  error_ = device_->stop();
  RaisePendingReport();
}

void TMediaPlayer::Resume() {
  CheckOpen();
  error_ = device_->resume();
  // Any failure to resume falls back to Play(), which replaces error_ and raises the pending
  // report itself.
  if (error_ != DeviceError::kNone) {
    Play();
    return;
  }
  RaisePendingReport();
}

bool TMediaPlayer::Save() {
  CheckOpen();
  // error_ keeps the previous command's code here.
  if (FileName.empty()) return true;
  error_ = device_->save(FileName);
  // Tested before the throw below, since a cancel is an answer and not a failure; a pending report
  // waits for a later command or Poll.
  if (error_ == DeviceError::kSaveCancelled) return false;
  // The earlier file under this name is still intact; the text says why this one is not there.
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingReport();
  return true;
}

void TMediaPlayer::SetSaveProgress(std::unique_ptr<SaveProgress> progress) {
  saveProgress_ = std::move(progress);
  device_->setSaveProgress(saveProgress_.get());
}

// Replaces error_, so read a command's code before asking for the length.
int32_t TMediaPlayer::Length() {
  CheckOpen();
  int32_t ms = 0;
  error_ = device_->length(&ms);
  return ms;
}

void TMediaPlayer::SetPosition(int32_t ms) {
  CheckOpen();
  error_ = device_->seek(ms);
  RaisePendingReport();
}

int32_t TMediaPlayer::Position() {
  if (!device_->isOpen()) return 0;
  int32_t ms = 0;
  error_ = device_->position(&ms);
  return ms;
}

// Leaves error_ alone, so polling does not wipe the last command's code.
void TMediaPlayer::Poll() {
  if (!device_->isOpen()) return;
  device_->catchUp();
  RaisePendingReport();
}

bool TMediaPlayer::TakeDeviceNotice(std::string* notice) { return device_->takeDeviceNotice(notice); }

bool TMediaPlayer::AwaitingServer() const { return device_->awaitingServer(); }

uint64_t TMediaPlayer::ResumesAfterLoss() const { return device_->resumesAfterLoss(); }

// The argument is ignored: milliseconds are set whatever is passed.
void TMediaPlayer::SetTimeFormat(TMPTimeFormats) {
  error_ = device_->setTimeFormat(TimeFormat::kMilliseconds);
  RaisePendingReport();
}

const StoppedRecording& TMediaPlayer::LastStoppedRecording() const { return device_->lastStoppedRecording(); }
