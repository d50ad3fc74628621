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
// With an emit flag the set asks the view to send the matching collaboration message.
#include <map>
#include <set>
#include <vector>

#include "../foundation/ZExport.h"
#include "../foundation/ZPixelRGBA.h"
#include "../foundation/ZPoint.h"

class ZBaseView;
class ZSelectionItem;
class ZSmartSelItem;
class ZShellObject;
class ZVHashPShowCache;

// The items in positional order (the table's, or by selection time when sorting is on).
typedef std::vector<ZSelectionItem*> ZSelList;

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
// How the edges and faces of a highlighted region are shown.
typedef int ZRegionEdgeHighlightMode;
enum { RegionEdgeAutoNone = 0, RegionEdgeAutoOn = 1, RegionEdgeAutoPerimeter = 2 };
typedef int ZRegionFaceHighlightMode;
enum { RegionFaceAutoNone = 0, RegionFaceAutoOn = 1, RegionFaceAutoOff = 2 };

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
  // The older scheme (ZOldSelItem): recolours in place. pathName is the segment's path, includeKey
  // and includeOwner the include it was picked through and its owner (-1 when unknown).
  virtual void Select(long key, const char* pathName, long includeKey, long includeOwner, bool emit);
  // At SelectLevelRegion one region of a shell (nothing, and no signal, for a key that is not a
  // shell); at other levels the shell as a whole unless it is selected. Signal 3.
  virtual void SelectRegion(const ZShellObject& shell, int includeCount, const long* includeKeys, int region,
                            bool emit);
  // At SelectLevelSubentity the elements of a pick of a shell or mesh: face i with the vertex pair
  // (vertices1[i], vertices2[i]), taken as the subentity switches say; at other levels the whole
  // thing unless it is selected. Signal 3.
  virtual void SelectSubentity(long key, int includeCount, const long* includeKeys, int elementCount,
                               const int* faces, const int* vertices1, const int* vertices2, bool emit);
  // Removes the item equal to (key, path); at SelectLevelSubentity every equal item. Signal 4, also
  // when nothing was selected.
  virtual void DeSelect(long key, int includeCount, const long* includeKeys, bool emit);
  // Removes the first item stored under key. Signal 4.
  virtual void DeSelect(long key, bool emit);
  // Removes this very item when the set holds it (the item is deleted). Signal 4.
  virtual void DeSelect(ZSelectionItem* item, bool emit);
  // The region item equal to (shell, path, region); the first region item of the shell with that
  // region. Signal 4.
  virtual void DeSelectRegion(const ZShellObject& shell, int includeCount, const long* includeKeys, int region,
                              bool emit);
  virtual void DeSelectRegion(const ZShellObject& shell, int region, bool emit);
  // Takes the elements out of every subentity item of the key and path that keeps its maps; an item
  // left empty is removed. Signal 4.
  virtual void DeSelectSubentity(long key, int includeCount, const long* includeKeys, int elementCount,
                                 const int* faces, const int* vertices1, const int* vertices2, bool emit);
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
  bool DeInstance(int index);

  // ---- queries ----
  virtual bool IsSelected(long key);
  virtual bool IsSelected(long key, int includeCount, const long* includeKeys);
  virtual bool IsSelected(ZSelectionItem* item);
  virtual bool IsRegionSelected(long key, int includeCount, const long* includeKeys, int region);
  int GetSize() const { return static_cast<int>(m_Items.size()); }
  // The first item stored under key, or null.
  ZSelectionItem* GetSelectionItem(long key) const;
  ZBaseView* GetView() const { return m_pView; }
  // The items in positional order; rebuilt after every change.
  virtual const ZSelList& GetSelectionList();
  // Item i of the list, or null; GetAt its key, or -1.
  ZSelectionItem* GetSelectionItemAt(int i);
  virtual long GetAt(int i);
  // Sorting orders the list by selection time, earliest first.
  void SetSortSelectionList(bool on);
  bool GetSortSelectionList() const { return m_bSortSelectionList; }
  // The world box of the selected segments, references, shells and meshes; min and max are left as
  // they are when nothing contributes. False then.
  bool GetSelectionBounding(ZPoint& min, ZPoint& max);

  // ---- options the items read ----
  virtual ZSelectLevel GetSelectionLevel() { return m_SelectionLevel; }
  virtual void SetSelectionLevel(ZSelectLevel level) { m_SelectionLevel = level; }
  // On sets the level; off goes back to SelectLevelSegment only from that level. Turning region
  // selection either way deselects everything first.
  virtual bool GetAllowEntitySelection() { return m_SelectionLevel == SelectLevelEntity; }
  virtual void SetAllowEntitySelection(bool on);
  virtual bool GetAllowRegionSelection() { return m_SelectionLevel == SelectLevelRegion; }
  virtual void SetAllowRegionSelection(bool on);
  virtual bool GetAllowSubentitySelection() { return m_SelectionLevel == SelectLevelSubentity; }
  virtual void SetAllowSubentitySelection(bool on);
  virtual bool GetSubentityFaceSelection() { return m_bSubentityFaces; }
  virtual void SetSubentityFaceSelection(bool on) { m_bSubentityFaces = on; }
  virtual bool GetSubentityEdgeSelection() { return m_bSubentityEdges; }
  virtual void SetSubentityEdgeSelection(bool on) { m_bSubentityEdges = on; }
  virtual bool GetSubentityVertexSelection() { return m_bSubentityVertices; }
  virtual void SetSubentityVertexSelection(bool on) { m_bSubentityVertices = on; }
  // Subentity items made while this is on keep their maps, so parts of them can be deselected.
  virtual bool GetAllowSubentityDeselection() { return m_bAllowSubentityDeselection; }
  virtual void SetAllowSubentityDeselection(bool on) { m_bAllowSubentityDeselection = on; }
  virtual bool GetSubwindowPenetration() { return m_bSubwindowPenetration; }
  virtual void SetSubwindowPenetration(bool on) { m_bSubwindowPenetration = on; }
  virtual ZSelectionHighlightMode GetHighlightMode() { return m_HighlightMode; }
  // Unhighlights every item, rebuilds the style for the mode and highlights them again.
  virtual void SetHighlightMode(ZSelectionHighlightMode mode);
  // Mode 0 becomes 1 and 1 becomes 0; the transparent modes stay.
  void ToggleHighlightStyle();
  // On when the mode is not HighlightConditional or the level is SelectLevelSubentity.
  virtual bool GetReferenceSelection();
  // On: HighlightReference; off: HighlightConditional (the mode alone; items are left as they are).
  virtual void SetReferenceSelection(bool on);
  virtual void SetReferenceSelectionType(ZRefSelType type);
  ZRefSelType GetReferenceSelectionType() const { return m_ReferenceSelectionType; }
  // Clamped to [0, 1]: the transmission of the rest of the model in the transparent modes.
  virtual void SetHighlightTransparency(float transparency);
  float GetHighlightTransparency() const { return m_HighlightTransparency; }
  // The rest of the scene in grey while something is selected.
  virtual void SetGrayScale(bool on);
  virtual void SetAllowDisplacement(bool on) { m_bAllowDisplacement = on; }
  virtual void HighlightAnnotations(bool on) { m_bHighlightAnnotations = on; }
  virtual void HighlightRegionEdges(bool on) { m_bHighlightRegionEdges = on; }
  virtual bool HighlightRegionEdges() { return m_bHighlightRegionEdges; }
  virtual void HighlightRegionEdgesAutoVisibility(ZRegionEdgeHighlightMode mode) { m_RegionEdgeMode = mode; }
  virtual void HighlightRegionEdgesAutoVisibility(bool on) {
    m_RegionEdgeMode = on ? RegionEdgeAutoOn : RegionEdgeAutoNone;
  }
  virtual ZRegionEdgeHighlightMode HighlightRegionEdgesAutoVisibility() { return m_RegionEdgeMode; }
  virtual void HighlightRegionFacesAutoVisibility(ZRegionFaceHighlightMode mode) { m_RegionFaceMode = mode; }
  virtual ZRegionFaceHighlightMode HighlightRegionFacesAutoVisibility() { return m_RegionFaceMode; }
  // Each setter stores its value and rebuilds the style.
  virtual void SetSelectionFaceColor(const ZPixelRGBA& c);
  virtual void SetSelectionEdgeColor(const ZPixelRGBA& c);
  virtual void SetSelectionCutEdgeColor(const ZPixelRGBA& c);
  virtual void SetSelectionCutFaceColor(const ZPixelRGBA& c);
  virtual void SetSelectionMarkerColor(const ZPixelRGBA& c);
  // Negative: not set.
  virtual void SetSelectionEdgeWeight(float weight);
  virtual void SetSelectionMarkerSize(float size);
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
  void SetHighlightStyle(long key) { m_StyleSegment = key; }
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

  // ---- the net-attribute cache of a burst of reference highlights ----
  // A selection operator installs one (the set takes it over) and flushes it after the burst.
  ZVHashPShowCache* GetPShowCache() const { return m_pPShowCache; }
  void SetPShowCache(ZVHashPShowCache* cache);
  void FlushPShowCache();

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
  void emitSelect(long key, bool select, bool emit);
  void addSelected(ZSmartSelItem* item, bool emit);
  void deselectRegion(long key, int region, const ZSelectionItem* probe, bool emit);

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
  bool m_bHighlightRegionEdges = true;
  ZRegionEdgeHighlightMode m_RegionEdgeMode = RegionEdgeAutoOn;
  ZRegionFaceHighlightMode m_RegionFaceMode = RegionFaceAutoNone;
  bool m_bSortSelectionList = false;
  bool m_bSubentityFaces = true, m_bSubentityEdges = true, m_bSubentityVertices = true;
  bool m_bAllowSubentityDeselection = true;
  bool m_bSubwindowPenetration = false;
  ZVHashPShowCache* m_pPShowCache = nullptr;
  ZSelList m_List;
  float m_ListTime = -1.0f;
  unsigned long m_ChangeCount = 0, m_ListChange = ~0UL;
};
