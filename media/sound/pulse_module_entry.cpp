// ternwick-pulse.so's one symbol (see pulse_module.h): the pulse backend, built into the module.
#include "media/sound/pulse_backend.h"
#include "media/sound/pulse_module.h"

extern "C" __attribute__((visibility("default"))) AudioBackend* ternwick_pulse_backend(unsigned version) {
  return version == kPulseModuleVersion ? makePulseBackend().release() : nullptr;
}
