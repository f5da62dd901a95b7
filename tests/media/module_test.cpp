// The modules that hold libpulse and libsndfile: found from the build tree, refused with the facts
// when missing, broken or from another build, and the deferred backend's answer on a format
// before its module is loaded is the pulse backend's own.
#include <gtest/gtest.h>
#include <pulse/sample.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "media/core/module_loader.h"
#include "media/sound/pulse_backend.h"
#include "media/sound/pulse_module.h"
#include "media/files/sndfile_calls.h"

namespace media_test {
namespace {

// No expected values are written down: the pulse backend's own answer is the expectation, so the
// deferred backend has to agree on accepted and refused formats alike, at both ends of the rate
// and channel ranges.
TEST(Module, TheDeferredBackendAnswersOnAFormatAsThePulseBackendDoes) {
  const struct {
    const char* name;
    StreamFormat format;
  } cases[] = {
      {"the template", {11025, 2, StreamSample::kS16}},
      {"float, eight channels", {48000, 8, StreamSample::kFloat32}},
      {"the lowest rate", {1, 1, StreamSample::kS16}},
      {"the highest rate", {PA_RATE_MAX, 2, StreamSample::kFloat32}},
      {"a rate past the highest", {PA_RATE_MAX + 1, 2, StreamSample::kS16}},
      {"a rate 1% past the highest, which the library lets through", {PA_RATE_MAX + PA_RATE_MAX / 200, 2, StreamSample::kS16}},
      {"no rate", {0, 2, StreamSample::kS16}},
      {"no channel", {44100, 0, StreamSample::kS16}},
      {"nine channels", {44100, 9, StreamSample::kFloat32}},
  };
  const auto pulse = makePulseBackend();
  const auto deferred = makeDeferredPulseBackend();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string pulseDetail, deferredDetail;
    EXPECT_EQ(deferred->checkFormat(row.format, &deferredDetail), pulse->checkFormat(row.format, &pulseDetail));
    // Both strings start empty in each row, so a detail that only one of the two backends writes
    // fails here even when their error codes agree.
    EXPECT_EQ(deferredDetail, pulseDetail);
  }
}

TEST(Module, TheModulesAreFoundAndAnotherBuildsTableIsRefused) {
  std::string detail;
  using SndfileFactory = const SndfileCalls* (*)(unsigned);
  // moduleSymbol gives an untyped address, so the compiler cannot check this cast: the alias must
  // match the factory's real signature. The ASSERT_ below stops the test before a null pointer is
  // called.
  const auto sndfile = reinterpret_cast<SndfileFactory>(moduleSymbol(kSndfileModule, kSndfileFactory, &detail));
  ASSERT_NE(sndfile, nullptr) << detail;
  EXPECT_NE(sndfile(kSndfileCallsVersion), nullptr);
  // One past the version this test was built with stands for another build; the factory must
  // answer null rather than hand out a table whose layout may differ.
  EXPECT_EQ(sndfile(kSndfileCallsVersion + 1), nullptr);
  EXPECT_NE(sndfileCalls(&detail), nullptr) << detail;
  using PulseFactory = AudioBackend* (*)(unsigned);
  const auto pulse = reinterpret_cast<PulseFactory>(moduleSymbol(kPulseModule, kPulseFactory, &detail));
  ASSERT_NE(pulse, nullptr) << detail;
  EXPECT_EQ(pulse(kPulseModuleVersion + 1), nullptr);
  // The factory passes ownership of a new backend to its caller, so it is deleted here.
  delete pulse(kPulseModuleVersion);
}

TEST(Module, OneMissingBrokenOrWithoutItsFactoryIsNullWithTheFacts) {
  const std::string broken = (std::filesystem::temp_directory_path() / "ternwick-test-broken.so").string();
  // The stream is a temporary, closed and flushed at the end of this statement, so the text is on
  // disk before dlopen reads it.
  std::ofstream(broken) << "not a shared object\n";
  const struct {
    const char* name;
    std::string file;
    const char* symbol;
    // regex_match needs the pattern to cover the whole detail; text=.+ leaves the system's wording
    // open, while the failing call and the path are fixed.
    std::string detail;  // a pattern
  } cases[] = {
      {"missing", "ternwick-no-such-module.so", kPulseFactory, "call=dlopen text=.+ path=.*ternwick-no-such-module\\.so"},
      {"broken", broken, kPulseFactory, "call=dlopen text=.+ path=.*ternwick-test-broken\\.so"},
      {"without its factory", kSndfileModule, kPulseFactory, "call=dlsym text=.*ternwick_pulse_backend.* path=.*ternwick-sndfile\\.so"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string detail;
    EXPECT_EQ(moduleSymbol(row.file.c_str(), row.symbol, &detail), nullptr);
    EXPECT_TRUE(std::regex_match(detail, std::regex(row.detail))) << detail;
  }
  // Reached after failed rows too, since EXPECT_ does not leave the test as ASSERT_ would.
  std::remove(broken.c_str());
}

}  // namespace
}  // namespace media_test
