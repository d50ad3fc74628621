/*
 * Turns a selected key and its include path into a highlight that can be taken back. Small helpers
 * give empty results for -1 and dead keys, and the rest leans on that. Highlighting first
 * normalizes the path against the view, then either creates a reference or puts a conditional
 * style in the key's segment and sets matching conditions on the owners of the includes. Condition
 * names are computed from the key and path, not stored, so both must be the same at undo as at
 * highlight. Deleting undoes the highlight first.
 */
#include "core/ZSelectionItem.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ZBaseView.h"
#include "core/detail/ZSelectionKeys.h"
#include "zelvar/zc.h"

namespace zselection {

// An empty result means that the key names nothing, so one call tells callers both whether a key
// is alive and what kind it is.
std::string KeyType(long key) {
  if (key == -1) return "";
  // The status query is the one that stays quiet about a key that names nothing.
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  if (std::strcmp(status, "invalid") == 0) return "";
  char type[256] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  return type;
}

// Gives -1 for a dead key as well as for one without an owner, which is what ends the upward walks
// in this code.
long OwnerOf(long key) {
  ZC_KEY owner = -1;
  if (KeyExists(key)) ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

std::string SegmentPath(long key) {
  char path[4096] = "";
  if (KeyExists(key)) ZC_Show_Segment(key, path);
  return path;
}

// Reads from whatever segment or geometry is open, so the caller must have opened it. A missing
// option and an empty one both give an empty string.
std::string LocalUserOption(const char* name) {
  if (!ZC_Show_Existence((std::string("user option = ") + name).c_str())) return "";
  int length = 0;
  ZC_Show_One_User_Option_Length(name, &length);
  if (length <= 0) return "";
  // The value comes from the scene: its size is asked first, so any length fits.
  std::string value(static_cast<size_t>(length) + 1, '\0');
  ZC_Show_One_User_Option(name, &value[0]);
  // Cuts the buffer back to the text itself, dropping the extra byte that was kept for the
  // terminator.
  value.resize(std::strlen(value.c_str()));
  return value;
}

namespace {

// Scenes are trees, but a walk up from a stale key should still end.
const int kMaxOwnerSteps = 4096;

// The key itself counts: the view's own segment is inside the view.
bool insideView(long key, long view) {
  for (int i = 0; key != -1 && i < kMaxOwnerSteps; ++i, key = OwnerOf(key))
    if (key == view) return true;
  return false;
}

}  // namespace

// Brings paths to one form so that equal selections compare and tag alike. With view V, link L and
// a key outside the view, the form with the view in front turns [], [A] and [V, A] into [V, L],
// [V, L, A] and [V, L, A]; the other form gives [L], [L, A] and [L, A].
std::vector<long> NormalizeIncludePath(long key, const std::vector<long>& path, ZSelectionSet* set,
                                       bool viewInFront) {
  ZBaseView* view = set ? set->GetView() : nullptr;
  if (!view) return path;
  const long V = view->GetViewKey();
  const long L = view->GetIncludeLinkKey();
  const bool inside = insideView(key, V);
  // The link can stand first, or second behind the view key, so both places are checked to avoid
  // putting it in twice.
  const bool linkPlaced = (!path.empty() && path[0] == L) || (path.size() > 1 && path[1] == L);
  // A view without a model has no link to put in.
  const bool needLink = L != -1 && !inside && !linkPlaced;
  std::vector<long> out;
  if (viewInFront) {
    if (!path.empty() && path[0] == V && !needLink) return path;
    out.push_back(V);
    if (needLink) out.push_back(L);
    out.insert(out.end(), path.begin() + (!path.empty() && path[0] == V ? 1 : 0), path.end());
    return out;
  }
  if (path.empty()) {
    if (!inside && L != -1) out.push_back(L);
    return out;
  }
  if (path[0] == V) {
    if (needLink) {
      out = path;
      // The link takes the view's place: [V, A] becomes [L, A].
      out[0] = L;
    } else {
      out.push_back(L);
      // Skips the view and the entry after it, as the link has just been put in: [V, L, A] becomes
      // [L, A].
      if (path.size() > 2) out.insert(out.end(), path.begin() + 2, path.end());
    }
    return out;
  }
  if (!needLink) return path;
  out.push_back(L);
  out.insert(out.end(), path.begin(), path.end());
  return out;
}

}  // namespace zselection

using namespace zselection;

namespace {

const char kTempHighlightSegment[] = "quen_temp_highlight_segment";

// "quen_select", then "_" and eight hexadecimal digits, lowest first, for the key and each include.
std::string baseTag(long key, const std::vector<long>& includes) {
  std::string tag = "quen_select";
  auto append = [&tag](long k) {
    // Only the low 32 bits enter the tag: 0x1A2 gives "_2a100000" and -1 gives "_ffffffff".
    uint32_t v = static_cast<uint32_t>(k);
    tag += '_';
    for (int i = 0; i < 8; ++i, v >>= 4) tag += "0123456789abcdef"[v & 0xF];
  };
  append(key);
  for (long k : includes) append(k);
  return tag;
}

std::string conditionName(const std::string& base, size_t i) { return base + "_" + std::to_string(i); }

// Conditions 1 … count-1 joined by " and "; empty for 0 or 1 include.
std::string conditionExpression(const std::string& base, size_t count) {
  std::string expression;
  // Starts at 1 because include 0 gets no condition. Three includes give base_1 and base_2 joined
  // by " and ". The loops that set and unset the conditions must cover the same range.
  for (size_t i = 1; i < count; ++i) {
    if (!expression.empty()) expression += " and ";
    expression += conditionName(base, i);
  }
  return expression;
}

// In the open segment: the style onto styleSegment whose condition is expression (any case), or -1.
long findConditionalStyle(const std::string& expression, long styleSegment) {
  long found = -1;
  ZC_Begin_Contents_Search(".", "style");
  char type[256];
  ZC_KEY key = -1;
  // A match ends the loop rather than returning at once, so that the search is closed on every way
  // out.
  while (found == -1 && ZC_Find_Contents(type, &key)) {
    char path[4096] = "", condition[4096] = "";
    if (ZC_Show_Conditional_Style(key, path, condition) == styleSegment &&
        strcasecmp(condition, expression.c_str()) == 0)
      found = key;
  }
  ZC_End_Contents_Search();
  return found;
}

// Counts all styles in the segment, whoever put them there; UnHighlight uses this to see whether
// other highlights remain.
int countStyles(long segment) {
  OpenKey open(segment);
  ZC_Begin_Contents_Search(".", "style");
  int n = 0;
  ZC_Show_Contents_Count(&n);
  ZC_End_Contents_Search();
  return n;
}

// The sharing count of a conditional style, kept in the open segment's user option named by the
// expression; -1 when there is none.
int sharingCount(const std::string& expression) {
  if (!ZC_Show_Existence(("user option=" + expression).c_str())) return -1;
  // A count from the scene: not a number counts as 0, and it is kept within a sane range.
  const std::string value = LocalUserOption(expression.c_str());
  char* end = nullptr;
  // "12" gives 12, "abc" gives 0, "-5" gives 0 and "5000000" gives 1000000. None of them can be
  // mistaken for the -1 that means no count.
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str()) return 0;
  return static_cast<int>(std::max(0L, std::min(n, 1000000L)));
}

void setSharingCount(const std::string& expression, int n) {
  ZC_Set_User_Options((expression + "=" + std::to_string(n)).c_str());
}

bool isShellOrMesh(const std::string& type) { return type == "shell" || type == "mesh"; }

}  // namespace

