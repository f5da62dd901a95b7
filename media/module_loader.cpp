#include "media/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

#include "media/error_log.h"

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

}  // namespace

void* moduleSymbol(const char* file, const char* symbol, std::string* detail) {
  static std::mutex mutex;
  static std::map<std::string, void*> found;
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string key = std::string(file) + ':' + symbol;
  if (const auto it = found.find(key); it != found.end()) return it->second;

  // Beside the program when it is there (the installed program and build/ternwick); otherwise by
  // its bare name, which the run path of a test or benchmark in the build tree resolves.
  const std::string folder = programFolder();
  const std::string beside = folder.empty() ? std::string() : folder + '/' + file;
  struct stat st;
  const std::string path = !beside.empty() && ::stat(beside.c_str(), &st) == 0 ? beside : std::string(file);
  // RTLD_LOCAL: the library's symbols stay the module's own, reached only through the factory.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    *detail = ErrorDetail().call("dlopen").text(why ? why : "").path(beside.empty() ? path : beside).str();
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
