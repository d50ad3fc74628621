#ifndef ZELVAR_ZC_SELECT_H
#define ZELVAR_ZC_SELECT_H
/* The graphics system's calls for selection and its result queries.
 *
 * Display and start are segment paths relative to the open segment (start "" = the whole display). Window
 * coordinates are the display's outer window (-1..1). The action text is "v" optionally followed by selection
 * heuristics that hold for this call ("v, selection level = entity"). Each call returns the number of results
 * (best first, the first current) and replaces the previous results; bad input is reported and gives 0. */
#include "zelvar/zc_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

ZC_BEGIN_DECLS

ZC_API int ZC_Compute_Selection(const char* display, const char* start, const char* action, float x, float y);
ZC_API int ZC_Compute_Selection_By_Area(const char* display, const char* start, const char* action, float left,
                                        float right, float bottom, float top);
ZC_API int ZC_Compute_Selection_By_Polygon(const char* display, const char* start, const char* action, int count,
                                           const float* points);
ZC_API int ZC_Compute_Selection_By_Polylin(const char* display, const char* start, const char* action, int count,
                                           const float* points);
/* Display "." (or a path): a local-window box with projection depth, a z bound at or beyond -1/1 leaves that side
 * open; display "": a world box below start. */
ZC_API int ZC_Compute_Selection_By_Volume(const char* display, const char* start, const char* action, float xmin,
                                          float xmax, float ymin, float ymax, float zmin, float zmax);
/* World space: the half-line from point along direction; hits nearest first. */
ZC_API int ZC_Compute_Selection_By_Ray(const char* action, const char* start, const float* point,
                                       const float* direction);
/* World space: items whose faces cross or lie inside the given shell. */
ZC_API int ZC_Compute_Selection_By_Shell(const char* action, const char* start, int point_count, const float* points,
                                         int face_list_length, const int* face_list);
ZC_API void ZC_Begin_Shell_Selection(void);
/* Harmless without a Begin. */
ZC_API void ZC_End_Shell_Selection(void);

/* ---- the current result ---- */
/* Moves to the next result; false after the last. */
ZC_API bool ZC_Find_Related_Selection(void);
/* The element and, for shells and meshes, the nearest vertex, the other end of a hit edge (or -1), the face
 * (or -1). */
ZC_API void ZC_Show_Selection_Element(ZC_KEY* key, int* offset1, int* offset2, int* offset3);
ZC_API void ZC_Show_Selection_Original_Key(ZC_KEY* key);
ZC_API void ZC_Show_Selection_Keys_Count(int* count);
/* Element first, the display segment last; keys holds at least the count of ZC_Show_Selection_Keys_Count. */
ZC_API void ZC_Show_Selection_Keys(int* count, ZC_KEY* keys);
ZC_API void ZC_Show_Selection_Original_Keys(int* count, ZC_KEY* keys);
/* Lower-case segment names from the display down, an include as "<" and the included segment's path; path holds
 * at least 1024 bytes. */
ZC_API void ZC_Show_Selection_Pathname(char* path);
/* Window (outer window, z the depth) then world; for ray and shell selections both are world points. */
ZC_API void ZC_Show_Selection_Position(float* wx, float* wy, float* wz, float* x, float* y, float* z);
ZC_API void ZC_Show_Selection_Elements_Coun(ZC_KEY* key, int* count);
ZC_API void ZC_Show_Selection_Elements(ZC_KEY* key, int* count, int* vertex1, int* vertex2, int* faces);

ZC_END_DECLS

#endif
