#pragma once
// Screen rectangles in a quad tree, for refusing overlapping labels. A tree of depth 0 keeps every
// item at its root, so each new item is tested against all before it.
#include <vector>

#include "../foundation/ZExport.h"

// An axis-aligned screen rectangle with a depth, and the tests between rectangles the tree uses.
class Z_API ZRectangle {
 public:
  ZRectangle() : ZRectangle(-1, -1, 1, 1, 0) {}
  ZRectangle(float x1, float y1, float x2, float y2, float z = 0) { SetCoordinates(x1, y1, x2, y2, z); }
  explicit ZRectangle(const ZRectangle* other) : ZRectangle(other ? *other : ZRectangle()) {}
  ZRectangle(const ZRectangle&) = default;
  ZRectangle& operator=(const ZRectangle&) = default;
  virtual ~ZRectangle() {}

  void SetCoordinates(float x1, float y1, float x2, float y2, float z = 0);
  float GetRight() const { return m_Right; }
  float GetLeft() const { return m_Left; }
  float GetTop() const { return m_Top; }
  float GetBottom() const { return m_Bottom; }
  float GetZ() const { return m_Z; }

  // a within b, edges included.
  static bool IsRectInside(const ZRectangle& a, const ZRectangle& b);
  static bool IsRectAbove(const ZRectangle& r, float y) { return y < r.m_Bottom; }
  static bool IsRectBelow(const ZRectangle& r, float y) { return y > r.m_Top; }
  static bool IsRectRight(const ZRectangle& r, float x) { return x < r.m_Left; }
  static bool IsRectLeft(const ZRectangle& r, float x) { return x > r.m_Right; }
  // Rectangles that only touch overlap.
  static bool RectOverlap(const ZRectangle& a, const ZRectangle& b);

 protected:
  float m_Right, m_Left, m_Top, m_Bottom, m_Z;
};

// A rectangle put into a tree, with the caller's data (never owned).
class Z_API ZQuadTreeItem : public ZRectangle {
 public:
  ZQuadTreeItem() : ZRectangle(-1, -1, 1, 1, 0), m_pUserData(nullptr) {}
  ZQuadTreeItem(float x1, float y1, float x2, float y2, void* userData)
      : ZRectangle(x1, y1, x2, y2, 0), m_pUserData(userData) {}
  explicit ZQuadTreeItem(const ZQuadTreeItem* other);
  ZQuadTreeItem(const ZQuadTreeItem&) = default;
  ZQuadTreeItem& operator=(const ZQuadTreeItem&) = default;
  void* GetUserData() const { return m_pUserData; }

 private:
  void* m_pUserData;
};

enum ZQuadtreeInsertStatus : int {
  ZQuadtreeNoItem = 1,
  ZQuadtreeInserted = 2,
  ZQuadtreeOverlaps = 3,
  ZQuadtreeOutside = 4
};

// One quarter of its parent's area, with its four children and the items that lie in it but in none
// of them. Owns its children, and its items when the tree copies them.
class Z_API ZQuadTreeNode : public ZRectangle {
 public:
  ZQuadTreeNode(float x1, float y1, float x2, float y2, ZQuadTreeNode* parent);
  // A node owns its children: copies would free them twice.
  ZQuadTreeNode(const ZQuadTreeNode&) = delete;
  ZQuadTreeNode& operator=(const ZQuadTreeNode&) = delete;
  virtual ~ZQuadTreeNode();

  ZQuadTreeNode* GetParent() const { return m_pParent; }
  // 0 upper right, 1 upper left, 2 lower right, 3 lower left.
  ZQuadTreeNode* GetChild(int i) const { return i >= 0 && i < 4 ? m_Children[i] : nullptr; }
  const std::vector<ZQuadTreeItem*>* GetItems() const { return m_pItems; }

 protected:
  ZQuadtreeInsertStatus Insert(ZQuadTreeItem* item, int depth, bool overlapsAllowed, bool copyItems);
  bool OverlapInChildren(const ZQuadTreeItem* item) const;

 private:
  ZQuadTreeNode* m_pParent;
  ZQuadTreeNode* m_Children[4];
  std::vector<ZQuadTreeItem*>* m_pItems;
  bool m_bOwnsItems;
};

// The root: a tree of a given depth that takes items, refusing those that overlap one already in it
// unless overlaps are allowed, and keeping the caller's items or copies of them.
class Z_API ZQuadTree : public ZQuadTreeNode {
 public:
  ZQuadTree() : ZQuadTree(-1, -1, 1, 1, 0, true, false) {}
  ZQuadTree(float x1, float y1, float x2, float y2, int depth, bool overlapsAllowed, bool copyItems)
      : ZQuadTreeNode(x1, y1, x2, y2, nullptr), m_Depth(depth), m_bOverlapsAllowed(overlapsAllowed),
        m_bCopyItems(copyItems) {}
  ZQuadtreeInsertStatus Insert(ZQuadTreeItem* item) {
    return ZQuadTreeNode::Insert(item, m_Depth, m_bOverlapsAllowed, m_bCopyItems);
  }

 private:
  int m_Depth;
  bool m_bOverlapsAllowed;
  bool m_bCopyItems;
};
