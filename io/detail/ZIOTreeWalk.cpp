#include "io/detail/ZIOTreeWalk.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_io {
namespace {

// What the walk needs of a segment is the segment's own: asked of the graphics system once, however
// often the segment is included.
struct SegmentFacts {
  std::vector<std::pair<long, long>> children;  // (segment, include key or -1), in the system's order
  bool hasMatrix = false;
  bool ownVisibility = false;  // only such a segment can be the one that hides what lies below
  float matrix[16];
};

SegmentFacts FactsOf(long key) {
  SegmentFacts facts;
  facts.hasMatrix = CombineSegmentMatrix(key, nullptr, facts.matrix);
  facts.ownVisibility = ZC_Show_Existence_By_Key(key, "visibility") > 0;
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

// Without recursion: a tree may be nested thousands of levels deep, up to the graphics system's one
// depth limit.
struct Walker {
  const std::function<bool(const ZIOWalkStep&)>& enter;
  const std::function<bool(const ZIOWalkStep&)>& visit;
  ZIOTreeWalk& walk;
  // The key path, innermost first, kept at the end of a buffer that grows at its front: entering a
  // segment adds a key or two, not a copy of the whole path.
  std::vector<long> buffer;
  size_t start;
  std::vector<long> onPath;  // segments being walked, for the cycle guard
  std::unordered_map<long, SegmentFacts> known;

  struct Frame {
    const SegmentFacts* facts;
    long include;  // the include it was reached through, or -1
    bool hasMatrix;
    float matrix[16];
    size_t next;
  };
  std::vector<Frame> stack;

  const SegmentFacts& Facts(long key) {
    auto found = known.find(key);
    if (found == known.end()) found = known.emplace(key, FactsOf(key)).first;
    return found->second;
  }

  // A store of definitions, hidden and locked so, holds nothing a writer writes where it stands: each
  // definition is written where it is included.
  static bool Hidden(const SegmentFacts& facts, const long* path, int count) {
    return facts.ownVisibility && ZCX_PShow_Hidden_Under_Lock(count, path) > 0;
  }

  // Enters `key` below the top of the stack: false stops the whole walk.
  bool Open(long key, long include) {
    if (!stack.empty() && !walk.Within(static_cast<long>(stack.size()))) return true;
    if (std::find(onPath.begin(), onPath.end(), key) != onPath.end()) return true;
    const SegmentFacts& facts = Facts(key);
    const Frame* above = stack.empty() ? nullptr : &stack.back();
    const float* matrix = above && above->hasMatrix ? above->matrix : nullptr;
    Frame f{&facts, include, matrix != nullptr, {}, 0};
    if (facts.hasMatrix) {
      if (matrix)
        ZC_Compute_Matrix_Product(facts.matrix, matrix, f.matrix);
      else
        std::memcpy(f.matrix, facts.matrix, sizeof f.matrix);
      f.hasMatrix = true;
    } else if (matrix) {
      std::memcpy(f.matrix, matrix, sizeof f.matrix);
    }
    const size_t before = start;
    if (include != -1) Push(include);
    Push(key);
    ZIOWalkStep step{key, f.hasMatrix ? f.matrix : nullptr, buffer.data() + start, int(buffer.size() - start)};
    if (Hidden(facts, step.path, step.count) || !enter(step) || !walk.Segment(step.count)) {
      start = before;
      return true;
    }
    if (!visit(step)) return false;
    onPath.push_back(key);
    stack.push_back(f);
    return true;
  }

  void Push(long key) {
    if (start == 0) {
      const size_t used = buffer.size();
      std::vector<long> grown(2 * used + 16);
      start = grown.size() - used;
      std::copy(buffer.begin(), buffer.end(), grown.begin() + long(start));
      buffer.swap(grown);
    }
    buffer[--start] = key;
  }

  bool Walk(long root) {
    if (!Open(root, -1)) return false;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (walk.LeftOut() || f.next == f.facts->children.size()) {
        start += f.include != -1 ? 2 : 1;
        onPath.pop_back();
        stack.pop_back();
        continue;
      }
      const auto& c = f.facts->children[f.next++];
      if (!Open(c.first, c.second)) return false;
    }
    return true;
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
  Walker walker{enter, visit, *this, m_Tail, m_Tail.size(), {}, {}, {}};
  return walker.Walk(m_Root);
}

std::string LeftOutNote(const char* format, const std::string& path, const std::string& held, bool shared,
                        bool deep) {
  std::string note = std::string(format) + " file " + path + " holds part of the scene (" + held + ")";
  if (shared) note += ": it uses its shared parts more times over than a write may visit, and the rest is left out";
  if (deep)
    note += std::string(shared ? "; " : ": ") + "it is nested more than " + std::to_string(ZCX_Walk_Depth_Limit()) +
            " levels deep, and what lies deeper is left out";
  return note;
}

}  // namespace zv_io
