/*
 * Picks the folders where unsaved audio goes and writes it there, and turns leftover spools into
 * wave files. The constructor fixes the folder list once, in the order working, state, temporary,
 * and marks a working folder entry it found unusable; the other methods only read that list. A
 * keep walks it until one folder takes the file, gathering the reasons of those that did not.
 * Recovery walks the same list but goes through every folder, and hands back the paths made
 * instead of calling the listener.
 */
#include "media/files/unsaved_audio.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "media/core/error_log.h"
#include "media/core/posix_file.h"
#include "media/files/own_folder.h"
#include "media/files/spool_file.h"
#include "media/core/texts.h"
#include "media/files/wave_file.h"

namespace {

// The home folder the password database gives the user we run as; empty when it gives none.
std::string homeFromPasswordDatabase() {
  // sysconf gives -1 when the system names no limit, so 16384 bytes are the start then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // ERANGE means the entry did not fit. The buffer doubles up to 1 MiB: from 16384 bytes that is
  // six doublings, and the last call is made with the full 1048576.
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // The result is copied into a string here because pw_dir points into the local buffer. A user
  // without an entry leaves found null.
  return found && found->pw_dir && found->pw_dir[0] == '/' ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string defaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/ternwick";
  const char* home = std::getenv("HOME");
  const std::string homeFolder = home && home[0] == '/' ? std::string(home) : homeFromPasswordDatabase();
  if (homeFolder.empty()) {
    logError(kNoStateFolderLog, ErrorDetail().text("HOME is unset and the password database names no home folder for uid " +
                                                   std::to_string(::geteuid())).str());
    return {};
  }
  return homeFolder + "/.local/state/ternwick";
}

std::string defaultTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // The effective uid in the name keeps users who share one temporary folder apart: uid 1000 gets
  // /tmp/ternwick-1000.
  return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/ternwick-" + std::to_string(::geteuid());
}

FileDescriptor UnsavedAudioStore::openFolder(const Folder& folder, DeviceError* error, std::string* detail) {
  // A refusal recorded by the constructor is handed back without touching the disk, so a keep
  // still lists it among its reasons.
  if (folder.refused != DeviceError::kNone) {
    *error = folder.refused;
    *detail = folder.refusal;
    return FileDescriptor();
  }
  return openOwnFolder(folder.base, folder.ours, folder.makeParents, true, true, error, detail);
}

UnsavedAudioStore::UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder,
                                     const std::string& temporaryFolder, KeptAudioListener listener)
    : listener_(std::move(listener)) {
  // A "未保存" that is there and not ours (a link, a file, another user's) is never followed or
  // filled: said once, and the state folder takes what it would have.
  DeviceError error = DeviceError::kNone;
  std::string detail;
  const FileDescriptor working = openOwnFolder(workingFolder, kUnsavedFolderName, false, false, false, &error, &detail);
  struct stat st;
  const std::string workingUnsaved = workingFolder + "/" + kUnsavedFolderName;
  folders_.push_back({workingUnsaved, workingFolder, kUnsavedFolderName, false, false, DeviceError::kNone, {}});
  // An invalid descriptor alone could just mean that the folder does not exist yet, which is no
  // refusal. lstat tells the two apart, and sees a dangling link as something that is there.
  if (!working.valid() && ::lstat(workingUnsaved.c_str(), &st) == 0) {
    logError(kUnsavedFolderNotOursLog, detail);
    folders_.back().refused = error;
    folders_.back().refusal = detail;
  }
  // The state folder and ours in the temporary folder are made by us, so they are ours and
  // private unless someone else made them first; the folders they are in are the user's.
  const auto add = [&](const std::string& folder, bool temporary) {
    // defaultStateFolder gives an empty string when there is no home; the list then goes without
    // that entry.
    if (folder.empty()) return;
    folders_.push_back({folder + "/" + kUnsavedFolderName, folderOf(folder),
                        baseNameOf(folder) + "/" + kUnsavedFolderName, true, temporary, DeviceError::kNone, {}});
  };
  add(stateFolder, false);
  add(temporaryFolder, true);
}

DeviceError UnsavedAudioStore::keep(const WaveFormat& format, const Element& pcm,
                                    std::string* kept, std::string* detail, bool temporaryToo) const {
  DeviceError last = DeviceError::kSaveFailed;
  for (const Folder& folder : folders_) {
    if (folder.temporary && !temporaryToo) continue;
    std::string reason;
    const FileDescriptor fd = openFolder(folder, &last, &reason);
    // The error decides here, and last may still hold an earlier folder's failure, so openFolder
    // has to set it to kNone on success.
    if (last == DeviceError::kNone) {
      const std::string path = numberedName(folder.path, timeName(std::time(nullptr)), ".wav", 1);
      std::string why;
      last = writeWaveFile(path, format, pcm, &why, kept);
      if (last == DeviceError::kNone) {
        if (listener_) listener_(*kept, false);
        return DeviceError::kNone;
      }
      reason = ErrorDetail().path(path).text(why.empty() ? deviceErrorText(last) : why).str();
    }
    // Reasons are appended, never cleared, so the caller's string should start empty.
    if (!detail->empty()) *detail += "; ";
    *detail += reason;
  }
  return last;
}

namespace {

// The names of the spools in the folder open at `fd`, which stays open.
std::vector<std::string> spoolNamesIn(int fd) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate and the caller's stays
  // open.
  DIR* dir = ::fdopendir(::dup(fd));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    // The name must be longer than the extension, so a file called just ".spool" is passed over.
    // emplace_back copies it, since the view is good only until the next readdir.
    if (name.size() > std::strlen(kSpoolExtension) && name.ends_with(kSpoolExtension)) names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

std::vector<std::string> UnsavedAudioStore::recoverSpools() const {
  std::vector<std::string> made;
  for (const Folder& folder : folders_) {
    if (folder.refused != DeviceError::kNone) continue;  // said when the store was made
    DeviceError error = DeviceError::kNone;
    std::string detail;
    const FileDescriptor fd = openOwnFolder(folder.base, folder.ours, false, false, false, &error, &detail);
    if (!fd.valid()) {
      // One that is not there holds nothing; one that is there and not ours is never touched.
      struct stat st;
      if (::lstat(folder.path.c_str(), &st) == 0) logError(kUnsavedFolderNotRecoveredLog, detail);
      continue;
    }
    // The names are all read before the first recovery, as recovering renames and removes files in
    // this same folder.
    for (const std::string& name : spoolNamesIn(fd.get())) {
      const std::string spool = folder.path + "/" + name;
      SpoolRecovery outcome = SpoolRecovery::kBusy;
      std::string path;
      // One spool that fails is logged and skipped; the others still get their turn.
      if (recoverSpoolAt(fd.get(), folder.path, name, &outcome, &path, &detail) != DeviceError::kNone) {
        logError(kSpoolNotRecoveredLog, ErrorDetail().path(spool).more(detail).str());
        continue;
      }
      switch (outcome) {
        case SpoolRecovery::kMade:
          logError(kSpoolRecoveredLog, ErrorDetail().path(path).str());
          made.push_back(path);
          break;
        case SpoolRecovery::kRemoved:
          logError(kSpoolEmptyLog, ErrorDetail().path(spool).str());
          break;
        case SpoolRecovery::kNotOurs:
          logError(kSpoolNotOursLog, ErrorDetail().path(spool).more(detail).str());
          break;
        // Nothing is logged or returned: another instance is still writing this one.
        case SpoolRecovery::kBusy:
          break;
      }
    }
  }
  return made;
}
