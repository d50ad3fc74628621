#ifndef ZELVAR_ZC_SEARCH_H
#define ZELVAR_ZC_SEARCH_H
/* The graphics system's calls for contents and segment searches, existence counts.
 *
 * Searches are fixed when they begin and nest: each begin pushes a search, find reads the innermost,
 * end pops it. Items deleted since the begin are skipped. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* path: "." the open item's contents, "..." (or "./...", "....") the open segment and everything
 * below it, or a segment path (ending in "/..." for its subtree). filter: kind words ("geometry",
 * "segments", "includes", "style", "named style", "references", "shells", "lights", …) and attribute
 * words ("modelling matrix", …) which yield the segment holding them; "no X" excepts a kind.
 * Results come in document order: a segment's attribute items, then its children in creation order,
 * each subsegment followed by its own contents. Lights are yielded as "light". */
ZC_API void ZC_Begin_Contents_Search(const char* path, const char* filter);
/* The next item's type word and key; false (0) at the end. */
ZC_API int ZC_Find_Contents(char* type, ZC_KEY* key);
ZC_API void ZC_End_Contents_Search(void);
/* Number of results of the innermost search, as found at its begin. */
ZC_API void ZC_Show_Contents_Count(int* count);

/* Full paths of the segments matching the pattern: "*" any one name (or, inside a name, any run of
 * characters), a trailing "..." every segment below. Find writes at most 99 characters. */
ZC_API void ZC_Begin_Segment_Search(const char* pattern);
ZC_API int ZC_Find_Segment(char* path);
ZC_API void ZC_End_Segment_Search(void);

/* Counts on the open item (segment, geometry or an open face or vertex), the segment at a path
 * (with "...": and every segment below it), or a key: "self" (1 when it exists), kind words (its
 * children of that kind), "includers", "bounding", "vertex normals", "normal", attribute words and
 * sub-items ("color = faces", "user options = name", "heuristics = quick moves"), bare option names;
 * "first match" stops at 1. The sum over the items; 0 for nothing. These calls never report a
 * missing item. */
ZC_API int ZC_Show_Existence(const char* filter);
ZC_API int ZC_QShow_Existence(const char* path, const char* filter);
ZC_API int ZC_Show_Existence_By_Key(ZC_KEY key, const char* filter);
ZC_API int ZC_Show_Existence_Unicode(const unsigned short* filter);

ZC_END_DECLS

#endif
