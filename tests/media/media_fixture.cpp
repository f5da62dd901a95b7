#include "tests/media/media_fixture.h"

#include <cstdlib>

namespace media_test {

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "ternwick-media.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Readable by anyone: some cases drop to an unprivileged user and must still reach their files.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Folders a case made read-only must be writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

Bytes writeCountingWave(const std::string& path, const WaveFormat& format, uint64_t frames) {
  Bytes samples = signal_analysis::counting(pcm(format), frames);
  if (!signal_analysis::writeWave(path, pcm(format), samples)) throw std::runtime_error("cannot write " + path);
  return samples;
}

}  // namespace media_test
