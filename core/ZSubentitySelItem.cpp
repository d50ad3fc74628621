// Selected faces, edges and vertices of a shell or mesh, shown as a sub-shell by reference.
#include <algorithm>
#include <cstring>

#include "core/ZSelectionItem.h"
#include "core/detail/ZSelectionKeys.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

bool isShellOrMesh(long key) {
  const std::string type = KeyType(key);
  return type == "shell" || type == "mesh";
}

// The outputs are zeroed first so that they hold a usable count even if a query sets nothing.
void shellSize(long key, int& points, int& faces) {
  int flist = 0;
  points = faces = 0;
  ZC_Show_Shell_Size(key, &points, &flist);
  ZC_Show_Shell_Face_Count(key, &faces);
}

// The shell of a subentity reference segment, or -1.
long subShellOf(long ref) {
  if (KeyType(ref) != "segment") return -1;
  long found = -1;
  OpenKey open(ref);
  ZC_Begin_Contents_Search(".", "shell");
  char type[64];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(type, &key)) found = key;
  ZC_End_Contents_Search();
  return found;
}

// The maps lead from a face or point of the real shell to its number in the sub-shell, with -1 for
// one not shown. The range test also covers empty maps and indices past the size at highlight
// time.
bool mapped(const std::vector<int>& map, int i) { return i >= 0 && i < static_cast<int>(map.size()) && map[i] != -1; }

}  // namespace

// The flags are bits: 1 for faces, 2 for vertices, 4 for edges, so faces with edges give 5. A
// second vertex list is taken only along with a first, and both then have the same length.
ZSubentitySelItem::ZSubentitySelItem(long key, ZSelectionSet* set, int includeCount, const long* includeKeys,
                                     int faceCount, const int* faces, int vertexCount, const int* vertices1,
                                     const int* vertices2, bool selectFaces, bool selectVertices, bool selectEdges,
                                     bool maintainMaps)
    : ZSmartSelItem(key, set, includeCount, includeKeys), m_bHasSecond(false), m_bMaintainMaps(maintainMaps),
      m_Flags((selectFaces ? 1 : 0) | (selectVertices ? 2 : 0) | (selectEdges ? 4 : 0)) {
  if (faceCount > 0 && faces) m_Faces.assign(faces, faces + faceCount);
  if (vertexCount > 0 && vertices1) {
    m_Vertices1.assign(vertices1, vertices1 + vertexCount);
    if (vertices2) {
      m_Vertices2.assign(vertices2, vertices2 + vertexCount);
      m_bHasSecond = true;
    }
  }
}

ZSubentitySelItem::~ZSubentitySelItem() = default;

// Leaves the face and vertex lists out, so a probe naming only some of the parts still matches the
// item.
bool ZSubentitySelItem::Similar(const ZSubentitySelItem* other) const { return other && ZSmartSelItem::Equals(other); }

// The order of the elements counts: faces {1, 2} and {2, 1} are not equal. The cast relies on the
// base test having refused other kinds of item.
bool ZSubentitySelItem::Equals(const ZSelectionItem* other) const {
  if (!ZSmartSelItem::Equals(other)) return false;
  const auto* o = static_cast<const ZSubentitySelItem*>(other);
  return m_Faces == o->m_Faces && m_Vertices1 == o->m_Vertices1 && m_bHasSecond == o->m_bHasSecond &&
         m_Vertices2 == o->m_Vertices2;
}

void ZSubentitySelItem::GetFaces(int* out) const {
  if (out) std::copy(m_Faces.begin(), m_Faces.end(), out);
}

// The caller provides room for the whole list. second is left untouched when the item has no
// second list.
void ZSubentitySelItem::GetVertices(int* first, int* second) const {
  if (first) std::copy(m_Vertices1.begin(), m_Vertices1.end(), first);
  if (second && m_bHasSecond) std::copy(m_Vertices2.begin(), m_Vertices2.end(), second);
}