// ---- ZSelectionItem ----

ZSelectionItem::ZSelectionItem(long key, ZSelectionSet* set) : m_Key(key), m_pSelectionSet(set), m_TimeStamp(0) {}
ZSelectionItem::~ZSelectionItem() = default;

long ZSelectionItem::GetSegmentKey() {
  const long key = GetKey();
  if (KeyType(key) == "segment") return key;
  long owner = OwnerOf(key);
  // Highlighted geometry may sit in a temporary highlight segment; the step up skips it and gives
  // the segment the geometry came from.
  if (owner != -1 && m_pSelectionSet && m_pSelectionSet->IsHighlightSegment(owner)) owner = OwnerOf(owner);
  return owner;
}

bool ZSelectionItem::Equals(const ZSelectionItem* other) const {
  return other && GetKey() == other->GetKey() && std::strcmp(GetName(), other->GetName()) == 0;
}

// The call that builds the path has to come before its size is read, hence the test in the same
// expression.
int ZSelectionItem::GetFullPathCount(ZBaseView* view) { return static_cast<int>(GetFullPathKeys(view) ? m_FullPath.size() : 0); }

// The caller's array must have room for GetFullPathCount entries.
void ZSelectionItem::GetFullPathKeys(ZBaseView* view, long* keys) {
  const long* path = GetFullPathKeys(view);
  if (path && keys) std::copy(path, path + m_FullPath.size(), keys);
}

