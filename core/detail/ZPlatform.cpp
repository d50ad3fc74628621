/*
 * Wraps the POSIX and Linux calls behind plain types, so that callers need no system headers.
 * Failures come back as null or empty results, not as exceptions or messages.
 */
#include "core/detail/ZPlatform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace zv_platform {

// The mutex sits behind a void pointer, so each use casts it back to the type created here.
RecursiveMutex::RecursiveMutex() : m_impl(new std::recursive_mutex) {}
RecursiveMutex::~RecursiveMutex() { delete static_cast<std::recursive_mutex*>(m_impl); }
void RecursiveMutex::lock() { static_cast<std::recursive_mutex*>(m_impl)->lock(); }
void RecursiveMutex::unlock() { static_cast<std::recursive_mutex*>(m_impl)->unlock(); }

void* LoadLibrary(const std::string& path) {
  // Only ever a full path: a bare name would make the loader search places we do not choose.
  if (path.empty() || path[0] != '/') return nullptr;
  // RTLD_NOW makes an unresolved function fail the load here and not at its first call; RTLD_LOCAL
  // keeps the library's symbols from libraries loaded later.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void FreeLibrary(void* library) {
  if (library) dlclose(library);
}

std::vector<DirEntry> ListDirectory(const std::string& directory) {
  std::vector<DirEntry> out;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string full = JoinPath(directory, name);
    // stat follows links, so a dangling link fails and is left out.
    if (stat(full.c_str(), &st) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), static_cast<unsigned long long>(st.st_dev),
                   static_cast<unsigned long long>(st.st_ino)});
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string ExecutableDirectory() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the length comes from n.
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // "/opt/app/run" gives "/opt/app", while "/run" gives "/", since cutting at 0 would leave
  // nothing.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace zv_platform
