// libFuzzer target: the bytes become a file on disk, and the media player opens it as the File
// menu does, through the whole path of the wave-audio device. An open that fails must fail with an
// error; one that succeeds must hold exactly the frames the file's data chunk can give (a wave
// file), or whole frames (any other kind, which libsndfile reads).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/device/media_player.h"
#include "media/sound/virtual_backend.h"
#include "media/device/wave_audio_device.h"
#include "media/files/wave_file.h"

namespace {

// One file per fuzzing process, rewritten for every input and removed when the process exits.
class InputFile {
 public:
  InputFile() {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternwick-fuzz.XXXXXX";
    if (!::mkdtemp(dir_.data())) std::abort();
    path_ = dir_ + "/input.wav";
  }
  ~InputFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const std::string& inputPath() {
  static const InputFile file;
  return file.path();
}

void writeInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeInput(data, size);
  TMediaPlayer player(std::make_unique<VirtualBackend>());
  player.FileName = inputPath();
  try {
    player.Open();
  } catch (const EMCIDeviceError& e) {
    if (e.Message().empty() || player.IsOpen()) std::abort();
    return 0;
  }
  WaveAudioDevice& device = player.Device();
  const uint64_t bpf = device.format().bytesPerFrame();
  if (bpf == 0 || device.format().rate == 0) std::abort();
  // The element can never hold more than the file had; a compressed one no more than its samples
  // decode into (GSM 6.10, the densest we take, turns 65 bytes into 320 16-bit samples), and one
  // block more: libsndfile decodes a block cut short as a whole one (a block of IMA ADPCM, the
  // largest, is at most 64 KiB of 4-bit samples per channel, 256 KiB decoded).
  WaveLayout layout;
  std::string detail;
  const auto readAt = [&](uint64_t offset, uint8_t* buffer, size_t want) {
    const size_t n = offset < size ? std::min<size_t>(want, size - static_cast<size_t>(offset)) : 0;
    std::copy_n(data + offset, n, buffer);
    return n;
  };
  // Any other kind of audio file that libsndfile opened (FLAC, AIFF, ...) has no such bound: a
  // FLAC frame of constant samples is a few bytes. Its element holds whole frames all the same.
  const DeviceError walked = walkWaveChunks(readAt, size, &layout, &detail);
  if (walked != DeviceError::kNone && walked != DeviceError::kNotRiffWave) std::abort();
  const uint64_t most = walked != DeviceError::kNone ? UINT64_MAX
                        : layout.compressedTag != 0
                            ? uint64_t{size} * 10 + (uint64_t{256} << 10) * layout.format.channels
                            : uint64_t{size};
  const uint64_t bytes = device.lengthFrames() * bpf;
  if (bytes > most || device.elementBytes().size() != bytes) std::abort();
  (void)player.Length();
  player.SetPosition(player.Length() / 2);
  (void)player.Position();
  return 0;
}
