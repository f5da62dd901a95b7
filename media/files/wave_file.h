#pragma once
// Wave files as a whole: the samples held where they are stored (every PCM and float kind), or
// decoded by libsndfile in a file of ours (the compressed kinds it reads, and any other kind of
// audio file it reads); and libsndfile's header with the frames copied in as they are, so every
// kind stays bit-exact: a plain RIFF file while the data fits its 32-bit sizes, RF64 past them
// (64-bit integers under a header of ours).
// Window thread only (plain functions, no shared state).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "media/core/device_error.h"
#include "media/core/wave_format.h"
#include "media/files/element.h"
#include "media/files/wave_chunks.h"

// Told how a long read goes, so the window can show it is busy. Window thread: called from within
// readWaveFile, begin once the header has been read, then after every block, and end on every
// way out once begin has been called.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  virtual void begin(uint64_t totalBytes) = 0;
  virtual void advanced(uint64_t doneBytes) = 0;
  virtual void end() = 0;
};

// Opens the file into `element`: its header is read and checked, and its data becomes one piece
// read in place through the descriptor (nothing of the audio is read now; data that runs past the
// file's end gives the whole frames the file holds). A compressed file, and a file that is no
// wave file but another kind of audio libsndfile reads (kNotAudio when it reads no audio in it),
// is decoded now, into an unlinked file of ours, telling `progress` how it goes. Only a regular
// file is opened: a FIFO, a socket or a device is refused before it is opened, and again
// on the descriptor, so one put in its place meanwhile is refused too. On failure `element` and
// `format` are left as they were.
// `accept`, when given, is asked about the format once the header has been read and before any
// sample is: what it refuses is refused, with its cause.
// `cause` receives the user's words for why it failed, where the code's text needs them (a file
// kind, the system's words); the technical facts go to standard error.
using FormatCheck = std::function<DeviceError(const WaveFormat& format, std::string* cause)>;
DeviceError readWaveFile(const std::string& path, WaveFormat* format, Element* element,
                         std::string* cause, ReadProgress* progress = nullptr, const FormatCheck& accept = {});

// Told how a save goes, on the window thread: begin with the bytes it writes, advanced as they
// are written (false cancels the save: the target stays as it was), end on every way out once
// begin has been called.
class SaveProgress {
 public:
  virtual ~SaveProgress() = default;
  virtual void begin(uint64_t totalBytes) = 0;
  virtual bool advanced(uint64_t doneBytes) = 0;
  virtual void end() = 0;
};

// The most data a RIFF file's 32-bit sizes hold with room for the largest header we write.
constexpr uint64_t kRiffDataLimit = 0xFFFFFFFFull - 1024;

// Writes a complete wave file of `pcm` in `format` to `path` (RIFF, RF64 past
// kRiffDataLimit): into a temporary file beside it, synced, then renamed over it, so a failed
// save leaves any earlier file as it was.
// What is at `path` and is not a regular file (a directory, a FIFO, a socket, a device) is
// refused before anything is written; a symbolic link is written through and stays.
// With `placedAs`, the file is a new one: it never replaces anything, and takes `path` or, when
// that is taken, `path` with " (2)", " (3)", ... before its extension; `*placedAs` gets the name.
// What it writes is `pcm`: its bytes() read at byte offsets in bounded buffers, from wherever its
// pieces are (the opened file, the spools, memory); it is never held in memory whole.
// With `progress`, it is told how the save goes and may cancel it (kSaveCancelled).
DeviceError writeWaveFile(const std::string& path, const WaveFormat& format, const Element& pcm,
                          std::string* cause, std::string* placedAs = nullptr, SaveProgress* progress = nullptr);
// The same for bytes in memory, the concatenated `parts`.
DeviceError writeWaveFile(const std::string& path, const WaveFormat& format,
                          std::span<const std::span<const uint8_t>> parts, std::string* cause,
                          std::string* placedAs = nullptr);

// The save code for a write that failed with `err`: a full disk, no permission, a read-only place...
DeviceError saveErrorFromErrno(int err);
