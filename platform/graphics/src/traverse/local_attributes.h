#ifndef ZELVAR_TRAVERSE_LOCAL_ATTRIBUTES_H
#define ZELVAR_TRAVERSE_LOCAL_ATTRIBUTES_H
// How one item's own attributes (and its styles) change the net state of a walk; the one place where
// the traversal, bounding and selection read the attribute module.
#include "attrs/net.h"
#include "math/camera.h"
#include "traverse/traversal.h"

#include <string>

namespace zelvar {

struct CameraValue;
struct OptNode;
class VisibilitySpec;

// Applies what the item sets: modelling matrix, camera, window, handedness; visibility and
// selectability as the attribute module's net along the state's chain (styles and locks included);
// "exclude bounding". The item must already be the last of state.chain. spacesOnly leaves out
// visibility and selectability, the costly part, for callers that want only where things are.
void applyLocalAttributes(NetState& state, const Item& item, bool spacesOnly = false);

// True when a conditional action "prune segment" of the segment holds for the conditions in effect
// along the state's chain (the segment last): the segment is left out of drawing and selection.
bool prunedByCondition(const NetState& state, const Segment& segment);

// The net attributes at the state's point of the walk (its chain's, worked out once a level).
Net netOf(const NetState& state);

// Recomputes the state's selectability from its chain, counting from state.selectabilityFrom on.
void restrictSelectability(NetState& state);

// The kind bits an item can show (faces, edges, lines …).
uint32_t kindBitsOf(const Item& item);

// The item's own modelling matrix; false (m untouched) when it has none.
bool localModellingMatrix(const Item& item, Matrix& m);
// The heuristic "exclude bounding" set on the segment itself.
bool excludesBounding(const Segment& segment);
// Kind bits switched on by a visibility list ("everything = off, faces = on"), starting from `base`.
uint32_t visibilityBits(const OptNode& list, uint32_t base);
uint32_t visibilityBits(const VisibilitySpec& spec, uint32_t base);

// The stored camera and the maths' form of it.
ViewCamera toViewCamera(const CameraValue& stored);
CameraValue toStoredCamera(const ViewCamera& cam);

}  // namespace zelvar

#endif