// Copies nothing unless the item keeps its maps and has been highlighted; GetMapCounts gives the
// room needed.
void ZSubentitySelItem::GetMaps(int* faceMap, int* pointMap) const {
  if (faceMap) std::copy(m_FaceMap.begin(), m_FaceMap.end(), faceMap);
  if (pointMap) std::copy(m_PointMap.begin(), m_PointMap.end(), pointMap);
}

void ZSubentitySelItem::GetMapCounts(int& faceMapCount, int& pointMapCount) const {
  faceMapCount = static_cast<int>(m_FaceMap.size());
  pointMapCount = static_cast<int>(m_PointMap.size());
}

bool ZSubentitySelItem::Highlight() {
  ZSelectionSet* set = m_pSelectionSet;
  if (!set || !isShellOrMesh(m_Key)) return false;
  const std::vector<long> path(GetIncludeKeys(), GetIncludeKeys() + GetIncludeCount());
  // The normalised path is stored before the reference is made, since the reference is built from
  // the item's own include keys.
  const std::vector<long> normal = NormalizeIncludePath(m_Key, path, set, true);
  if (normal != path) UpdateIncludePath(static_cast<int>(normal.size()), normal.data());

  int points = 0, faces = 0;
  shellSize(m_Key, points, faces);
  // Both maps get their full size, filled with -1, before their addresses go into the description
  // below.
  m_PointMap.assign(static_cast<size_t>(std::max(points, 0)), -1);
  m_FaceMap.assign(static_cast<size_t>(std::max(faces, 0)), -1);
  // A pick may be older than the shell's last edit: only what the shell still holds is shown.
  std::vector<int> f, v1, v2;
  for (int face : m_Faces)
    if (face >= 0 && face < faces) f.push_back(face);
  // An entry is lost when its first vertex is out of range, but only loses its partner when the
  // second is. With 8 points, (9, 3) is skipped and (3, 9) is shown as (3, -1). The item's own
  // lists stay as they were.
  for (size_t i = 0; i < m_Vertices1.size(); ++i) {
    const int a = m_Vertices1[i], b = m_bHasSecond ? m_Vertices2[i] : -1;
    if (a < 0 || a >= points) continue;
    v1.push_back(a);
    v2.push_back(b >= 0 && b < points ? b : -1);
  }
  SubentityDesc desc;
  desc.faceCount = static_cast<int>(f.size());
  desc.faces = f.data();
  desc.vertexCount = static_cast<int>(v1.size());
  desc.vertices1 = v1.data();
  desc.vertices2 = m_bHasSecond ? v2.data() : nullptr;
  desc.pointMap = m_PointMap.data();
  desc.faceMap = m_FaceMap.data();
  desc.flags = m_Flags;
  AddHighlightedRefKey(CreateHighlightReference(GetIncludeCount(), m_Key, GetIncludeKeys(), set, 3, -1, &desc));
  // Without maps, parts can't be taken out later, and Delete() falls back on the item's own lists.
  if (!m_bMaintainMaps) {
    m_PointMap.clear();
    m_FaceMap.clear();
  }
  return true;
}

// Ends only when GetHighlightedRefKey() answers -1, so it depends on that call handing out each
// reference once. References that are already gone are skipped.
bool ZSubentitySelItem::UnHighlight() {
  for (long ref = GetHighlightedRefKey(); ref != -1; ref = GetHighlightedRefKey())
    if (KeyExists(ref)) ZC_Delete_By_Key(ref);
  return true;
}

