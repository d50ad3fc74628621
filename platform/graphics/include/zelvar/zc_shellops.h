#ifndef ZELVAR_ZC_SHELLOPS_H
#define ZELVAR_ZC_SHELLOPS_H
/* The graphics system's calls for shell computations. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
