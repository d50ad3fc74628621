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

// The include path as the set's view needs it for key: in HighlightConditional it never holds the
// view's segment and begins with the view's include link when key lies outside the view; in the
// other modes it begins with the view's segment (and the link after it when needed).
std::vector<long> NormalizeIncludePath(long key, const std::vector<long>& path, ZSelectionSet* set,
                                       bool viewInFront);

// Builds the highlight reference of a segment (kind 0) or a geometry (kind 1) reached through the
// include path (the view's segment first) in the set's selection segment; its key, or -1 when
// nothing was made (a thing inside a scene object or an annotation).
long CreateHighlightReference(int includeCount, long key, const long* includes, ZSelectionSet* set, int kind);

using OpenKey = zv_detail::ZOpenKey;

}  // namespace zselection
