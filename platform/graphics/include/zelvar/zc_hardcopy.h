#ifndef ZELVAR_ZC_HARDCOPY_H
#define ZELVAR_ZC_HARDCOPY_H
/* The graphics system's calls for hardcopy drivers and metafiles. */
#include "zelvar/zc_types.h"

#include <stdbool.h>

ZC_BEGIN_DECLS

/* The ZMF metafile: a text file of the segment tree below a segment (its attributes, geometry,
 * subsegments, user data, includes, styles and references), read back by rebuilding the tree.
 * Writing options: "use color names", "follow cross-references" (includes and styles whose targets lie
 * outside the written segment bring those targets along), "save state = texture" (the texture
 * definitions), "directory = <quoted directory>" (the base of a relative file name).
 * Reading options: "restore state = (color names, fonts, textures)", "directory = <quoted directory>".
 * A file is checked whole before anything is built: a bad file leaves the segment as it was. Both
 * return true on success; a failure is reported under the metafile category (12). */
ZC_API bool ZC_Write_Metafile(const char* segment, const char* file, const char* options);
ZC_API bool ZC_Read_Metafile(const char* file, const char* segment, const char* options);

ZC_END_DECLS

#endif
