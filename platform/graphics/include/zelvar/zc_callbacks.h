#ifndef ZELVAR_ZC_CALLBACKS_H
#define ZELVAR_ZC_CALLBACKS_H
/* The graphics system's calls for callback names and attachment. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
