#include "media/unsaved_audio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/device_error.h"
#include "media/spool_file.h"
#include "media/wave_file.h"

std::string defaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/ternwick";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/state/ternwick";
}

bool prepareFolder(const std::string& folder, bool makeParents, std::string* why) {
  // Each missing parent is made in turn; an existing one is left as it is.
  for (size_t at = makeParents ? 1 : folder.size(); at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = folder + ": not a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *why = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string timeName(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

std::string freeName(const std::string& folder, const std::string& stem, const std::string& ext) {
  std::string name = folder + "/" + stem + ext;
  struct stat st;
  for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n) {
    name = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
  }
  return name;
}

void reportUnsaved(const std::string& line) {
  const std::string whole = "ternwick: " + line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

UnsavedAudioStore::UnsavedAudioStore(const std::string& workingFolder, const std::string& stateFolder)
    : folders_{{workingFolder + "/" + kUnsavedFolderName, false}, {stateFolder + "/" + kUnsavedFolderName, true}} {}

std::string UnsavedAudioStore::keep(const WaveFormat& format, std::span<const std::span<const uint8_t>> parts,
                                    std::string* why) const {
  for (const auto& [folder, makeParents] : folders_) {
    std::string reason;
    if (prepareFolder(folder, makeParents, &reason)) {
      const std::string path = freeName(folder, timeName(std::time(nullptr)), ".wav");
      std::string detail;
      const DeviceError e = writeWaveFile(path, format, parts, &detail);
      if (e == DeviceError::kNone) return path;
      reason = path + ": " + (detail.empty() ? deviceErrorText(e) : detail);
    }
    if (!why->empty()) *why += "; ";
    *why += reason;
  }
  return {};
}

std::vector<std::string> UnsavedAudioStore::recoverSpools() const {
  std::vector<std::string> made;
  for (const auto& [folder, makeParents] : folders_) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    std::vector<std::string> spools;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name.size() > std::strlen(kSpoolExtension) && name.ends_with(kSpoolExtension)) {
        spools.push_back(folder + "/" + std::string(name));
      }
    }
    ::closedir(dir);
    for (const std::string& spool : spools) {
      std::string path;
      std::string why;
      switch (recoverSpool(spool, &path, &why)) {
        case SpoolRecovery::kMade:
          reportUnsaved("a recording left behind was made into " + path);
          made.push_back(path);
          break;
        case SpoolRecovery::kRemoved:
          reportUnsaved("removed " + spool + ": it held no audio");
          break;
        case SpoolRecovery::kBusy:
          break;
        case SpoolRecovery::kFailed:
          reportUnsaved("could not recover " + spool + ": " + why);
          break;
      }
    }
  }
  return made;
}
