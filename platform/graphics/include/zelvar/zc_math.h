#ifndef ZELVAR_ZC_MATH_H
#define ZELVAR_ZC_MATH_H
/* The graphics system's calls for vectors, matrices, coordinate spaces, modelling matrices, bounding volumes and cameras. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
