#pragma once
// The writers' walk over a segment tree as it would look with modelling matrices applied and
// includes expanded: every segment reached through subsegments and includes, with the matrix
// accumulated from the written segment down (its own included) and the key path for net queries.
// A segment already on the current path (a cycle of includes) is not entered again, and the depth
// is bounded, so no scene can make the walk run away.
#include <functional>
#include <vector>

namespace zv_io {

struct ZIOWalkStep {
  long key;                  // the segment reached
  const float* matrix;       // accumulated modelling matrix, null when none applies
  const std::vector<long>* path;  // innermost first, ending with the written segment
};

// visit returns false to stop the whole walk (a failed write); enter says whether a segment is
// walked (its subsegments included) or skipped with everything below. Returns false when stopped.
bool WalkSegmentTree(long root, const std::function<bool(const ZIOWalkStep&)>& enter,
                     const std::function<bool(const ZIOWalkStep&)>& visit);

// The segment's own modelling matrix times the accumulated one (local first); false when the
// segment has no matrix, leaving out untouched.
bool CombineSegmentMatrix(long key, const float* accumulated, float* out);

}  // namespace zv_io
