#pragma once
// The first step of every test that needs the private sound server. Under scripts/with_services.sh
// the server was started and checked for this run (TERNWICK_SERVICES names it), so one that does not
// answer is a failure of the test, never a reason to skip it. Run bare, the test skips; ./test
// counts a skip for want of a sound server as a failure as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "tests/support/sound_tools.h"

namespace sound_tools {
// Whether the run promised a service ("sound", "x11"): with_services.sh lists those it started.
inline bool servicePromised(std::string_view service) {
  const char* started = std::getenv("TERNWICK_SERVICES");
  if (!started) return false;
  const std::string_view list(started);
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == service) return true;
    at = end + 1;
  }
  return false;
}
}  // namespace sound_tools

// In SetUp or a test body: returns from it, failed or skipped, when no sound server answers.
#define TERNWICK_REQUIRE_SOUND_SERVER()                                                           \
  do {                                                                                            \
    if (!sound_tools::soundServerAvailable()) {                                                   \
      if (sound_tools::servicePromised("sound")) {                                                \
        FAIL() << "the run started a sound server (TERNWICK_SERVICES), but PULSE_SERVER="        \
               << (std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "(unset)")       \
               << " does not answer";                                                             \
      }                                                                                           \
      GTEST_SKIP() << "no sound server: run under scripts/with_services.sh";                      \
    }                                                                                             \
  } while (0)
