#include "io/detail/ZIOTreeWalk.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace zv_io {
namespace {

constexpr size_t kMaxDepth = 256;

// What the walk needs of a segment is the segment's own: asked of the graphics system once, however
// often the segment is included.
struct SegmentFacts {
  std::vector<std::pair<long, long>> children;  // (segment, include key or -1), in the system's order
  bool hasMatrix = false;
  float matrix[16];
};

SegmentFacts FactsOf(long key) {
  SegmentFacts facts;
  facts.hasMatrix = CombineSegmentMatrix(key, nullptr, facts.matrix);
  zv_detail::ZOpenKey open(key);
  ZC_Begin_Contents_Search(".", "subsegments, includes");
  char type[64];
  long child = -1;
  while (ZC_Find_Contents(type, &child)) {
    if (!std::strcmp(type, "segment")) {
      facts.children.emplace_back(child, -1);
    } else if (!std::strcmp(type, "include")) {
      char target[4096];
      const long included = ZC_Show_Include_Segment(child, target);
      if (included != -1) facts.children.emplace_back(included, child);
    }
  }
  ZC_End_Contents_Search();
  return facts;
}

struct Walker {
  const std::function<bool(const ZIOWalkStep&)>& enter;
  const std::function<bool(const ZIOWalkStep&)>& visit;
  ZIOTreeWalk& walk;
  std::vector<long> path;    // innermost last while walking; reversed copy handed out
  std::vector<long> onPath;  // segments being walked, for the cycle guard
  std::vector<long> shown;
  std::unordered_map<long, SegmentFacts> known;

  const SegmentFacts& Facts(long key) {
    auto found = known.find(key);
    if (found == known.end()) found = known.emplace(key, FactsOf(key)).first;
    return found->second;
  }

  bool Walk(long key, const float* matrix) {
    if (onPath.size() >= kMaxDepth) return true;
    if (std::find(onPath.begin(), onPath.end(), key) != onPath.end()) return true;
    const SegmentFacts& facts = Facts(key);
    float combined[16];
    const float* here = matrix;
    if (facts.hasMatrix) {
      if (matrix)
        ZC_Compute_Matrix_Product(facts.matrix, matrix, combined);
      else
        std::memcpy(combined, facts.matrix, sizeof combined);
      here = combined;
    }
    shown.assign(path.rbegin(), path.rend());
    shown.insert(shown.begin(), key);
    ZIOWalkStep step{key, here, &shown};
    if (!enter(step)) return true;
    if (!walk.Segment()) return true;
    if (!visit(step)) return false;
    onPath.push_back(key);
    path.push_back(key);
    bool ok = true;
    for (const auto& c : facts.children) {
      if (walk.LeftOut()) break;
      if (c.second != -1) path.push_back(c.second);
      ok = Walk(c.first, here);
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

bool ZIOTreeWalk::Run(const std::function<bool(const ZIOWalkStep&)>& enter,
                      const std::function<bool(const ZIOWalkStep&)>& visit) {
  Walker walker{enter, visit, *this, {}, {}, {}, {}};
  return walker.Walk(m_Root, nullptr);
}

std::string LeftOutNote(const char* format, const std::string& path, const std::string& held) {
  return std::string(format) + " file " + path + " holds part of the scene (" + held +
         "): it uses its shared parts more times over than a write may visit, and the rest is left out";
}

}  // namespace zv_io
