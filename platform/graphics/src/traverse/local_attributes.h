#ifndef ZELVAR_TRAVERSE_LOCAL_ATTRIBUTES_H
#define ZELVAR_TRAVERSE_LOCAL_ATTRIBUTES_H
// How one item's own attributes (and its styles) change the net state of a walk; the one place where
// the traversal reads the attribute module.
#include "traverse/traversal.h"

namespace zelvar {

// Applies the item's styles, then its own attributes, then locks: modelling matrix, camera, window,
// handedness, visibility, selectability and "exclude bounding".
void applyLocalAttributes(NetState& state, const Item& item);

// The kind bits an item can show (faces, edges, lines …).
uint32_t kindBitsOf(const Item& item);

}  // namespace zelvar

#endif
