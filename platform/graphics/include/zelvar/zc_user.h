#ifndef ZELVAR_ZC_USER_H
#define ZELVAR_ZC_USER_H
/* The graphics system's calls for user options, user indices, user values and user data. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
