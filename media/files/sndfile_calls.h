#pragma once
// The part of libsndfile that the wave files use: the decoding of compressed files and the raw
// write of a save. libsndfile brings every codec it knows (FLAC, Vorbis, Opus, MPEG), which the
// window never needs to appear, so the calls are reached through a module of ours
// (ternwick-sndfile.so) loaded at the first compressed open or the first save.
#include <sndfile.h>

#include <string>

struct SndfileCalls {
  SNDFILE* (*openVirtual)(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user);
  int (*close)(SNDFILE* file);
  const char* (*strerror)(SNDFILE* file);
  int (*error)(SNDFILE* file);
  int (*command)(SNDFILE* file, int command, void* data, int size);
  sf_count_t (*readfShort)(SNDFILE* file, short* frames, sf_count_t count);
  sf_count_t (*writeRaw)(SNDFILE* file, const void* bytes, sf_count_t count);
};

// Raised whenever SndfileCalls changes, so that a module from another build is refused rather
// than called through the wrong table.
inline constexpr unsigned kSndfileCallsVersion = 1;
// The module's one symbol: extern "C" const SndfileCalls* ternwick_sndfile_calls(unsigned version),
// null when `version` is not the module's own.
inline constexpr const char* kSndfileModule = "ternwick-sndfile.so";
inline constexpr const char* kSndfileFactory = "ternwick_sndfile_calls";

// Any thread. The calls, the module loaded at the first call; null when it cannot be, with the
// technical facts in `detail` (ErrorDetail::str()).
const SndfileCalls* sndfileCalls(std::string* detail);
