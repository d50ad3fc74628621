#ifndef ZELVAR_ZC_SYSTEM_H
#define ZELVAR_ZC_SYSTEM_H
/* The graphics system's calls for time, system options, string parsing and reset. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Seconds since the first call into the system, from a monotonic clock (or the source a test set). */
ZC_API void ZC_Show_Time(float* time);

ZC_END_DECLS

#endif
