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
  // open: the wave header
  kNotRiffWave,       // neither RIFF nor RF64 (BW64) WAVE
  kTruncatedHeader,
  kChunkSizeMismatch,  // a chunk claims more bytes than the file has
  kNoFormatChunk,
  kFormatChunkTooShort,
  kNoDataChunk,
  kDataBeforeFormat,  // the samples come before the fmt chunk that says what they are
  kNoDs64Chunk,       // an RF64 file without the ds64 chunk that holds its sizes
  kDs64TooShort,
  kDs64Mismatch,      // ds64's data size runs past the end of the file
  kCompressedFormat,  // a compressed format that libsndfile does not decode for us
  kUnknownSubFormat,  // WAVE_FORMAT_EXTENSIBLE with a sub-format that is no format tag
  kUndecodable,       // a compressed format we decode, whose data libsndfile cannot
  kFloatFormat,       // float samples of other than 32 or 64 bits
  kZeroChannels,
  kZeroRate,
  kUnsupportedRate,   // outside kMinRate..kMaxRate
  kTooManyChannels,   // more than kMaxChannels
  kUnsupportedBits,   // integer samples of other than 8, 16, 24 or 32 bits
  kInconsistentFormat,  // block size or byte rate does not follow from channels and bits
  kNotAudio,          // neither a wave file nor any other kind of audio file that libsndfile reads

  // record / play / resume
  kNoSoundServer,
  kNoInputDevice,
  kNoOutputDevice,
  kStreamRefused,
  kFormatNotPlayable, // the sound server refuses a stream of the element's rate and channels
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
  kSaveFailed,
  kSaveKindCannotHold,  // the kind the name asks for cannot hold the element (FLAC past 24 bits, ...)
  kSaveFolderNotOurs,  // a link, another user's folder, or one others may write: unsaved audio never goes there
  kSaveCancelled,  // the user cancelled a long save: the target is as it was
};

