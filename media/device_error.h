#pragma once
// The media core's one result shape: every operation that can fail returns a DeviceError, kNone
// when it succeeded, and fills a `std::string* detail` with what the code alone does not say.
// WaveAudioDevice gives the text (deviceErrorText, texts.h), to which it adds what the user needs
// of the failure (a file name); the technical detail goes to standard error (error_log.h).
#include <cstdint>

enum class DeviceError : int32_t {
  kNone = 0,
  kNotOpen,           // no device open
  kUnknown,           // a failure with no text of its own

  // open: the file itself
  kFileNotFound,
  kIsDirectory,
  kNotRegularFile,    // a FIFO, a socket or a device: it could block the window or never end
  kNoReadPermission,
  kReadFailed,
  kFileEmpty,
  kOutOfMemory,
  kTooLargeForMemory,  // the audio is more than the memory there is to hold it
  // open: the wave header
  kNotRiffWave,
  kTruncatedHeader,
  kChunkSizeMismatch,  // a chunk claims more bytes than the file has
  kNoFormatChunk,
  kFormatChunkTooShort,
  kNoDataChunk,
  kDataBeforeFormat,  // the samples come before the fmt chunk that says what they are
  kCompressedFormat,
  kFloatFormat,
  kZeroChannels,
  kZeroRate,
  kUnsupportedRate,   // outside kMinRate..kMaxRate
  kTooManyChannels,
  kUnsupportedBits,
  kInconsistentFormat,  // block size or byte rate does not follow from channels and bits

  // record / play / resume
  kNoSoundServer,
  kNoInputDevice,
  kNoOutputDevice,
  kStreamRefused,
  kStreamLost,        // the stream failed while running (sound server gone)
  kCaptureOverrun,    // the window thread fell so far behind that captured frames were dropped
  kNothingToResume,

  // save
  kSaveNoName,
  kSaveFolderMissing,
  kSaveNoPermission,
  kSaveReadOnly,
  kSaveIsDirectory,
  kSaveNotRegularFile,  // a FIFO, a socket or a device has the name: a save would replace it
  kSaveDiskFull,
  kSaveUnsupportedPlace,  // a pseudo-filesystem such as /proc or /sys
  kSaveTooLarge,
  kSaveFailed,
};

