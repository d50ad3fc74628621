#pragma once
// The few operating-system services the library needs, in one private place: a recursive lock,
// shared-library loading, directory listing and the executable's own directory.
#include <string>
#include <vector>

namespace zv_platform {

// A lock the owning thread may enter again while it holds it.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;
  void lock();
  void unlock();

 private:
  void* m_impl;
};

// Loads a shared library by its full path; null when it cannot be loaded.
void* LoadLibrary(const std::string& path);
void* FindSymbol(void* library, const char* name);
void FreeLibrary(void* library);

// Names of the entries of a directory (without "." and ".."), sorted so that scans repeat;
// empty when it cannot be listed. Links are followed: the kind, device and inode are those of what an
// entry names, so a walk can tell a folder it has already been through.
struct DirEntry {
  std::string name;
  bool directory;
  unsigned long long device = 0, inode = 0;
};
std::vector<DirEntry> ListDirectory(const std::string& directory);

// The directory of the running executable, without a trailing separator; empty when unknown.
std::string ExecutableDirectory();

std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace zv_platform
