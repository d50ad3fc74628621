#pragma once
// Small key queries and helpers shared by the selection set and its items.
#include <string>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"

class ZSelectionSet;

namespace zselection {

// The graphics system's type word of key ("segment", "include", "shell", …); "" for no item.
std::string KeyType(long key);
// The own key of the item's owner; -1 for none.
long OwnerOf(long key);
inline bool KeyExists(long key) { return !KeyType(key).empty(); }
// The pathname of a segment ("" for none).
std::string SegmentPath(long key);

// The open segment's (or geometry's) own user option, whatever its length; "" when absent.
std::string LocalUserOption(const char* name);

// The include path as the set's view needs it for key: in HighlightConditional it never holds the
// view's segment and begins with the view's include link when key lies outside the view; in the
// other modes it begins with the view's segment (and the link after it when needed).
std::vector<long> NormalizeIncludePath(long key, const std::vector<long>& path, ZSelectionSet* set,
                                       bool viewInFront);

// What a subentity reference shows: the chosen faces and vertex entries (indices inside the shell),
// and the maps the sub-shell fills (one entry per shell point and per shell face).
struct SubentityDesc {
  int faceCount = 0;
  const int* faces = nullptr;
  int vertexCount = 0;
  const int* vertices1 = nullptr;
  const int* vertices2 = nullptr;  // null, or -1 where an entry is a vertex only
  int* pointMap = nullptr;
  int* faceMap = nullptr;
  int flags = 0;  // bit 0 faces, bit 1 vertices, bit 2 edges
};

// Builds the highlight reference of a segment (kind 0), a geometry (kind 1), a shell's region
// (kind 2) or a shell's subentities (kind 3) reached through the include path (the view's segment
// first) in the set's selection segment; its key, or -1 when nothing was made (a thing inside a
// scene object or an annotation).
long CreateHighlightReference(int includeCount, long key, const long* includes, ZSelectionSet* set, int kind,
                              int region = -1, SubentityDesc* sub = nullptr);

// The face colour of the set's style segment (r, g, b in 0 … 1).
void StyleFaceColor(ZSelectionSet* set, float rgb[3]);

using OpenKey = zv_detail::ZOpenKey;

}  // namespace zselection
