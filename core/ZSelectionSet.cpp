/*
 * Keeps a view's selected items in a table keyed by segment or geometry key, and owns them until
 * they are deselected. Selecting settles the key, highlights a new item, stamps it with the time
 * of the change, files it and then tells the view. Deselecting takes the item out of the table
 * first, then unhighlights and frees it. Include paths tell apart items that share a key, so
 * lookups compare a temporary probe item with the entries under that key. De-instancing replaces
 * shared includes with copies and re-files the items under their new keys.
 */
#include "core/ZSelectionSet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionItem.h"
#include "core/ZVHashPShowCache.h"
#include "core/detail/ZSelectionKeys.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

// The alpha of 0 leaves the transmission unset when the highlight style is written.
const ZPixelRGBA kHighlightYellow(255, 249, 0, 0);

// A null array or a count of zero or less gives an empty path.
std::vector<long> pathOf(int count, const long* keys) {
  return count > 0 && keys ? std::vector<long>(keys, keys + count) : std::vector<long>();
}

}  // namespace

// The -1 keys mean that the segment or style has not been made yet. A negative edge weight or
// marker size means that the highlight sets none of its own.
ZSelectionSet::ZSelectionSet(ZBaseView* view, bool referenceSelection)
    : m_pView(view), m_SelectionSegment(-1), m_TransparentStyle(-1), m_FaceColor(kHighlightYellow),
      m_EdgeColor(kHighlightYellow), m_CutEdgeColor(kHighlightYellow), m_CutFaceColor(kHighlightYellow),
      m_MarkerColor(kHighlightYellow), m_EdgeWeight(-1.0f), m_MarkerSize(-1.0f), m_bGrayScale(false),
      m_bAllowDisplacement(false), m_bHighlightAnnotations(true),
      m_HighlightMode(referenceSelection ? HighlightReference : HighlightConditional), m_HighlightTransparency(0.9f),
      m_bSelectWillNotify(true), m_LastChange(-1.0f), m_ReferenceSelectionType(RefSelSpriting), m_StyleSegment(-1),
      m_SelectionLevel(SelectLevelSegment) {
  ZC_Open_Segment("?Style Library/quen_highlight_style_segment");
  m_StyleSegment = ZC_Open_Segment("");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

ZSelectionSet::~ZSelectionSet() {
  // The items go first, so that they are unhighlighted while the selection segment still exists.
  // This also notifies the view, so a non-null view must outlive the set.
  DeSelectAll();
  if (m_SelectionSegment != -1 && KeyExists(m_SelectionSegment)) ZC_Delete_By_Key(m_SelectionSegment);
  delete m_pPShowCache;
}

void ZSelectionSet::Init() { UpdateHighlightStyle(); }

// Subentity level counts as reference selection even while the highlight mode is conditional.
bool ZSelectionSet::GetReferenceSelection() {
  return m_HighlightMode != HighlightConditional || m_SelectionLevel == SelectLevelSubentity;
}

// ---- table ----

long ZSelectionSet::ensureIsSegment(long key) {
  // Geometry resolves to the segment that owns it, and one level further up when that owner is a
  // highlight segment: for geometry in highlight segment H under S the result is S. A key without
  // a type comes back unchanged, for the caller to check.
  const std::string type = KeyType(key);
  if (type.empty() || type == "segment") return key;
  long owner = OwnerOf(key);
  if (IsHighlightSegment(owner)) owner = OwnerOf(owner);
  return owner;
}

void ZSelectionSet::addItem(ZSelectionItem* item) { m_Items.emplace(item->GetKey(), item); }

// Matches by pointer, not by key, since several items may share a key. The item is only taken out
// of the table; freeing it is left to the caller.
bool ZSelectionSet::removeItem(ZSelectionItem* item) {
  auto range = m_Items.equal_range(item->GetKey());
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == item) {
      m_Items.erase(it);
      return true;
    }
  // Deleting or de-instancing may have re-keyed it.
  for (auto it = m_Items.begin(); it != m_Items.end(); ++it)
    if (it->second == item) {
      m_Items.erase(it);
      return true;
    }
  return false;
}

void ZSelectionSet::touch() {
  ZC_Show_Time(&m_LastChange);
  ++m_ChangeCount;
}

void ZSelectionSet::emitSelect(long key, bool select, bool emit) {
  if (emit && m_pView) m_pView->EmitSelectMessage(key, select);
}

// The item must already be out of the table, because it is freed here.
void ZSelectionSet::dropItem(ZSelectionItem* item) {
  item->UnHighlight();
  delete item;
  touch();
}

// The common end of the DeSelect overloads, run even when no item matched.
void ZSelectionSet::deselected() {
  setSceneGrayScale(false);
  UpdateTransparency(false);
  notify(4);
}

void ZSelectionSet::notify(int signal) {
  if (m_pView) m_pView->Notify(signal, this);
}

