#pragma once
// Selection items: the record a ZSelectionSet keeps for one selected thing. An item highlights and
// unhighlights itself in the graphics system, compares itself with other items and knows the path
// of includes through which the thing was picked (outermost include first).
//
//   ZSelectionItem   the base: key, owning set, time stamp
//   ZSmartSelItem    an item with an include path; in HighlightConditional it recolours the thing
//                    where it lives, through conditions on the include owners and a conditional style
//                    with the set's style segment; in the reference modes it puts an include or a
//                    reference of the thing, with its inherited attributes, into the set's
//                    selection segment
//
// Items are not copyable: they own their include path and the highlight state in the scene.
#include <string>
#include <vector>

#include "../core/ZSelectionSet.h"
#include "../foundation/ZExport.h"

class ZBaseView;

class Z_API ZSelectionItem {
 public:
  ZSelectionItem(long key, ZSelectionSet* set);
  ZSelectionItem(const ZSelectionItem&) = delete;
  ZSelectionItem& operator=(const ZSelectionItem&) = delete;
  virtual ~ZSelectionItem();

  // The class name; comparisons of item kinds compare these texts.
  virtual const char* GetName() const { return "ZSelectionItem"; }
  virtual long GetKey() const { return m_Key; }
  // The key itself for a segment; for geometry its owner (the owner's owner while the geometry sits
  // in a temporary highlight segment of the set).
  virtual long GetSegmentKey();
  // Same key and same kind.
  virtual bool Equals(const ZSelectionItem* other) const;
  virtual bool Highlight() = 0;
  virtual bool UnHighlight() = 0;
  virtual bool IsHighlighted() = 0;
  // Removes the selected thing from the scene.
  virtual bool Delete() = 0;
  virtual bool IsInstanced() = 0;
  virtual int GetIncludeCount() const = 0;
  // Copies the include path into out (at least GetIncludeCount keys).
  virtual void GetIncludeKeys(long* out) const = 0;
  // The stored path (null when empty); valid until the path changes.
  virtual const long* GetIncludeKeys() const = 0;
  // Whether the path runs through include; next receives the key that follows it there.
  virtual bool QueryIncludeDependency(long include, long* next) = 0;
  // Re-keys the path after include's segment was copied and oldKey's copy is newKey.
  virtual bool UpdateIncludeDependency(long include, long oldKey, long newKey) = 0;

  // The key path from the thing out to the view, for net queries along it (the thing first); built
  // once and kept. The base item walks the owners up to the model, then the view's include link and
  // its owners up to the view's segment (at most 512 keys).
  virtual int GetFullPathCount(ZBaseView* view);
  // Copies the path into keys (at least GetFullPathCount keys).
  virtual void GetFullPathKeys(ZBaseView* view, long* keys);
  virtual const long* GetFullPathKeys(ZBaseView* view);

  float GetTimeStamp() const { return m_TimeStamp; }
  void SetTimeStamp(float t) { m_TimeStamp = t; }
  ZSelectionSet* GetSelectionSet() const { return m_pSelectionSet; }

 protected:
  virtual void buildFullPath(ZBaseView* view, std::vector<long>& path);
  // The path changed: the kept full path is built again when next asked.
  void forgetFullPath() {
    m_FullPath.clear();
    m_bFullPathBuilt = false;
  }

  long m_Key;
  ZSelectionSet* m_pSelectionSet;
  float m_TimeStamp;
  std::vector<long> m_FullPath;
  bool m_bFullPathBuilt = false;
};

class Z_API ZSmartSelItem : public ZSelectionItem {
 public:
  // Copies the include path.
  ZSmartSelItem(long key, ZSelectionSet* set, int includeCount, const long* includeKeys);
  ~ZSmartSelItem() override;

  const char* GetName() const override { return "ZSmartSelItem"; }
  // Also the include paths, position by position.
  bool Equals(const ZSelectionItem* other) const override;
  // HighlightConditional: the include path is normalised for the view, condition i is set on the
  // owner of include key i (1 <= i < count), geometry moves into a temporary highlight segment and
  // the target gets a conditional style with the set's style segment (shared by equal paths). The
  // reference modes: a highlight reference in the set's selection segment (none for a thing inside a
  // scene object or an annotation).
  bool Highlight() override;
  bool UnHighlight() override;
  bool IsHighlighted() override;
  // Unhighlights, gives an instanced thing its own copy first, then deletes the key when it still
  // exists; the key becomes -1.
  bool Delete() override;
  bool IsInstanced() override;
  int GetIncludeCount() const override { return static_cast<int>(m_Includes.size()); }
  void GetIncludeKeys(long* out) const override;
  const long* GetIncludeKeys() const override { return m_Includes.empty() ? nullptr : m_Includes.data(); }
  bool QueryIncludeDependency(long include, long* next) override;
  bool UpdateIncludeDependency(long include, long oldKey, long newKey) override;

  virtual ZSelectionHighlightMode GetHighlightMode() const { return m_HighlightMode; }
  virtual void SetHighlightMode(ZSelectionHighlightMode mode) { m_HighlightMode = mode; }
  // Replaces the include path (copied).
  void UpdateIncludePath(int count, const long* keys);
  int GetHighlightedRefListCount() const { return static_cast<int>(m_References.size()); }
  void GetHighlightedRefList(long* out) const;

  // Whether (key, path) is highlighted in the set: with reference selection on, the set's
  // IsSelected; otherwise whether the key's segment holds the conditional style of that path.
  static bool IsHighlighted(long key, ZSelectionSet* set, int count, const long* keys);

 protected:
  // The thing (its owner segment for geometry with reference selection on), then the includes from
  // the innermost out, then the view's segment unless the path already begins with it.
  void buildFullPath(ZBaseView* view, std::vector<long>& path) override;
  void AddHighlightedRefKey(long key);
  // Removes and returns the first reference key; -1 when there is none.
  long GetHighlightedRefKey();

 private:
  std::string GetBaseTag() const;

  long m_ConditionalStyle;
  long m_HighlightCopy;
  ZSelectionHighlightMode m_HighlightMode;
  std::vector<long> m_References;
  std::vector<long> m_Includes;
};
