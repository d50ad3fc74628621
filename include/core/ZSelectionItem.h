#pragma once
// Selection items: the record a ZSelectionSet keeps for one selected thing. An item highlights and
// unhighlights itself in the graphics system, compares itself with other items and knows the path
// of includes through which the thing was picked (outermost include first).
//
// Items are not copyable: they own their include path and the highlight state in the scene.
#include <string>
#include <vector>

#include "../core/ZSelectionSet.h"
#include "../foundation/ZExport.h"

class ZBaseView;
class ZShellObject;
class ZShellEdge;

// The base of the selection items: the key of the selected thing, the set that owns the item and its
// time stamp.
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

// An item with an include path. In HighlightConditional it recolours the thing where it lives, through
// conditions on the include owners and a conditional style with the set's style segment; in the
// reference modes it puts an include or a reference of the thing, with its inherited attributes, into
// the set's selection segment.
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
  // Whether the region of the shell is highlighted: with reference selection on, the set's
  // IsRegionSelected; otherwise whether the shell carries "zregion<n> highlighted".
  static bool IsRegionHighlighted(long key, ZSelectionSet* set, int count, const long* keys, int region);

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

// One region of a shell: recoloured in place, or a region shell by reference.
class Z_API ZRegionSelItem : public ZSmartSelItem {
 public:
  // The key is the shell object's; the shell description is copied.
  ZRegionSelItem(const ZShellObject& shell, ZSelectionSet* set, int includeCount, const long* includeKeys,
                 int region);
  ~ZRegionSelItem() override;

  const char* GetName() const override { return "ZRegionSelItem"; }
  // Also the same region.
  bool Equals(const ZSelectionItem* other) const override;
  // Reference selection on: a shell of the region by reference. Off: the region takes the style's
  // face colour in the shell and the shell is marked "zregion<n> highlighted". Then the region's
  // edges and faces by the set's region auto-visibility modes.
  bool Highlight() override;
  bool UnHighlight() override;
  virtual int GetRegion() const { return m_Region; }

  // How many highlighted regions of the shell colour the edge (0 when none); the counts live in the
  // library, never in the scene.
  static int GetEdgeHighlightCount(long key, const ZShellEdge& edge);

 private:
  int IncrEdgeHighlightCount(long key, const ZShellEdge& edge);
  int DecrEdgeHighlightCount(long key, const ZShellEdge& edge);
  void HighlightEdges();
  void UnHighlightEdges();
  void HighlightFaces();
  void UnHighlightFaces();

  int m_Region;
  // The edges this item counted, so that unhighlighting gives back exactly those even when the
  // shell changed in between.
  std::vector<std::pair<int, int>> m_CountedEdges;
};

// Chosen faces, edges and vertices of a shell or mesh, always by reference, as a sub-shell that shows
// only them.
class Z_API ZSubentitySelItem : public ZSmartSelItem {
 public:
  // Copies the arrays (second vertices only when given and vertexCount is not 0). Each vertex entry
  // is a vertex, or with a second vertex (not -1) an edge.
  ZSubentitySelItem(long key, ZSelectionSet* set, int includeCount, const long* includeKeys, int faceCount,
                    const int* faces, int vertexCount, const int* vertices1, const int* vertices2, bool selectFaces,
                    bool selectVertices, bool selectEdges, bool maintainMaps);
  ~ZSubentitySelItem() override;

  const char* GetName() const override { return "ZSubentitySelItem"; }
  // Similar, with the same faces and vertices in the same order; second vertices on both or neither.
  bool Equals(const ZSelectionItem* other) const override;
  // A sub-shell of the chosen faces, edges and vertices in the selection segment.
  bool Highlight() override;
  bool UnHighlight() override;
  // Deletes the selected faces from the shell, then the points they alone used (the whole shell when
  // that is every point).
  bool Delete() override;
  // Same key, kind and include path.
  virtual bool Similar(const ZSubentitySelItem* other) const;
  // Takes other's faces, edges and vertices out of this item and hides them in its sub-shell (only
  // while this item maintains maps). Indices outside the shell are skipped. True when anything went.
  virtual bool UnHighlight(const ZSubentitySelItem* other);

  bool IsEmpty() const { return m_Faces.empty() && m_Vertices1.empty(); }
  int GetFaceCount() const { return static_cast<int>(m_Faces.size()); }
  int GetVertexCount() const { return static_cast<int>(m_Vertices1.size()); }
  void GetFaces(int* out) const;
  // Copies both vertex arrays (nothing into a missing one).
  void GetVertices(int* first, int* second) const;
  bool HasSecondVertices() const { return m_bHasSecond; }
  // Face map (shell face → sub-shell face, -1 absent) and point map.
  void GetMaps(int* faceMap, int* pointMap) const;
  void GetMapCounts(int& faceMapCount, int& pointMapCount) const;
  bool GetMaintainMaps() const { return m_bMaintainMaps; }
  void MaintainMaps(bool on) { m_bMaintainMaps = on; }
  // Bit 0 faces are selected, bit 1 vertices, bit 2 edges.
  int GetFlags() const { return m_Flags; }

 private:
  std::vector<int> m_Faces;
  std::vector<int> m_Vertices1;
  std::vector<int> m_Vertices2;
  bool m_bHasSecond;
  bool m_bMaintainMaps;
  std::vector<int> m_PointMap;
  std::vector<int> m_FaceMap;
  int m_Flags;
};

// The older scheme: recolours in place and keeps the replaced attributes in user options of the scene.
class Z_API ZOldSelItem : public ZSelectionItem {
 public:
  // pathName is the segment's path (it may hold include separators "<"); includeKey is the include
  // through which the segment was picked and includeOwner the segment that holds it (-1 when unknown).
  ZOldSelItem(long key, ZSelectionSet* set, const char* pathName, long includeKey, long includeOwner);
  ~ZOldSelItem() override;

  const char* GetName() const override { return "ZOldSelItem"; }
  // Geometry moves into a "highlight" subsegment of its owner; a segment is recoloured in place (an
  // included one first becomes its own "tmp" copy), its own attributes saved as "orig*" options.
  bool Highlight() override;
  // ZelvarRemove.
  bool UnHighlight() override;
  bool IsHighlighted() override;
  bool Delete() override;
  bool IsInstanced() override { return false; }
  int GetIncludeCount() const override { return 0; }
  void GetIncludeKeys(long*) const override {}
  const long* GetIncludeKeys() const override { return nullptr; }
  bool QueryIncludeDependency(long, long*) override { return false; }
  bool UpdateIncludeDependency(long, long, long) override { return false; }

  // Puts the thing back as it was; nothing for a key that no longer exists.
  void ZelvarRemove(long key);
  void DeselectGeometry(long key);
  void DeselectSegment(long key, const char* pathName);
  const std::string& GetPathName() const { return m_PathName; }

 private:
  long target(long key, const std::string& type) const;

  std::string m_PathName;
  long m_IncludeKey;
  long m_IncludeOwner;
  long m_Copy = -1;  // the "tmp" copy that stands for an included segment while highlighted
};