// Built on the first call that has a view and then kept: a later call with another view gets the
// same path until it is forgotten. Null means that nothing has been built yet.
const long* ZSelectionItem::GetFullPathKeys(ZBaseView* view) {
  if (!m_bFullPathBuilt && view) {
    buildFullPath(view, m_FullPath);
    m_bFullPathBuilt = true;
  }
  return m_FullPath.empty() ? nullptr : m_FullPath.data();
}

// Lists keys from the item upwards, across the include link and on to the view. For key K in
// segment S of model M, with link L placed directly in view V, that is K, S, M, L, V. The first
// walk stops at 510 so that the model and the link still fit within 512.
void ZSelectionItem::buildFullPath(ZBaseView* view, std::vector<long>& path) {
  const long model = view->GetModelKey();
  // The root is the segment without owner: it ends the first walk unlisted, the second listed.
  for (long key = GetKey(); key != -1 && key != model && path.size() < 510; key = OwnerOf(key)) {
    if (OwnerOf(key) == -1) break;
    path.push_back(key);
  }
  path.push_back(model);
  path.push_back(view->GetIncludeLinkKey());
  for (long key = OwnerOf(view->GetIncludeLinkKey()); key != -1 && path.size() < 512; key = OwnerOf(key)) {
    path.push_back(key);
    if (key == view->GetViewKey()) break;
  }
}

// ---- ZSmartSelItem ----

ZSmartSelItem::ZSmartSelItem(long key, ZSelectionSet* set, int includeCount, const long* includeKeys)
    : ZSelectionItem(key, set), m_ConditionalStyle(-1), m_HighlightCopy(-1), m_HighlightMode(0) {
  UpdateIncludePath(includeCount, includeKeys);
}

ZSmartSelItem::~ZSmartSelItem() = default;

// A null list or a count of zero or less clears the path. The keys must not point into the item's
// own list, as assign may overwrite it while reading.
void ZSmartSelItem::UpdateIncludePath(int count, const long* keys) {
  forgetFullPath();
  if (count > 0 && keys)
    m_Includes.assign(keys, keys + count);
  else
    m_Includes.clear();
}

void ZSmartSelItem::GetIncludeKeys(long* out) const {
  if (out) std::copy(m_Includes.begin(), m_Includes.end(), out);
}

void ZSmartSelItem::GetHighlightedRefList(long* out) const {
  if (out) std::copy(m_References.begin(), m_References.end(), out);
}

void ZSmartSelItem::AddHighlightedRefKey(long key) {
  // A failed creation gives no entry, so IsHighlighted stays false in reference mode.
  if (key != -1) m_References.push_back(key);
}

// Hands over the oldest key and forgets it, so callers can loop until -1 and delete as they go.
long ZSmartSelItem::GetHighlightedRefKey() {
  if (m_References.empty()) return -1;
  const long key = m_References.front();
  m_References.erase(m_References.begin());
  return key;
}

