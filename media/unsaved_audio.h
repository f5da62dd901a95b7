#pragma once
// Where audio that was never saved is kept: the folder "未保存" in the working folder, or, when
// that folder takes no files (read-only, full, gone), "未保存" in the program's state folder.
// Kept copies and spools are named by the time they were written ("2026-12-20 07-12-33.wav").
// Nothing here asks the user anything: failures are told on standard error.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "media/wave_format.h"

inline constexpr char kUnsavedFolderName[] = "未保存";

// Any thread. "$XDG_STATE_HOME/ternwick", or "$HOME/.local/state/ternwick" when that is unset or not absolute.
std::string defaultStateFolder();

// Any thread. Makes `folder` when needed, and its missing parents too with `makeParents` (private to the user
// where we make them). False with the reason when it is not a folder that takes new files.
bool prepareFolder(const std::string& folder, bool makeParents, std::string* why);

// Any thread. "2026-12-20 07-12-33", local time.
std::string timeName(std::time_t when);

// Any thread. `folder/stem ext`, or with " (2)", " (3)", ... before `ext` when that name is taken.
std::string freeName(const std::string& folder, const std::string& stem, const std::string& ext);

// Any thread. One line on standard error, written whole.
void reportUnsaved(const std::string& line);

class UnsavedAudioStore {
 public:
  // Window thread only.
  UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder);

  struct Folder {
    std::string path;
    bool makeParents;  // the state folder's parents may be missing; a working folder that is gone stays gone
  };
  // Any thread (it never changes). The folders to write into, in the order tried.
  const std::vector<Folder>& folders() const { return folders_; }

  // Window thread only. Writes `parts` as a wave file in `format`, named by the time now, into the
  // first folder that takes it, atomically like a save. Returns its path; empty when no folder
  // took it, with every folder's reason in `why`.
  std::string keep(const WaveFormat& format, std::span<const std::span<const uint8_t>> parts,
                   std::string* why) const;

  // Window thread only, at start-up. Every spool left behind in either folder becomes a wave file
  // of what it holds, or goes when it holds nothing; returns the wave files made.
  std::vector<std::string> recoverSpools() const;

 private:
  std::vector<Folder> folders_;
};
