#pragma once
// The address space the process holds now, for tests that limit it in a child process a little
// above that.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace zvtest {

// Bytes of address space the process holds now.
inline uint64_t AddressSpace() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace zvtest