// Takes away the parts that other names and hides them in the sub-shells instead of building new
// ones. The sub-shells are collected first, so a failure there leaves the item unchanged. The
// result is true if anything was hidden.
bool ZSubentitySelItem::UnHighlight(const ZSubentitySelItem* other) {
  if (!other || !m_bMaintainMaps) return false;
  std::vector<long> refs(static_cast<size_t>(GetHighlightedRefListCount()));
  GetHighlightedRefList(refs.data());
  std::vector<long> shells;
  for (long ref : refs) {
    const long shell = subShellOf(ref);
    if (shell == -1) {
      const char* message[] = {"Unknown sub-entity highlight object encountered."};
      ZC_Report_Error(0, 0, 0, 1, message, 0, nullptr);
      return false;
    }
    shells.push_back(shell);
  }

  // These hold sub-shell numbers, while the item's own lists hold numbers of the real shell. If
  // m_FaceMap[7] is 2, deselecting face 7 hides face 2.
  std::vector<int> hiddenFaces, edges1, edges2, hiddenPoints;
  if ((m_Flags & 1) && (other->m_Flags & 1) && !m_Faces.empty() && !other->m_Faces.empty()) {
    for (int face : other->m_Faces) {
      if (!mapped(m_FaceMap, face)) continue;
      auto it = std::find(m_Faces.begin(), m_Faces.end(), face);
      if (it == m_Faces.end()) continue;
      m_Faces.erase(it);
      hiddenFaces.push_back(m_FaceMap[face]);
    }
  }
  // Entries are only marked for now, because the edge and vertex passes both index the two
  // parallel lists.
  std::vector<bool> drop(m_Vertices1.size(), false);
  const size_t otherCount = other->m_Vertices1.size();
  size_t otherEdges = 0;  // other's edge entries come first, up to its first vertex-only entry
  // With second vertices {4, 5, -1, 6} the count stops at 2, and entries 2 and 3 are handled as
  // single vertices. Without a second list it stays 0, and every entry is one.
  if (other->m_bHasSecond)
    while (otherEdges < otherCount && other->m_Vertices2[otherEdges] != -1) ++otherEdges;
  if ((m_Flags & 4) && (other->m_Flags & 4) && m_bHasSecond && other->m_bHasSecond) {
    for (size_t j = 0; j < otherEdges; ++j) {
      const int a = other->m_Vertices1[j], b = other->m_Vertices2[j];
      if (!mapped(m_PointMap, a) || !mapped(m_PointMap, b)) continue;
      bool removed = false;
      // An edge has no direction: (4, 9) also removes (9, 4), and every copy of it.
      for (size_t i = 0; i < m_Vertices1.size(); ++i)
        if (!drop[i] && ((m_Vertices1[i] == a && m_Vertices2[i] == b) || (m_Vertices1[i] == b && m_Vertices2[i] == a)))
          drop[i] = removed = true;
      if (removed) {
        edges1.push_back(m_PointMap[a]);
        edges2.push_back(m_PointMap[b]);
      }
    }
  }
  if ((m_Flags & 2) && (other->m_Flags & 2)) {
    for (size_t j = otherEdges; j < otherCount; ++j) {
      const int v = other->m_Vertices1[j];
      if (!mapped(m_PointMap, v)) continue;
      bool removed = false;
      // Only single-vertex entries match, so an edge that ends at v stays selected.
      for (size_t i = 0; i < m_Vertices1.size(); ++i)
        if (!drop[i] && m_Vertices1[i] == v && (!m_bHasSecond || m_Vertices2[i] == -1)) drop[i] = removed = true;
      if (removed) hiddenPoints.push_back(m_PointMap[v]);
    }
  }
  // Both lists are rebuilt in one pass so that their entries stay paired.
  std::vector<int> keep1, keep2;
  for (size_t i = 0; i < m_Vertices1.size(); ++i) {
    if (drop[i]) continue;
    keep1.push_back(m_Vertices1[i]);
    if (m_bHasSecond) keep2.push_back(m_Vertices2[i]);
  }
  m_Vertices1.swap(keep1);
  m_Vertices2.swap(keep2);

  for (long shell : shells) {
    if (!hiddenFaces.empty()) {
      // One zero byte for each element switches its visibility off.
      const std::string off(hiddenFaces.size(), '\0');
      ZC_MSet_Specific_Face_Vis(shell, static_cast<int>(hiddenFaces.size()), hiddenFaces.data(), off.data());
    }
    if (!edges1.empty()) {
      const std::string off(edges1.size(), '\0');
      ZC_MSet_Specific_Edge_Vis(shell, static_cast<int>(edges1.size()), edges1.data(), edges2.data(), off.data());
    }
    if (!hiddenPoints.empty()) {
      const std::string off(hiddenPoints.size(), '\0');
      ZC_MSet_Specific_Vertex_Vis(shell, static_cast<int>(hiddenPoints.size()), hiddenPoints.data(), off.data());
    }
  }
  return !hiddenFaces.empty() || !edges1.empty() || !hiddenPoints.empty();
}

