#include "components/file_identity.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "media/core/posix_file.h"

namespace {

// The folder resolved through every symlink, then the last part as it stands; the name itself
// when its folder does not exist either.
std::string placeOf(const std::string& name) {
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(folderOf(name).c_str(), nullptr), &free);
  if (!resolved) return name;
  return std::string(resolved.get()) + "/" + baseNameOf(name);
}

}  // namespace

bool namesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool haveA = stat(a.c_str(), &sa) == 0;
  const bool haveB = stat(b.c_str(), &sb) == 0;
  if (haveA && haveB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (haveA != haveB) return false;
  return placeOf(a) == placeOf(b);
}
