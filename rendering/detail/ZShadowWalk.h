#pragma once
// The walk that measures a shadow's caster: every item of the filter's kinds below a segment,
// through subsegments and includes, with the modelling matrices accumulated on the way down.
// Its result is per instance, so it keeps the graphics system's one bound on what a walk may
// visit: past it the rest is left out, with one note naming `what`.
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zv_rendering {

// matrix: 16 floats the caster's own matrices are combined with (its own first). The depth limit
// stops cycles of includes.
void WalkShadowCaster(long key, const float* matrix, const char* filter, const char* what, int maxDepth,
                      const std::function<void(const std::string& type, long item, const float* matrix)>& visit);

// A shell's points as stored.
std::vector<float> ShellPoints(long shell);

// An item's points as stored are the item's own: those of an item met a second time (through a
// shared include) are kept for every later use; one met once costs no copy.
class ZSharedPoints {
 public:
  template <class Fetch>
  const std::vector<float>& Get(long key, Fetch&& fetch) {
    const auto found = m_Kept.find(key);
    if (found != m_Kept.end()) return found->second;
    m_Fresh = fetch(key);
    if (m_MetOnce.insert(key).second) return m_Fresh;
    return m_Kept[key] = std::move(m_Fresh);
  }

 private:
  std::unordered_map<long, std::vector<float>> m_Kept;
  std::unordered_set<long> m_MetOnce;
  std::vector<float> m_Fresh;
};

}  // namespace zv_rendering
