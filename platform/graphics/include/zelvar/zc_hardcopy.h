#ifndef ZELVAR_ZC_HARDCOPY_H
#define ZELVAR_ZC_HARDCOPY_H
/* The graphics system's calls for hardcopy drivers and metafiles. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
