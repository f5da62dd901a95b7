#include "tests/support/signal_analysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace signal_analysis {

void PrintTo(const PcmFormat& format, std::ostream* out) {
  *out << format.rate << " Hz, " << format.channels << " ch, " << format.bits << " bit";
}

namespace {

float sampleAt(const uint8_t* p, uint16_t bits) {
  if (bits == 8) return (float(p[0]) - 128.0f) / 128.0f;
  if (bits == 24 || bits == 32) {
    // The top three bytes, sign and all, as a 32-bit integer.
    const uint32_t u = uint32_t(p[bits / 8 - 3]) << 8 | uint32_t(p[bits / 8 - 2]) << 16 | uint32_t(p[bits / 8 - 1]) << 24;
    return float(double(static_cast<int32_t>(u)) / 2147483648.0);
  }
  const auto v = static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8);
  return float(v) / 32768.0f;
}

void putSample(uint8_t* p, uint16_t bits, double value) {
  value = std::clamp(value, -1.0, 1.0);
  if (bits == 8) {
    p[0] = static_cast<uint8_t>(std::clamp(std::lround(value * 127.0) + 128, 0L, 255L));
    return;
  }
  if (bits == 24 || bits == 32) {
    const long top = (1L << (bits - 1)) - 1;
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * double(top))));
    for (int b = 0; b < bits / 8; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
    return;
  }
  const auto v = static_cast<int16_t>(std::clamp(std::lround(value * 32767.0), -32768L, 32767L));
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / double(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

Signal fromPcm(std::span<const uint8_t> pcm, const PcmFormat& format) {
  Signal s;
  s.format = format;
  const size_t bpf = format.bytesPerFrame();
  const size_t bytesPerSample = format.bits / 8u;
  if (bpf == 0) return s;
  const size_t frames = pcm.size() / bpf;
  s.mono.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (size_t c = 0; c < format.channels; ++c) sum += sampleAt(&pcm[f * bpf + c * bytesPerSample], format.bits);
    s.mono[f] = sum / float(format.channels);
  }
  return s;
}

std::optional<Signal> loadWave(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return std::nullopt;
  }
  Signal s;
  s.format.rate = static_cast<uint32_t>(info.samplerate);
  s.format.channels = static_cast<uint16_t>(info.channels);
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: s.format.bits = 8; break;
    case SF_FORMAT_PCM_16: s.format.bits = 16; break;
    case SF_FORMAT_PCM_24: s.format.bits = 24; break;
    default: s.format.bits = 32; break;
  }
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  s.mono.resize(static_cast<size_t>(got));
  for (size_t f = 0; f < s.mono.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += interleaved[f * size_t(info.channels) + size_t(c)];
    s.mono[f] = sum / float(info.channels);
  }
  return s;
}

double dominantFrequency(std::span<const float> samples, uint32_t rate) {
  if (samples.size() < 64 || rate == 0) return 0;
  size_t n = 1;
  while (n * 2 <= samples.size() && n < (size_t{1} << 17)) n *= 2;
  // The middle of the signal: the edges of a recording are where it starts and stops.
  const size_t offset = (samples.size() - n) / 2;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
    a[i] = samples[offset + i] * hann;
  }
  fft(a);
  size_t peak = 0;
  double best = 0;
  for (size_t k = 2; k < n / 2 - 1; ++k) {
    const double m = std::abs(a[k]);
    if (m > best) {
      best = m;
      peak = k;
    }
  }
  if (peak == 0 || best < 1e-3) return 0;
  // Parabolic interpolation over the log magnitudes of the peak and its neighbours.
  const double l = std::log(std::abs(a[peak - 1]) + 1e-12);
  const double c = std::log(best);
  const double r = std::log(std::abs(a[peak + 1]) + 1e-12);
  const double delta = 0.5 * (l - r) / (l - 2 * c + r);
  return (double(peak) + delta) * double(rate) / double(n);
}

std::optional<Span> loudSpan(std::span<const float> samples, uint32_t rate, double threshold) {
  const size_t window = std::max<size_t>(rate / 100, 1);
  std::optional<size_t> first;
  size_t last = 0;
  size_t loud = 0;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    if (std::sqrt(sum / double(window)) >= threshold) {
      if (!first) first = at;
      last = at + window;
      loud += window;
    }
  }
  if (!first) return std::nullopt;
  return Span{double(*first) / rate, double(last) / rate, double(loud) / rate};
}

std::optional<uint64_t> findClick(std::span<const float> samples, double threshold, uint64_t from) {
  for (uint64_t i = from; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) >= threshold) return i;
  }
  return std::nullopt;
}

namespace {

// The correlation of recorded[at, at + n) with reference[from, from + n), scaled to [-1, 1].
double correlation(std::span<const float> recorded, size_t at, std::span<const float> reference, size_t from,
                   size_t n) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = recorded[at + i];
    const double y = reference[from + i];
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

}  // namespace

