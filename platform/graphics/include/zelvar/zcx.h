#ifndef ZELVAR_ZCX_H
#define ZELVAR_ZCX_H
/* Extensions for hosts and tests; the library itself calls none of these. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Replaces the clock behind ZC_Show_Time; null restores the monotonic clock. */
typedef double (*ZCX_Time_Source)(void);
ZC_API void ZCX_Set_Time_Source(ZCX_Time_Source source);

ZC_END_DECLS

#endif
