#pragma once
// Signal analysis for tests: read a wave file or a PCM buffer, then measure what a listener would
// check: how long it is, which frequency dominates, where the loud part is, where a click falls.
// Plain C++ and libsndfile, no Qt, so every test program (and the wavcheck tool) can use it.
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace signal_analysis {

struct PcmFormat {
  uint32_t rate = 11025;
  uint16_t channels = 2;
  uint16_t bits = 8;  // 8: unsigned; 16, 24, 32: signed little-endian integers
  uint32_t bytesPerFrame() const { return uint32_t{channels} * (bits / 8u); }
  bool operator==(const PcmFormat&) const = default;
};
void PrintTo(const PcmFormat& format, std::ostream* out);

// Samples mixed down to one channel, scaled to [-1, 1).
struct Signal {
  PcmFormat format;
  std::vector<float> mono;
  double seconds() const { return format.rate ? double(mono.size()) / format.rate : 0.0; }
};

Signal fromPcm(std::span<const uint8_t> pcm, const PcmFormat& format);
// Any file libsndfile reads; `error` receives its text on failure.
std::optional<Signal> loadWave(const std::string& path, std::string* error = nullptr);

// The strongest frequency in `samples` (Hann-windowed FFT with interpolation between bins);
// 0 for silence or fewer than 64 samples.
double dominantFrequency(std::span<const float> samples, uint32_t rate);

// The loud part: from the first to the last 10 ms window whose RMS reaches `threshold`, and how
// much of it is loud (a feed that stalled for a moment leaves a quiet hole inside the span).
struct Span {
  double start = 0;  // seconds
  double end = 0;
  double loudSeconds = 0;
  double duration() const { return end - start; }
};
std::optional<Span> loudSpan(std::span<const float> samples, uint32_t rate, double threshold = 0.05);

// The first sample at or after `from` whose magnitude reaches `threshold`: a click on silence.
std::optional<uint64_t> findClick(std::span<const float> samples, double threshold = 0.3, uint64_t from = 0);

// ---- a recording held against the signal it should contain

// Where a recording departs from its reference: silence put in (a playback stream that ran dry) or
// frames left out (a capture stream that overflowed), or a stretch that holds neither.
struct Dropout {
  double at = 0;      // where in the reference the recording last matched before it, seconds
  double jumpMs = 0;  // how far the rest of the reference moved: + silence put in, - frames lost
};
struct Continuity {
  bool found = false;        // the start of the reference is in the recording
  double heldSeconds = 0;    // how much of the reference the recording holds, up to its last match
                             // (the reference's first and last 10 ms are not looked for)
  std::vector<Dropout> dropouts;
};
// Finds each 10 ms block of `reference` in `recorded` (both at `rate`) by normalised correlation and
// follows its offset. `reference` must be noise-like (noise() below) so a block matches in one place.
Continuity continuity(std::span<const float> recorded, std::span<const float> reference, uint32_t rate);

// The stretches of `recorded` that follow `reference` frame by frame, in the order heard, each found
// to the frame; between two of them lies a gap (neither) or a jump (the reference went on
// elsewhere: a step, a seek, a take inserted elsewhere). Both at `rate`; `reference` noise-like.
struct Stretch {
  size_t heardFrom = 0, heardTo = 0;          // in `recorded`, frames [from, to)
  size_t referenceFrom = 0, referenceTo = 0;  // the same frames' place in `reference`
};
std::vector<Stretch> stretches(std::span<const float> recorded, std::span<const float> reference, uint32_t rate);
// How many frames of `reference` the stretches hold, each counted once, in whatever order.
size_t framesHeld(const std::vector<Stretch>& stretches);
// How many frames of `samples` in [from, to) are silent: in runs of a millisecond or more under
// -40 dBFS. Between two stretches the finder leaves a few frames it cannot place, at
// full level, where one place ends and the other begins; only this part is silence.
size_t silentFrames(std::span<const float> samples, size_t from, size_t to, uint32_t rate);

// ---- signals to feed in

// A sine of `frequency` Hz at `amplitude` (0..1) in every channel.
std::vector<uint8_t> tone(const PcmFormat& format, double frequency, double seconds, double amplitude = 0.5);
// Noise, most of its power low in the band (so a resampling server passes it nearly whole), the
// same in every channel; the same `seed` gives the same noise.
std::vector<uint8_t> noise(const PcmFormat& format, double seconds, double amplitude = 0.5, uint32_t seed = 1);
// Silence with one full-scale frame at `clickFrame`.
std::vector<uint8_t> click(const PcmFormat& format, uint64_t frames, uint64_t clickFrame);
// Frame i holds a pattern that names i (so a lost, doubled or moved frame shows).
std::vector<uint8_t> counting(const PcmFormat& format, uint64_t frames, uint64_t firstIndex = 0);
// A canonical RIFF WAVE file of `pcm` in `format` (wave_bytes.h); false on failure.
bool writeWave(const std::string& path, const PcmFormat& format, std::span<const uint8_t> pcm);

}  // namespace signal_analysis
