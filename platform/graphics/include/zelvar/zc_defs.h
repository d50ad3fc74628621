#ifndef ZELVAR_ZC_DEFS_H
#define ZELVAR_ZC_DEFS_H
/* The graphics system's calls for definitions: textures, shaders, named styles, glyphs and line styles. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

ZC_END_DECLS

#endif
