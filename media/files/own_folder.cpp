/*
 * Opens a folder by walking down from a base the user named, holding a descriptor at each step so
 * that a check and the next open concern the same directory, whatever happens to the names
 * meanwhile. openOwnFolder opens the base with links followed, then passes each further name to
 * openStep, which opens it relative to its parent and puts it through notOurFolderReason. The
 * first failure ends the walk with an invalid descriptor, `error` and `detail` telling what went
 * wrong and where.
 */
#include "media/files/own_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "media/core/error_log.h"
#include "media/files/wave_file.h"

std::string notOurFolderReason(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != ::geteuid()) return "owned by uid " + std::to_string(st.st_uid) + ", not by us";
  // Others who may write here could take or replace what we put in; the sticky bit stops that.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return "writable by others and not sticky";
  }
  return {};
}

std::string notOurFileReason(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != ::geteuid()) return "owned by uid " + std::to_string(st.st_uid) + ", not by us";
  return {};
}

namespace {

DeviceError failed(const std::string& path, const char* call, int err, std::string* detail) {
  *detail = ErrorDetail().call(call).errnum(err).path(path).str();
  return saveErrorFromErrno(err);
}

// The folder `name` inside `at` (a folder checked already), not followed when it is a link.
FileDescriptor openStep(int at, const std::string& name, const std::string& path, DeviceError* error,
                        std::string* detail) {
  FileDescriptor fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    // Kept because the fstatat below can overwrite errno.
    const int err = errno;
    struct stat st;
    // With O_DIRECTORY and O_NOFOLLOW together a link can fail as ENOTDIR just as a plain file
    // does, so the entry itself is looked at to tell them apart.
    if ((err == ELOOP || err == ENOTDIR) && ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool link = S_ISLNK(st.st_mode);
      *detail = ErrorDetail().path(path).text(link ? "a symbolic link, not followed" : "not a folder").str();
      *error = link ? DeviceError::kSaveFolderNotOurs : DeviceError::kSaveFolderMissing;
    } else {
      *error = failed(path, "open", err, detail);
    }
    return FileDescriptor();
  }
  struct stat st;
  // Asks the descriptor, not the name, which may by now lead elsewhere.
  if (::fstat(fd.get(), &st) != 0) {
    *error = failed(path, "fstat", errno, detail);
    return FileDescriptor();
  }
  if (const std::string why = notOurFolderReason(st); !why.empty()) {
    *detail = ErrorDetail().path(path).text(why).str();
    *error = DeviceError::kSaveFolderNotOurs;
    return FileDescriptor();
  }
  return fd;
}

// Each missing folder of `path` in turn, following what is there: the user named it.
DeviceError makeWithParents(const std::string& path, std::string* detail) {
  // Starts at 1 so that a leading slash is not taken as a folder: "/a/b" makes "/a" at 2, then
  // "/a/b" at 4.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failed(part, "mkdir", errno, detail);
  }
  return DeviceError::kNone;
}

}  // namespace

FileDescriptor openOwnFolder(const std::string& base, const std::string& ours, bool makeBase, bool make,
                             bool writable, DeviceError* error, std::string* detail) {
  *error = makeBase ? makeWithParents(base, detail) : DeviceError::kNone;
  if (*error != DeviceError::kNone) return FileDescriptor();
  FileDescriptor fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = failed(base, "open", errno, detail);
    return fd;
  }
  std::string path = base;
  for (size_t from = 0; from < ours.size();) {
    // The last part has no slash after it, so npos is cut to the size and `from` ends past it;
    // "a//b" gives "a", an empty name that is skipped, then "b".
    const size_t to = std::min(ours.find('/', from), ours.size());
    const std::string name = ours.substr(from, to - from);
    from = to + 1;
    if (name.empty()) continue;
    path += "/" + name;
    // EEXIST goes on to openStep, which judges whatever already has the name.
    if (make && ::mkdirat(fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = failed(path, "mkdir", errno, detail);
      return FileDescriptor();
    }
    fd = openStep(fd.get(), name, path, error, detail);
    if (!fd.valid()) return fd;
  }
  // A read-only mount says so here (EROFS), before any file is tried.
  if (writable && ::faccessat(fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    *error = failed(path, "access", errno, detail);
    return FileDescriptor();
  }
  *error = DeviceError::kNone;
  return fd;
}

FileDescriptor openOwnFolder(const std::string& path, DeviceError* error, std::string* detail) {
  // One part and no flags, so nothing is made.
  return openOwnFolder(folderOf(path), baseNameOf(path), false, false, false, error, detail);
}