std::string ZSmartSelItem::GetBaseTag() const { return baseTag(m_Key, m_Includes); }

bool ZSmartSelItem::Equals(const ZSelectionItem* other) const {
  if (!ZSelectionItem::Equals(other)) return false;
  const int n = other->GetIncludeCount();
  if (n != GetIncludeCount()) return false;
  const long* keys = other->GetIncludeKeys();
  // With equal counts of zero the answer is settled without touching keys, which may then be null.
  return n == 0 || std::equal(m_Includes.begin(), m_Includes.end(), keys);
}

bool ZSmartSelItem::IsInstanced() {
  const bool reference = m_pSelectionSet && m_pSelectionSet->GetReferenceSelection();
  // Entries that each normalized path starts with do not make an instance: [V, L] with references
  // and [L] without. [V, L, A] and [L, A] each hold one more, so they are instanced.
  return GetIncludeCount() > (reference ? 2 : 1);
}

bool ZSmartSelItem::IsHighlighted() {
  if (m_pSelectionSet && m_pSelectionSet->GetReferenceSelection()) return !m_References.empty();
  return m_ConditionalStyle != -1;
}

bool ZSmartSelItem::Highlight() {
  ZSelectionSet* set = m_pSelectionSet;
  if (!set) return false;
  const bool conditional = set->GetHighlightMode() == HighlightConditional;
  // Conditional highlighting wants the path to begin at the link, references want the view in
  // front. It must be settled before GetBaseTag, which is computed from it.
  const std::vector<long> normal = NormalizeIncludePath(m_Key, m_Includes, set, !conditional);
  if (normal != m_Includes) UpdateIncludePath(static_cast<int>(normal.size()), normal.data());
  if (!conditional) {
    if (set->GetSelectionSegment() == -1) set->UpdateHighlightStyle();
    if (set->GetIsSelection(m_Key)) return true;
    AddHighlightedRefKey(CreateHighlightReference(GetIncludeCount(), m_Key, GetIncludeKeys(), set,
                                                  KeyType(m_Key) == "segment" ? 0 : 1));
    return true;
  }
  // Highlighting twice would raise the sharing count twice for one item, and a single undo could
  // not bring it down again.
  if (m_ConditionalStyle != -1) return true;
  const std::string type = KeyType(m_Key);
  if (type.empty()) return false;

  long target = m_Key;
  if (type != "segment") {
    const long owner = OwnerOf(m_Key);
    // A style acts on a whole segment, so geometry is first set apart from its neighbours in a
    // highlight segment below its owner. If it is in one already, it stays there.
    target = owner;
    if (!set->IsHighlightSegment(owner)) {
      char name[128];
      // An instanced item gets a segment named after its key, because its style depends on
      // conditions of its own; the others in the same owner share the "_common" one.
      if (IsInstanced())
        std::snprintf(name, sizeof name, "%s_%p", kTempHighlightSegment,
                      reinterpret_cast<void*>(static_cast<intptr_t>(m_Key)));
      else
        std::snprintf(name, sizeof name, "%s_common", kTempHighlightSegment);
      {
        OpenKey open(owner);
        target = ZC_Open_Segment(name);
        ZC_Close_Segment();
      }
      // GetSegmentKey and UnHighlight recognize the segment through this registration.
      set->RegisterHighlightSeg(target);
    }
    if (target != owner) {
      const std::string path = SegmentPath(target);
      if (m_HighlightMode == 1 && !isShellOrMesh(type)) {
        {
          OpenKey open(target);
          ZC_Set_Heuristics("quick moves");
        }
        // Mode 1 leaves the original in place and highlights a copy, except for shells and meshes,
        // which are moved like everything in the other modes.
        m_HighlightCopy = ZC_Copy_Geometry(m_Key, path.c_str());
      } else {
        ZC_Move_By_Key(m_Key, path.c_str());
      }
    }
  }

  const std::string base = GetBaseTag();
  // Condition i goes on the segment that owns include i. For [L, A, B] these are base_1 at the
  // owner of A and base_2 at the owner of B.
  for (size_t i = 1; i < m_Includes.size(); ++i) {
    const long owner = OwnerOf(m_Includes[i]);
    if (owner == -1) continue;
    ZC_Define_System_Options("no update control");
    {
      OpenKey open(owner);
      ZC_Set_Conditions(conditionName(base, i).c_str());
    }
    ZC_Define_System_Options("update control");
  }
  const std::string expression = conditionExpression(base, m_Includes.size());

  {
    OpenKey open(target);
    long style = findConditionalStyle(expression, set->GetHighlightStyle());
    if (style == -1) {
      style = ZC_Conditional_Style_By_Key(set->GetHighlightStyle(), expression.c_str());
    } else if (!expression.empty()) {
      // The count holds the sharers beyond the first. The first item creates the style and writes
      // no count, the second raises -1 to 1, the third makes it 2.
      setSharingCount(expression, std::max(sharingCount(expression), 0) + 1);
    }
    m_ConditionalStyle = style;
  }
  if (set->GetView()) set->GetView()->SetGeometryChanged();
  return true;
}

