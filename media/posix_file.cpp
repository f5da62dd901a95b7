/*
 * Moves whole byte ranges through descriptors, splits paths and gives finished files a name in a
 * folder. Both writers share one loop that carries on after short or interrupted writes; reading
 * has its own, and their failures come back through an errno pointer. Placing a new file tries
 * numbered names in turn until the kernel accepts one, by hard link or by a rename that refuses to
 * replace.
 */
#include "media/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// One loop for write and pwrite: `put(data, bytes, done)` writes from `done` bytes in.
template <typename Put>
bool putAll(const uint8_t* data, size_t bytes, int* err, Put&& put) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t n = put(data + done, bytes - done, done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, and retrying it could spin forever, so it ends the loop as a
    // full disk.
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool writeAll(int fd, const uint8_t* data, size_t bytes, int* err) {
  return putAll(data, bytes, err, [fd](const uint8_t* p, size_t n, size_t) { return ::write(fd, p, n); });
}

bool pwriteAll(int fd, const uint8_t* data, size_t bytes, uint64_t offset, int* err) {
  return putAll(data, bytes, err, [fd, offset](const uint8_t* p, size_t n, size_t done) {
    return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
  });
}

// A short count means end of file when `*err` is 0 and a failed read otherwise; the bytes counted
// are valid either way. `err` may be null.
size_t preadAll(int fd, uint64_t offset, uint8_t* buffer, size_t bytes, int* err) {
  size_t done = 0;
  if (err) *err = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, buffer + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && err) *err = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// "a.wav" gives ".", "/a.wav" gives "/", and "/x/a.wav" gives "/x".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncFolder(const std::string& folder) {
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

std::string timeName(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

// With stem "a" and extension ".wav", n = 1 gives "a.wav" and n = 2 gives "a (2).wav".
std::string numberedName(const std::string& folder, const std::string& stem, const std::string& ext, int n) {
  return folder + "/" + stem + (n <= 1 ? std::string() : " (" + std::to_string(n) + ")") + ext;
}

bool placeAsNew(const std::string& from, const std::string& folder, const std::string& stem,
                const std::string& ext, std::string* placed, int* err) {
  // A name is taken by creating it, never checked first and taken after: two instances keeping
  // in the same second each get a file of their own.
  constexpr int kTries = 1000;
  bool links = true;
  for (int n = 1; n <= kTries; ++n) {
    const std::string name = numberedName(folder, stem, ext, n);
    if (links) {
      // The old name goes only after the new one exists, so the data is never without a name.
      if (::link(from.c_str(), name.c_str()) == 0) {
        ::unlink(from.c_str());
        *placed = name;
        return true;
      }
      if (errno == EEXIST) continue;
      if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        *err = errno;
        return false;
      }
      // The same n falls through to the rename below; later numbers skip the link attempt.
      links = false;  // a filesystem without hard links (FAT, some network ones)
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      *placed = name;
      return true;
    }
    if (errno != EEXIST) {
      *err = errno;
      return false;
    }
  }
  *err = EEXIST;
  return false;
}
