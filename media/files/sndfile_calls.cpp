/*
 * Looks up the module's factory and calls it with this build's table version: without the symbol
 * it returns null and leaves `detail` to moduleSymbol, while a refused version gets its text here.
 */
#include "media/files/sndfile_calls.h"

#include "media/core/error_log.h"
#include "media/core/module_loader.h"

const SndfileCalls* sndfileCalls(std::string* detail) {
  using Factory = const SndfileCalls* (*)(unsigned);
  const auto factory = reinterpret_cast<Factory>(moduleSymbol(kSndfileModule, kSndfileFactory, detail));
  if (!factory) return nullptr;
  const SndfileCalls* calls = factory(kSndfileCallsVersion);
  if (!calls) {
    *detail = ErrorDetail().call(kSndfileFactory).text("version " + std::to_string(kSndfileCallsVersion) +
                                                       " refused by " + kSndfileModule).str();
  }
  return calls;
}
