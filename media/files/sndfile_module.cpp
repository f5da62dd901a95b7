// ternwick-sndfile.so: the one part of the program linked against libsndfile (see sndfile_calls.h).
#include "media/files/sndfile_calls.h"

extern "C" __attribute__((visibility("default"))) const SndfileCalls* ternwick_sndfile_calls(unsigned version) {
  static const SndfileCalls calls{sf_open_virtual, sf_close, sf_strerror, sf_error, sf_command, sf_readf_short,
                                  sf_write_raw};
  return version == kSndfileCallsVersion ? &calls : nullptr;
}
