#pragma once
// ZSelectionSet: what is selected in one view, kept highlighted. Every view owns a highlight set
// (made by its constructor); the host hands it a user selection set (ZBaseView::SetSelection).
// The set makes one selection item per selected thing, lets it highlight itself and keeps it in a
// table by key (several items may share a key); it owns the items.
//
// Members, by group (and the file that holds them):
//   construction, selecting, deselecting, queries, deletion, de-instancing   ZSelectionSet.cpp
//   highlight style, selection segment, transparency                         ZSelectionSetHighlight.cpp
//
// Emit flags are accepted but no collaboration message is sent: the view has no message senders yet.
#include <map>
#include <set>

#include "../foundation/ZExport.h"
#include "../foundation/ZPixelRGBA.h"

class ZBaseView;
class ZSelectionItem;

// How selected things look (same type as in ZBaseView.h).
typedef int ZSelectionHighlightMode;
enum {
  HighlightConditional = 0,             // recoloured where they live, through conditions and a conditional style
  HighlightReference = 1,               // highlight references in the selection segment
  HighlightTransparentModel = 2,        // references in their own colours, the rest of the model transparent
  HighlightColoredTransparentModel = 3  // as 2, references in the selection colours
};
// What a pick selects.
typedef int ZSelectLevel;
enum { SelectLevelSegment = 0, SelectLevelEntity = 1, SelectLevelRegion = 2, SelectLevelSubentity = 3 };
// How the selection segment is redrawn.
typedef int ZRefSelType;
enum { RefSelSpriting = 0, RefSelQuickMoves = 1 };

class Z_API ZSelectionSet {
 public:
  // referenceSelection chooses HighlightReference, else HighlightConditional. Makes the set's own
  // style segment below "?Style Library/quen_highlight_style_segment" (kept after destruction).
  explicit ZSelectionSet(ZBaseView* view, bool referenceSelection = false);
  ZSelectionSet(const ZSelectionSet&) = delete;
  ZSelectionSet& operator=(const ZSelectionSet&) = delete;
  // Deselects everything (raising signal 5 twice) and deletes the selection segment.
  virtual ~ZSelectionSet();
  // Builds the highlight style (and the selection segment once the view has a scene).
  virtual void Init();

  // ---- selecting and deselecting; each raises its view signal with the set as data ----
  // Selects key with its include path (outermost include first): at SelectLevelSegment geometry is
  // raised to its segment; in HighlightConditional a key and path already selected are left alone.
  // Signal 3 while the set notifies.
  virtual void Select(long key, int includeCount, const long* includeKeys, bool emit);
  // Takes ownership of the item, highlights it as it is (no duplicate test); signal 3.
  virtual void Select(ZSelectionItem* item, bool emit);
  // Removes the item equal to (key, path); at SelectLevelSubentity every equal item. Signal 4, also
  // when nothing was selected.
  virtual void DeSelect(long key, int includeCount, const long* includeKeys, bool emit);
  // Removes the first item stored under key. Signal 4.
  virtual void DeSelect(long key, bool emit);
  // Removes this very item when the set holds it (the item is deleted). Signal 4.
  virtual void DeSelect(ZSelectionItem* item, bool emit);
  // Reset, then signal 5 once more.
  virtual void DeSelectAll();
  // Removes every item; signal 5.
  virtual void Reset();
  // Removes every selected thing from the scene (the model's own segment is flushed instead of
  // deleted), then Reset. Always true.
  virtual bool DeleteSelection(bool emit = false);
  // Gives an instanced item's segment its own copy along the item's include path, so that it can be
  // changed alone; the items through the replaced includes follow their copies. False on an empty set.
  bool DeInstance(ZSelectionItem* item);

  // ---- queries ----
  virtual bool IsSelected(long key);
  virtual bool IsSelected(long key, int includeCount, const long* includeKeys);
  virtual bool IsSelected(ZSelectionItem* item);
  int GetSize() const { return static_cast<int>(m_Items.size()); }
  // The first item stored under key, or null.
  ZSelectionItem* GetSelectionItem(long key) const;
  ZBaseView* GetView() const { return m_pView; }