bool ZSmartSelItem::UnHighlight() {
  ZSelectionSet* set = m_pSelectionSet;
  if (!set) return false;
  if (set->GetHighlightMode() != HighlightConditional) {
    for (long ref = GetHighlightedRefKey(); ref != -1; ref = GetHighlightedRefKey())
      if (KeyExists(ref)) ZC_Delete_By_Key(ref);
    return true;
  }
  if (m_ConditionalStyle == -1) return false;

  // Computed anew, so the key and the path must still be those that Highlight used; otherwise the
  // names would match neither the conditions nor the count.
  const std::string base = GetBaseTag();
  const std::string expression = conditionExpression(base, m_Includes.size());
  const std::string type = KeyType(m_Key);
  // A quick-moves copy stands in for the geometry: dropping it is the whole highlight.
  long geometry = m_Key;
  if (m_HighlightCopy != -1) {
    const long holder = OwnerOf(m_HighlightCopy);
    if (holder != -1) ZC_Flush_Geometry(SegmentPath(holder).c_str());
    // With no geometry to move back, the code below finds the highlight segment through the
    // style's owner instead.
    geometry = -1;
    m_HighlightCopy = -1;
  }

  if (type == "segment" && KeyExists(m_ConditionalStyle)) {
    OpenKey open(OwnerOf(m_ConditionalStyle));
    const int shared = expression.empty() ? -1 : sharingCount(expression);
    // Mirrors the counting in Highlight: 2 goes down to 1, 1 removes the option and leaves the
    // style to the last item, and with no count the style itself is deleted.
    if (shared < 0) {
      ZC_Delete_By_Key(m_ConditionalStyle);
    } else if (shared <= 1) {
      ZC_UnSet_One_User_Option(expression.c_str());
    } else {
      setSharingCount(expression, shared - 1);
    }
  }

  for (size_t i = 1; i < m_Includes.size(); ++i) {
    const long owner = OwnerOf(m_Includes[i]);
    if (owner == -1) continue;
    OpenKey open(owner);
    ZC_UnSet_One_Condition(conditionName(base, i).c_str());
  }

  if (!type.empty() && type != "segment") {
    // The moved geometry and the style share the highlight segment, so either one's owner leads to
    // it.
    const long g = geometry != -1 ? OwnerOf(geometry) : OwnerOf(m_ConditionalStyle);
    if (g != -1 && set->IsHighlightSegment(g)) {
      // With one style or none left, no other highlight holds this geometry and it returns to the
      // segment above. With more, it stays for the others and only this item's style goes.
      if (geometry != -1 && countStyles(g) <= 1) {
        ZC_Move_By_Key(geometry, SegmentPath(OwnerOf(g)).c_str());
      } else if (KeyExists(m_ConditionalStyle)) {
        ZC_Delete_By_Key(m_ConditionalStyle);
      }
      // The test asks for geometry and subsegments only, so a leftover style does not keep an
      // otherwise empty segment alive.
      if (!ZC_Show_Existence_By_Key(g, "first match, geometry, segments")) {
        set->UnRegisterHighlightSeg(g);
        ZC_Delete_By_Key(g);
      }
    }
  }
  m_ConditionalStyle = -1;
  if (set->GetView()) set->GetView()->SetGeometryChanged();
  return true;
}

