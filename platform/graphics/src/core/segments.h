#pragma once
// Segment operations behind the C calls of zc_segments.h. Each reports its own faults (with the C
// routine's name) and leaves the tree unchanged on bad input.

#include "core/item.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvar {

// The segment at path, made when absent ("" a new anonymous child of the open segment). Null after
// a report on a malformed path.
Segment* createSegmentAt(std::string_view path, const char* routine);
// A new anonymous child of the open segment (of the root when none is open): what "" makes.
Segment* createAnonymousSegment();
// The same, opened: what ZC_Open_Segment("") does, in one step.
Segment* openAnonymousSegment();
// The segment at path or null; reports a malformed or missing path unless quiet.
Segment* findSegmentAt(std::string_view path, const char* routine, bool quiet = false);
// The item a caller's key names; reports a key that names nothing unless quiet.
Item* itemForKey(long key, const char* routine, bool quiet = false);
Segment* segmentForKey(long key, const char* routine);
// The segment new items go into (the innermost open segment or level of detail); reports when none.
Segment* insertSegment(const char* routine);

void openSegment(Segment& seg);
void closeSegment(const char* routine);

void deleteItem(Item& item, const char* routine);
// Many items at once, as one by one in any order would leave the tree, at the cost of one pass over each
// owner's children: an item inside another of them goes with it. The root is refused (reported).
void deleteItems(std::vector<Item*> items, const char* routine);
// The segments the includes of seg's tree name, and what they include in turn, that nothing else
// draws; and seg itself when withSegment; see ZCX_Delete_Included_Segments.
void deleteIncluded(Segment& seg, bool withSegment, const char* routine);
// Every item below seg made after mark (a creation order, Item::seq), except inside except; see
// ZCX_Delete_Made_Since.
void deleteMadeSince(Segment& seg, uint64_t mark, const Item* except, const char* routine);
// Rename and move: new path's last component is the new name ("*": keep the name); its owner part
// is made when absent.
bool renameSegment(Segment& seg, std::string_view newPath, const char* routine);
bool moveItem(Item& item, Segment& newOwner, const char* routine);
Segment* copySegment(Segment& seg, std::string_view newPath, std::unordered_map<Key, Key>* mapping,
                     const char* routine);

// What a flush filter names; see ZC_Flush_Contents.
void flushContents(std::string_view path, std::string_view filter, const char* routine);

Include* includeSegment(Segment& target, const char* routine);
Style* styleSegment(Segment* target, std::string_view namedStyle, const std::string* condition,
                    const char* routine);
Reference* referenceItem(Item& target, const char* routine);

// A conditional style whose condition does not parse never applies: says so with a warning, once per
// style, to whichever meets it first (the object check or a walk that styles the scene).
void noteConditionNeverHolds(const Style& style);
// Notes each such style in the subtree of seg and in the segments its includes and styles reach,
// each segment looked at once; how many there are, noted now or before.
long noteConditionsThatNeverHold(Segment& seg);

// The segment a key's item belongs to: a segment itself, else its owner.
inline Segment* segmentOf(Item& item) {
  return item.kind == Kind::Segment ? static_cast<Segment*>(&item) : item.owner;
}

}  // namespace zelvar
