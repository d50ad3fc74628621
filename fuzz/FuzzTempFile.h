#pragma once
// The fuzz input as a temporary file, for readers that take a file name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Writes the bytes to a new file named after pattern (mkstemps, "XXXXXX" before a suffix of
// suffixLength characters), calls read with its name and removes it.
template <class Read>
void WithTempFile(const std::uint8_t* data, std::size_t size, char* pattern, int suffixLength, Read read) {
  const int fd = mkstemps(pattern, suffixLength);
  if (fd < 0) return;
  const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) read(static_cast<const char*>(pattern));
  std::remove(pattern);
}
