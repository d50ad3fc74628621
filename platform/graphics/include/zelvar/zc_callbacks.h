#ifndef ZELVAR_ZC_CALLBACKS_H
#define ZELVAR_ZC_CALLBACKS_H
/* The graphics system's calls for callback names and attachment. */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Any function registered under a name; the callback point it is attached at decides the signature
 * it is called with. */
typedef void (*ZC_Void_Routine)(void);

/* Registers (or replaces) a function under a public name (compared without regard to case). Names
 * stay until ZC_Reset_System. */
ZC_API void ZC_Define_Callback_Name(const char* name, ZC_Void_Routine routine);
ZC_API void ZC_UnDefine_Callback_Name(const char* name);
/* The same for a function that takes the arguments of the given callback point: it is called only at
 * points of those arguments ("draw segment" and "draw segment tree"; the "draw 3d …" points; "draw dc
 * polyline", "draw dc edges" and "draw dc cut line"; each other point alone). Attached anywhere else,
 * as a scene read from a file may do, it is reported and the point draws as usual. */
ZC_API void ZC_Define_Callback_Name_For_Point(const char* name, ZC_Void_Routine routine, const char* point);

/* Attaches names at callback points of the open item: "point = name, point = name". Subsegments
 * inherit them like attributes. An unregistered name is accepted here and reported when drawn. */
ZC_API void ZC_Set_Callback(const char* callbacks);
ZC_API void ZC_UnSet_One_Callback(const char* point);
/* The local callbacks as "point=name,…", and the name at one point ("" when none). */
ZC_API void ZC_Show_Callback(char* callbacks);
ZC_API void ZC_Show_One_Callback(const char* point, char* name);

ZC_END_DECLS

#endif
