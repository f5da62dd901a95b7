// bench_heard_path REFERENCE.wav HEARD.wav: where in the reference each 5 ms of a recording came
// from. REFERENCE is the noise that was played (mono, or every channel alike), HEARD what the
// speaker's monitor recorded, at the same rate. Each 5 ms block of HEARD is found in REFERENCE;
// runs of blocks that follow the reference without a jump are one segment, whose ends are then
// found to the frame. Prints one line per segment:
//   <heard from ms> <heard to ms> <reference from ms> <reference to ms>
// side_by_side.py reads it: between two segments lies a gap (heard time with neither) and a jump
// in the reference (a step or a seek, and how far it went).
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/signal_analysis.h"

namespace {

double correlation(std::span<const float> a, size_t at, std::span<const float> b, size_t from, size_t n) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < n; ++i) {
    xy += double(a[at + i]) * b[from + i];
    xx += double(a[at + i]) * a[at + i];
    yy += double(b[from + i]) * b[from + i];
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_heard_path REFERENCE.wav HEARD.wav\n");
    return 2;
  }
  std::string error;
  const auto reference = signal_analysis::loadWave(argv[1], &error);
  const auto heard = signal_analysis::loadWave(argv[2], &error);
  if (!reference || !heard) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (reference->format.rate != heard->format.rate) {
    std::fprintf(stderr, "the two files have different rates\n");
    return 1;
  }
  const std::span<const float> ref(reference->mono);
  const std::span<const float> rec(heard->mono);
  const uint32_t rate = reference->format.rate;
  const size_t block = rate / 200;
  constexpr double kMatch = 0.8;
  const double msPerFrame = 1000.0 / rate;
  const auto wide = static_cast<ptrdiff_t>(rate * 13 / 10);  // a step of a second and what it replays

  std::optional<ptrdiff_t> last;  // where in the reference the last block matched
  const auto best = [&](size_t at, ptrdiff_t lo, ptrdiff_t hi) {
    lo = std::max<ptrdiff_t>(lo, 0);
    hi = std::min<ptrdiff_t>(hi, static_cast<ptrdiff_t>(ref.size() - block) + 1);
    std::pair<double, ptrdiff_t> top{-1, 0};
    for (ptrdiff_t from = lo; from < hi; ++from) {
      const double c = correlation(rec, at, ref, size_t(from), block);
      if (c > top.first) top = {c, from};
    }
    return top;
  };
  struct Segment {
    size_t from, to;   // in HEARD, frames [from, to)
    ptrdiff_t offset;  // REFERENCE frame = HEARD frame + offset
  };
  std::vector<Segment> segments;
  for (size_t at = 0; at + block <= rec.size(); at += block) {
    double energy = 0;
    for (size_t i = 0; i < block; ++i) energy += double(rec[at + i]) * rec[at + i];
    if (std::sqrt(energy / double(block)) < 0.01) continue;
    std::pair<double, ptrdiff_t> found{-1, 0};
    if (last) found = best(at, *last + ptrdiff_t(block) - 3, *last + ptrdiff_t(block) + 4);
    if (found.first < kMatch && last) found = best(at, *last - wide, *last + wide);
    if (found.first < kMatch) found = best(at, 0, static_cast<ptrdiff_t>(ref.size()));
    if (found.first < kMatch) continue;
    last = found.second;
    const ptrdiff_t offset = found.second - static_cast<ptrdiff_t>(at);
    if (!segments.empty() && std::abs(segments.back().offset - offset) <= 2 && segments.back().to + 4 * block >= at) {
      segments.back().to = at + block;
    } else {
      segments.push_back({at, at + block, offset});
    }
  }
  // Each end to the frame: a 1 ms window goes on matching the reference at the segment's offset
  // for as long as the heard frames are those of the reference.
  const size_t small = rate / 1000;
  const auto holds = [&](size_t at, ptrdiff_t offset) {
    const ptrdiff_t from = static_cast<ptrdiff_t>(at) + offset;
    if (from < 0 || size_t(from) + small > ref.size() || at + small > rec.size()) return false;
    return correlation(rec, at, ref, size_t(from), small) > 0.9;
  };
  for (size_t k = 0; k < segments.size(); ++k) {
    Segment& g = segments[k];
    const size_t floor = k > 0 ? segments[k - 1].to : 0;
    const size_t ceiling = k + 1 < segments.size() ? segments[k + 1].from : rec.size();
    while (g.from > floor && holds(g.from - 1, g.offset)) --g.from;
    while (g.to + small <= ceiling && holds(g.to + 1 - small, g.offset)) ++g.to;
    std::printf("%.2f %.2f %.2f %.2f\n", double(g.from) * msPerFrame, double(g.to) * msPerFrame,
                double(static_cast<ptrdiff_t>(g.from) + g.offset) * msPerFrame,
                double(static_cast<ptrdiff_t>(g.to) + g.offset) * msPerFrame);
  }
  return 0;
}
