#pragma once
// The part of libsndfile that the files use: the decoding of every kind it reads (compressed wave
// files, FLAC, Ogg, MPEG, AIFF, ...), the raw write of a wave save and the encoding of a save in
// another kind. libsndfile brings every codec it knows, which the window never needs to appear,
// so the calls are reached through a module of ours (ternwick-sndfile.so) loaded at the first
// open that is not plain PCM or the first save.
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
  sf_count_t (*readfInt)(SNDFILE* file, int* frames, sf_count_t count);
  sf_count_t (*readfFloat)(SNDFILE* file, float* frames, sf_count_t count);
  sf_count_t (*readfDouble)(SNDFILE* file, double* frames, sf_count_t count);
  sf_count_t (*writefInt)(SNDFILE* file, const int* frames, sf_count_t count);
  sf_count_t (*writefFloat)(SNDFILE* file, const float* frames, sf_count_t count);
  sf_count_t (*writefDouble)(SNDFILE* file, const double* frames, sf_count_t count);
  int (*formatCheck)(const SF_INFO* info);
};

// Raised whenever SndfileCalls changes, so that a module from another build is refused rather
// than called through the wrong table.
inline constexpr unsigned kSndfileCallsVersion = 2;
// The module's one symbol: extern "C" const SndfileCalls* ternwick_sndfile_calls(unsigned version),
// null when `version` is not the module's own.
inline constexpr const char* kSndfileModule = "ternwick-sndfile.so";
inline constexpr const char* kSndfileFactory = "ternwick_sndfile_calls";

// Any thread. The calls, the module loaded at the first call; null when it cannot be, with the
// technical facts in `detail` (ErrorDetail::str()).
const SndfileCalls* sndfileCalls(std::string* detail);
