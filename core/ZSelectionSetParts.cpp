// Selecting parts of shells (regions, subentities), old-style items, selection levels, positional
// access and the selection's bounding box.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZSelectionItem.h"
#include "core/ZSelectionSet.h"
#include "core/ZVHashPShowCache.h"
#include "core/detail/ZSelectionKeys.h"
#include "utility/ZShellObject.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

std::vector<long> pathOf(int count, const long* keys) {
  return count > 0 && keys ? std::vector<long>(keys, keys + count) : std::vector<long>();
}

bool isA(const ZSelectionItem* item, const char* name) { return std::strcmp(item->GetName(), name) == 0; }

}  // namespace

// ---- old-style items ----

void ZSelectionSet::Select(long key, const char* pathName, long includeKey, long includeOwner, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  // At segment level the key is swapped for that of a segment before the existence test, so the
  // test sees the key that will be stored.
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  if (!KeyExists(key)) return;
  ZOldSelItem* item = new ZOldSelItem(key, this, pathName, includeKey, includeOwner);
  item->Highlight();
  addItem(item);
  touch();
  item->SetTimeStamp(m_LastChange);
  setSceneGrayScale(true);
  emitSelect(key, true, emit);
  if (m_bSelectWillNotify) notify(3);
}

// ---- regions ----

// A new region or subentity item: highlighted in the set's mode, stamped and kept.
void ZSelectionSet::addSelected(ZSmartSelItem* item, bool emit) {
  // The mode has to be set before Highlight() uses it, and the highlight is made between the two
  // UpdateTransparency calls.
  item->SetHighlightMode(m_HighlightMode);
  UpdateTransparency(true);
  item->Highlight();
  addItem(item);
  touch();
  item->SetTimeStamp(m_LastChange);
  UpdateTransparency(false);
  setSceneGrayScale(true);
  emitSelect(item->GetKey(), true, emit);
}

// At region level a shell gets a new region item, and any other type is turned away without a
// notification. At the other levels the whole shell is selected, unless it already is under this
// path.
void ZSelectionSet::SelectRegion(const ZShellObject& shell, int includeCount, const long* includeKeys, int region,
                                 bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  const long key = shell.GetKey();
  if (m_SelectionLevel == SelectLevelRegion) {
    if (KeyType(key) != "shell") return;
    std::vector<long> path = pathOf(includeCount, includeKeys);
    // In reference selection the path starts with the view's key, added only when missing: with
    // view key 2, {5, 9} becomes {2, 5, 9} and {2, 5} stays.
    if (GetReferenceSelection() && m_pView && (path.empty() || path[0] != m_pView->GetViewKey()))
      path.insert(path.begin(), m_pView->GetViewKey());
    addSelected(new ZRegionSelItem(shell, this, static_cast<int>(path.size()), path.data(), region), emit);
  } else if (!IsSelected(key, includeCount, includeKeys)) {
    Select(key, includeCount, includeKeys, emit);
  }
  if (m_bSelectWillNotify) notify(3);
}

// Builds a temporary region item with the normalised path and lets deselectRegion look for its
// equal, so the same region picked through another path stays selected.
void ZSelectionSet::DeSelectRegion(const ZShellObject& shell, int includeCount, const long* includeKeys, int region,
                                   bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  const long key = shell.GetKey();
  const std::vector<long> path =
      NormalizeIncludePath(key, pathOf(includeCount, includeKeys), this, GetReferenceSelection());
  ZRegionSelItem probe(shell, this, static_cast<int>(path.size()), path.data(), region);
  deselectRegion(key, region, &probe, emit);
}

void ZSelectionSet::DeSelectRegion(const ZShellObject& shell, int region, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  deselectRegion(shell.GetKey(), region, nullptr, emit);
}

// The first region item of the shell equal to the probe (any path with that region without one).
void ZSelectionSet::deselectRegion(long key, int region, const ZSelectionItem* probe, bool emit) {
  auto range = m_Items.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (!isA(it->second, "ZRegionSelItem")) continue;
    if (probe ? !it->second->Equals(probe) : static_cast<ZRegionSelItem*>(it->second)->GetRegion() != region) continue;
    // The pointer is saved because erase() ends the iterator's life. The loop then stops, so one
    // call removes at most one item.
    ZSelectionItem* item = it->second;
    m_Items.erase(it);
    dropItem(item);
    break;
  }
  emitSelect(key, false, emit);
  deselected();
}

// Outside reference selection the highlight test of ZSmartSelItem answers, with the path as given.
// Otherwise a probe with the normalised path is compared with the items stored under the key.
bool ZSelectionSet::IsRegionSelected(long key, int includeCount, const long* includeKeys, int region) {
  if (!GetReferenceSelection()) return ZSmartSelItem::IsRegionHighlighted(key, this, includeCount, includeKeys, region);
  const std::vector<long> path = NormalizeIncludePath(key, pathOf(includeCount, includeKeys), this, true);
  ZRegionSelItem probe(ZShellObject(key), this, static_cast<int>(path.size()), path.data(), region);
  auto range = m_Items.equal_range(key);
  return std::any_of(range.first, range.second, [&](const auto& e) { return e.second->Equals(&probe); });
}

