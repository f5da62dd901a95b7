// A playback through the real backend in a process of its own, for the tests that stop the whole
// program (SIGSTOP, as a suspend does).
//   play_child FILE
// Plays FILE from its start to its end, polling ten times a second as the window does, and exits
// 0 when the play ended by itself, 1 when it did not within two minutes, 2 on an error.
#include <chrono>
#include <cstdio>
#include <thread>

#include "media/device/media_player.h"
#include "media/device/wave_audio_device.h"
#include "media/sound/pulse_backend.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  try {
    TMediaPlayer player(makePulseBackend());
    player.FileName = argv[1];
    player.Open();
    player.Play();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (player.Device().mode() != WaveAudioDevice::Mode::kIdle && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      player.Poll();
    }
    return player.Device().mode() == WaveAudioDevice::Mode::kIdle ? 0 : 1;
  } catch (const EMCIDeviceError& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 2;
  }
}
