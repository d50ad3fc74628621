#ifndef ZELVAR_ZC_SEARCH_H
#define ZELVAR_ZC_SEARCH_H
/* The graphics system's calls for contents and segment searches, existence counts. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
