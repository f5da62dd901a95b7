#include "media/files/unsaved_keeper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "media/core/error_log.h"
#include "media/core/posix_file.h"
#include "media/files/spool_file.h"
#include "media/core/texts.h"

std::vector<UnsavedAudioStore::Folder> UnsavedAudioKeeper::spoolFolders() const {
  std::vector<UnsavedAudioStore::Folder> folders;
  if (store_) {
    for (const auto& folder : store_->folders()) {
      if (!folder.temporary) folders.push_back(folder);
    }
  }
  return folders;
}

void UnsavedAudioKeeper::shift(std::vector<Range>* holds, uint64_t at, uint64_t frames) {
  std::vector<Range> moved;
  for (const Range& r : *holds) {
    if (at <= r.from) {
      moved.push_back({r.from + frames, r.frames});
    } else if (at < r.from + r.frames) {
      // In this order: a take awaiting its spools keeps its ranges in take order.
      moved.push_back({r.from, at - r.from});
      moved.push_back({at + frames, r.from + r.frames - at});
    } else {
      moved.push_back(r);
    }
  }
  *holds = std::move(moved);
}

void UnsavedAudioKeeper::addSpool(const std::string& path, Range range) {
  // A spool goes on across the takes that seeks while recording cut: one entry holds them all.
  const auto same = std::find_if(spools_.begin(), spools_.end(), [&](const Spool& s) { return s.path == path; });
  if (same != spools_.end()) {
    same->holds.push_back(range);
  } else {
    spools_.push_back({path, {range}});
  }
}

void UnsavedAudioKeeper::tookFrames(uint64_t at, uint64_t frames, const std::vector<SpoolPart>& spools) {
  recorded_ += frames;
  // The take went in at `at`: what spools held after it moved on, and so do the takes awaiting
  // their spools.
  for (Spool& spool : spools_) shift(&spool.holds, at, frames);
  for (std::vector<Range>& take : spooledLater_) shift(&take, at, frames);
  for (const SpoolPart& part : spools) addSpool(part.path, {at + part.firstFrame, part.frames});
}

void UnsavedAudioKeeper::tookFramesSpooledLater(uint64_t at, uint64_t frames) {
  tookFrames(at, frames, {});
  spooledLater_.push_back({Range{at, frames}});
}

void UnsavedAudioKeeper::spooledLater(const std::vector<std::vector<SpoolPart>>& spools) {
  for (size_t i = 0; i < spools.size() && i < spooledLater_.size(); ++i) {
    const std::vector<Range>& take = spooledLater_[i];
    for (const SpoolPart& part : spools[i]) {
      // The part's frames of the take, found in the element range by range.
      uint64_t skip = part.firstFrame;
      uint64_t left = part.frames;
      for (const Range& r : take) {
        if (left == 0) break;
        if (skip >= r.frames) {
          skip -= r.frames;
          continue;
        }
        const uint64_t n = std::min(left, r.frames - skip);
        addSpool(part.path, {r.from + skip, n});
        left -= n;
        skip = 0;
      }
    }
  }
  spooledLater_.clear();
}

void UnsavedAudioKeeper::saved(uint64_t runningTake) {
  saved_ = recorded_ + runningTake;
  removeSpools();
}

void UnsavedAudioKeeper::removeSpools() {
  for (const Spool& spool : spools_) {
    ::unlink(spool.path.c_str());
    releaseSpool(spool.path);
    // A folder that held only spools is not left behind empty; one with kept files stays.
    ::rmdir(folderOf(spool.path).c_str());
  }
  spools_.clear();
}

bool UnsavedAudioKeeper::keepByFinishingSpool(uint64_t elementFrames) {
  if (spools_.size() != 1 || spools_[0].holds.size() != 1) return false;
  const Range& whole = spools_[0].holds[0];
  if (whole.from != 0 || whole.frames != elementFrames || !spools_[0].path.ends_with(kSpoolExtension)) return false;
  // Our own hold on the finished spool would make the recovery take it for another instance's.
  releaseSpool(spools_[0].path);
  SpoolRecovery outcome = SpoolRecovery::kBusy;
  std::string made;
  std::string detail;
  if (recoverSpool(spools_[0].path, &outcome, &made, &detail) != DeviceError::kNone || outcome != SpoolRecovery::kMade) {
    return false;
  }
  logError(kUnsavedKeptLog, ErrorDetail().path(made).str());
  store_->announce(made);
  spools_.clear();  // it is the kept file now, and stays
  return true;
}

