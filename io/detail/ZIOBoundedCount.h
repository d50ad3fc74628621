#pragma once
// Counts and sizes read from a file are checked here before anything is allocated from them: the
// count must fit the bytes still to come (each item needs at least minBytes of them) and a fixed
// cap. All arithmetic is 64-bit, so no product wraps.
#include <cstdint>

namespace zv_io {

// Largest number of items any reader allocates for from one count.
constexpr uint64_t kMaxFileCount = uint64_t(1) << 31;

inline bool CountFits(uint64_t count, uint64_t bytesLeft, uint64_t minBytes, uint64_t cap = kMaxFileCount) {
  if (count > cap) return false;
  if (minBytes == 0) return true;
  return count <= bytesLeft / minBytes;
}

// A signed count from a file: negative never fits.
inline bool CountFits(int64_t count, uint64_t bytesLeft, uint64_t minBytes, uint64_t cap = kMaxFileCount) {
  return count >= 0 && CountFits(uint64_t(count), bytesLeft, minBytes, cap);
}

}  // namespace zv_io
