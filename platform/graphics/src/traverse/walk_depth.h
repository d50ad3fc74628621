#ifndef ZELVAR_TRAVERSE_WALK_DEPTH_H
#define ZELVAR_TRAVERSE_WALK_DEPTH_H
// The one depth at which every walk of the segment tree stops. Include cycles are refused when an
// include is made, so depth never stands for a cycle: a deep tree is a deep tree, walked whole up to
// here (explicit stacks, no recursion) and cut past it with the note, never silently. The readers
// nest at most 256 levels; eight times that is well past any scene they make. The states of a walk
// share their chain of items entered, so a draw's cost grows with the depth; selection still looks
// along an item's chain for each item it meets, the square of the depth, which this limit bounds.
#include "core/item.h"

#include <string>

namespace zelvar {

// Levels below a walk's start: each subsegment, include or reference entered is one.
constexpr int kMaxWalkDepth = 2048;

// `what` names the walk ("drawing", "STL export"), `start` the segment it started from.
std::string depthNote(const std::string& what, const Segment& start);
std::string depthNote(const std::string& what, Key start);
// Reports the note as a warning (category, specific kLeftOut).
void reportDepthCut(const std::string& what, Key start, int category, const char* routine);

}  // namespace zelvar

#endif
