#ifndef ZELVAR_GEOM_TEXT_EXTENT_H
#define ZELVAR_GEOM_TEXT_EXTENT_H
// Extents of texts as fractions of their window's width and height, with the stroke-font metrics the
// renderer draws with and the net text font at the end of a chain of items.
#include "core/item.h"

#include <string>
#include <vector>

namespace zelvar {

// chainRootFirst: the items from the root (or the window) down to where the text would be. False
// when the chain is empty.
bool computeTextExtent(const std::vector<const Item*>& chainRootFirst, const std::u32string& text, float& x,
                       float& y);

}  // namespace zelvar

#endif
