// A selected region of a shell.
#include <map>
#include <unordered_map>
#include <utility>

#include "core/ZSelectionItem.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "utility/ZShellObject.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

// Per shell: how many highlighted regions colour each edge. The scene only carries the marker
// "edgelookup"; its value is never read, so a loaded scene cannot point us anywhere.
using EdgeCounts = std::map<std::pair<int, int>, int>;
// One table serves all region items, because regions of one shell share edges and an edge must
// stay coloured until the last of them lets go. It outlives the items, so each must give back the
// counts it took.
std::unordered_map<long, EdgeCounts>& edgeTables() {
  static std::unordered_map<long, EdgeCounts> tables;
  return tables;
}

const char kEdgeMarker[] = "edgelookup";

// The marker is tested before it is removed, so clearing it on a shell that has none does nothing.
void setMarker(long key, bool on) {
  ZC_Open_Geometry(key);
  if (on)
    ZC_Set_User_Options("edgelookup = counted");
  else if (ZC_Show_Existence("user option = edgelookup"))
    ZC_UnSet_One_User_Option(kEdgeMarker);
  ZC_Close_Geometry();
}

// Region 3 gives "zregion3 highlighted". Highlight, UnHighlight and IsRegionHighlighted must agree
// on this text, so they all take it from here.
std::string regionOption(int region) { return Z_FORMAT_TEXT("zregion%d highlighted", region).text(); }

const char* edgeVisibility(ZRegionEdgeHighlightMode mode) {
  return mode == RegionEdgeAutoPerimeter ? "edges = perimeter only" : "edges = on";
}

int pointCount(long key) {
  int points = 0, flist = 0;
  ZC_Show_Shell_Size(key, &points, &flist);
  return points;
}

}  // namespace

ZRegionSelItem::ZRegionSelItem(const ZShellObject& shell, ZSelectionSet* set, int includeCount,
                               const long* includeKeys, int region)
    : ZSmartSelItem(shell.GetKey(), set, includeCount, includeKeys), m_Region(region) {}

ZRegionSelItem::~ZRegionSelItem() = default;

bool ZRegionSelItem::Equals(const ZSelectionItem* other) const {
  // The base comparison has to come first: it demands equal names, and the cast relies on that to
  // mean that other is a region item as well.
  return ZSmartSelItem::Equals(other) && static_cast<const ZRegionSelItem*>(other)->m_Region == m_Region;
}

// Looks up with find rather than by subscript, so asking about an edge leaves no empty entry
// behind.
int ZRegionSelItem::GetEdgeHighlightCount(long key, const ZShellEdge& edge) {
  auto table = edgeTables().find(key);
  if (table == edgeTables().end()) return 0;
  auto it = table->second.find({edge.GetFirst(), edge.GetSecond()});
  return it == table->second.end() ? 0 : it->second;
}

// Returns the new count, where 1 means the edge has just become highlighted. With two regions
// sharing an edge the calls return 1, then 2, and the matching decrements return 1, then 0.
int ZRegionSelItem::IncrEdgeHighlightCount(long key, const ZShellEdge& edge) {
  EdgeCounts& table = edgeTables()[key];
  // An empty table means these are the shell's first counts. HighlightEdges trusts the table only
  // while this marker is present.
  if (table.empty()) setMarker(key, true);
  return ++table[{edge.GetFirst(), edge.GetSecond()}];
}

// Returns what is left: 0 tells the caller to take the edge's style off, while -1 means the edge
// had no count and must not be touched.
int ZRegionSelItem::DecrEdgeHighlightCount(long key, const ZShellEdge& edge) {
  auto table = edgeTables().find(key);
  if (table == edgeTables().end()) return -1;
  auto it = table->second.find({edge.GetFirst(), edge.GetSecond()});
  if (it == table->second.end()) return -1;
  const int left = --it->second;
  if (left <= 0) table->second.erase(it);
  if (table->second.empty()) {
    // The table and the marker go together with the last edge. The shell may have been deleted
    // already, and then there is nothing to unmark.
    edgeTables().erase(table);
    if (KeyExists(key)) setMarker(key, false);
  }
  return left;
}

