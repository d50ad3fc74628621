#ifndef ZELVAR_ZC_ATTRIBUTES_H
#define ZELVAR_ZC_ATTRIBUTES_H
/* The graphics system's calls for attributes and their net queries.
 *
 * Set, UnSet and Show calls act on the innermost open item that takes the attribute: a segment, an
 * open geometry or reference, or (colour and visibility) an open face, vertex or edge. Q forms name a
 * segment by path (QSet creates it); P forms take a key path: COUNT keys, innermost first, ending with
 * -1 (counted), or COUNT 0 for the open item and its owners. Net values are computed root-first
 * through styles (below the segment's own settings), conditions and attribute locks.
 *
 * Option texts are comma-separated "name = value" lists; a malformed text or an unknown name where the
 * vocabulary is fixed (colour targets, visibility items, handedness) is reported (category "option
 * text", severity warning) and changes nothing. Text outputs are written whole with a terminator into
 * the caller's buffer (4096 bytes), shows of nothing give "". */
#include "zelvar/zc_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

ZC_BEGIN_DECLS

/* ---- colour ---- */
ZC_API void ZC_Set_Color(const char* text);
ZC_API void ZC_UnSet_Color(void);
/* "faces", "geometry=transmission": that target, or that channel of it, only. */
ZC_API void ZC_UnSet_One_Color(const char* name);
/* "face=red,face=transmission=grey,line=black": accepted again by ZC_Set_Color. */
ZC_API void ZC_Show_Color(char* text);
/* The value alone for a diffuse-only target, else "diffuse=…,transmission=…". */
ZC_API void ZC_Show_One_Color(const char* target, char* text);
/* space "RGB" or "HSV" (hue in degrees); targets a list ("faces, edges", "geometry"). */
ZC_API void ZC_Set_Color_By_Value(const char* targets, const char* space, float a, float b, float c);
ZC_API void ZC_Set_Color_By_Index(const char* targets, int index);
ZC_API void ZC_Set_Color_By_FIndex(const char* targets, float findex);
ZC_API void ZC_Show_Color_By_Index(char* targets, int* index);
ZC_API void ZC_Show_Color_By_Value(char* targets, char* space, float* a, float* b, float* c);
ZC_API void ZC_Show_One_Color_By_Value(const char* target, char* space, float* a, float* b, float* c);
ZC_API void ZC_PShow_Net_Color(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Color(int count, const ZC_KEY* keys, const char* target, char* text);
/* target "faces" or "faces=diffuse"; map indices resolved against the net colour map. */
ZC_API void ZC_PShow_One_Net_Color_By_Value(int count, const ZC_KEY* keys, const char* target, char* space,
                                            float* a, float* b, float* c);
ZC_API void ZC_QShow_One_Net_Color_By_Value(const char* segment, const char* target, char* space, float* a,
                                            float* b, float* c);
/* One channel ("diffuse", "diffuse color", "diffuse texture = n", "specular", "transmission", …): rgb
 * (the index in rgb[0] for type "findex"), the texture name ("" when none) and the type "rgb",
 * "findex" or "texture". False when the channel is set nowhere. */
ZC_API bool ZC_PShow_Net_Explicit_Color(int count, const ZC_KEY* keys, const char* target, const char* channel,
                                        float* rgb, char* texture, char* type);
/* A colour name or "r=… g=… b=…" to values; false (values untouched) when it is no colour. */
ZC_API bool ZC_Compute_Color(const char* text, const char* space, float* out);

/* ---- colour maps ---- */
ZC_API void ZC_Set_Color_Map(const char* text);
ZC_API void ZC_QSet_Color_Map(const char* segment, const char* text);
ZC_API void ZC_Set_Color_Map_By_Value(const char* space, int count, const float* values);
ZC_API void ZC_UnSet_Color_Map(void);
ZC_API void ZC_Show_Color_Map(char* text);
ZC_API void ZC_Show_Color_Map_Count(int* count);
ZC_API void ZC_PShow_Net_Color_Map_Count(int count, const ZC_KEY* keys, int* entries);
ZC_API void ZC_PShow_Net_Color_Map_By_Value(int count, const ZC_KEY* keys, char* space, int* entries, float* values);
ZC_API void ZC_PShow_Net_Color_Map_Length(int count, const ZC_KEY* keys, int* length);
ZC_API void ZC_PShow_Net_Color_Map(int count, const ZC_KEY* keys, char* text);

/* ---- visibility and selectability ---- */
ZC_API void ZC_Set_Visibility(const char* text);
ZC_API void ZC_QSet_Visibility(const char* segment, const char* text);
ZC_API void ZC_UnSet_Visibility(void);
ZC_API void ZC_UnSet_One_Visibility(const char* name);
ZC_API void ZC_Show_Visibility(char* text);
ZC_API void ZC_Show_One_Visibility(const char* name, char* value);
ZC_API void ZC_PShow_Net_Visibility(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Visibility(int count, const ZC_KEY* keys, const char* name, char* value);
ZC_API void ZC_Set_Selectability(const char* text);
ZC_API void ZC_QSet_Selectability(const char* segment, const char* text);
ZC_API void ZC_UnSet_Selectability(void);
ZC_API void ZC_QUnSet_Selectability(const char* segment);
ZC_API void ZC_UnSet_One_Selectability(const char* name);
ZC_API void ZC_Show_Selectability(char* text);
ZC_API void ZC_Show_One_Selectability(const char* name, char* value);
ZC_API void ZC_PShow_Net_Selectability(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Selectability(int count, const ZC_KEY* keys, const char* name, char* value);

/* ---- heuristics ---- */
ZC_API void ZC_Set_Heuristics(const char* text);
ZC_API void ZC_QSet_Heuristics(const char* segment, const char* text);
ZC_API void ZC_UnSet_Heuristics(void);
ZC_API void ZC_QUnSet_Heuristics(const char* segment);
ZC_API void ZC_UnSet_One_Heuristic(const char* name);
ZC_API void ZC_Show_Heuristics(char* text);
ZC_API void ZC_Show_One_Heuristic(const char* name, char* value);
ZC_API void ZC_PShow_Net_Heuristics(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Heuristic(int count, const ZC_KEY* keys, const char* name, char* value);
ZC_API void ZC_QShow_One_Net_Heuristic(const char* segment, const char* name, char* value);

/* ---- rendering options (names may be nested: "simple shadow = (light)", "attribute lock = color") ---- */
ZC_API void ZC_Set_Rendering_Options(const char* text);
ZC_API void ZC_QSet_Rendering_Options(const char* segment, const char* text);
ZC_API void ZC_UnSet_Rendering_Options(void);
ZC_API void ZC_UnSet_One_Rendering_Option(const char* name);
ZC_API void ZC_Show_Rendering_Options(char* text);
ZC_API void ZC_Show_One_Rendering_Option(const char* name, char* value);
ZC_API void ZC_PShow_Net_Rendering_Options(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Rendering_Opti(int count, const ZC_KEY* keys, const char* name, char* value);

/* ---- text ---- */
ZC_API void ZC_Set_Text_Font(const char* text);
ZC_API void ZC_UnSet_Text_Font(void);
ZC_API void ZC_UnSet_One_Text_Font(const char* name);
ZC_API void ZC_Show_Text_Font(char* text);
ZC_API void ZC_Show_One_Text_Font(const char* name, char* value);
ZC_API void ZC_PShow_Net_Text_Font(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_One_Net_Text_Font(int count, const ZC_KEY* keys, const char* name, char* value);
ZC_API void ZC_Set_Text_Path(float x, float y, float z);
ZC_API void ZC_UnSet_Text_Path(void);
ZC_API bool ZC_Show_Text_Path(float* x, float* y, float* z);
ZC_API void ZC_Set_Text_Spacing(float factor);
ZC_API void ZC_UnSet_Text_Spacing(void);
ZC_API bool ZC_Show_Text_Spacing(float* factor);
ZC_API void ZC_Set_Text_Alignment(const char* text);
ZC_API void ZC_UnSet_Text_Alignment(void);
ZC_API void ZC_Show_Text_Alignment(char* text);
ZC_API void ZC_PShow_Net_Text_Alignment(int count, const ZC_KEY* keys, char* text);

/* ---- lines, edges, markers ---- */
ZC_API void ZC_Set_Line_Weight(float weight);
ZC_API void ZC_Set_Edge_Weight(float weight);
ZC_API void ZC_Set_Marker_Size(float size);
/* "3 pixels", "0.1 wsu", "2 pts" … */
ZC_API void ZC_Set_Variable_Line_Weight(const char* text);
ZC_API void ZC_Set_Variable_Edge_Weight(const char* text);
ZC_API void ZC_Set_Variable_Marker_Size(const char* text);
ZC_API void ZC_UnSet_Line_Weight(void);
ZC_API void ZC_UnSet_Edge_Weight(void);
ZC_API void ZC_UnSet_Marker_Size(void);
/* False (value untouched) when not set locally. */
ZC_API bool ZC_Show_Line_Weight(float* weight);
ZC_API bool ZC_Show_Edge_Weight(float* weight);
ZC_API bool ZC_Show_Marker_Size(float* size);
ZC_API void ZC_Show_Variable_Line_Weight(char* text);
ZC_API void ZC_Show_Variable_Edge_Weight(char* text);
ZC_API void ZC_Show_Variable_Marker_Size(char* text);
ZC_API void ZC_PShow_Net_Variable_Line_Weight(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_Net_Variable_Edge_Weight(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_PShow_Net_Variable_Marker_Size(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_Set_Marker_Symbol(const char* text);
ZC_API void ZC_UnSet_Marker_Symbol(void);
ZC_API void ZC_Show_Marker_Symbol(char* text);
ZC_API void ZC_PShow_Net_Marker_Symbol(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_Set_Line_Pattern(const char* text);
ZC_API void ZC_UnSet_Line_Pattern(void);
ZC_API void ZC_Show_Line_Pattern(char* text);
ZC_API void ZC_PShow_Net_Line_Pattern(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_Set_Edge_Pattern(const char* text);
ZC_API void ZC_UnSet_Edge_Pattern(void);
ZC_API void ZC_Show_Edge_Pattern(char* text);
ZC_API void ZC_PShow_Net_Edge_Pattern(int count, const ZC_KEY* keys, char* text);
ZC_API void ZC_Set_Face_Pattern(const char* text);
ZC_API void ZC_UnSet_Face_Pattern(void);
ZC_API void ZC_Show_Face_Pattern(char* text);
ZC_API void ZC_PShow_Net_Face_Pattern(int count, const ZC_KEY* keys, char* text);

/* ---- window, handedness, conditions, streaming mode, geometry options ---- */
ZC_API void ZC_Set_Window(float left, float right, float bottom, float top);
ZC_API void ZC_UnSet_Window(void);
ZC_API bool ZC_Show_Window(float* left, float* right, float* bottom, float* top);
ZC_API void ZC_Set_Window_Frame(const char* text);
ZC_API void ZC_UnSet_Window_Frame(void);
ZC_API void ZC_Show_Window_Frame(char* text);
ZC_API void ZC_Set_Window_Pattern(const char* text);
ZC_API void ZC_UnSet_Window_Pattern(void);
ZC_API void ZC_Show_Window_Pattern(char* text);
ZC_API void ZC_PShow_Net_Window_Pattern(int count, const ZC_KEY* keys, char* text);
/* "left" or "right" in any case; shown lower case. The net text is "" where nothing sets it. */
ZC_API void ZC_Set_Handedness(const char* text);
ZC_API void ZC_UnSet_Handedness(void);
ZC_API void ZC_Show_Handedness(char* text);
ZC_API void ZC_PShow_Net_Handedness(int count, const ZC_KEY* keys, char* text);
/* Condition names are added to the segment's set and inherited downwards; "no name" removes one. */
ZC_API void ZC_Set_Conditions(const char* text);
ZC_API void ZC_UnSet_Conditions(void);
ZC_API void ZC_UnSet_One_Condition(const char* name);
ZC_API void ZC_Show_Conditions(char* text);
ZC_API void ZC_PShow_Net_Conditions(int count, const ZC_KEY* keys, char* text);
/* "prune segment = segment" under a condition expression. */
ZC_API void ZC_Set_Conditional_Action(const char* action, const char* condition);
ZC_API void ZC_UnSet_Conditional_Actions(void);
ZC_API void ZC_Set_Streaming_Mode(const char* text);
ZC_API void ZC_UnSet_Streaming_Mode(void);
ZC_API void ZC_Show_Streaming_Mode(char* text);
ZC_API void ZC_Set_Geometry_Options(const char* text);
ZC_API void ZC_UnSet_Geometry_Options(void);
ZC_API void ZC_Show_Geometry_Options(char* text);

ZC_END_DECLS

#endif
