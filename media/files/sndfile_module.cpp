// ternwick-sndfile.so: the one part of the program linked against libsndfile (see sndfile_calls.h).
#include "media/files/sndfile_calls.h"

extern "C" __attribute__((visibility("default"))) const SndfileCalls* ternwick_sndfile_calls(unsigned version) {
  static const SndfileCalls calls{sf_open_virtual, sf_close, sf_strerror, sf_error, sf_command, sf_readf_short,
                                  sf_write_raw,    sf_readf_int,   sf_readf_float, sf_readf_double, sf_writef_int,
                                  sf_writef_float, sf_writef_double, sf_format_check};
  return version == kSndfileCallsVersion ? &calls : nullptr;
}