bool ZSmartSelItem::Delete() {
  UnHighlight();
  ZSelectionSet* set = m_pSelectionSet;
  // Only this instance goes, in every mode: the shared segment is copied for it first. Its copy is
  // highlighted again by the de-instancing, and goes with the key.
  if (set && IsInstanced() && set->DeInstance(this)) UnHighlight();
  if (KeyExists(m_Key)) ZC_Delete_By_Key(m_Key);
  // With -1 the item names nothing, and a second Delete finds no key to remove.
  m_Key = -1;
  return true;
}

// The includes are stored from the outside in and listed here from the inside out: key K with [L,
// A] gives K, A, L, V. The view is added unless it already heads the path. With references,
// geometry is represented by its owner.
void ZSmartSelItem::buildFullPath(ZBaseView* view, std::vector<long>& path) {
  const bool reference = m_pSelectionSet && m_pSelectionSet->GetReferenceSelection();
  path.push_back(reference && KeyType(m_Key) != "segment" ? OwnerOf(m_Key) : m_Key);
  path.insert(path.end(), m_Includes.rbegin(), m_Includes.rend());
  if (m_Includes.empty() || m_Includes.front() != view->GetViewKey()) path.push_back(view->GetViewKey());
}

bool ZSmartSelItem::QueryIncludeDependency(long include, long* next) {
  auto it = std::find(m_Includes.begin(), m_Includes.end(), include);
  if (it == m_Includes.end()) return false;
  // What the include leads to: the one after it, or the key for the last. With [L, A] and key K, L
  // gives A and A gives K.
  if (next) *next = it + 1 == m_Includes.end() ? m_Key : *(it + 1);
  return true;
}

bool ZSmartSelItem::UpdateIncludeDependency(long include, long oldKey, long newKey) {
  auto it = std::find(m_Includes.begin(), m_Includes.end(), include);
  if (it == m_Includes.end()) return false;
  forgetFullPath();
  // Only the last include leads to the key itself.
  if (oldKey == m_Key && it + 1 == m_Includes.end()) {
    m_Key = newKey;
    m_Includes.pop_back();
    return true;
  }
  // The old key must come directly after the include; otherwise this path does not run through
  // that pair and stays as it is.
  if (it + 1 == m_Includes.end() || *(it + 1) != oldKey) return false;
  // With [L, A, B], the pair A and B and new key C give [L, C]. A new key of -1 just drops A and
  // gives [L, B].
  if (newKey != -1) {
    *it = newKey;
    m_Includes.erase(it + 1);
  } else {
    m_Includes.erase(it);
  }
  return true;
}

bool ZSmartSelItem::IsHighlighted(long key, ZSelectionSet* set, int count, const long* keys) {
  if (!set) return false;
  if (set->GetReferenceSelection()) return set->IsSelected(key, count, keys);
  const std::string type = KeyType(key);
  if (type.empty()) return false;
  std::vector<long> path;
  if (count > 0 && keys) path.assign(keys, keys + count);
  // Must be normalized exactly as Highlight does it in conditional mode, or the tag would differ
  // and the style would not be found.
  path = NormalizeIncludePath(key, path, set, false);
  // For moved geometry the owner is the highlight segment, which is where Highlight put the style.
  const long segment = type == "segment" ? key : OwnerOf(key);
  if (segment == -1) return false;
  OpenKey open(segment);
  return findConditionalStyle(conditionExpression(baseTag(key, path), path.size()), set->GetHighlightStyle()) != -1;
}
