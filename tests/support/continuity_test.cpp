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

// A step as a speaker gives it: one place of the noise, perhaps silence, then another place a
// second on, all with some hiss (a server's resampler leaves as much of a difference). With the
// hiss the finder cannot follow a stretch to its first frame, and leaves a few milliseconds it
// cannot place, heard at full level. Between the two stretches found, the silence counts as
// silent and that sound does not: the jump less the sound between is the step.
TEST(Stretches, BetweenTwoPlacesOnlyTheSilenceIsSilent) {
  const signal_analysis::PcmFormat format{kRate, 1, 16};
  const auto reference = signal_analysis::fromPcm(signal_analysis::noise(format, 4.0, 0.5, 4), format).mono;
  const auto hiss = signal_analysis::fromPcm(signal_analysis::noise(format, 4.0, 0.5, 5), format).mono;
  const struct {
    const char* name;
    double silenceMs;
    float hiss;
  } rows[] = {{"no silence", 0, 0}, {"6 ms of silence", 6, 0}, {"20 ms of silence", 20, 0},
              {"no silence, with hiss", 0, 0.3f}, {"6 ms of silence, with hiss", 6, 0.3f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> heard(reference.begin() + frames(0.5), reference.begin() + frames(1.5));
    heard.insert(heard.end(), frames(row.silenceMs / 1000), 0.0f);
    heard.insert(heard.end(), reference.begin() + frames(2.5), reference.begin() + frames(3.5));
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i] != 0.0f) heard[i] += row.hiss * hiss[i];
    }
    const auto found = signal_analysis::stretches(heard, reference, kRate);
    EXPECT_EQ(found.size(), 2u);
    if (found.size() != 2) continue;
    const size_t gap = found[1].heardFrom - found[0].heardTo;
    const size_t silent = signal_analysis::silentFrames(heard, found[0].heardTo, found[1].heardFrom, kRate);
    const double ms = 1000.0 / kRate;
    // 3 ms: next to silence the finder takes a stretch's end up to 25 frames too far.
    EXPECT_NEAR(double(silent) * ms, row.silenceMs, 3.0);
    const double jump = (double(found[1].referenceFrom) - double(found[0].referenceTo) - double(gap - silent)) * ms;
    EXPECT_NEAR(jump, 1000.0, 3.0);
  }
}

}  // namespace
