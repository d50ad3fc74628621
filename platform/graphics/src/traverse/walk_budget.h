#ifndef ZELVAR_TRAVERSE_WALK_BUDGET_H
#define ZELVAR_TRAVERSE_WALK_BUDGET_H
// What a walk whose result is per instance (drawing, picking, area selection, highlighting, shadows,
// the writers, merging, contents with paths, expanding includes) may visit. A depth limit stops
// cycles, not a chain of segments each including the next twice (2^depth work from a few KB); answers
// that do not depend on the number of instances (extents, fits) work a shared part out once instead
// (bounding.h). The rule, in units of what is drawn:
//
//   a segment entered (through a subsegment, include or reference) costs 1 unit, a geometry item
//   1 + walkSize units; how deep an item lies and how its uses are turned cost no units.
//   bound = kFloor + kFactor × stored + listed, where
//     stored  what the scene stores: every segment and item reachable once, each include 1;
//     listed  for every include or reference item the scene holds, what its target holds of its
//             own (its items and subsegments, the includes in it 1 each): a use written out one by
//             one weighs what its copy written out in its place would.
//   Besides, consumers of the Traversal do work along the chain of what they meet again: the lengths
//   of the chains by which geometry is reached through an include or reference, and by which an
//   include or reference is followed, summed, may come to kChainFactor × bound.
//   The walk is whole while it spends within both; past either the rest is left out, with one note.
//   Walks whose steps cost more charge more:
//   - a library walk (the writers, merging, listing contents with paths) a segment it enters with
//     ZC_ calls by the key path it reaches it by, 1 and 1 more every 3 keys, since each step asks
//     about the segment by that path or holds it in a record (4 where the walker knows no path), and
//     the path's length to the chains' sum. Per part, a chain of shared includes holds what an
//     assembly does; only its depth tells them apart;
//   - expanding includes 16 a copy it keeps, on a floor of kFloor / 8;
//   - selection a hit on another instance of an item the length of its path.
//
// So a scene that shares nothing, or shares one level deep, is never cut. An assembly of any depth,
// its uses turned any way, is whole while drawing it comes to kFloor units: some 25 M triangles in
// parts of a few hundred, or 1 M boxes as the readers build them (about 30 units a part), reached
// through chains of up to some 250 items; written, 3 levels of 100 uses of a box come to some 20 units
// a part. What lies past that is work that nesting multiplied: a few KB asking for it are cut after
// what drawing the largest such assembly takes, and a library walk of a chain of 24 levels each
// including the next twice (some 42 units a cube) after some 800,000 cubes. The keeper holds two
// sums and the bound, nothing that grows with the walk.
#include "core/item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

// The size a geometry item adds to its unit, as it costs to draw: points or faces, whichever is more,
// for shells, meshes and point lists; kLetterUnits a character of text and kLineUnits more a line; a pixel of an image; control points for curves and surfaces.
constexpr double kLetterUnits = 64, kLineUnits = 512;
double walkSize(const Item& item);

// What the scene below `start` stores in those units: every segment reached through subsegments,
// includes and references once, every include and reference item, every geometry item once. With
// `listed`, what the scene's include and reference items add (the rule above).
double storedWeight(const Segment& start, double* listed = nullptr);

class WalkBudget {
 public:
  static constexpr double kFloor = 33554432;  // 2^25
  static constexpr double kFactor = 16;
  static constexpr double kChainFactor = 8;

  // `what` names the walk in the note ("drawing", "STL export"). With a category above 0 the first
  // charge past the bound reports the note with that category, kLeftOut, `severity` and `routine`;
  // with 0 the owner gives note() itself (drawing says it once until a picture is whole again).
  WalkBudget(const Segment& start, std::string what, int category = 0, int severity = 0,
             const char* routine = nullptr);

  // Charges a segment (include, reference) entered, or a geometry item: true while within the bound.
  bool segment() { return charge(1); }
  bool geometry(const Item& item) { return charge(1 + walkSize(item)); }
  // The same for a segment entered through a link, or a geometry item, whose chain costs `depth`.
  bool segment(size_t depth) {
    chain_ += double(depth);
    return segment();
  }
  bool geometry(const Item& item, size_t depth) {
    chain_ += double(depth);
    return geometry(item);
  }
  // A chain walked again alone: a walker that asks about each segment by its whole key path.
  bool chain(size_t depth) {
    chain_ += double(depth);
    return charge(0);
  }
  bool charge(double units) {
    if (cut_) return false;
    spent_ += units;
    return (spent_ <= floor_ && chain_ <= kChainFactor * floor_) || withinBound();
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

  Key start_;
  std::string what_;
  std::string rest_ = "the rest is left out";
  int category_, severity_;
  const char* routine_;
  double spent_ = 0;
  double chain_ = 0;  // lengths of the chains geometry was reached through
  double base_ = kFloor;   // the floor
  double floor_ = kFloor;  // the bound once it is known; the floor until then
  double weight_ = -1;  // the scene's weight once known
  bool cut_ = false;
};

}  // namespace zelvar

#endif