// Removes the selected faces from the real shell, then the selected points that no remaining face
// uses, and the shell itself if that would leave it no points. UnHighlight() leaves the maps
// alone, so they can still be read here.
bool ZSubentitySelItem::Delete() {
  UnHighlight();
  if (!isShellOrMesh(m_Key)) return true;
  int points = 0, faces = 0;
  shellSize(m_Key, points, faces);
  // Without maps the item's own faces stand for what the sub-shell showed.
  std::vector<int> gone;
  if (!m_FaceMap.empty()) {
    for (int f = 0; f < static_cast<int>(m_FaceMap.size()) && f < faces; ++f)
      if (m_FaceMap[f] != -1) gone.push_back(f);
  } else {
    for (int f : m_Faces)
      if (f >= 0 && f < faces) gone.push_back(f);
  }
  if (!gone.empty()) ZC_Delete_Specific_Shell_Faces(m_Key, static_cast<int>(gone.size()), gone.data());

  // The points of the selection no face uses any longer.
  int flistLength = 0;
  // Asked again because removing faces has changed the face list.
  ZC_Show_Shell_Size(m_Key, &points, &flistLength);
  std::vector<int> flist(static_cast<size_t>(std::max(flistLength, 0)));
  if (flistLength > 0) ZC_Show_Shell(m_Key, &points, nullptr, &flistLength, flist.data());
  std::vector<bool> used(static_cast<size_t>(std::max(points, 0)), false);
  // The list holds a count followed by that many point numbers, and a negative count is read by
  // its size. {4, 0, 1, 2, 3, -3, 4, 5, 6} marks points 0 to 3, moves on to position 5, marks 4 to
  // 6 and ends at 9. The inner bound stops at a list that is cut short.
  for (size_t at = 0; at < flist.size();) {
    const int n = flist[at] < 0 ? -flist[at] : flist[at];
    for (size_t i = 1; i <= static_cast<size_t>(n) && at + i < flist.size(); ++i)
      if (flist[at + i] >= 0 && flist[at + i] < points) used[static_cast<size_t>(flist[at + i])] = true;
    at += static_cast<size_t>(n) + 1;
  }
  std::vector<int> unused;
  if (!m_PointMap.empty()) {
    for (int p = 0; p < points && p < static_cast<int>(m_PointMap.size()); ++p)
      if (m_PointMap[p] != -1 && !used[static_cast<size_t>(p)]) unused.push_back(p);
  } else {
    for (int p : m_Vertices1)
      if (p >= 0 && p < points && !used[static_cast<size_t>(p)] &&
          std::find(unused.begin(), unused.end(), p) == unused.end())
        unused.push_back(p);
  }
  // The test for empty matters: a shell without points would otherwise count as wholly unused and
  // be deleted. The key becomes -1 so that the deleted shell is not addressed again.
  if (!unused.empty() && static_cast<int>(unused.size()) == points) {
    ZC_Delete_By_Key(m_Key);
    m_Key = -1;
  } else if (!unused.empty()) {
    std::sort(unused.begin(), unused.end());
    ZC_Delete_Specific_Shell_Points(m_Key, static_cast<int>(unused.size()), unused.data());
  }
  return true;
}
