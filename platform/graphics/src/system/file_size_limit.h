#pragma once
// The size a file of this process may grow to. A write past it ends the process by SIGXFSZ, which a
// library may not count on being ignored: its writers stop before it, as on a full disk (EFBIG).

#include <cstdint>

namespace zelvar {

// The soft RLIMIT_FSIZE in bytes; UINT64_MAX when there is none.
uint64_t fileSizeLimit();

}  // namespace zelvar
