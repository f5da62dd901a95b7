#pragma once
// The device's bookkeeping of audio that was never saved: how many frames were recorded into the
// open element and how many of them the last save held, the spools of the takes no save has
// covered yet, and the store that keeps the rest before the element is dropped. Window thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/unsaved_audio.h"
#include "media/wave_format.h"

class UnsavedAudioKeeper {
 public:
  // From now on audio recorded and never saved is kept in `store`, and takes are spooled there.
  // Without a store (tests, tools) nothing is kept.
  void setStore(std::unique_ptr<UnsavedAudioStore> store) { store_ = std::move(store); }
  // The folders a take is spooled into, in the order tried; none without a store.
  std::vector<UnsavedAudioStore::Folder> spoolFolders() const;

  // A new element is open: nothing in it is recorded yet.
  void opened() { recorded_ = saved_ = 0; }
  // A take of `frames` was spliced into the element; `spool` (empty: none) holds it on disk.
  void tookFrames(uint64_t frames, const std::string& spool);
  // Whether the element holds audio recorded since it was opened or saved, with `runningTake`
  // frames of a take still being recorded.
  bool hasUnsaved(uint64_t runningTake) const { return recorded_ + runningTake > saved_; }
  // A save held every finished take and `runningTake` frames of the running one: their spools go
  // (a running take keeps its own until it stops).
  void saved(uint64_t runningTake);
  using Parts = std::vector<std::span<const uint8_t>>;
  // The element is about to be dropped: its unsaved audio, `parts()` in `format`, is written to
  // the store and the spools it makes redundant go. A failure (memory for the parts too) is told
  // on standard error and stops nothing; the spools then stay for the next start.
  void keep(const WaveFormat& format, const std::function<Parts()>& parts);

 private:
  void removeSpools();

  std::unique_ptr<UnsavedAudioStore> store_;
  uint64_t recorded_ = 0;  // frames recorded into the element since it was opened
  uint64_t saved_ = 0;     // of those, the ones the last save held
  std::vector<std::string> spools_;
};
