/*
 * Finds a place for audio that no save covered and finishes what earlier runs left. keep() goes
 * through the folders in order, prepares each and stops at the first that takes the wave file.
 * recoverSpools() visits both folders, passes the spools it finds to recoverSpool() and collects
 * the paths made. Both tell the listener, if there is one, of each file that came out.
 */
#include "media/unsaved_audio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "media/error_log.h"
#include "media/posix_file.h"
#include "media/spool_file.h"
#include "media/texts.h"
#include "media/wave_file.h"

std::string defaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/ternwick";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the path starts at ".", so it depends on the current directory.
  return std::string(home && home[0] ? home : ".") + "/.local/state/ternwick";
}

DeviceError prepareFolder(const std::string& folder, bool makeParents, std::string* detail) {
  // Each missing parent is made in turn; an existing one is left as it is.
  for (size_t at = makeParents ? 1 : folder.size(); at <= folder.size(); ++at) {
    // With `makeParents`, "/a/b" makes "/a" and then "/a/b". Without it the loop starts at the
    // full length and makes the last folder only.
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      // Copied at once, because building the detail text may change errno.
      const int err = errno;
      *detail = ErrorDetail().call("mkdir").errnum(err).path(part).str();
      return saveErrorFromErrno(err);
    }
  }
  struct stat st;
  // mkdir also reports EEXIST when a plain file has the name, so the kind is checked here.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *detail = ErrorDetail().path(folder).text("not a folder").str();
    return DeviceError::kSaveFolderMissing;
  }
  // An existing folder may still be read-only; creating an entry needs both write and search
  // permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    *detail = ErrorDetail().call("access").errnum(err).path(folder).str();
    return saveErrorFromErrno(err);
  }
  return DeviceError::kNone;
}

UnsavedAudioStore::UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                                     KeptAudioListener listener)
    : folders_{{workingFolder + "/" + kUnsavedFolderName, false}, {stateFolder + "/" + kUnsavedFolderName, true}},
      listener_(std::move(listener)) {}

DeviceError UnsavedAudioStore::keep(const WaveFormat& format, std::span<const std::span<const uint8_t>> parts,
                                    std::string* kept, std::string* detail) const {
  DeviceError last = DeviceError::kSaveFailed;
  for (const auto& [folder, makeParents] : folders_) {
    std::string reason;
    last = prepareFolder(folder, makeParents, &reason);
    if (last == DeviceError::kNone) {
      const std::string path = freeName(folder, timeName(std::time(nullptr)), ".wav");
      std::string why;
      last = writeWaveFile(path, format, parts, &why);
      if (last == DeviceError::kNone) {
        *kept = path;
        if (listener_) listener_(path, false);
        return DeviceError::kNone;
      }
      // Writing can fail without a text of its own; the error code's text then stands in.
      reason = ErrorDetail().path(path).text(why.empty() ? deviceErrorText(last) : why).str();
    }
    // Reasons are appended to what `detail` already holds, so callers pass it empty. When the
    // first folder fails and the second succeeds, the first one's reason is still there beside
    // kNone.
    if (!detail->empty()) *detail += "; ";
    *detail += reason;
  }
  return last;
}

std::vector<std::string> UnsavedAudioStore::recoverSpools() const {
  std::vector<std::string> made;
  for (const auto& [folder, makeParents] : folders_) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as one never made, is passed over without a log line.
    if (!dir) continue;
    // The names are gathered before the work starts, because recovery renames and removes entries,
    // and readdir need not give a steady view of a folder that changes.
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
        // One spool that fails is logged and does not hold up the rest.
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
        // Someone still holds the spool, so it is left alone and not logged.
        case SpoolRecovery::kBusy:
          break;
      }
    }
  }
  return made;
}
