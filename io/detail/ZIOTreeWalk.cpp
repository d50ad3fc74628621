#include "io/detail/ZIOTreeWalk.h"

#include <algorithm>
#include <cstring>

#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace zv_io {
namespace {

constexpr size_t kMaxDepth = 256;

struct Walker {
  const std::function<bool(const ZIOWalkStep&)>& enter;
  const std::function<bool(const ZIOWalkStep&)>& visit;
  std::vector<long> path;    // innermost last while walking; reversed copy handed out
  std::vector<long> onPath;  // segments being walked, for the cycle guard
  std::vector<long> shown;

  bool Walk(long key, const float* matrix) {
    if (onPath.size() >= kMaxDepth) return true;
    if (std::find(onPath.begin(), onPath.end(), key) != onPath.end()) return true;
    float combined[16];
    const float* here = CombineSegmentMatrix(key, matrix, combined) ? combined : matrix;
    shown.assign(path.rbegin(), path.rend());
    shown.insert(shown.begin(), key);
    ZIOWalkStep step{key, here, &shown};
    if (!enter(step)) return true;
    if (!visit(step)) return false;
    // Children: subsegments and includes, in the order the graphics system keeps them.
    std::vector<std::pair<long, long>> children;  // (segment, include key or -1)
    {
      zv_detail::ZOpenKey open(key);
      ZC_Begin_Contents_Search(".", "subsegments, includes");
      char type[64];
      long child = -1;
      while (ZC_Find_Contents(type, &child)) {
        if (!std::strcmp(type, "segment"))
          children.emplace_back(child, -1);
        else if (!std::strcmp(type, "include")) {
          char target[4096];
          const long included = ZC_Show_Include_Segment(child, target);
          if (included != -1) children.emplace_back(included, child);
        }
      }
      ZC_End_Contents_Search();
    }
    onPath.push_back(key);
    path.push_back(key);
    float copy[16];
    const float* pass = here ? (std::memcpy(copy, here, sizeof copy), copy) : nullptr;
    bool ok = true;
    for (const auto& c : children) {
      if (c.second != -1) path.push_back(c.second);
      ok = Walk(c.first, pass);
      if (c.second != -1) path.pop_back();
      if (!ok) break;
    }
    path.pop_back();
    onPath.pop_back();
    return ok;
  }
};

}  // namespace

bool CombineSegmentMatrix(long key, const float* accumulated, float* out) {
  if (!ZC_Show_Existence_By_Key(key, "modelling matrix")) return false;
  float local[16];
  {
    zv_detail::ZOpenKey open(key);
    if (!ZC_Show_Modelling_Matrix(local)) return false;
  }
  if (accumulated)
    ZC_Compute_Matrix_Product(local, accumulated, out);
  else
    std::memcpy(out, local, sizeof local);
  return true;
}

bool WalkSegmentTree(long root, const std::function<bool(const ZIOWalkStep&)>& enter,
                     const std::function<bool(const ZIOWalkStep&)>& visit) {
  Walker walker{enter, visit, {}, {}, {}};
  return walker.Walk(root, nullptr);
}

}  // namespace zv_io
