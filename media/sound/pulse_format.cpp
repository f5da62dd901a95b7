/*
 * Checks a stream format against the pulse limits and writes pulse error numbers as text, from
 * header constants alone, with no call into the library.
 */
#include "media/sound/pulse_format.h"

#include <pulse/def.h>
#include <pulse/sample.h>

#include <algorithm>

#include "media/core/error_log.h"

// Channels stop at the smaller of 8 and the library's own maximum, so 48000 Hz with 2 channels
// passes while 9 channels or a rate of 0 is refused. `detail` is written only on refusal.
DeviceError pulseTakesFormat(const StreamFormat& format, std::string* detail) {
  // PA_RATE_MAX and PA_CHANNELS_MAX are the header's constants. The library's own check
  // (pa_sample_spec_valid) lets a rate 1% past PA_RATE_MAX through, for clock adjustments; a
  // stream is held to PA_RATE_MAX itself.
  if (format.rate >= 1 && format.rate <= PA_RATE_MAX && format.channels >= 1 &&
      format.channels <= std::min(8u, PA_CHANNELS_MAX) &&
      (format.sample == StreamSample::kS16 || format.sample == StreamSample::kFloat32)) {
    return DeviceError::kNone;
  }
  *detail = ErrorDetail()
                .backend("pulse")
                .call("pa_sample_spec_valid")
                .code(pulseResultCode(PA_ERR_INVALID))
                .text("rate=" + std::to_string(format.rate) + " channels=" + std::to_string(format.channels) +
                      " rate_max=" + std::to_string(PA_RATE_MAX))
                .str();
  return DeviceError::kFormatNotPlayable;
}

std::string pulseResultCode(int error) {
  // Stays for a code not listed below. The number is appended either way, so such codes can still
  // be told apart: 6 gives "PA_ERR_CONNECTIONREFUSED (6)", and 2, which has no case, gives
  // "PA_ERR_UNKNOWN (2)".
  const char* name = "PA_ERR_UNKNOWN";
  switch (error) {
    case PA_ERR_ACCESS: name = "PA_ERR_ACCESS"; break;
    case PA_ERR_INVALID: name = "PA_ERR_INVALID"; break;
    case PA_ERR_EXIST: name = "PA_ERR_EXIST"; break;
    case PA_ERR_NOENTITY: name = "PA_ERR_NOENTITY"; break;
    case PA_ERR_CONNECTIONREFUSED: name = "PA_ERR_CONNECTIONREFUSED"; break;
    case PA_ERR_PROTOCOL: name = "PA_ERR_PROTOCOL"; break;
    case PA_ERR_TIMEOUT: name = "PA_ERR_TIMEOUT"; break;
    case PA_ERR_CONNECTIONTERMINATED: name = "PA_ERR_CONNECTIONTERMINATED"; break;
    case PA_ERR_KILLED: name = "PA_ERR_KILLED"; break;
    case PA_ERR_BADSTATE: name = "PA_ERR_BADSTATE"; break;
    case PA_ERR_NOTSUPPORTED: name = "PA_ERR_NOTSUPPORTED"; break;
    case PA_ERR_NODATA: name = "PA_ERR_NODATA"; break;
    case PA_ERR_IO: name = "PA_ERR_IO"; break;
    default: break;
  }
  return std::string(name) + " (" + std::to_string(error) + ")";
}
