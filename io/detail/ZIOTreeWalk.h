#pragma once
// The writers' walk over a segment tree as it would look with modelling matrices applied and
// includes expanded: every segment reached through subsegments and includes, with the matrix
// accumulated from the written segment down (its own included) and the key path for net queries.
// A segment already on the current path (a cycle of includes) is not entered again, and the depth
// stops at the graphics system's one limit, with its note, so no scene can make the walk run away.
//
// What the walk visits is per instance, so a part shared by a chain of shared includes would be
// written 2^depth times: the walk keeps the graphics system's one bound on what a walk may visit.
// Segments are charged as they are entered, by the key path that reaches them; the writer charges
// each geometry item before it writes it. Past the bound the graphics system gives its note once,
// the walk leaves the rest out and the writer says what its file holds (LeftOutNote) and fails.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/detail/ZSceneWalk.h"

namespace zv_io {

struct ZIOWalkStep {
  long key;             // the segment reached
  const float* matrix;  // accumulated modelling matrix, null when none applies
  const long* path;     // innermost first, ending with the written segment and then the tail
  int count;            // keys in path
};

class ZIOTreeWalk {
 public:
  // what names the write in the graphics system's note ("STL export").
  // tail: keys that follow the written segment in every path (a view's include link and view).
  ZIOTreeWalk(long root, const char* what, std::vector<long> tail = {})
      : m_Root(root), m_Tail(std::move(tail)), m_Budget(root, what) {}

  // visit returns false to stop the whole walk (a failed write); enter says whether a segment is
  // walked (its subsegments included) or skipped with everything below. Returns false when stopped;
  // a walk that reached the bound is not stopped.
  bool Run(const std::function<bool(const ZIOWalkStep&)>& enter,
           const std::function<bool(const ZIOWalkStep&)>& visit);

  // Charges a geometry item about to be written, or a segment reached otherwise (a reference): false
  // past the bound, and the item is left out.
  bool Geometry(long key) { return m_Budget.Geometry(key); }
  bool Segment() { return m_Budget.Segment(); }
  bool Segment(int pathCount) { return m_Budget.Segment(pathCount); }
  // Whether a segment `depth` levels below the written one is within the one depth limit.
  bool Within(long depth) {
    if (m_Budget.Within(depth)) return true;
    m_DeepCut = true;
    return false;
  }
  // Whether the bound left part of the tree out.
  bool LeftOut() const { return m_Budget.Exhausted(); }
  // Whether the depth limit left part of the tree out.
  bool DeepCut() const { return m_DeepCut; }

 private:
  long m_Root;
  std::vector<long> m_Tail;
  zv_detail::ZWalkBudget m_Budget;
  bool m_DeepCut = false;
};

// The segment's own modelling matrix times the accumulated one (local first); false when the
// segment has no matrix, leaving out untouched.
bool CombineSegmentMatrix(long key, const float* accumulated, float* out);

// A write's note when the bound (shared) or the depth limit (deep) left part of the scene out:
// "<FORMAT> file <path> holds part of the scene (<held>): …", each cause said. Such a write is not
// OutputOK: the file holds less than the scene.
std::string LeftOutNote(const char* format, const std::string& path, const std::string& held, bool shared,
                        bool deep);

}  // namespace zv_io