std::vector<UnsavedAudioKeeper::Range> UnsavedAudioKeeper::makeSpoolsPlayable() {
  std::vector<Range> held;
  std::vector<Spool> left;
  for (Spool& spool : spools_) {
    struct stat st;
    if (::lstat(spool.path.c_str(), &st) != 0) continue;  // gone: it holds nothing any more
    if (spool.path.ends_with(kSpoolExtension)) {
      releaseSpool(spool.path);
      SpoolRecovery outcome = SpoolRecovery::kBusy;
      std::string made;
      std::string detail;
      if (recoverSpool(spool.path, &outcome, &made, &detail) != DeviceError::kNone) {
        // Still a spool: the next start tries again; what it holds is on disk all the same.
        logError(kSpoolNotRecoveredLog, ErrorDetail().path(spool.path).more(detail).str());
      } else if (outcome == SpoolRecovery::kMade) {
        logError(kSpoolRecoveredLog, ErrorDetail().path(made).str());
        store_->announce(made);
        spool.path = made;
      } else if (outcome == SpoolRecovery::kRemoved) {
        continue;
      }
    }
    held.insert(held.end(), spool.holds.begin(), spool.holds.end());
    left.push_back(std::move(spool));
  }
  spools_ = std::move(left);
  return held;
}

namespace {

// The bytes of `parts` outside the byte ranges `held` (sorted, not overlapping), as pieces.
UnsavedAudioKeeper::Parts without(const UnsavedAudioKeeper::Parts& parts,
                                  const std::vector<std::pair<uint64_t, uint64_t>>& held) {
  UnsavedAudioKeeper::Parts rest;
  uint64_t at = 0;
  for (const auto& [from, to] : held) {
    if (from > at) rest.append(parts.slice(at, from));
    at = std::max(at, to);
  }
  rest.append(parts.slice(at, parts.bytes()));
  return rest;
}

}  // namespace

bool UnsavedAudioKeeper::keep(const WaveFormat& format, const std::function<Parts()>& parts) {
  if (!store_) return true;
  try {
    if (hasUnsaved(0)) {
      const Parts all = parts();
      if (keepByFinishingSpool(all.bytes() / format.bytesPerFrame())) {
        recorded_ = saved_ = 0;
        return true;
      }
      std::string kept;
      std::string detail;
      if (store_->keep(format, all, &kept, &detail) == DeviceError::kNone) {
        logError(kUnsavedKeptLog, ErrorDetail().path(kept).str());
      } else {
        // No folder takes the whole (a full disk): the spools are the recording up to where each
        // stopped growing, and only the rest needs a place, the temporary folder's as a last one.
        const uint64_t bpf = format.bytesPerFrame();
        std::vector<std::pair<uint64_t, uint64_t>> held;
        for (const Range& r : makeSpoolsPlayable()) held.emplace_back(r.from * bpf, (r.from + r.frames) * bpf);
        std::sort(held.begin(), held.end());
        const Parts rest = without(all, held);
        if (rest.bytes() > 0) {
          std::string restKept;
          std::string why;
          if (store_->keep(format, rest, &restKept, &why, true) != DeviceError::kNone) {
            logError(kUnsavedNotKeptLog, detail + "; " + why);
            return false;
          }
          logError(kUnsavedRestKeptLog, ErrorDetail().path(restKept).more(detail).str());
        }
        // What the spools hold stays in them, now wave files of their own.
        spools_.clear();
      }
    }
    removeSpools();
    recorded_ = saved_ = 0;
    return true;
  } catch (const std::exception& e) {
    logError(kUnsavedNotKeptLog, ErrorDetail().text(e.what()).str());
    return false;
  }
}
