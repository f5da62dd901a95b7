#include "media/unsaved_keeper.h"

#include <unistd.h>

#include <exception>

#include "media/error_log.h"
#include "media/posix_file.h"
#include "media/texts.h"

std::vector<UnsavedAudioStore::Folder> UnsavedAudioKeeper::spoolFolders() const {
  return store_ ? store_->folders() : std::vector<UnsavedAudioStore::Folder>{};
}

void UnsavedAudioKeeper::tookFrames(uint64_t frames, const std::string& spool) {
  recorded_ += frames;
  if (!spool.empty()) spools_.push_back(spool);
}

void UnsavedAudioKeeper::saved(uint64_t runningTake) {
  saved_ = recorded_ + runningTake;
  removeSpools();
}

void UnsavedAudioKeeper::removeSpools() {
  for (const std::string& spool : spools_) {
    ::unlink(spool.c_str());
    // A folder that held only spools is not left behind empty; one with kept files stays.
    ::rmdir(folderOf(spool).c_str());
  }
  spools_.clear();
}

void UnsavedAudioKeeper::keep(const WaveFormat& format, const std::function<Parts()>& parts) {
  if (!store_) return;
  try {
    if (hasUnsaved(0)) {
      std::string kept;
      std::string detail;
      if (store_->keep(format, parts(), &kept, &detail) != DeviceError::kNone) {
        // The spools stay: the next start makes them into wave files.
        logError(kUnsavedNotKeptLog, detail);
        return;
      }
      logError(kUnsavedKeptLog, ErrorDetail().path(kept).str());
    }
    removeSpools();
    recorded_ = saved_ = 0;
  } catch (const std::exception& e) {
    logError(kUnsavedNotKeptLog, ErrorDetail().text(e.what()).str());
  }
}
