#ifndef ZELVAR_ZC_SELECT_H
#define ZELVAR_ZC_SELECT_H
/* The graphics system's calls for selection and its result queries. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