void ZSelectionSet::setSceneGrayScale(bool on) {
  if (!m_bGrayScale || !m_pView || m_pView->GetSceneKey() == -1) return;
  OpenKey open(m_pView->GetSceneKey());
  ZC_Set_Rendering_Options(on ? "force gray scale" : "no force gray scale");
}

// When several items share the key, this returns just one of them, whatever its include path.
ZSelectionItem* ZSelectionSet::GetSelectionItem(long key) const {
  auto it = m_Items.find(key);
  return it == m_Items.end() ? nullptr : it->second;
}

// ---- selecting ----

void ZSelectionSet::Select(long key, int includeCount, const long* includeKeys, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  // An item of nothing could never be highlighted nor found again.
  if (!KeyExists(key)) return;
  // Only conditional mode refuses a duplicate; in the other modes, selecting the same thing twice
  // files two items.
  if (m_HighlightMode == HighlightConditional && IsSelected(key, includeCount, includeKeys)) return;
  UpdateTransparency(true);
  ZSmartSelItem* item = new ZSmartSelItem(key, this, includeCount, includeKeys);
  item->SetHighlightMode(m_HighlightMode);
  item->Highlight();
  // The time must be taken before the item is stamped, or it would carry that of the previous
  // change.
  touch();
  item->SetTimeStamp(m_LastChange);
  addItem(item);
  emitSelect(key, true, emit);
  UpdateTransparency(false);
  if (m_bSelectWillNotify) notify(3);
  setSceneGrayScale(true);
}

// Takes ownership of the item, which is later freed on deselection. Its key is used as it stands,
// with no step up to a segment and no check for duplicates.
void ZSelectionSet::Select(ZSelectionItem* item, bool emit) {
  if (!item) return;
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  UpdateTransparency(true);
  item->Highlight();
  touch();
  item->SetTimeStamp(m_LastChange);
  addItem(item);
  emitSelect(item->GetKey(), true, emit);
  UpdateTransparency(false);
  setSceneGrayScale(true);
  if (m_bSelectWillNotify) notify(3);
}

// ---- deselecting ----

void ZSelectionSet::DeSelect(long key, int includeCount, const long* includeKeys, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  // The probe's path is put in the form the items keep theirs, so the path that selected finds it.
  const std::vector<long> path = NormalizeIncludePath(key, pathOf(includeCount, includeKeys), this,
                                                      GetReferenceSelection());
  ZSmartSelItem probe(key, this, static_cast<int>(path.size()), path.data());
  auto range = m_Items.equal_range(key);
  for (auto it = range.first; it != range.second;) {
    if (!it->second->Equals(&probe)) {
      ++it;
      continue;
    }
    ZSelectionItem* item = it->second;
    // The entry is erased before the item is freed, and the returned iterator lets the loop go on.
    it = m_Items.erase(it);
    dropItem(item);
    // At subentity level every equal item goes; at other levels the first match ends the search.
    if (m_SelectionLevel != SelectLevelSubentity) break;
  }
  emitSelect(key, false, emit);
  deselected();
}

// Ignores include paths: at most one item under the key is removed, even if several share it.
void ZSelectionSet::DeSelect(long key, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  auto it = m_Items.find(key);
  if (it != m_Items.end()) {
    ZSelectionItem* item = it->second;
    m_Items.erase(it);
    dropItem(item);
  }
  emitSelect(key, false, emit);
  deselected();
}

void ZSelectionSet::DeSelect(ZSelectionItem* item, bool emit) {
  if (m_pView) m_pView->SetShadowRegenerationToggle();
  if (item && removeItem(item)) {
    // The key is read here because dropItem frees the item. An item that is not in the table is
    // neither reported nor freed.
    emitSelect(item->GetKey(), false, emit);
    dropItem(item);
  }
  deselected();
}

void ZSelectionSet::Reset() {
  while (!m_Items.empty()) {
    ZSelectionItem* item = m_Items.begin()->second;
    m_Items.erase(m_Items.begin());
    dropItem(item);
  }
  touch();
  UpdateTransparency(false);
  notify(5);
  setSceneGrayScale(false);
}

void ZSelectionSet::DeSelectAll() {
  Reset();
  setSceneGrayScale(false);
  notify(5);
}

bool ZSelectionSet::DeleteSelection(bool emit) {
  // Works on a copy of the pointers, since the loop erases entries from the table.
  std::vector<ZSelectionItem*> items;
  for (const auto& entry : m_Items) items.push_back(entry.second);
  const long modelKey = m_pView ? m_pView->GetModelKey() : -1;
  for (ZSelectionItem* item : items) {
    item->UnHighlight();
    // The model's own segment is flushed through the model instead of being deleted as an item.
    if (modelKey != -1 && item->GetKey() == modelKey)
      m_pView->GetModel()->Flush();
    else if (std::strcmp(item->GetName(), "ZRegionSelItem") != 0)
      item->Delete();
    // Comes after Delete, which may have changed the item's key; removeItem then falls back to a
    // full scan.
    removeItem(item);
    delete item;
  }
  Reset();
  if (emit && m_pView) m_pView->EmitDeleteSelectionListMessage();
  return true;
}

