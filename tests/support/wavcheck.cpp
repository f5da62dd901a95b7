// wavcheck FILE [--click [THRESHOLD]] [--loud [THRESHOLD]]
// Prints what a listener would check of a wave file, one "key value" pair a line:
//   duration_s, rate, channels, bits, frequency_hz; with --click the time of the first sample at or
//   above THRESHOLD (default 0.3, full scale 1), or "none"; with --loud the loud span's start, end
//   and duration (RMS of 10 ms windows at or above THRESHOLD, default 0.05), or "none".
// Exits 2 when the file cannot be read, 1 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/signal_analysis.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--click [THRESHOLD]] [--loud [THRESHOLD]]\n", argv[0]);
    return 1;
  }
  bool wantClick = false;
  bool wantLoud = false;
  double clickThreshold = 0.3;
  double loudThreshold = 0.05;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc && argv[i + 1][0] != '-';
    if (arg == "--click") {
      wantClick = true;
      if (hasValue) clickThreshold = std::atof(argv[++i]);
    } else if (arg == "--loud") {
      wantLoud = true;
      if (hasValue) loudThreshold = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 1;
    }
  }
  std::string error;
  const auto signal = signal_analysis::loadWave(argv[1], &error);
  if (!signal) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::printf("duration_s %.3f\n", signal->seconds());
  std::printf("rate %u\n", signal->format.rate);
  std::printf("channels %u\n", unsigned{signal->format.channels});
  std::printf("bits %u\n", unsigned{signal->format.bits});
  std::printf("frequency_hz %.1f\n", signal_analysis::dominantFrequency(signal->mono, signal->format.rate));
  if (wantClick) {
    const auto at = signal_analysis::findClick(signal->mono, clickThreshold);
    if (at) {
      std::printf("click_s %.4f\n", double(*at) / signal->format.rate);
    } else {
      std::printf("click_s none\n");
    }
  }
  if (wantLoud) {
    const auto span = signal_analysis::loudSpan(signal->mono, signal->format.rate, loudThreshold);
    if (span) {
      std::printf("loud_start_s %.3f\nloud_end_s %.3f\nloud_duration_s %.3f\n", span->start, span->end,
                  span->duration());
    } else {
      std::printf("loud_start_s none\n");
    }
  }
  return 0;
}
