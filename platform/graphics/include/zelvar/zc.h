#ifndef ZELVAR_ZC_H
#define ZELVAR_ZC_H
/* The whole C interface of the graphics system, one header per family of calls. */
#include "zelvar/zc_types.h"
#include "zelvar/zc_segments.h"
#include "zelvar/zc_attributes.h"
#include "zelvar/zc_user.h"
#include "zelvar/zc_geometry.h"
#include "zelvar/zc_search.h"
#include "zelvar/zc_math.h"
#include "zelvar/zc_select.h"
#include "zelvar/zc_update.h"
#include "zelvar/zc_hardcopy.h"
#include "zelvar/zc_defs.h"
#include "zelvar/zc_errors.h"
#include "zelvar/zc_callbacks.h"
#include "zelvar/zc_system.h"
#include "zelvar/zc_shellops.h"
#endif
