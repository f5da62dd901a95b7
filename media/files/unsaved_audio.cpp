#include "media/files/unsaved_audio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "media/core/error_log.h"
#include "media/core/posix_file.h"
#include "media/files/spool_file.h"
#include "media/core/texts.h"
#include "media/files/wave_file.h"

std::string defaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/ternwick";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/state/ternwick";
}

DeviceError prepareFolder(const std::string& folder, bool makeParents, std::string* detail) {
  // Each missing parent is made in turn; an existing one is left as it is.
  for (size_t at = makeParents ? 1 : folder.size(); at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int err = errno;
      *detail = ErrorDetail().call("mkdir").errnum(err).path(part).str();
      return saveErrorFromErrno(err);
    }
  }
  // Not followed when it is a link: a "未保存" that leads out of its folder is not ours to fill.
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *detail = ErrorDetail().path(folder).text(S_ISLNK(st.st_mode) ? "a symbolic link, not a folder" : "not a folder").str();
    return DeviceError::kSaveFolderMissing;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    *detail = ErrorDetail().call("access").errnum(err).path(folder).str();
    return saveErrorFromErrno(err);
  }
  return DeviceError::kNone;
}

std::string defaultTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/ternwick-" + std::to_string(::geteuid());
}

namespace {

// A folder in a place that others may write (the temporary folder) is ours only when we made it:
// a folder of ours, private to us, not a link someone put there.
bool ownFolder(const std::string& folder, std::string* detail) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 0077) == 0) {
    return true;
  }
  *detail = ErrorDetail().path(folder).text("not a private folder of ours").str();
  return false;
}

}  // namespace

UnsavedAudioStore::UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                                     const std::string& temporaryFolder, KeptAudioListener listener)
    : listener_(std::move(listener)) {
  const std::string working = workingFolder + "/" + kUnsavedFolderName;
  struct stat st;
  if (::lstat(working.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    // Never followed: what it leads to is not the working folder's. Said once; the state folder
    // takes what it would have.
    logError(kUnsavedFolderNotOursLog,
             ErrorDetail().path(working).text(S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder").str());
  } else {
    folders_.push_back({working, false, false});
  }
  folders_.push_back({stateFolder + "/" + kUnsavedFolderName, true, false});
  if (!temporaryFolder.empty()) folders_.push_back({temporaryFolder + "/" + kUnsavedFolderName, true, true});
}

DeviceError UnsavedAudioStore::keep(const WaveFormat& format, const Element& pcm,
                                    std::string* kept, std::string* detail, bool temporaryToo) const {
  DeviceError last = DeviceError::kSaveFailed;
  for (const auto& [folder, makeParents, temporary] : folders_) {
    if (temporary && !temporaryToo) continue;
    std::string reason;
    // In the temporary folder, our own folder there is made and checked before anything goes in.
    last = temporary ? prepareFolder(folderOf(folder), true, &reason) : DeviceError::kNone;
    if (last == DeviceError::kNone && temporary && !ownFolder(folderOf(folder), &reason)) {
      last = DeviceError::kSaveNoPermission;
    }
    if (last == DeviceError::kNone) last = prepareFolder(folder, makeParents, &reason);
    if (last == DeviceError::kNone) {
      const std::string path = numberedName(folder, timeName(std::time(nullptr)), ".wav", 1);
      std::string why;
      last = writeWaveFile(path, format, pcm, &why, kept);
      if (last == DeviceError::kNone) {
        if (listener_) listener_(*kept, false);
        return DeviceError::kNone;
      }
      reason = ErrorDetail().path(path).text(why.empty() ? deviceErrorText(last) : why).str();
    }
    if (!detail->empty()) *detail += "; ";
    *detail += reason;
  }
  return last;
}

std::vector<std::string> UnsavedAudioStore::recoverSpools() const {
  std::vector<std::string> made;
  for (const auto& [folder, makeParents, temporary] : folders_) {
    // The folder itself, never where a link put in its place leads.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    std::vector<std::string> spools;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name.size() > std::strlen(kSpoolExtension) && name.ends_with(kSpoolExtension)) {
        spools.push_back(folder + "/" + std::string(name));
      }
    }
    ::closedir(dir);
    for (const std::string& spool : spools) {
      SpoolRecovery outcome = SpoolRecovery::kBusy;
      std::string path;
      std::string detail;
      if (recoverSpool(spool, &outcome, &path, &detail) != DeviceError::kNone) {
        logError(kSpoolNotRecoveredLog, ErrorDetail().path(spool).more(detail).str());
        continue;
      }
      switch (outcome) {
        case SpoolRecovery::kMade:
          logError(kSpoolRecoveredLog, ErrorDetail().path(path).str());
          if (listener_) listener_(path, true);
          made.push_back(path);
          break;
        case SpoolRecovery::kRemoved:
          logError(kSpoolEmptyLog, ErrorDetail().path(spool).str());
          break;
        case SpoolRecovery::kBusy:
          break;
      }
    }
  }
  return made;
}