// ---- subentities ----

void ZSelectionSet::SelectSubentity(long key, int includeCount, const long* includeKeys, int elementCount,
                                    const int* faces, const int* vertices1, const int* vertices2, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  if (m_SelectionLevel == SelectLevelSubentity) {
    const std::string type = KeyType(key);
    if (type != "shell" && type != "mesh") return;
    // One elementCount serves both kinds of list, so a list is passed only when its kind is
    // switched on. With only edges on and a count of 3, the item gets no faces and three vertex
    // pairs; with only vertices on, three first vertices and no second list.
    const bool vertexLists = m_bSubentityEdges || m_bSubentityVertices;
    // The last argument decides whether the item keeps its face and point maps; DeSelectSubentity
    // passes over items without them.
    auto* item = new ZSubentitySelItem(
        key, this, includeCount, includeKeys, m_bSubentityFaces ? elementCount : 0, m_bSubentityFaces ? faces : nullptr,
        vertexLists ? elementCount : 0, vertexLists ? vertices1 : nullptr, m_bSubentityEdges ? vertices2 : nullptr,
        m_bSubentityFaces, m_bSubentityVertices, m_bSubentityEdges, m_bAllowSubentityDeselection);
    addSelected(item, emit);
  } else if (!IsSelected(key, includeCount, includeKeys)) {
    Select(key, includeCount, includeKeys, emit);
  }
  if (m_bSelectWillNotify) notify(3);
}

// Trims the items that share key and path instead of looking for an equal one. One call may
// shorten several items, and an item is dropped only once it is empty.
void ZSelectionSet::DeSelectSubentity(long key, int includeCount, const long* includeKeys, int elementCount,
                                      const int* faces, const int* vertices1, const int* vertices2, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  // Normalised with the same arguments as in ZSubentitySelItem::Highlight(), so that Similar() can
  // match the probe to the stored path.
  const std::vector<long> path = NormalizeIncludePath(key, pathOf(includeCount, includeKeys), this, true);
  const bool vertexLists = m_bSubentityEdges || m_bSubentityVertices;
  // The probe carries the parts to take away, filtered by the same switches as in SelectSubentity.
  // It is never highlighted and so needs no maps.
  ZSubentitySelItem probe(key, this, static_cast<int>(path.size()), path.data(), m_bSubentityFaces ? elementCount : 0,
                          m_bSubentityFaces ? faces : nullptr, vertexLists ? elementCount : 0,
                          vertexLists ? vertices1 : nullptr, m_bSubentityEdges ? vertices2 : nullptr,
                          m_bSubentityFaces, m_bSubentityVertices, m_bSubentityEdges, false);
  auto range = m_Items.equal_range(key);
  for (auto it = range.first; it != range.second;) {
    if (!isA(it->second, "ZSubentitySelItem")) {
      ++it;
      continue;
    }
    auto* item = static_cast<ZSubentitySelItem*>(it->second);
    if (!item->GetMaintainMaps() || !item->Similar(&probe)) {
      ++it;
      continue;
    }
    // This also shortens the item's own lists, so emptiness can only be tested afterwards.
    item->UnHighlight(&probe);
    if (!item->IsEmpty()) {
      ++it;
      continue;
    }
    it = m_Items.erase(it);
    dropItem(item);
  }
  touch();
  emitSelect(key, false, emit);
  UpdateTransparency(false);
  notify(4);
}

// ---- selection levels ----

void ZSelectionSet::SetAllowEntitySelection(bool on) {
  // Switching a level off counts only while that level is active, and then segment level takes
  // over. Switching entity selection off at region level changes nothing.
  if (on)
    m_SelectionLevel = SelectLevelEntity;
  else if (m_SelectionLevel == SelectLevelEntity)
    m_SelectionLevel = SelectLevelSegment;
}

void ZSelectionSet::SetAllowRegionSelection(bool on) {
  // The whole selection goes first, even when the call then leaves the level as it was.
  DeSelectAll();
  if (on)
    m_SelectionLevel = SelectLevelRegion;
  else if (m_SelectionLevel == SelectLevelRegion)
    m_SelectionLevel = SelectLevelSegment;
}

void ZSelectionSet::SetAllowSubentitySelection(bool on) {
  if (on)
    m_SelectionLevel = SelectLevelSubentity;
  else if (m_SelectionLevel == SelectLevelSubentity)
    m_SelectionLevel = SelectLevelSegment;
}

// ---- positional access ----

const ZSelList& ZSelectionSet::GetSelectionList() {
  // A change counter, not the clock, says whether the list is current: two changes within one tick
  // of the clock must not leave a list of deleted items.
  if (m_ListChange == m_ChangeCount && m_List.size() == m_Items.size()) return m_List;
  // Rebuilt in place: a reference returned earlier stays valid but shows the new contents, so
  // don't walk it while changing the selection.
  m_List.clear();
  m_List.reserve(m_Items.size());
  for (const auto& entry : m_Items) m_List.push_back(entry.second);
  if (m_bSortSelectionList)
    std::stable_sort(m_List.begin(), m_List.end(), [](const ZSelectionItem* a, const ZSelectionItem* b) {
      // Oldest first; items with equal stamps keep their order from m_Items because the sort is
      // stable.
      return a->GetTimeStamp() < b->GetTimeStamp();
    });
  m_ListTime = m_LastChange;
  m_ListChange = m_ChangeCount;
  return m_List;
}

