#ifndef ZELVAR_ZC_SEGMENTS_H
#define ZELVAR_ZC_SEGMENTS_H
/* The graphics system's calls for segments, paths, aliases, keys, includes, styles and references. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
