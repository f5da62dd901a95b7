/*
 * Forwards the player's commands to a WaveAudioDevice and keeps the code each returns in error_.
 * Open, StartRecording, Play and Save turn a failing code into an EMCIDeviceError, while Stop,
 * SetPosition, Length and Position only store it. Commands that end in RaisePendingStreamFailure
 * also throw for a stream that broke mid-way, even when their own code is kNone.
 */
#include "platform/media/media_player.h"

#include "platform/media/audio_backend.h"
#include "platform/media/device_error.h"
#include "platform/media/wave_audio_device.h"

TMediaPlayer::TMediaPlayer(std::unique_ptr<AudioBackend> backend)
    : device_(std::make_unique<WaveAudioDevice>(std::move(backend))) {}

// Defaulted here because the header only forward-declares WaveAudioDevice, and unique_ptr needs
// the complete type to delete it.
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::CheckOpen() const {
  if (!device_->isOpen()) throw EMCIDeviceError(deviceErrorText(DeviceError::kNotOpen));
}

void TMediaPlayer::RaisePendingStreamFailure() const {
  std::string message;
  // Asking consumes the failure, so even a const call such as Length can throw it, and the call
  // after that will not.
  if (device_->takeStreamFailure(&message)) throw EMCIDeviceError(message);
}

std::string TMediaPlayer::ErrorMessage() const {
  return error_ == DeviceError::kNone ? std::string() : device_->errorMessage();
}

void TMediaPlayer::Open() {
  error_ = device_->open(FileName);
  if (error_ != DeviceError::kNone) {
    const std::string& text = device_->errorMessage();
    throw EMCIDeviceError(text.empty() ? deviceErrorText(DeviceError::kUnknown) : text);
  }
}

void TMediaPlayer::SetOpenProgress(std::unique_ptr<ReadProgress> progress) {
  openProgress_ = std::move(progress);
  // The device gets a bare pointer, so openProgress_ keeps the object alive; an empty one passes
  // nullptr, which turns reporting off.
  device_->setReadProgress(openProgress_.get());
}

void TMediaPlayer::Close() { error_ = device_->close(); }

void TMediaPlayer::KeepUnsavedAudioIn(const std::string& workingFolder) {
  auto store = std::make_unique<UnsavedAudioStore>(workingFolder, defaultStateFolder());
  store->recoverSpools();
  device_->setUnsavedAudioStore(std::move(store));
}

bool TMediaPlayer::IsOpen() const { return device_->isOpen(); }

void TMediaPlayer::StartRecording() {
  CheckOpen();
  error_ = device_->record();
  // A recording that cannot start is said so; the element stays open as it was.
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingStreamFailure();
}

void TMediaPlayer::Play() {
  CheckOpen();
  if (AutoRewind) {
    int32_t position = 0;
    int32_t length = 0;
    device_->position(&position);
    device_->length(&length);
    // With position and length both 5000 ms, play starts over from 0; at 4000 it goes on from
    // there.
    if (position == length) device_->seek(0);
  }
  error_ = device_->play();
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingStreamFailure();
}

void TMediaPlayer::Stop() {
  CheckOpen();
  error_ = device_->stop();
  RaisePendingStreamFailure();
}

void TMediaPlayer::Resume() {
  CheckOpen();
  error_ = device_->resume();
  if (error_ != DeviceError::kNone) {
    // Reached on any failing code, not only kNothingToResume; Play then overwrites error_ and may
    // rewind first.
    Play();
    return;
  }
  RaisePendingStreamFailure();
}

void TMediaPlayer::Save() {
  CheckOpen();
  if (FileName.empty()) return;
  error_ = device_->save(FileName);
  // The earlier file under this name is still intact; the text says why this one is not there.
  if (error_ != DeviceError::kNone) throw EMCIDeviceError(device_->errorMessage());
  RaisePendingStreamFailure();
}

int32_t TMediaPlayer::Length() const {
  CheckOpen();
  int32_t ms = 0;
  error_ = device_->length(&ms);
  RaisePendingStreamFailure();
  return ms;
}

void TMediaPlayer::SetPosition(int32_t ms) {
  CheckOpen();
  error_ = device_->seek(ms);
  RaisePendingStreamFailure();
}

int32_t TMediaPlayer::Position() const {
  if (!device_->isOpen()) return 0;
  int32_t ms = 0;
  error_ = device_->position(&ms);
  RaisePendingStreamFailure();
  return ms;
}

void TMediaPlayer::SetTimeFormat(TMPTimeFormats) {
  // Needs no open device, and ignores the argument because milliseconds are the only format.
  error_ = device_->setTimeFormat(TimeFormat::kMilliseconds);
  RaisePendingStreamFailure();
}
