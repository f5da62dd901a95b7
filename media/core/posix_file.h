#pragma once
// The POSIX file handling the media core shares: an owning descriptor, whole reads and writes
// that ride out EINTR, the folder of a path and its sync, and the names that kept audio and spools
// get. Any thread (plain functions; a FileDescriptor belongs to one thread at a time).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

// Owns a descriptor: closed once, when it goes or is reset.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_;
};

// Writes all `bytes`, retrying after EINTR and short writes. False with the errno in `*err` when
// the file refuses them; a write that takes nothing without an errno is a full disk (ENOSPC).
bool writeAll(int fd, const uint8_t* data, size_t bytes, int* err);
// The same at `offset`, leaving the file position alone.
bool pwriteAll(int fd, const uint8_t* data, size_t bytes, uint64_t offset, int* err);
// Reads until `bytes` are in or the file ends, from `offset`; returns how many came. `*err` (when
// given) is the errno that stopped it, 0 at the end of the file.
size_t preadAll(int fd, uint64_t offset, uint8_t* buffer, size_t bytes, int* err = nullptr);
// The same from the file position, which moves past what was read.
size_t readAll(int fd, uint8_t* buffer, size_t bytes, int* err = nullptr);

// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);
// The last part of `path`: the name inside folderOf(path).
std::string baseNameOf(const std::string& path);
// Makes what was created, renamed or removed in `folder` durable; a folder that cannot be synced
// still holds it, so a failure is no error.
void syncFolder(const std::string& folder);

// "2026-12-20 07-12-33", local time: how kept audio and spools are named.
std::string timeName(std::time_t when);
// The `n`th name tried for a new file: `folder/stem ext` first (n = 1), then with " (2)", " (3)",
// ... before `ext`.
std::string numberedName(const std::string& folder, const std::string& stem, const std::string& ext, int n);
// Gives the file `from` (in the same folder) the first name numberedName offers that nothing
// has, never replacing a file that has one, however many instances race for it: link() where the
// filesystem has hard links, rename with RENAME_NOREPLACE where it has not. `from`'s own name goes.
// No limit on the number, and names placed before in this process are not tried again.
// True with the name in `*placed`; false with the errno in `*err`.
bool placeAsNew(const std::string& from, const std::string& folder, const std::string& stem,
                const std::string& ext, std::string* placed, int* err);
// The same inside the folder open at `folderFd` (at `folder`): `from` is a name in it, and the
// names tried are made there, never through a path that could lead elsewhere meanwhile.
bool placeAsNewAt(int folderFd, const std::string& from, const std::string& folder, const std::string& stem,
                  const std::string& ext, std::string* placed, int* err);
