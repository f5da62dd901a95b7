// The dropout counter that bench_dropouts relies on: a recording made from the reference by known
// edits (silence put in, frames left out, a stretch spoiled, an early end) must be read back as
// exactly those edits, where they were and how large.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/signal_analysis.h"

namespace {

using signal_analysis::continuity;

constexpr uint32_t kRate = 11025;

struct Edit {
  enum Kind { kInsertSilence, kLose, kSpoil, kEndAt } kind;
  double atSeconds;  // in the reference
  double ms;         // how much (unused for kEndAt)
};

struct Case {
  const char* name;
  std::vector<Edit> edits;         // in order of their place in the reference
  std::vector<double> jumpsMs;     // the dropouts expected, in order
  double heldSeconds;
};

size_t frames(double seconds) { return static_cast<size_t>(seconds * kRate); }

// The reference as a recording would hold it: after 300 ms of silence, with the edits applied.
std::vector<float> record(const std::vector<float>& reference, const std::vector<Edit>& edits) {
  std::vector<float> out(frames(0.3), 0.0f);
  size_t from = 0;
  for (const Edit& e : edits) {
    const size_t at = frames(e.atSeconds);
    out.insert(out.end(), reference.begin() + from, reference.begin() + at);
    from = at;
    switch (e.kind) {
      case Edit::kInsertSilence: out.insert(out.end(), frames(e.ms / 1000), 0.0f); break;
      case Edit::kLose: from += frames(e.ms / 1000); break;
      case Edit::kSpoil:
        out.insert(out.end(), frames(e.ms / 1000), 0.0f);
        from += frames(e.ms / 1000);
        break;
      case Edit::kEndAt: return out;
    }
  }
  out.insert(out.end(), reference.begin() + from, reference.end());
  out.insert(out.end(), frames(0.3), 0.0f);
  return out;
}

TEST(Continuity, ReadsBackTheEditsMadeToTheReference) {
  const signal_analysis::PcmFormat format{kRate, 2, 8};
  const auto reference = signal_analysis::fromPcm(signal_analysis::noise(format, 3.0), format).mono;
  const std::vector<Case> cases = {
      {"a clean copy", {}, {}, 3.0},
      {"5 ms of silence put in", {{Edit::kInsertSilence, 1.0, 5}}, {5}, 3.0},
      {"5 ms lost", {{Edit::kLose, 2.0, 5}}, {-5}, 3.0},
      {"a gap longer than the search around the last offset", {{Edit::kInsertSilence, 0.5, 150}}, {150}, 3.0},
      {"20 ms spoiled in place", {{Edit::kSpoil, 1.5, 20}}, {0}, 3.0},
      {"three in one take",
       {{Edit::kInsertSilence, 0.7, 5}, {Edit::kLose, 1.4, 12}, {Edit::kInsertSilence, 2.6, 40}},
       {5, -12, 40}, 3.0},
      {"a recording that ends early", {{Edit::kEndAt, 2.5, 0}}, {}, 2.5},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    const auto result = continuity(record(reference, c.edits), reference, kRate);
    EXPECT_TRUE(result.found);
    EXPECT_NEAR(result.heldSeconds, c.heldSeconds, 0.021);
    ASSERT_EQ(result.dropouts.size(), c.jumpsMs.size());
    size_t k = 0;
    for (const Edit& e : c.edits) {
      if (e.kind == Edit::kEndAt) continue;
      EXPECT_NEAR(result.dropouts[k].at, e.atSeconds, 0.011);
      EXPECT_NEAR(result.dropouts[k].jumpMs, c.jumpsMs[k], 0.2);
      ++k;
    }
  };
  for (const Case& c : cases) checkRow(c);
}

TEST(Continuity, FindsNothingInARecordingOfSomethingElse) {
  const signal_analysis::PcmFormat format{kRate, 1, 16};
  const auto reference = signal_analysis::fromPcm(signal_analysis::noise(format, 1.0, 0.5, 1), format).mono;
  const auto other = signal_analysis::fromPcm(signal_analysis::noise(format, 1.5, 0.5, 2), format).mono;
  const auto result = continuity(other, reference, kRate);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.heldSeconds, 0);
}

}  // namespace
