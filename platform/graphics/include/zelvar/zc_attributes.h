#ifndef ZELVAR_ZC_ATTRIBUTES_H
#define ZELVAR_ZC_ATTRIBUTES_H
/* The graphics system's calls for attributes and their net queries. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
