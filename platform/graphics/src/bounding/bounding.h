#ifndef ZELVAR_BOUNDING_BOUNDING_H
#define ZELVAR_BOUNDING_BOUNDING_H
// Bounding volumes: axis-aligned boxes cached per segment in its own object coordinates, computed on
// demand and dropped upwards (owners and includers) when the contents below change.
#include "core/item.h"
#include "math/matrix.h"

#include <string>

namespace zelvar {

struct Box {
  Vec3 min{0, 0, 0}, max{0, 0, 0};
  bool empty = true;
  long vertices = 0;  // points counted in, for the density of the bounding info; stops at LONG_MAX

  void add(const Vec3& p);
  // The eight corners of `b` through `m`.
  void add(const Box& b, const Matrix& m);
  Vec3 center() const { return (min + max) * 0.5; }
  double radius() const { return length(max - min) * 0.5; }
};

// A geometry item's box in its object coordinates (lights and cutting planes have none).
Box geometryBox(const Item& item);
// A segment's box in its own object coordinates (cached): its geometry, subsegments and included
// segments through their modelling matrices, references through theirs; "exclude bounding"
// subsegments contribute nothing.
Box segmentBox(const Segment& segment);
// A segment's or geometry's box (a reference: its target's, through the reference's matrix); a
// geometry's or reference's own matrix is applied, a segment's is not.
Box itemBox(const Item& item);
// The box in the item's own object coordinates, before any matrix of its own: what the net matrix
// at the item (which includes that matrix) takes to world.
Box ownBox(const Item& item);

// Drops the cached boxes of `segment`, its owners and the owners of whatever includes them.
void invalidateBounding(Segment& segment);
// A text attribute (font, alignment, spacing) of the item was set or unset: the boxes that hold
// texts below it or below the segments it styles, and what holds those, are dropped.
void textLayoutChanged(Item& item);

// The box of what is visible below `segment`, in its object coordinates. `options` may restrict the
// kinds: "visibility = (everything = off, faces = on)". False (with the option text reported) when
// the options do not parse. Over shared includes past the walk's bound, the box of what was visited,
// with a warning from `routine`.
bool filteredBox(const Segment& segment, const std::string& options, Box& out, const char* routine = nullptr);

// "auto cuboid, density=%g", or "" when the item has nothing to bound.
std::string boundingInfo(const Item& item);

}  // namespace zelvar

#endif
