#ifndef ZELVAR_TRAVERSE_WALK_BUDGET_H
#define ZELVAR_TRAVERSE_WALK_BUDGET_H
// What a walk that expands includes may visit. A depth limit stops cycles, not a chain of segments
// each including the next twice (2^depth work from a file of a few KB).
//
// The rule: an answer that does not depend on the number of instances (extents, fits) works out a
// shared part once for each way it is turned and shifts it for further uses (bounding.h); only walks
// of a part again are charged. A walk whose result is per instance (drawing, picking, area selection, highlighting, shadows, the writers, merging, contents
// with paths) may visit a floor plus a factor times what the scene stores, and leaves the rest out
// past that. Nothing in a file tells an assembly from a chain but its size, so the floor holds every
// assembly up to some 25 M drawn triangles at any depth of sharing, and a walk of the floor's units
// costs a few seconds and well under a GB whatever the geometry; what is stored (each item once, no
// use expanded) raises the bound, so a stored model is never cut.
//
// Units: a segment, include or reference entered is 1; a geometry item is 1 + its size (walkSize);
// an item visited again through the Traversal costs the length of the chain it is reached through
// besides. A scene with nothing used twice never reaches its bound: what it stores is all a walk can
// visit, each item once.
#include "core/item.h"
#include "traverse/pointer_slots.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

// The size a geometry item adds to its unit, as it costs to draw: points or faces, whichever is more,
// for shells, meshes and point lists; kLetterUnits a character of text and kLineUnits more a line; a pixel of an image; control points for curves and surfaces.
constexpr double kLetterUnits = 64, kLineUnits = 512;
double walkSize(const Item& item);

// What the scene below `start` stores in those units: every segment reached through subsegments,
// includes and references once, every include and reference item, every geometry item once.
double storedWeight(const Segment& start);

class WalkBudget {
 public:
  // 2^25 units: every walk may visit this much, 25 M triangles with what their instances cost besides
  static constexpr double kFloor = 33554432;
  static constexpr double kFactor = 16;  // and this many times what its scene stores

  // `what` names the walk in the note ("drawing", "STL export"). With a category above 0 the first
  // charge past the bound reports the note with that category, kLeftOut, `severity` and `routine`;
  // with 0 the owner gives note() itself (drawing says it once until a picture is whole again).
  WalkBudget(const Segment& start, std::string what, int category = 0, int severity = 0,
             const char* routine = nullptr);

  // Charges a segment (include, reference) entered, or a geometry item: true while within the bound.
  bool segment() { return charge(1); }
  bool geometry(const Item& item) { return charge(1 + walkSize(item)); }
  // The same for a walk that knows where it is: an item reached again (another instance of it) through
  // a chain of `depth` items costs `depth` more, as building its state along that chain does. The
  // first visit costs its unit alone, so a scene with nothing used twice costs what it stores.
  bool segment(const Item& seg, size_t depth) { return charge(1 + again(seg, depth)); }
  bool geometry(const Item& item, size_t depth) { return charge(1 + walkSize(item) + again(item, depth)); }
  bool charge(double units) {
    if (cut_) return false;
    spent_ += units;
    return spent_ <= floor_ || withinBound();
  }
  bool exhausted() const { return cut_; }
  // Weighs the scene now rather than when the floor is passed: for a walk that adds to the scene as
  // it goes (expanding includes), whose bound is what the scene stored before it.
  void weighNow();
  // A floor of the walk's own, for a walk whose every unit is stored (expanding includes), before the
  // first charge.
  void setFloor(double floor) { base_ = floor_ = floor; }
  // What the note says becomes of the rest ("the rest is left out").
  void setRest(std::string rest) { rest_ = std::move(rest); }
  // What was left out and why, naming the walk and its start.
  std::string note() const;

 private:
  bool withinBound();  // past the floor: the bound from what the scene stores, once
  double again(const Item& item, size_t depth) { return cut_ || seen_.add(&item) < 0 ? 0 : double(depth); }

  PointerSlots seen_;  // items visited

  Key start_;
  std::string what_;
  std::string rest_ = "the rest is left out";
  int category_, severity_;
  const char* routine_;
  double spent_ = 0;
  double base_ = kFloor;   // the floor
  double floor_ = kFloor;  // the bound once it is known; the floor until then
  double weight_ = -1;  // the scene's weight once known
  bool cut_ = false;
};

}  // namespace zelvar

#endif