Continuity continuity(std::span<const float> recorded, std::span<const float> reference, uint32_t rate) {
  // A block matches where the correlation reaches kMatch: a resampled 8-bit copy of the noise
  // reaches 0.97 and more, a block half taken by a gap about 0.7.
  constexpr double kMatch = 0.8;
  const size_t block = std::max<size_t>(rate / 100, 16);
  const auto near = static_cast<ptrdiff_t>(rate / 10);  // searched around the last offset first
  Continuity result;
  // The first and the last block are left out: a resampler takes them to start and to stop.
  if (reference.size() < 3 * block || recorded.size() < block) return result;
  const size_t first = block;
  const size_t end = (reference.size() / block - 1) * block;

  // Where block `from` of the reference best matches, searching recorded[lo, hi).
  const auto best = [&](size_t from, ptrdiff_t lo, ptrdiff_t hi) {
    lo = std::max<ptrdiff_t>(lo, 0);
    hi = std::min<ptrdiff_t>(hi, static_cast<ptrdiff_t>(recorded.size() - block) + 1);
    std::pair<double, ptrdiff_t> top{-1, 0};
    for (ptrdiff_t at = lo; at < hi; ++at) {
      const double c = correlation(recorded, size_t(at), reference, from, block);
      if (c > top.first) top = {c, at};
    }
    return top;
  };

  std::optional<ptrdiff_t> offset;  // recorded position minus reference position, at the last match
  bool unmatchedSince = false;      // a block failed to match since the last match
  for (size_t from = first; from < end; from += block) {
    const auto r = static_cast<ptrdiff_t>(from);
    std::pair<double, ptrdiff_t> found{-1, 0};
    if (offset) {
      found = best(from, r + *offset - 2, r + *offset + 3);
      if (found.first < kMatch) found = best(from, r + *offset - near, r + *offset + near);
    }
    if (found.first < kMatch) found = best(from, 0, static_cast<ptrdiff_t>(recorded.size()));
    if (found.first < kMatch) {
      if (offset) unmatchedSince = true;
      continue;
    }
    const ptrdiff_t now = found.second - r;
    if (!offset) {
      result.found = from == first;
    } else if (std::abs(now - *offset) > 1 || unmatchedSince) {
      // Placed where the recording last agreed with the reference.
      result.dropouts.push_back({result.heldSeconds, double(now - *offset) * 1000 / rate});
    }
    offset = now;
    unmatchedSince = false;
    result.heldSeconds = double(from + block) / rate;
  }
  return result;
}

std::vector<Stretch> stretches(std::span<const float> rec, std::span<const float> ref, uint32_t rate) {
  // 10 ms blocks are matched where the correlation reaches kMatch, first where the last one
  // continues, then within a second and a bit of it (a step and what it replays), then anywhere.
  constexpr double kMatch = 0.8;
  constexpr double kFarMatch = 0.9;  // anywhere else: a block found far away must match better
  const size_t block = std::max<size_t>(rate / 100, 16);
  const auto wide = static_cast<ptrdiff_t>(rate * 13 / 10);
  struct Run {
    size_t from, to;
    ptrdiff_t offset;  // reference frame = recorded frame + offset
  };
  std::vector<Run> runs;
  if (ref.size() < block || rec.size() < block) return {};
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
  std::optional<ptrdiff_t> last;
  for (size_t at = 0; at + block <= rec.size(); at += block) {
    double energy = 0;
    for (size_t i = 0; i < block; ++i) energy += double(rec[at + i]) * rec[at + i];
    if (std::sqrt(energy / double(block)) < 0.01) continue;  // silence
    std::pair<double, ptrdiff_t> found{-1, 0};
    if (last) found = best(at, *last + ptrdiff_t(block) - 3, *last + ptrdiff_t(block) + 4);
    if (found.first < kMatch && last) found = best(at, *last - wide, *last + wide);
    if (found.first < kMatch) {
      found = best(at, 0, static_cast<ptrdiff_t>(ref.size()));
      if (found.first < kFarMatch) continue;
    }
    last = found.second;
    const ptrdiff_t offset = found.second - static_cast<ptrdiff_t>(at);
    if (!runs.empty() && std::abs(runs.back().offset - offset) <= 2 && runs.back().to + 4 * block >= at) {
      runs.back().to = at + block;
    } else {
      runs.push_back({at, at + block, offset});
    }
  }
  // Each end to the frame: a 1 ms window goes on matching the reference at the run's offset as
  // long as the recorded frames are the reference's.
  const size_t small = std::max<size_t>(rate / 1000, 8);
  const auto holds = [&](size_t at, ptrdiff_t offset) {
    const ptrdiff_t from = static_cast<ptrdiff_t>(at) + offset;
    if (from < 0 || size_t(from) + small > ref.size() || at + small > rec.size()) return false;
    return correlation(rec, at, ref, size_t(from), small) > 0.9;
  };
  std::vector<Stretch> out;
  for (size_t k = 0; k < runs.size(); ++k) {
    Run& r = runs[k];
    const size_t floor = k > 0 ? runs[k - 1].to : 0;
    const size_t ceiling = k + 1 < runs.size() ? runs[k + 1].from : rec.size();
    while (r.from > floor && holds(r.from - 1, r.offset)) --r.from;
    while (r.to + small <= ceiling && holds(r.to + 1 - small, r.offset)) ++r.to;
    out.push_back({r.from, r.to, size_t(static_cast<ptrdiff_t>(r.from) + r.offset),
                   size_t(static_cast<ptrdiff_t>(r.to) + r.offset)});
  }
  return out;
}

