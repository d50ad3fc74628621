// Triangle strips: a greedy walk over consistently oriented neighbours, and the way back.
#include "shellops/shellops.h"

#include <unordered_map>

namespace zelvar {
namespace shellops {

namespace {
uint64_t directed(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
}  // namespace

void stripify(const std::vector<int>& tris, const std::vector<int>& triFaces, int pointCount, Strips& out) {
  (void)pointCount;
  out = Strips();
  const int t = static_cast<int>(tris.size() / 3);
  // Directed edge → the triangle that runs it (the first one when a non-manifold edge has several).
  std::unordered_map<uint64_t, int> byEdge;
  byEdge.reserve(3 * size_t(t));
  for (int i = 0; i < t; ++i)
    for (int k = 0; k < 3; ++k) byEdge.emplace(directed(tris[3 * i + k], tris[3 * i + (k + 1) % 3]), i);
  std::vector<char> used(t, 0);
  auto third = [&](int tri, int a, int b) {
    for (int k = 0; k < 3; ++k) {
      int v = tris[3 * tri + k];
      if (v != a && v != b) return v;
    }
    return -1;
  };
  // The unused triangle that runs a → b, or -1.
  auto across = [&](int a, int b) {
    auto it = byEdge.find(directed(a, b));
    return it != byEdge.end() && !used[it->second] ? it->second : -1;
  };
  std::vector<int> strip, faces;
  for (int start = 0; start < t; ++start) {
    if (used[start]) continue;
    const int* v = &tris[3 * start];
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
      used[start] = 1;  // degenerate: a strip cannot carry it
      continue;
    }
    used[start] = 1;
    // Start with the rotation whose far edge leads on to a neighbour.
    int rot = 0;
    for (int r = 0; r < 3; ++r)
      if (across(v[(r + 2) % 3], v[(r + 1) % 3]) >= 0) {
        rot = r;
        break;
      }
    strip = {v[rot], v[(rot + 1) % 3], v[(rot + 2) % 3]};
    faces = {triFaces.empty() ? start : triFaces[start]};
    for (;;) {
      int k = static_cast<int>(strip.size()) - 2;  // index of the triangle to add
      int a = strip[k], b = strip[k + 1];
      // Triangle k is (s(k), s(k+1), x) for even k, (s(k+1), s(k), x) for odd k.
      int next = (k % 2 == 0) ? across(a, b) : across(b, a);
      if (next < 0) break;
      int x = third(next, a, b);
      if (x < 0) break;
      used[next] = 1;
      strip.push_back(x);
      faces.push_back(triFaces.empty() ? next : triFaces[next]);
    }
    out.list.push_back(static_cast<int>(strip.size()));
    out.list.insert(out.list.end(), strip.begin(), strip.end());
    out.faceIndices.insert(out.faceIndices.end(), faces.begin(), faces.end());
    ++out.stripCount;
  }
}

bool unstrip(int pointCount, int listLength, const int* list, std::vector<int>& tris, std::string& why) {
  tris.clear();
  if (listLength < 0 || (listLength > 0 && !list)) {
    why = "bad strip list";
    return false;
  }
  long i = 0;
  while (i < listLength) {
    long n = list[i];
    if (n < 3 || n > listLength - i - 1) {
      why = "strip at entry " + std::to_string(i) + " has a bad length";
      return false;
    }
    const int* s = list + i + 1;
    for (long k = 0; k < n; ++k)
      if (s[k] < 0 || s[k] >= pointCount) {
        why = "strip entry " + std::to_string(i + 1 + k) + " names a point out of range";
        return false;
      }
    for (long k = 0; k + 2 < n; ++k) {
      int a = s[k], b = s[k + 1], c = s[k + 2];
      if (k % 2) std::swap(a, b);
      if (a == b || b == c || a == c) continue;
      tris.insert(tris.end(), {a, b, c});
    }
    i += n + 1;
  }
  return true;
}

}  // namespace shellops
}  // namespace zelvar
