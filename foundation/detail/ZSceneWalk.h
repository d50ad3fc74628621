#pragma once
// For the library's walkers that expand includes with ZC_ calls: the graphics system's one bound on
// what a walk may visit, and a set of segments seen for walks whose result is per segment.
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <unordered_set>

namespace zv_detail {

// A walk from `start`: charge each segment (include, reference) entered and each geometry item;
// once a charge returns false the walk leaves the rest out (the graphics system has given the note,
// naming `what`).
class ZWalkBudget {
 public:
  ZWalkBudget(long start, const char* what) : walk_(ZCX_Begin_Walk(start, what)) {}
  ~ZWalkBudget() {
    if (walk_ > 0) ZCX_End_Walk(walk_);
  }
  ZWalkBudget(const ZWalkBudget&) = delete;
  ZWalkBudget& operator=(const ZWalkBudget&) = delete;

  // A segment entered, where the walker knows no path to it: a flat charge.
  bool Segment() { return Charged(ZCX_Walk_Segment(walk_)); }
  // A segment entered and asked about, or listed, by a key path of `count` keys: what the step costs
  // grows with the path (each net query expands it, each record holds it), so a shallow level costs a
  // unit or two and one deep in a chain of shared includes some twenty.
  bool Segment(int count) {
    return Charged(ZCX_Walk_Units(walk_, 1 + (count > 0 ? count : 0) / kKeysAUnit)) &&
           Charged(ZCX_Walk_Path(walk_, count));
  }
  static constexpr int kKeysAUnit = 3;
  bool Geometry(long key) { return Charged(ZCX_Walk_Geometry(walk_, key)); }
  // Units of what the walker makes of what it visited (a refined triangle a unit).
  bool Units(long units) { return Charged(ZCX_Walk_Units(walk_, units)); }
  // The graphics system's one depth limit (levels below the start): false past it, and the walker
  // leaves that level out; the first time, the note says where the walk stopped.
  bool Within(long depth) { return walk_ > 0 ? ZCX_Walk_Depth(walk_, depth) != 0 : depth <= ZCX_Walk_Depth_Limit(); }
  // Past the bound, or no walk at all (a start that names no segment).
  bool Exhausted() const { return exhausted_; }

 private:
  bool Charged(int within) {
    if (!within) exhausted_ = true;
    return within != 0;
  }
  long walk_;
  bool exhausted_ = walk_ <= 0;
};

// Segments a walk has visited: First is true the first time a key is seen.
class ZSegmentsSeen {
 public:
  bool First(long key) { return seen_.insert(key).second; }

 private:
  std::unordered_set<long> seen_;
};

}  // namespace zv_detail
