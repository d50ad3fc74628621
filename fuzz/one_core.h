#pragma once
// Keeps a fuzz process on the core it started on. The renderer draws a picture in bands, a thread per
// core; for the small pictures of a fuzz input, starting and joining those threads costs more than the
// drawing (and several fuzz processes run side by side, one per core, anyway).
#include <sched.h>

namespace fuzz {

inline void DrawOnOneCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace fuzz