size_t framesHeld(const std::vector<Stretch>& stretches) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (const Stretch& s : stretches) spans.emplace_back(s.referenceFrom, s.referenceTo);
  std::sort(spans.begin(), spans.end());
  size_t held = 0, end = 0;
  for (const auto& [lo, hi] : spans) {
    if (hi > end) {
      held += hi - std::max(lo, end);
      end = hi;
    }
  }
  return held;
}

size_t silentFrames(std::span<const float> samples, size_t from, size_t to, uint32_t rate) {
  // Runs of a millisecond or more under -40 dBFS: noise at any level passes through that band
  // for a frame or two at a time, never for a millisecond.
  to = std::min(to, samples.size());
  const size_t shortest = std::max<size_t>(1, rate / 1000);
  size_t silent = 0, run = 0;
  for (size_t i = from; i <= to; ++i) {
    if (i < to && std::abs(samples[i]) < 0.01f) {
      ++run;
      continue;
    }
    if (run >= shortest) silent += run;
    run = 0;
  }
  return silent;
}

namespace {

// `seconds` of frames holding value(f) for frame f in every channel.
template <typename Value>
std::vector<uint8_t> inEveryChannel(const PcmFormat& format, double seconds, Value value) {
  const auto frames = static_cast<size_t>(std::llround(seconds * format.rate));
  const size_t bpf = format.bytesPerFrame();
  const size_t bps = format.bits / 8u;
  std::vector<uint8_t> out(frames * bpf);
  for (size_t f = 0; f < frames; ++f) {
    const double v = value(f);
    for (size_t c = 0; c < format.channels; ++c) putSample(&out[f * bpf + c * bps], format.bits, v);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> noise(const PcmFormat& format, double seconds, double amplitude, uint32_t seed) {
  uint64_t state = 0x9E3779B97F4A7C15ull * (uint64_t{seed} + 1);
  double low = 0, lower = 0;
  return inEveryChannel(format, seconds, [&](size_t) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double white = double(state >> 11) / double(uint64_t{1} << 53) * 2 - 1;
    // Two one-pole low-passes keep most of the power low in the band.
    low += 0.5 * (white - low);
    lower += 0.5 * (low - lower);
    return std::clamp(lower * 2.5 * amplitude, -1.0, 1.0);
  });
}

std::vector<uint8_t> tone(const PcmFormat& format, double frequency, double seconds, double amplitude) {
  return inEveryChannel(format, seconds, [&](size_t f) {
    return amplitude * std::sin(2 * std::numbers::pi * frequency * double(f) / format.rate);
  });
}

std::vector<uint8_t> click(const PcmFormat& format, uint64_t frames, uint64_t clickFrame) {
  const size_t bpf = format.bytesPerFrame();
  const size_t bps = format.bits / 8u;
  std::vector<uint8_t> out(static_cast<size_t>(frames) * bpf);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < format.channels; ++c) {
      putSample(&out[f * bpf + c * bps], format.bits, f == clickFrame ? 1.0 : 0.0);
    }
  }
  return out;
}

std::vector<uint8_t> counting(const PcmFormat& format, uint64_t frames, uint64_t firstIndex) {
  const size_t bpf = format.bytesPerFrame();
  std::vector<uint8_t> out(static_cast<size_t>(frames) * bpf);
  for (size_t f = 0; f < frames; ++f) {
    // A cheap hash of the frame index: neighbouring frames differ in every byte.
    uint64_t h = (firstIndex + f + 1) * 0x9E3779B97F4A7C15ull;
    for (size_t b = 0; b < bpf; ++b) {
      h ^= h >> 29;
      h *= 0xBF58476D1CE4E5B9ull;
      out[f * bpf + b] = static_cast<uint8_t>(h >> 56);
    }
  }
  return out;
}

}  // namespace signal_analysis
