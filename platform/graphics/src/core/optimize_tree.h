#pragma once
// Segment-tree optimisation behind ZC_Optimize_Segment_Tree(_By_Key) and ZC_Show_Optimized_Mapping.
// What the last optimisation did to every item it removed or merged is kept until the next one (or a
// reset), so that keys held outside the tree can be carried over.

#include "core/item.h"

#include <string_view>

namespace zelvar {

// Optimises the tree below `top` by the option text ("collapse matrices", "expand includes",
// "merge shells = on|off", "reorganize = spatial", "reorganize = (color = on)"). False, with a report
// and nothing changed, when the options do not parse.
bool optimizeSegmentTree(Segment& top, std::string_view options, const char* routine);

// Where an item of the last optimisation went ("forward") or came from ("backward"). `key` is the
// caller's key as it was (an original key, a global one, or a local one of `localOwner`); region is a
// face region of a merged shell. False when the key names nothing known.
struct MappedItem {
  Key key = kNoKey;     // the caller's key of the item (renumbered when it is)
  Key owner = kNoKey;   // the key of its segment
  int region = 0;
};
bool optimizedMapping(bool forward, const Segment* localOwner, Key key, int region, MappedItem& out);

}  // namespace zelvar
