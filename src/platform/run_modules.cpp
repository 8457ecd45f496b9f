// Finding and loading the modules beside the programs.
#include "platform/run_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace {
std::atomic<bool> inProgramFolder{false};
}  // namespace

void ModulesInProgramFolder() { inProgramFolder = true; }

std::string ModuleFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash) + (inProgramFolder ? "" : "/" VELLORA_FACE_MODULE_DIR);
}

void* ModuleSymbol(const char* file, const char* name, std::string* why) {
  const std::string folder = ModuleFolder();
  if (folder.empty()) {
    if (why) *why = "the program's folder is unknown";
    return nullptr;
  }
  const std::string path = folder + "/" + file;
  // dlopen counts its loads: a second call for the same file returns the same handle.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* symbol = handle ? ::dlsym(handle, name) : nullptr;
  if (!symbol && why) {
    const char* reason = ::dlerror();
    *why = reason ? reason : path + " has no " + name;
  }
  return symbol;
}
