#ifndef ZELVAR_ZC_UPDATE_H
#define ZELVAR_ZC_UPDATE_H
/* The graphics system's calls for update, display, drivers, driver options and device information. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
