#pragma once
// The device's bookkeeping of audio that was never saved: how many frames were recorded into the
// open element and how many of them the last save held, the spools of the takes no save has
// covered yet (and which frames of the element each holds), and the store that keeps the rest
// before the element is dropped. Window thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/files/unsaved_audio.h"
#include "media/core/wave_format.h"

class UnsavedAudioKeeper {
 public:
  // From now on audio recorded and never saved is kept in `store`, and takes are spooled there.
  // Without a store (tests, tools) nothing is kept.
  void setStore(std::unique_ptr<UnsavedAudioStore> store) { store_ = std::move(store); }
  // The folders a take is spooled into, in the order tried; none without a store.
  std::vector<UnsavedAudioStore::Folder> spoolFolders() const;

  // A new element is open: nothing in it is recorded yet.
  void opened() {
    recorded_ = saved_ = 0;
    spooledLater_.clear();
  }
  // Frames [firstFrame, firstFrame + frames) of a take, held on disk in the spool at `path`.
  struct SpoolPart {
    std::string path;
    uint64_t firstFrame = 0;
    uint64_t frames = 0;
  };
  // A take of `frames` was spliced into the element at frame `at`; `spools` hold it on disk.
  void tookFrames(uint64_t at, uint64_t frames, const std::vector<SpoolPart>& spools);
  // A take cut by a seek while recording was spliced in like that, but where its frames are on
  // disk is known only once the recording stops: what the spool did not have at the cut is
  // written after it, into that spool or the next, or into none when the disk is full.
  void tookFramesSpooledLater(uint64_t at, uint64_t frames);
  // The recording stopped: `spools[i]` hold the i-th take given to tookFramesSpooledLater since
  // (frames counted from that take's first).
  void spooledLater(const std::vector<std::vector<SpoolPart>>& spools);
  // Whether the element holds audio recorded since it was opened or saved, with `runningTake`
  // frames of a take still being recorded.
  bool hasUnsaved(uint64_t runningTake) const { return recorded_ + runningTake > saved_; }
  // A save held every finished take and `runningTake` frames of the running one: their spools go
  // (a running take keeps its own until it stops).
  void saved(uint64_t runningTake);
  using Parts = Element;
  // The element is about to be dropped: its unsaved audio, `parts()` in `format`, is written to
  // the store and the spools it makes redundant go. When no folder takes the whole of it (a full
  // disk), the spools stay, made into wave files, and the rest of the element is kept wherever it
  // fits. False when some of it could go nowhere (told on standard error): it is then only in
  // the element, and the spools stay for the next start. A failure of memory for the parts too.
  bool keep(const WaveFormat& format, const std::function<Parts()>& parts);

 private:
  struct Range {
    uint64_t from;  // element frames
    uint64_t frames;
  };
  struct Spool {
    std::string path;
    std::vector<Range> holds;  // where its frames are in the element now
  };
  // What a take spliced in at `at` makes of `holds`: those after it move on, one it landed in
  // is now in two.
  static void shift(std::vector<Range>* holds, uint64_t at, uint64_t frames);
  void addSpool(const std::string& path, Range range);
  void removeSpools();
  // The element is one take whose spool holds all of it: that spool, made a wave file in place,
  // is what is kept, and nothing is copied. False when it is not so, or the spool could not be
  // made one (then the element is kept as ever).
  bool keepByFinishingSpool(uint64_t elementFrames);
  // Makes each spool still there a wave file in place; returns the element's frames they hold.
  std::vector<Range> makeSpoolsPlayable();

  std::unique_ptr<UnsavedAudioStore> store_;
  uint64_t recorded_ = 0;  // frames recorded into the element since it was opened
  uint64_t saved_ = 0;     // of those, the ones the last save held
  std::vector<Spool> spools_;
  std::vector<std::vector<Range>> spooledLater_;  // where each take awaiting its spools is, in take order
};
