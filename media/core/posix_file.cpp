#include "media/core/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <mutex>

#include <cerrno>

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
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// One loop for read and pread: `get(buffer, bytes, done)` reads from `done` bytes in.
template <typename Get>
size_t getAll(uint8_t* buffer, size_t bytes, int* err, Get&& get) {
  size_t done = 0;
  if (err) *err = 0;
  while (done < bytes) {
    const ssize_t n = get(buffer + done, bytes - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && err) *err = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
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

size_t preadAll(int fd, uint64_t offset, uint8_t* buffer, size_t bytes, int* err) {
  return getAll(buffer, bytes, err, [fd, offset](uint8_t* p, size_t n, size_t done) {
    return ::pread(fd, p, n, static_cast<off_t>(offset + done));
  });
}

size_t readAll(int fd, uint8_t* buffer, size_t bytes, int* err) {
  return getAll(buffer, bytes, err, [fd](uint8_t* p, size_t n, size_t) { return ::read(fd, p, n); });
}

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

std::string numberedName(const std::string& folder, const std::string& stem, const std::string& ext, int n) {
  return folder + "/" + stem + (n <= 1 ? std::string() : " (" + std::to_string(n) + ")") + ext;
}

namespace {

// The last number each name was placed under in this process: many files placed under one name
// (spools left behind from the same second) start past those, so each takes one try, not n.
std::mutex numbersLock;
std::map<std::string, int>& lastNumbers() {
  static std::map<std::string, int> numbers;
  return numbers;
}

}  // namespace

bool placeAsNew(const std::string& from, const std::string& folder, const std::string& stem,
                const std::string& ext, std::string* placed, int* err) {
  return placeAsNewAt(AT_FDCWD, from, folder, stem, ext, placed, err);
}

bool placeAsNewAt(int folderFd, const std::string& from, const std::string& folder, const std::string& stem,
                  const std::string& ext, std::string* placed, int* err) {
  // A name is taken by creating it, never checked first and taken after: two instances keeping
  // in the same second each get a file of their own. No limit on the number: some name is free.
  const std::string key = folder + "/" + stem + ext;
  int n = 1;
  {
    std::lock_guard lock(numbersLock);
    if (const auto it = lastNumbers().find(key); it != lastNumbers().end()) n = it->second + 1;
  }
  // Names inside the folder's descriptor when there is one, so the folder is the one it was.
  const auto inFolder = [&](const std::string& path) { return folderFd == AT_FDCWD ? path : baseNameOf(path); };
  bool links = true;
  for (; n < std::numeric_limits<int>::max(); ++n) {
    const std::string name = numberedName(folder, stem, ext, n);
    const std::string at = inFolder(name);
    bool done = false;
    if (links) {
      done = ::linkat(folderFd, from.c_str(), folderFd, at.c_str(), 0) == 0;
      if (done) ::unlinkat(folderFd, from.c_str(), 0);
      if (!done && errno == EEXIST) continue;
      if (!done && errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        *err = errno;
        return false;
      }
      links = done;  // a filesystem without hard links (FAT, some network ones) renames
    }
    if (!done) done = ::renameat2(folderFd, from.c_str(), folderFd, at.c_str(), RENAME_NOREPLACE) == 0;
    if (done) {
      std::lock_guard lock(numbersLock);
      lastNumbers()[key] = n;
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
