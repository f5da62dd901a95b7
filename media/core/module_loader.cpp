#include "media/core/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "media/core/error_log.h"

namespace {

// The folder of the running program, from the kernel: not argv[0], which may name a link or
// nothing at all.
std::string programFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The folders the dynamic linker searches for the program's own libraries: its run path (a test or
// benchmark of the build tree has the build folder there), LD_LIBRARY_PATH and the system's. A
// bare name given to dlopen would be looked up the same way, but from the object that calls
// dlopen, and under a sanitizer that is the sanitizer's runtime, with no run path of its own.
std::vector<std::string> libraryFolders() {
  std::vector<std::string> folders;
  void* program = ::dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size;
  if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(static_cast<Dl_serinfo*>(std::malloc(size.dls_size)),
                                                               &std::free);
  if (!info) return folders;
  *info = size;
  if (::dlinfo(program, RTLD_DI_SERINFO, info.get()) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void* moduleSymbol(const char* file, const char* symbol, std::string* detail) {
  static std::mutex mutex;
  static std::map<std::string, void*> found;
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string key = std::string(file) + ':' + symbol;
  if (const auto it = found.find(key); it != found.end()) return it->second;

  // Beside the program when it is there (the installed program and build/ternwick); otherwise in
  // the folders of its libraries, where a test or benchmark of the build tree finds it. A path
  // given whole is taken as it is.
  const std::string folder = programFolder();
  const std::string beside = folder.empty() ? std::string() : folder + '/' + file;
  std::string path = file;
  if (path.find('/') == std::string::npos) {
    if (!beside.empty()) path = beside;
    if (beside.empty() || !exists(beside)) {
      for (const std::string& libraries : libraryFolders()) {
        if (exists(libraries + '/' + file)) {
          path = libraries + '/' + file;
          break;
        }
      }
    }
  }
  // RTLD_LOCAL: the library's symbols stay the module's own, reached only through the factory.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    *detail = ErrorDetail().call("dlopen").text(why ? why : "").path(path).str();
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(module, symbol);
  if (!address) {
    const char* why = ::dlerror();
    *detail = ErrorDetail().call("dlsym").text(why ? why : symbol).path(path).str();
    // A module without its factory is no module of ours: it is not kept.
    ::dlclose(module);
    return nullptr;
  }
  found.emplace(key, address);
  return address;
}
