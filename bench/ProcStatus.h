#pragma once
// A field of /proc/self/status (or of another process's status file) in KiB ("VmHWM:", "VmRSS:"), 0 when
// it cannot be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline long ProcStatusKiB(const char* field, const char* status = "/proc/self/status") {
  std::FILE* f = std::fopen(status, "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kib = std::atol(line + n);
  std::fclose(f);
  return kib;
}
