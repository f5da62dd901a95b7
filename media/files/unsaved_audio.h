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
#include "media/core/posix_file.h"
#include "media/core/texts.h"
#include "media/core/wave_format.h"
#include "media/files/element.h"

// Any thread. "$XDG_STATE_HOME/ternwick", or "$HOME/.local/state/ternwick" when that is unset or
// not absolute, with the home folder from the password database when HOME is unset or not
// absolute; empty (and said on standard error) when there is none: no folder relative to where
// the program happens to start.
std::string defaultStateFolder();

// Any thread. "$TMPDIR/ternwick-UID" ("/tmp/..." when TMPDIR is unset or not absolute): where
// unsaved audio goes when neither the working folder nor the state folder takes it.
std::string defaultTemporaryFolder();

// Window thread only. Told of each wave file that audio was kept in (`recovered`: made from a spool
// an earlier run left behind), beside the line on standard error: the desktop's notification.
using KeptAudioListener = std::function<void(const std::string& path, bool recovered)>;

class UnsavedAudioStore {
 public:
  // Window thread only.
  // The working folder's "未保存" is never opened when it is a symbolic link, not a folder or not
  // ours alone (said once on standard error): it stays in folders() so that what tells of a
  // take with no spool names it. With a `temporaryFolder`, its "未保存" is the last resort
  // of a keep (spools never go there: a full disk leaves the take in memory).
  UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                    const std::string& temporaryFolder = {}, KeptAudioListener listener = {});

  struct Folder {
    std::string path;  // base + "/" + ours
    std::string base;  // the part the user named, followed as it is
    std::string ours;  // the folders we add below it: each opened without following links, and checked
    bool makeParents;  // the state folder's parents may be missing; a working folder that is gone stays gone
    bool temporary;    // in the temporary folder: for a keep only, in a folder of ours alone
    DeviceError refused = DeviceError::kNone;  // found not ours when the store was made: never opened
    std::string refusal;                       // then the technical facts of why
  };
  // Any thread. Opens `folder`, made when missing, as a folder of ours that takes new files
  // (own_folder.h); on failure `error` and `detail` say why.
  static FileDescriptor openFolder(const Folder& folder, DeviceError* error, std::string* detail);
  // Any thread (it never changes). The folders to write into, in the order tried.
  const std::vector<Folder>& folders() const { return folders_; }

  // Window thread only. Writes `pcm` as a wave file in `format`, named by the time now, into the
  // first folder that takes it, atomically like a save; `kept` receives its path. Fails when no
  // folder took it, with every folder's reason in `detail`. The temporary folder is tried only
  // with `temporaryToo`: it is for what no other folder takes, since it may not outlive a restart.
  DeviceError keep(const WaveFormat& format, const Element& pcm,
                   std::string* kept, std::string* detail, bool temporaryToo = false) const;

  // Any thread (it reads folders() only and tells no listener), at start-up: every spool left
  // behind in a folder of ours becomes a wave file of what it holds, or goes when it holds
  // nothing; returns the wave files made, for the window thread to announce. A folder that is
  // not ours is left as it is, said in one line on standard error; so is a spool another
  // running instance still holds.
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
