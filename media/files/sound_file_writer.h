#pragma once
// A save in the kind its name says: `.wav`, no extension or one that names no kind of audio file is
// a wave file (writeWaveFile, bit-exact); one that names a kind no save writes (`.m4a`) is refused; `.flac`, `.ogg`/`.oga` (Vorbis), `.opus`, `.mp3`, `.aif`/`.aiff`,
// `.au`, `.caf` and `.w64` are encoded by libsndfile. The lossless kinds keep every sample as it
// is; the lossy ones are encoded from the samples and never change them. Window thread only.
#include <cstdint>
#include <span>
#include <string>

#include "media/core/device_error.h"
#include "media/core/wave_format.h"
#include "media/files/element.h"
#include "media/files/wave_file.h"

struct SaveKind {
  const char* extensions;  // lower case, each with its dot, separated by blanks: ".aif .aiff"
  const char* name;        // as the user knows it: "Ogg Vorbis"
  int major;               // libsndfile's container (SF_FORMAT_*), 0 for our own wave writer, -1 for
                           // a kind of audio file no save writes (its name would lie)
  int codec;               // libsndfile's codec for a lossy kind (SF_FORMAT_VORBIS, ...), 0 for PCM kinds
};

// The kind a save of `path` writes, by its extension (any case).
const SaveKind& saveKindOf(const std::string& path);

// Whether `kind` holds `dataBytes` of `format`; if not, kSaveKindCannotHold with `cause` naming
// what the kind holds (or, for a kind no save writes, its `extension`) and the kinds that would.
DeviceError checkKindHolds(const SaveKind& kind, const WaveFormat& format, uint64_t dataBytes, std::string* cause,
                           const std::string& extension = {});

// Writes the element's frames in `format` to `path` in the kind its name says, as writeWaveFile
// does (a temporary file beside it, synced, renamed over it; a symbolic link written through, a
// target that is not a regular file refused). A kind that cannot hold them is refused before
// anything is written, and the target stays as it was. A wave file tells `progress` how it goes
// and can be cancelled through it.
DeviceError writeSoundFile(const std::string& path, const WaveFormat& format, const Element& pcm,
                           std::string* cause, SaveProgress* progress = nullptr);
