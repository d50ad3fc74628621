#pragma once
// The size a file of this process may grow to. A write past it ends the process by SIGXFSZ, which a
// library may not count on being ignored: its writers stop before it, as on a full disk (EFBIG).

#include <cstddef>
#include <cstdint>

namespace zelvar {

// The soft RLIMIT_FSIZE in bytes; UINT64_MAX when there is none.
uint64_t fileSizeLimit();

// Writes the bytes at the descriptor's position `at`, all or, where their end would pass `limit`,
// none (errno EFBIG). Returns how many were written; fewer than count on a failure, errno its cause.
size_t writeWithinLimit(int fd, uint64_t at, const char* bytes, size_t count, uint64_t limit);

}  // namespace zelvar
