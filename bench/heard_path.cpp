// bench_heard_path REFERENCE.wav HEARD.wav: where in the reference each 5 ms of a recording came
// from. REFERENCE is the noise that was played (mono, or every channel alike), HEARD what the
// speaker's monitor recorded, at the same rate. Each 5 ms block of HEARD is found in REFERENCE;
// runs of blocks that follow the reference without a jump are one segment, whose ends are then
// found to the frame. Prints one line per segment:
//   <heard from ms> <heard to ms> <reference from ms> <reference to ms> <silent ms before it>
// side_by_side.py reads it: between two segments lies a gap (heard time with neither) and a jump
// in the reference (a step or a seek, and how far it went). Of the gap only the last figure is
// silence (signal_analysis::silentFrames); the rest is one place or the other heard on, which
// the finder could not place.
#include <cstdio>

#include "tests/support/signal_analysis.h"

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
  const double msPerFrame = 1000.0 / reference->format.rate;
  size_t last = 0;
  for (const auto& g : signal_analysis::stretches(heard->mono, reference->mono, reference->format.rate)) {
    const size_t silent = signal_analysis::silentFrames(heard->mono, last, g.heardFrom, heard->format.rate);
    std::printf("%.2f %.2f %.2f %.2f %.2f\n", double(g.heardFrom) * msPerFrame, double(g.heardTo) * msPerFrame,
                double(g.referenceFrom) * msPerFrame, double(g.referenceTo) * msPerFrame, double(silent) * msPerFrame);
    last = g.heardTo;
  }
  return 0;
}
