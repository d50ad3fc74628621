/*
 * Keeps axis-aligned rectangles in a tree of quarters, so that a new one can be tested for overlap
 * against items near it. Insert walks down from the node it is called on, creating children as
 * needed, until the item meets a middle line or the depth runs out. Containment and overlap are
 * judged at that node, with OverlapInChildren searching further down. A node owns its children,
 * but owns its items only when they were copied in.
 */
#include "rendering/ZQuadTree.h"

#include <algorithm>

void ZRectangle::SetCoordinates(float x1, float y1, float x2, float y2, float z) {
  m_Right = std::max(x1, x2);
  m_Left = std::min(x1, x2);
  m_Top = std::max(y1, y2);
  m_Bottom = std::min(y1, y2);
  m_Z = z;
}

bool ZRectangle::IsRectInside(const ZRectangle& a, const ZRectangle& b) {
  return b.m_Left <= a.m_Left && b.m_Bottom <= a.m_Bottom && b.m_Right >= a.m_Right && b.m_Top >= a.m_Top;
}

// Negates the four ways of lying apart. The comparisons are strict, so rectangles that merely
// share an edge count as overlapping.
bool ZRectangle::RectOverlap(const ZRectangle& a, const ZRectangle& b) {
  return !(b.m_Right < a.m_Left || b.m_Left > a.m_Right || b.m_Bottom > a.m_Top || b.m_Top < a.m_Bottom);
}

ZQuadTreeItem::ZQuadTreeItem(const ZQuadTreeItem* other)
    : ZRectangle(other ? other->GetLeft() : -1, other ? other->GetBottom() : -1, other ? other->GetRight() : 1,
                 other ? other->GetTop() : 1, 0),
      m_pUserData(other ? other->m_pUserData : nullptr) {}

ZQuadTreeNode::ZQuadTreeNode(float x1, float y1, float x2, float y2, ZQuadTreeNode* parent)
    : ZRectangle(x1, y1, x2, y2, 0), m_pParent(parent), m_Children{nullptr, nullptr, nullptr, nullptr},
      m_pItems(nullptr), m_bOwnsItems(false) {}

// Deleting the children first takes down the whole subtree by recursion. Items that were not
// copied stay with the caller.
ZQuadTreeNode::~ZQuadTreeNode() {
  for (ZQuadTreeNode* child : m_Children) delete child;
  if (m_pItems && m_bOwnsItems)
    for (ZQuadTreeItem* item : *m_pItems) delete item;
  delete m_pItems;
}

ZQuadtreeInsertStatus ZQuadTreeNode::Insert(ZQuadTreeItem* item, int depth, bool overlapsAllowed, bool copyItems) {
  if (!item) return ZQuadtreeNoItem;
  ZQuadTreeNode* node = this;
  for (; depth > 0; --depth) {
    const float midX = (node->m_Left + node->m_Right) / 2, midY = (node->m_Bottom + node->m_Top) / 2;
    // Strict tests keep an item that touches a middle line at this node. In a node from -1 to 1,
    // an item from 0.2 to 0.5 both ways goes to quadrant 0; there the middle is 0.5, its right
    // edge is not below that, and the descent stops.
    const bool above = item->GetBottom() > midY, below = item->GetTop() < midY;
    const bool right = item->GetLeft() > midX, left = item->GetRight() < midX;
    int quadrant;
    if (above && right) quadrant = 0;
    else if (above && left) quadrant = 1;
    else if (below && right) quadrant = 2;
    else if (below && left) quadrant = 3;
    else break;
    ZQuadTreeNode*& child = node->m_Children[quadrant];
    if (!child) {
      switch (quadrant) {
        case 0: child = new ZQuadTreeNode(midX, midY, node->m_Right, node->m_Top, node); break;
        case 1: child = new ZQuadTreeNode(node->m_Left, midY, midX, node->m_Top, node); break;
        case 2: child = new ZQuadTreeNode(midX, node->m_Bottom, node->m_Right, midY, node); break;
        default: child = new ZQuadTreeNode(node->m_Left, node->m_Bottom, midX, midY, node); break;
      }
    }
    node = child;
  }
  // The descent compares only with middle lines, so an item beyond the outer border can still get
  // this far. This test is what refuses it.
  if (!IsRectInside(*item, *node)) return ZQuadtreeOutside;
  if (!overlapsAllowed && node->m_pItems && !node->m_pItems->empty()) {
    for (const ZQuadTreeItem* other : *node->m_pItems)
      if (RectOverlap(*other, *item)) return ZQuadtreeOverlaps;
    if (node->OverlapInChildren(item)) return ZQuadtreeOverlaps;
  }
  if (!node->m_pItems) node->m_pItems = new std::vector<ZQuadTreeItem*>();
  ZQuadTreeItem* stored = item;
  if (copyItems) {
    node->m_bOwnsItems = true;
    stored = new ZQuadTreeItem(*item);
  }
  node->m_pItems->insert(node->m_pItems->begin(), stored);
  return ZQuadtreeInserted;
}

// Follows only the quarters the item reaches. The comparisons include the middle line, so an item
// lying on it is checked on both sides.
bool ZQuadTreeNode::OverlapInChildren(const ZQuadTreeItem* item) const {
  const float midX = (m_Left + m_Right) / 2, midY = (m_Bottom + m_Top) / 2;
  if ((m_Children[3] || m_Children[2]) && item->GetBottom() <= midY) {
    if (m_Children[3] && item->GetLeft() <= midX && m_Children[3]->OverlapInChildren(item)) return true;
    if (m_Children[2] && item->GetRight() >= midX && m_Children[2]->OverlapInChildren(item)) return true;
  }
  if ((m_Children[1] || m_Children[0]) && item->GetTop() >= midY) {
    if (m_Children[1] && item->GetLeft() <= midX && m_Children[1]->OverlapInChildren(item)) return true;
    if (m_Children[0] && item->GetRight() >= midX && m_Children[0]->OverlapInChildren(item)) return true;
  }
  if (m_pItems)
    for (const ZQuadTreeItem* other : *m_pItems)
      if (RectOverlap(*other, *item)) return true;
  return false;
}