bool ZRegionSelItem::Highlight() {
  ZSelectionSet* set = m_pSelectionSet;
  if (!set || KeyType(m_Key) != "shell") return false;
  const bool reference = set->GetReferenceSelection();
  const std::vector<long> path(GetIncludeKeys(), GetIncludeKeys() + GetIncludeCount());
  const std::vector<long> normal = NormalizeIncludePath(m_Key, path, set, reference);
  // Updating also drops the cached full path, so it is done only when the path really changed.
  if (normal.size() != path.size() || normal != path) UpdateIncludePath(static_cast<int>(normal.size()), normal.data());
  if (reference) {
    // In this mode the shell itself is left alone: the highlight lives in a reference whose key is
    // kept for UnHighlight to delete.
    AddHighlightedRefKey(CreateHighlightReference(GetIncludeCount(), m_Key, GetIncludeKeys(), set, 2, m_Region));
  } else {
    float rgb[3];
    StyleFaceColor(set, rgb);
    // Here the colour goes on the region of the shell itself, so it shows wherever the shell is
    // included. The user option records the state for IsRegionHighlighted.
    ZC_Open_Geometry(m_Key);
    ZC_Open_Region(m_Region);
    ZC_Set_Color_By_Value("faces", "RGB", rgb[0], rgb[1], rgb[2]);
    ZC_Close_Region();
    ZC_Set_User_Options(regionOption(m_Region).c_str());
    ZC_Close_Geometry();
  }
  // Comes after the reference has been made, since both calls style the references in the list.
  if (set->HighlightRegionEdgesAutoVisibility() != RegionEdgeAutoNone) HighlightEdges();
  if (set->HighlightRegionFacesAutoVisibility() != RegionFaceAutoNone) HighlightFaces();
  return true;
}

bool ZRegionSelItem::UnHighlight() {
  ZSelectionSet* set = m_pSelectionSet;
  if (!set) return false;
  if (set->GetReferenceSelection()) {
    // GetHighlightedRefKey removes the key it returns, so the loop ends with an empty list. A
    // reference already deleted elsewhere is skipped.
    for (long ref = GetHighlightedRefKey(); ref != -1; ref = GetHighlightedRefKey())
      if (KeyExists(ref)) ZC_Delete_By_Key(ref);
    return true;
  }
  if (!KeyExists(m_Key)) {
    // The shell is gone: only our counts are left to give back.
    for (const auto& e : m_CountedEdges) DecrEdgeHighlightCount(m_Key, ZShellEdge(e.first, e.second));
    m_CountedEdges.clear();
    return true;
  }
  ZC_Open_Geometry(m_Key);
  ZC_Open_Region(m_Region);
  if (ZC_Show_Existence("color")) ZC_UnSet_Color();
  ZC_Close_Region();
  const std::string option = regionOption(m_Region);
  if (ZC_Show_Existence(("user option = " + option).c_str())) ZC_UnSet_One_User_Option(option.c_str());
  ZC_Close_Geometry();
  // The edge mode may have been switched off since Highlight; counts still held must be given back
  // all the same.
  if (set->HighlightRegionEdgesAutoVisibility() != RegionEdgeAutoNone || !m_CountedEdges.empty()) UnHighlightEdges();
  if (set->HighlightRegionFacesAutoVisibility() != RegionFaceAutoNone) UnHighlightFaces();
  return true;
}

