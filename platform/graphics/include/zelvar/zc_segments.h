#ifndef ZELVAR_ZC_SEGMENTS_H
#define ZELVAR_ZC_SEGMENTS_H
/* The graphics system's calls for segments, paths, aliases, keys, includes, styles and references.
 *
 * Paths are "/"-separated, absolute or relative to the open segment ("/" when nothing is open):
 * ".", "..", quoted components ('a/b') that may hold "/", and aliases at the head ("?Picture",
 * "?Include Library", "?Style Library", "?driver"). Names compare without regard to case; anonymous
 * segments appear as "@" and eight hex digits and can be named so in a path.
 * Keys: -1 none; keys below -1 are assigned by the system; keys of 0 or more are renumbered ones
 * (local keys resolve among the open segment's items). Calls that return a key give the renumbered
 * key when the item has one. Text outputs are written whole (at most 4095 bytes) with a terminator.
 * Bad input (a malformed path, a key that names nothing) is reported to the error handlers and the
 * call changes nothing and returns -1 / 0 / "". */
#include "zelvar/zc_types.h"

ZC_BEGIN_DECLS

/* Opening and closing. Open and Create make missing segments; "" makes a new anonymous child of the
 * open segment. */
ZC_API ZC_KEY ZC_Open_Segment(const char* path);
ZC_API void ZC_Open_Segment_By_Key(ZC_KEY key);
ZC_API void ZC_Close_Segment(void);
ZC_API ZC_KEY ZC_Create_Segment(const char* path);
/* Number of open segments (open levels of detail count, geometry and its sub-items do not), and the
 * key of the innermost one (-1 with none). */
ZC_API void ZC_Show_Open_Segment_Count(int* count);
ZC_API void ZC_Show_Open_Segment(ZC_KEY* key);

/* Deleting, renaming, moving, copying. Keys survive renames and moves. A new path "./ *" (without
 * the blank) means "into the open segment under its own name". */
ZC_API void ZC_Delete_Segment(const char* path);
ZC_API void ZC_Delete_By_Key(ZC_KEY key);
ZC_API void ZC_Rename_Segment(const char* old_path, const char* new_path);
ZC_API void ZC_Move_Segment(const char* old_path, const char* new_path);
ZC_API void ZC_Move_By_Key(ZC_KEY key, const char* new_owner_path);
ZC_API ZC_KEY ZC_Copy_Segment(const char* old_path, const char* new_path);
/* As ZC_Copy_Segment; keys_out[i] is the key of the copy of keys_in[i] (-1 when it was not copied). */
ZC_API ZC_KEY ZC_Copy_Segment_With_Mapping(const char* old_path, const char* new_path, int count,
                                           const ZC_KEY* keys_in, ZC_KEY* keys_out);
ZC_API ZC_KEY ZC_Copy_Geometry(ZC_KEY key, const char* segment_path);

/* Rebuilds the tree below a segment for drawing and writing: "collapse matrices" moves modelling
 * matrices into the geometry where nothing else draws through them, "expand includes" replaces each
 * include by a copy of what it includes, "merge shells = on|off" merges a segment's plain shells into
 * its first (each as a face region of it), "reorganize = spatial" splits segments of many items by
 * octant, "reorganize = (color = on)" moves individually coloured geometry into one subsegment per
 * colour and leaves no streaming mode. ZC_Show_Optimized_Mapping tells where each item went. */
ZC_API void ZC_Optimize_Segment_Tree(const char* path, const char* options);
ZC_API void ZC_Optimize_Segment_Tree_By_Key(ZC_KEY key, const char* options);
/* direction "forward": the key, owner and face region that an item of the last optimisation became;
 * "backward": the item a key and region came from. in_key is a caller's key as it was; a local key
 * belongs to in_owner, or to the segment at path when in_owner is -1. Keys the optimisation left alone
 * map to themselves; -1 comes back for a key that names nothing. */
ZC_API void ZC_Show_Optimized_Mapping(const char* segment, const char* direction, ZC_KEY in_owner, ZC_KEY in_key,
                                      int in_region, ZC_KEY* out_owner, ZC_KEY* out_key, int* out_region);

/* Removes from the segment at path ("." the open item, ".../..." and everything below) what the
 * filter names: kinds ("geometry", "segments", "includes", "style", "named style", "shells", …),
 * local attributes ("colors", "text font", …), "everything", "drivers"; "no X" keeps X. */
ZC_API void ZC_Flush_Contents(const char* path, const char* filter);

/* Includes, styles and references, made in the open segment. */
ZC_API ZC_KEY ZC_Include_Segment(const char* path);
ZC_API ZC_KEY ZC_Include_Segment_By_Key(ZC_KEY segment);
ZC_API ZC_KEY ZC_Show_Include_Segment(ZC_KEY include_key, char* path);
ZC_API ZC_KEY ZC_Style_Segment(const char* path);
ZC_API ZC_KEY ZC_Style_Segment_By_Key(ZC_KEY segment);
ZC_API ZC_KEY ZC_Show_Style_Segment(ZC_KEY style_key, char* path);
/* A style that applies where the condition expression holds; "" always holds. */
ZC_API ZC_KEY ZC_Conditional_Style_By_Key(ZC_KEY segment, const char* condition);
/* The style segment's path and key, and the condition as given ("" for plain and named styles). */
ZC_API ZC_KEY ZC_Show_Conditional_Style(ZC_KEY style_key, char* path, char* condition);
/* The name of a named style item ("" for other styles). */
ZC_API void ZC_Show_Named_Style_Segment(ZC_KEY style_key, char* name);
ZC_API ZC_KEY ZC_Reference_Geometry_By_Key(ZC_KEY key);
ZC_API ZC_KEY ZC_Show_Reference_Geometry(ZC_KEY reference_key);
ZC_API void ZC_Show_Reference_Keys_Count(ZC_KEY reference_key, int* count);

/* Aliases ("?name", compared without regard to case) and names. */
ZC_API void ZC_Define_Alias(const char* alias, const char* path);
ZC_API void ZC_UnDefine_Alias(const char* alias);
ZC_API void ZC_Show_Pathname_Expansion(const char* path, char* expansion);
ZC_API void ZC_Show_Segment(ZC_KEY key, char* path);
ZC_API void ZC_Show_Owner(const char* path, char* owner_path);
/* The tree parent of a segment or any other item; -1 for the root. */
ZC_API void ZC_Show_Owner_By_Key(ZC_KEY key, ZC_KEY* owner);
ZC_API void ZC_Show_Owner_Original_Key(ZC_KEY key, ZC_KEY* owner);

/* Keys. Type words: "segment", "include", "style", "reference", "shell", "circular arc", …
 * Status words: "invalid", "local", "global", "original". These queries never report. */
ZC_API void ZC_Show_Key_Type(ZC_KEY key, char* type);
ZC_API void ZC_Show_Key_Status(ZC_KEY key, char* status);
/* The system key of an item (-1 when a key of 0 or more names nothing). */
ZC_API ZC_KEY ZC_Show_Original_Key(ZC_KEY key);
/* scope "local" | "global"; new_key -1 with "irrelevant" restores the original key. Returns the
 * resulting key, -1 when refused (new key taken in that scope). */
ZC_API ZC_KEY ZC_Renumber_Key(ZC_KEY old_key, ZC_KEY new_key, const char* scope);

ZC_END_DECLS

#endif
