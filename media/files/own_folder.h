#pragma once
// Folders that are ours alone: unsaved audio is spooled into, kept into and recovered from a
// folder only when it is owned by the user we run as (geteuid(), so the check means something
// as root too) and nobody else may write to it, save where it is sticky, as /tmp is, so no one
// else can rename or remove what we put there. The part of a path the user named (the working
// folder, XDG_STATE_HOME, HOME, TMPDIR) is followed as given; every folder we add below it is
// opened one step at a time with O_NOFOLLOW from the descriptor of the one checked before it,
// so a link someone planted there is never followed. Any thread (plain functions).
#include <sys/stat.h>

#include <string>

#include "media/core/device_error.h"
#include "media/core/posix_file.h"

// Why a folder we opened is not ours to fill, or empty when it is.
std::string notOurFolderReason(const struct stat& st);
// Why a file in one of our folders is not ours to open, rewrite or remove, or empty when it is:
// a regular file of the user we run as.
std::string notOurFileReason(const struct stat& st);

// Opens `base + "/" + ours` as a folder of ours: `base` as the user named it (made with its
// parents first when `makeBase`), then each part of `ours` (made when `make`, private to us),
// never following a link, each checked with notOurFolderReason. With `writable`, the last must
// also take new files. On failure `detail` says which folder and why (technical facts), and the
// code says what kind of failure it is.
FileDescriptor openOwnFolder(const std::string& base, const std::string& ours, bool makeBase, bool make,
                             bool writable, DeviceError* error, std::string* detail);
// Opens an existing folder at `path` as above, its last part alone checked and not followed: for
// a folder that was ours when a spool went into it.
FileDescriptor openOwnFolder(const std::string& path, DeviceError* error, std::string* detail);
