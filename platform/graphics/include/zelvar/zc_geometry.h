#ifndef ZELVAR_ZC_GEOMETRY_H
#define ZELVAR_ZC_GEOMETRY_H
/* The graphics system's calls for geometry: open sub-items, insert, show and edit per kind. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