// ---- queries ----

bool ZSelectionSet::IsSelected(long key) {
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  return m_Items.count(key) > 0;
}

bool ZSelectionSet::IsSelected(long key, int includeCount, const long* includeKeys) {
  if (m_SelectionLevel == SelectLevelSegment) key = ensureIsSegment(key);
  // Without reference selection the answer comes from the highlight itself, not from the table.
  if (!GetReferenceSelection()) return ZSmartSelItem::IsHighlighted(key, this, includeCount, includeKeys);
  const std::vector<long> path = NormalizeIncludePath(key, pathOf(includeCount, includeKeys), this, true);
  ZSmartSelItem probe(key, this, static_cast<int>(path.size()), path.data());
  auto range = m_Items.equal_range(key);
  return std::any_of(range.first, range.second, [&](const auto& e) { return e.second->Equals(&probe); });
}

// Tests for this very object; another item with an equal key and path does not count.
bool ZSelectionSet::IsSelected(ZSelectionItem* item) {
  if (!item) return false;
  auto range = m_Items.equal_range(item->GetKey());
  return std::any_of(range.first, range.second, [&](const auto& e) { return e.second == item; });
}

bool ZSelectionSet::IsHighlightSegment(long key) { return m_HighlightSegments.count(key) > 0; }

// ---- de-instancing ----

bool ZSelectionSet::DeInstance(ZSelectionItem* item) {
  if (m_Items.empty()) return false;
  if (!item || !item->IsInstanced()) return true;
  // The leading keys of the path keep their includes. With four keys, reference selection replaces
  // the last two, otherwise the last three.
  const int skip = GetReferenceSelection() ? 2 : 1;
  const long* keys = item->GetIncludeKeys();
  std::vector<long> replace(keys + skip, keys + item->GetIncludeCount());

  // The items that run through a replaced include, and the keys behind those includes.
  std::vector<long> toMap;
  std::vector<ZSelectionItem*> unlit;
  for (const auto& entry : m_Items) {
    bool through = false;
    for (long include : replace) {
      long next = -1;
      if (!entry.second->QueryIncludeDependency(include, &next)) continue;
      through = true;
      if (std::find(toMap.begin(), toMap.end(), next) == toMap.end()) toMap.push_back(next);
    }
    if (through) {
      // Unhighlighted before the segments are copied and the includes deleted, while the old path
      // still holds; these items are highlighted again at the end.
      entry.second->UnHighlight();
      unlit.push_back(entry.second);
    }
  }

  struct Copied {
    long include;
    std::vector<std::pair<long, long>> keys;  // key in the shared segment, its key in the copy
  };
  std::vector<Copied> copies;
  for (size_t i = 0; i < replace.size(); ++i) {
    const long include = replace[i];
    char path[4096] = "";
    const long owner = OwnerOf(include);
    // An include that has no owner, is of another type or cannot be resolved is left in place.
    if (owner == -1 || KeyType(include) != "include" || ZC_Show_Include_Segment(include, path) == -1) continue;
    std::vector<ZC_KEY> mapped(toMap.size(), -1);
    long copy = -1;
    {
      OpenKey open(owner);
      copy = ZC_Copy_Segment_With_Mapping(path, "./*", static_cast<int>(toMap.size()), toMap.data(),
                                          mapped.data());
    }
    if (copy == -1) continue;
    Copied done{include, {}};
    for (size_t j = 0; j < toMap.size(); ++j) {
      if (mapped[j] == -1) continue;
      done.keys.emplace_back(toMap[j], mapped[j]);
      // A later include inside this segment is now its copy.
      for (size_t k = i + 1; k < replace.size(); ++k)
        if (replace[k] == toMap[j]) replace[k] = mapped[j];
    }
    // The include goes only once its copy exists, so a failed copy leaves the shared one in use.
    ZC_Delete_By_Key(include);
    copies.push_back(std::move(done));
  }

  std::vector<ZSelectionItem*> all;
  for (const auto& entry : m_Items) all.push_back(entry.second);
  // The table is rebuilt because updating the dependencies can change the key an item is filed
  // under.
  m_Items.clear();
  for (ZSelectionItem* each : all) {
    // The copies are applied in the order they were made. If copying include A turned include B
    // into B2, the next entry is recorded under B2, so the items must have learned of B2 first.
    for (const Copied& c : copies)
      for (const auto& k : c.keys) each->UpdateIncludeDependency(c.include, k.first, k.second);
    if (std::find(unlit.begin(), unlit.end(), each) != unlit.end()) each->Highlight();
    addItem(each);
  }
  touch();
  return true;
}