  // ---- options the items read ----
  virtual ZSelectLevel GetSelectionLevel() { return m_SelectionLevel; }
  virtual void SetSelectionLevel(ZSelectLevel level) { m_SelectionLevel = level; }
  virtual ZSelectionHighlightMode GetHighlightMode() { return m_HighlightMode; }
  // On when the mode is not HighlightConditional or the level is SelectLevelSubentity.
  virtual bool GetReferenceSelection();
  virtual void SetSelectWillNotify(bool on) { m_bSelectWillNotify = on; }
  virtual bool GetSelectWillNotify() { return m_bSelectWillNotify; }
  virtual bool GetGrayScale() { return m_bGrayScale; }
  virtual bool GetAllowDisplacement() { return m_bAllowDisplacement; }
  virtual bool GetHighlightAnnotations() { return m_bHighlightAnnotations; }
  virtual void GetSelectionFaceColor(ZPixelRGBA& c) { c = m_FaceColor; }
  virtual void GetSelectionEdgeColor(ZPixelRGBA& c) { c = m_EdgeColor; }
  virtual void GetSelectionCutEdgeColor(ZPixelRGBA& c) { c = m_CutEdgeColor; }
  virtual void GetSelectionCutFaceColor(ZPixelRGBA& c) { c = m_CutFaceColor; }
  virtual void GetSelectionMarkerColor(ZPixelRGBA& c) { c = m_MarkerColor; }
  virtual float GetSelectionEdgeWeight() { return m_EdgeWeight; }
  virtual float GetSelectionMarkerSize() { return m_MarkerSize; }

  // ---- highlight style and segments (ZSelectionSetHighlight.cpp) ----
  // The set's style segment.
  long GetHighlightStyle() const { return m_StyleSegment; }
  // The segment that holds highlight references, or -1 before it is made.
  virtual long GetSelectionSegment() { return m_SelectionSegment; }
  // True when key or one of its first three owners is the selection segment.
  virtual bool GetIsSelection(long key);
  // Rebuilds the style segment for the mode and makes (or refreshes) the selection segment.
  virtual void UpdateHighlightStyle();
  // In the reference modes: rebuilds every item's references with the attributes it inherits now
  // (after a change such as a new render mode). Nothing to do for conditional highlights.
  void UpdateHighlighting();
  // Temporary highlight segments that items make beside conditional highlights.
  virtual bool IsHighlightSegment(long key);
  void RegisterHighlightSeg(long key) { m_HighlightSegments.insert(key); }
  void UnRegisterHighlightSeg(long key) { m_HighlightSegments.erase(key); }

 protected:
  // Modes 2 and 3: the rest of the model is drawn transparent while items are selected and not
  // suspended (items highlight with it suspended, so that they do not inherit it).
  virtual void UpdateTransparency(bool suspend);

 private:
  long ensureIsSegment(long key);
  void addItem(ZSelectionItem* item);
  // Takes the item out of the table; false when the set does not hold it.
  bool removeItem(ZSelectionItem* item);
  void touch();
  // Unhighlights and deletes an item already out of the table.
  void dropItem(ZSelectionItem* item);
  // What follows every deselection: grey scale off, transparency, signal 4.
  void deselected();
  void setSceneGrayScale(bool on);
  void notify(int signal);

  ZBaseView* m_pView;
  std::set<long> m_HighlightSegments;
  long m_SelectionSegment;
  long m_TransparentStyle;
  ZPixelRGBA m_FaceColor, m_EdgeColor, m_CutEdgeColor, m_CutFaceColor, m_MarkerColor;
  float m_EdgeWeight, m_MarkerSize;
  bool m_bGrayScale, m_bAllowDisplacement, m_bHighlightAnnotations;
  ZSelectionHighlightMode m_HighlightMode;
  float m_HighlightTransparency;
  bool m_bSelectWillNotify;
  std::multimap<long, ZSelectionItem*> m_Items;
  float m_LastChange;
  ZRefSelType m_ReferenceSelectionType;
  long m_StyleSegment;
  ZSelectLevel m_SelectionLevel;
};
