#pragma once
// Shared scaffolding of the file-reader targets: inputs of at most 1 MiB, written into a private
// empty directory (also the temporary directory of the run, so readers' own temporary files land
// there and any left behind are found), read into a fresh graphics tree with errors kept quiet.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quiet_errors.h"
#include "zelvar/zc.h"

namespace zvfuzz {

// The private directory's path, kept where the exit handlers may still read it.
inline char* PrivatePath() {
  static char path[256] = "";
  return path;
}

// Empties and removes the private directory when the run ends (many runs would leave many behind).
inline void RemovePrivateDirectory() {
  const std::string dir = PrivatePath();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

inline const std::string& PrivateDirectory() {
  static const std::string dir = [] {
    // In memory where there is room: a reader that writes back syncs its file, and a fuzz input
    // never needs to reach the disk.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/zv_fuzz_reader_XXXXXX";
    const char* made = mkdtemp(&pattern[0]);
    if (!made) std::abort();
    setenv("TMPDIR", made, 1);
    std::snprintf(PrivatePath(), 256, "%s", made);
    std::atexit(RemovePrivateDirectory);
    return std::string(made);
  }();
  return dir;
}

// Entries of the private directory other than the given file.
inline int StrayFiles() {
  DIR* d = opendir(PrivateDirectory().c_str());
  if (!d) return 0;
  int n = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && name.rfind("input.", 0) != 0) ++n;
  }
  closedir(d);
  return n;
}

// Writes the input as "input.<extension>" and gives its path, or "" when it is too large.
inline std::string InputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
  if (size > (1u << 20)) return "";
  const std::string path = PrivateDirectory() + "/input." + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return ok ? path : "";
}

// Resets the graphics system when the input is done, so that what the input made is freed within its
// own run: libFuzzer runs again, and leak-checks, every input whose allocations outlive it.
struct ResetAfter {
  ResetAfter() = default;
  ResetAfter(const ResetAfter&) = delete;
  ResetAfter& operator=(const ResetAfter&) = delete;
  ~ResetAfter() { ZC_Reset_System(); }
};

// A fresh tree with one target segment.
inline long FreshTree() {
  ZC_Reset_System();
  fuzz::QuietErrors();
  return ZC_Create_Segment("/model");
}

}  // namespace zvfuzz
