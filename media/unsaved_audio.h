#pragma once
// Where audio that was never saved is kept: the folder "未保存" in the working folder, or, when
// that folder takes no files (read-only, full, gone), "未保存" in the program's state folder.
// Kept copies and spools are named by the time they were written ("2026-12-20 07-12-33.wav").
// Nothing here asks the user anything: failures are told on standard error.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "media/device_error.h"
#include "media/wave_format.h"

inline constexpr char kUnsavedFolderName[] = "未保存";

// Any thread. "$XDG_STATE_HOME/ternwick", or "$HOME/.local/state/ternwick" when that is unset or not absolute.
std::string defaultStateFolder();

// Any thread. Makes `folder` when needed, and its missing parents too with `makeParents` (private
// to the user where we make them). Fails when it is not a folder that takes new files.
DeviceError prepareFolder(const std::string& folder, bool makeParents, std::string* detail);

// Window thread only. Told of each wave file that audio was kept in (`recovered`: made from a spool
// an earlier run left behind), beside the line on standard error: the desktop's notification.
using KeptAudioListener = std::function<void(const std::string& path, bool recovered)>;

class UnsavedAudioStore {
 public:
  // Window thread only.
  UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                    KeptAudioListener listener = {});

  struct Folder {
    std::string path;
    bool makeParents;  // the state folder's parents may be missing; a working folder that is gone stays gone
  };
  // Any thread (it never changes). The folders to write into, in the order tried.
  const std::vector<Folder>& folders() const { return folders_; }

  // Window thread only. Writes `parts` as a wave file in `format`, named by the time now, into the
  // first folder that takes it, atomically like a save; `kept` receives its path. Fails when no
  // folder took it, with every folder's reason in `detail`.
  DeviceError keep(const WaveFormat& format, std::span<const std::span<const uint8_t>> parts,
                   std::string* kept, std::string* detail) const;

  // Window thread only, at start-up. Every spool left behind in either folder becomes a wave file
  // of what it holds, or goes when it holds nothing; returns the wave files made.
  std::vector<std::string> recoverSpools() const;

 private:
  std::vector<Folder> folders_;
  KeptAudioListener listener_;
};