ZSelectionItem* ZSelectionSet::GetSelectionItemAt(int i) {
  const ZSelList& list = GetSelectionList();
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

long ZSelectionSet::GetAt(int i) {
  ZSelectionItem* item = GetSelectionItemAt(i);
  return item ? item->GetKey() : -1;
}

void ZSelectionSet::SetSortSelectionList(bool on) {
  m_bSortSelectionList = on;
  m_ListTime = 0.0f;
  // A new sort order leaves the number of items unchanged, so the counter is raised to force a
  // rebuild. m_ListTime plays no part in that test.
  ++m_ChangeCount;
}

bool ZSelectionSet::DeInstance(int index) { return DeInstance(GetSelectionItemAt(index)); }

// ---- bounding ----

bool ZSelectionSet::GetSelectionBounding(ZPoint& min, ZPoint& max) {
  bool any = false;
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const auto& entry : m_Items) {
    ZSelectionItem* item = entry.second;
    long key = item->GetKey();
    const std::string type = KeyType(key);
    long segment = key;
    if (type == "reference" || type == "shell" || type == "mesh")
      segment = OwnerOf(key);
    else if (type != "segment")
      continue;
    if (segment == -1) continue;
    // The segment, the includes from the innermost out to the second, the second's owner.
    const int n = item->GetIncludeCount();
    const long* includes = item->GetIncludeKeys();
    // Runs from the inside out. Segment 40 with includes {10, 11, 12} gives {40, 12, 11, owner of
    // 11, -1}; with fewer than two includes it is just {40, -1}.
    std::vector<ZC_KEY> path{segment};
    for (int i = n - 1; i >= 1; --i) path.push_back(includes[i]);
    if (n >= 2) path.push_back(OwnerOf(includes[1]));
    path.push_back(-1);
    // A -1 before the closing one means that an include or owner has no key, so no matrix can be
    // asked for and the item is left out.
    if (std::find(path.begin(), path.end() - 1, -1) != path.end() - 1) continue;

    // A reference is measured by the geometry it refers to, a shell or mesh by itself, though all
    // three are placed by their owner segment.
    long bounded = type == "reference" ? ZC_Show_Reference_Geometry(key) : segment;
    if (type == "shell" || type == "mesh") bounded = key;
    char info[64] = "";
    if (bounded == -1 || !KeyExists(bounded)) continue;
    ZC_Show_Bounding_Info_By_Key(bounded, info);
    float corner[2][3];
    // A sphere becomes its enclosing cube: centre (1, 0, 0) with radius 2 gives the corners (-1,
    // -2, -2) and (3, 2, 2).
    if (std::strstr(info, "sphere")) {
      float centre[3], radius = 0;
      if (!ZC_Show_Bounding_Sphere_By_Key(bounded, centre, &radius)) continue;
      for (int a = 0; a < 3; ++a) {
        corner[0][a] = centre[a] - radius;
        corner[1][a] = centre[a] + radius;
      }
    } else if (std::strstr(info, "cuboid")) {
      if (!ZC_Show_Bounding_Cuboid_By_Key(bounded, corner[0], corner[1])) continue;
    } else {
      continue;
    }
    float matrix[16];
    ZC_PShow_Net_Modelling_Matrix(static_cast<int>(path.size()), path.data(), matrix);
    float points[24], out[24];
    // Each bit of c picks the low or high corner on one axis: c = 5, binary 101, takes high x, low
    // y and high z. All eight are transformed because after a rotation any of them can be the
    // extreme one.
    for (int c = 0; c < 8; ++c)
      for (int a = 0; a < 3; ++a) points[c * 3 + a] = corner[(c >> a) & 1][a];
    ZC_Compute_Transformed_Points(8, points, matrix, out);
    for (int c = 0; c < 8; ++c)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], out[c * 3 + a]);
        hi[a] = std::max(hi[a], out[c * 3 + a]);
      }
    any = true;
  }
  // With nothing measured, min and max keep the caller's values.
  if (!any) return false;
  min = ZPoint(lo[0], lo[1], lo[2]);
  max = ZPoint(hi[0], hi[1], hi[2]);
  return true;
}

// ---- the net-attribute cache ----

void ZSelectionSet::SetPShowCache(ZVHashPShowCache* cache) {
  // The set owns its cache and deletes the old one on replacement; the test keeps it alive when
  // the same pointer is set again.
  if (cache != m_pPShowCache) delete m_pPShowCache;
  m_pPShowCache = cache;
}

void ZSelectionSet::FlushPShowCache() {
  delete m_pPShowCache;
  m_pPShowCache = nullptr;
}
