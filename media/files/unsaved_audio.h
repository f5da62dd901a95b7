#pragma once
// Where audio that was never saved is kept: the folder "未保存" in the working folder, or, when
// that folder takes no files (read-only, full, gone), "未保存" in the program's state folder, and
// as a last resort for what no spool holds, "未保存" in a folder of ours in the temporary folder.
// Kept copies and spools are named by the time they were written ("2026-12-20 07-12-33.wav"),
// with " (2)" and on when that name is taken: a name is taken by creating the file.
// Nothing here asks the user anything: failures are told on standard error.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "media/core/device_error.h"
#include "media/core/wave_format.h"
#include "media/files/element.h"

inline constexpr char kUnsavedFolderName[] = "未保存";

// Any thread. "$XDG_STATE_HOME/ternwick", or "$HOME/.local/state/ternwick" when that is unset or not absolute.
std::string defaultStateFolder();

// Any thread. "$TMPDIR/ternwick-UID" ("/tmp/..." when TMPDIR is unset or not absolute): where
// unsaved audio goes when neither the working folder nor the state folder takes it.
std::string defaultTemporaryFolder();

// Any thread. Makes `folder` when needed, and its missing parents too with `makeParents` (private
// to the user where we make them). Fails when it is not a folder that takes new files.
DeviceError prepareFolder(const std::string& folder, bool makeParents, std::string* detail);

// Window thread only. Told of each wave file that audio was kept in (`recovered`: made from a spool
// an earlier run left behind), beside the line on standard error: the desktop's notification.
using KeptAudioListener = std::function<void(const std::string& path, bool recovered)>;

class UnsavedAudioStore {
 public:
  // Window thread only.
  // The working folder's "未保存" is left out when it is a symbolic link or not a folder (said on
  // standard error): it is not followed. With a `temporaryFolder`, its "未保存" is the last resort
  // of a keep (spools never go there: a full disk leaves the take in memory).
  UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                    const std::string& temporaryFolder = {}, KeptAudioListener listener = {});

  struct Folder {
    std::string path;
    bool makeParents;  // the state folder's parents may be missing; a working folder that is gone stays gone
    bool temporary;    // in the temporary folder: for a keep only, in a folder of ours alone
  };
  // Any thread (it never changes). The folders to write into, in the order tried.
  const std::vector<Folder>& folders() const { return folders_; }

  // Window thread only. Writes `pcm` as a wave file in `format`, named by the time now, into the
  // first folder that takes it, atomically like a save; `kept` receives its path. Fails when no
  // folder took it, with every folder's reason in `detail`. The temporary folder is tried only
  // with `temporaryToo`: it is for what no other folder takes, since it may not outlive a restart.
  DeviceError keep(const WaveFormat& format, const Element& pcm,
                   std::string* kept, std::string* detail, bool temporaryToo = false) const;

  // Window thread only, at start-up. Every spool left behind in either folder becomes a wave file
  // of what it holds, or goes when it holds nothing; returns the wave files made.
  std::vector<std::string> recoverSpools() const;

  // Window thread only. Tells the listener of a wave file made of kept audio elsewhere (a spool
  // made playable where it stopped growing).
  void announce(const std::string& path) const {
    if (listener_) listener_(path, false);
  }

 private:
  std::vector<Folder> folders_;
  KeptAudioListener listener_;
};
