#ifndef ZELVAR_ZC_ERRORS_H
#define ZELVAR_ZC_ERRORS_H
/* The graphics system's calls for errors and error handlers. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
