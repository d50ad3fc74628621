#ifndef ZELVAR_ZC_DEFS_H
#define ZELVAR_ZC_DEFS_H
/* The graphics system's calls for definitions: textures, shaders, named styles, glyphs and line styles.
 * Names compare without regard to case; defining a name again replaces its definition. Local
 * definitions belong to the open segment and are seen in its subtree, before global ones. */
#include "zelvar/zc_types.h"

#include <stdbool.h>

ZC_BEGIN_DECLS

/* An image-source function, registered with ZC_Define_Callback_Name and named in a texture definition.
 * Called with row 0 and row_data null for the size, then once per texel row drawn (top row 0): it sets
 * *width and *height (pixels) and, when row_data is not null, *row_data to that row's pixels (4 bytes a
 * pixel, r g b a, at least width pixels) and *has_data to 1; *has_data 0 leaves the row transparent
 * black. `data` is the pointer of the definition, passed back as it is. */
typedef void (*ZC_Image_Source_Routine)(int row, int* width, int* height, int* has_data, void** row_data,
                                        void* data);

/* Texture definitions: "source = <image name>" or "source callback = <registered name>, source callback
 * data = <pointer>", "tiling = repeat | clamp", "no interpolation filter", "parameterization source =
 * …", "decimation filter = …" (kept). */
ZC_API void ZC_Define_Texture(const char* name, const char* definition);
ZC_API void ZC_Define_Local_Texture(const char* name, const char* definition);
ZC_API void ZC_UnDefine_Texture(const char* name);
ZC_API void ZC_UnDefine_Local_Texture(const char* name);
/* Lists the global texture names, then the local ones visible at the open segment. */
ZC_API void ZC_Begin_Texture_Search(void);
ZC_API bool ZC_Find_Texture(char* name);
ZC_API void ZC_End_Texture_Search(void);
/* The texture visible at the end of a key path (count 0: the open segment): its definition and the key
 * of its source image (-1 when none). False when no texture of that name is visible. */
ZC_API bool ZC_PShow_Net_Texture(int count, const ZC_KEY* keys, const char* name, char* definition,
                                 ZC_KEY* image);
ZC_API bool ZC_PShow_One_Net_Texture(int count, const ZC_KEY* keys, const char* name, const char* option,
                                     char* value);

/* Shaders are kept and shown, not run. Like named styles they are defined in the open segment's scope
 * (global with nothing open) and shown as visible from the open segment. ZC_Show_Shader cuts texts
 * at 4095 bytes; the size query gives the lengths (without terminator) and ZC_Show_Shader_Source the
 * whole source into a buffer of that length plus one (false when it does not fit). */
ZC_API void ZC_Define_Shader(const char* name, const char* options, const char* source);
ZC_API void ZC_UnDefine_Shader(const char* name);
ZC_API bool ZC_Show_Shader(const char* name, char* options, char* source);
ZC_API bool ZC_Show_Shader_Size(const char* name, int* options_length, int* source_length);
ZC_API bool ZC_Show_Shader_Source(const char* name, char* source, int capacity);

/* A named style: the segment a path names (created when absent), defined in the open segment's scope
 * (global with nothing open). ZC_Named_Style_Segment styles the open segment by the name, resolved
 * when the style is used. */
ZC_API void ZC_Define_Named_Style(const char* name, const char* segment);
ZC_API void ZC_UnDefine_Named_Style(const char* name);
ZC_API ZC_KEY ZC_Named_Style_Segment(const char* name);

/* Glyphs: size, origin x, origin y, then figures (a point count, points; -1 starts a filled figure).
 * Line styles: "start cap = <glyph>", …; used as line pattern names. */
ZC_API void ZC_Define_Glyph(const char* name, int count, const char* bytes);
ZC_API void ZC_UnDefine_Glyph(const char* name);
ZC_API void ZC_Define_Line_Style(const char* name, const char* definition);
ZC_API void ZC_UnDefine_Line_Style(const char* name);

/* ---- listing definitions (for writers that copy a scene with what it uses) ----
 * type: "textures", "shaders", "named styles", "glyphs" or "line styles"; scope: "global", or "local"
 * for the open segment's own (textures and named styles). The list is fixed at the begin call. Each
 * find gives the name and its definition text: a texture's definition (without "source callback
 * data", an address that means nothing outside this process), a shader's options, a named style's
 * segment as a full path, a line style's definition, "" for a glyph; key: a texture's source image,
 * a named style's segment, else -1. */
ZC_API void ZC_Begin_Definition_Search(const char* type, const char* scope);
ZC_API bool ZC_Find_Definition(char* name, char* definition, ZC_KEY* key);
ZC_API void ZC_End_Definition_Search(void);
/* A glyph's bytes: returns the byte count (copying at most capacity), -1 when no glyph has the name. */
ZC_API int ZC_Show_Glyph(const char* name, char* bytes, int capacity);
ZC_API bool ZC_Show_Line_Style(const char* name, char* definition);

ZC_END_DECLS

#endif