void ZRegionSelItem::HighlightEdges() {
  ZSelectionSet* set = m_pSelectionSet;
  const char* visibility = edgeVisibility(set->HighlightRegionEdgesAutoVisibility());
  if (set->GetReferenceSelection()) {
    // The list is copied without a size check, so the vector must have room for every key
    // beforehand.
    std::vector<long> refs(static_cast<size_t>(GetHighlightedRefListCount()));
    GetHighlightedRefList(refs.data());
    for (long ref : refs) {
      OpenKey open(ref);
      ZC_Set_Visibility(visibility);
    }
    return;
  }
  float rgb[3];
  StyleFaceColor(set, rgb);
  // A shell without the marker has no live counts: whatever the table holds for its key is stale.
  {
    ZC_Open_Geometry(m_Key);
    const bool marked = ZC_Show_Existence("user option = edgelookup");
    ZC_Close_Geometry();
    // With a stale count of 1 left in the table, the first increment would return 2 and the edge
    // would be passed over as already coloured.
    if (!marked) edgeTables().erase(m_Key);
  }
  ZShellObject shell(m_Key);
  ZShellRegion region(&shell, m_Region);
  m_CountedEdges.clear();
  ZC_Open_Geometry(m_Key);
  for (int f = 0; f < region.GetStoredFaceCount(); ++f) {
    const ZShellFace face = region.GetFace(f);
    for (int i = 0; i < face.GetEdgeCount(); ++i) {
      int a = 0, b = 0;
      face.GetEdge(i, a, b);
      const ZShellEdge edge(a, b);
      // Only the first count styles the edge. An edge met again, from a neighbouring face or
      // another region, is still recorded: m_CountedEdges holds one entry for each count taken, so
      // an edge met twice is given back twice.
      if (IncrEdgeHighlightCount(m_Key, edge) != 1) {
        m_CountedEdges.emplace_back(a, b);
        continue;
      }
      m_CountedEdges.emplace_back(a, b);
      ZC_Open_Edge(a, b);
      ZC_Set_Visibility(visibility);
      ZC_Set_Color_By_Value("edges", "RGB", rgb[0], rgb[1], rgb[2]);
      ZC_Close_Edge();
    }
  }
  ZC_Close_Geometry();
}

void ZRegionSelItem::UnHighlightEdges() {
  if (m_pSelectionSet->GetReferenceSelection()) return;
  // Visibility is removed only if the set still manages it; the colour is removed in either case.
  const bool visibility = m_pSelectionSet->HighlightRegionEdgesAutoVisibility() != RegionEdgeAutoNone;
  const bool alive = KeyType(m_Key) == "shell";
  const int points = alive ? pointCount(m_Key) : 0;
  if (alive) ZC_Open_Geometry(m_Key);
  for (const auto& e : m_CountedEdges) {
    // Anything but 0 leaves the edge alone: a positive count means it is still in use, and -1 that
    // no count was known for it.
    if (DecrEdgeHighlightCount(m_Key, ZShellEdge(e.first, e.second)) != 0) continue;
    // An edit of the shell may have taken the edge's points away.
    if (!alive || e.first < 0 || e.second >= points) continue;
    ZC_Open_Edge(e.first, e.second);
    if (visibility && ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
    if (ZC_Show_Existence("color")) ZC_UnSet_Color();
    ZC_Close_Edge();
  }
  if (alive) ZC_Close_Geometry();
  m_CountedEdges.clear();
}

void ZRegionSelItem::HighlightFaces() {
  // Face visibility is set on the references only. In the direct mode it would have to go on the
  // shell that is itself selected, so nothing is done.
  if (!m_pSelectionSet->GetReferenceSelection()) return;
  const char* visibility =
      m_pSelectionSet->HighlightRegionFacesAutoVisibility() == RegionFaceAutoOff ? "faces = off" : "faces = on";
  std::vector<long> refs(static_cast<size_t>(GetHighlightedRefListCount()));
  GetHighlightedRefList(refs.data());
  for (long ref : refs) {
    OpenKey open(ref);
    ZC_Set_Visibility(visibility);
  }
}

void ZRegionSelItem::UnHighlightFaces() {
  if (!m_pSelectionSet->GetReferenceSelection()) return;
  std::vector<long> refs(static_cast<size_t>(GetHighlightedRefListCount()));
  GetHighlightedRefList(refs.data());
  for (long ref : refs) {
    if (!KeyExists(ref)) continue;
    OpenKey open(ref);
    if (ZC_Show_Existence("visibility = faces")) ZC_UnSet_One_Visibility("faces");
  }
}

// With references the set is asked, and the include path counts. Without them the mark sits on the
// shared shell, so the answer is the same for every path that leads to it.
bool ZSmartSelItem::IsRegionHighlighted(long key, ZSelectionSet* set, int count, const long* keys, int region) {
  if (!set) return false;
  if (set->GetReferenceSelection()) return set->IsRegionSelected(key, count, keys, region);
  if (KeyType(key) != "shell") return false;
  ZC_Open_Geometry(key);
  const bool lit = ZC_Show_Existence(("user option = " + regionOption(region)).c_str());
  ZC_Close_Geometry();
  return lit;
}
