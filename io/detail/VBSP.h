#pragma once
// A BSP tree over items with axis-aligned boxes (minimum x, y, z, maximum x, y, z): a full leaf is
// split in the middle of its box along x, y and z in turn, so every leaf holds at most the leaf
// capacity. Items that straddle a split go to a middle child, which splits along the axes still
// left; an item that straddles all three, or reaches the depth cap, stays in its node's overflow
// container, which has no capacity limit.
//
// Insertion, redistribution, walking and deletion run on explicit stacks: no input can make them
// recurse deeply. Nodes come from chunks taken from the block pool, never one heap call per node.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "foundation/vpool.h"

namespace zv_io {

typedef int VBSPStatus;  // 0 stops a walk

// The items of one node, in the order of adding. An entry whose box is the item itself refers to
// it; any other box is copied.
template <typename Item>
class DefaultBSPNodeItemContainer {
 public:
  struct Entry {
    Item* item;
    const float* box;
  };
  DefaultBSPNodeItemContainer(const float* bounds, int depth, int value) : m_Depth(depth), m_Value(value) {
    for (int i = 0; i < 6; ++i) m_Bounds[i] = bounds[i];
    m_Entries.reserve(4);
  }
  virtual ~DefaultBSPNodeItemContainer() {
    for (const Entry& e : m_Entries)
      if (e.box != reinterpret_cast<const float*>(e.item)) delete[] e.box;
  }
  DefaultBSPNodeItemContainer(const DefaultBSPNodeItemContainer&) = delete;
  DefaultBSPNodeItemContainer& operator=(const DefaultBSPNodeItemContainer&) = delete;

  virtual bool Add(Item* item, const float* box) {
    if (m_Entries.size() == m_Entries.capacity()) m_Entries.reserve(m_Entries.capacity() * 3 / 2 + 4);
    const float* own = reinterpret_cast<const float*>(item);
    if (box != own) {
      float* copy = new float[6];
      for (int i = 0; i < 6; ++i) copy[i] = box[i];
      box = copy;
    }
    m_Entries.push_back({item, box});
    return true;
  }
  virtual int Count() const { return static_cast<int>(m_Entries.size()); }

  const std::vector<Entry>& Entries() const { return m_Entries; }
  const float* Bounds() const { return m_Bounds; }
  int Depth() const { return m_Depth; }
  int Value() const { return m_Value; }

 private:
  float m_Bounds[6];
  int m_Depth;
  int m_Value;
  std::vector<Entry> m_Entries;
};

template <typename Item, typename Container = DefaultBSPNodeItemContainer<Item>>
class VBSP {
 public:
  enum Axis { X = 1, Y = 2, Z = 4 };
  // Deeper nodes keep what reaches them in their overflow container.
  static constexpr int kMaxDepth = 96;

  struct Node {
    VBSP* tree;
    Node* parent;
    float bounds[6];
    int depth, budget, levelsAbove;
    int axis, allowed;
    float lower, upper;
    int64_t count;
    bool counting;
    Container* leaf;
    int leafCount;
    Container* overflow;
    int overflowCount;
    Node* below;
    Node* above;
    Node* middle;
  };

  VBSP(const float* bounds, int depthBudget, int leafCapacity, bool allowMiddle, float lowerFraction,
       float upperFraction, int levelsAboveLeaf, int containerValue)
      : m_Budget(depthBudget),
        m_Capacity(leafCapacity > 0 ? leafCapacity : 1),
        m_AllowMiddle(allowMiddle),
        m_LowerFraction(lowerFraction),
        m_UpperFraction(upperFraction),
        m_Value(containerValue) {
    m_Root = MakeNode(nullptr, bounds, 0, depthBudget, levelsAboveLeaf, X, X | Y | Z);
  }
  ~VBSP() {
    std::vector<Node*> stack{m_Root};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      for (Node* c : {n->below, n->above, n->middle})
        if (c) stack.push_back(c);
      delete n->leaf;
      delete n->overflow;
    }
    for (const auto& chunk : m_Chunks) vpool_free(chunk.first, chunk.second * sizeof(Node));
  }
  VBSP(const VBSP&) = delete;
  VBSP& operator=(const VBSP&) = delete;

  // Inserts an item; without a box the item is its own box (its first six floats). Returns the node
  // that took it.
  Node* Insert(Item* item, const float* box = nullptr) {
    if (!box) box = reinterpret_cast<const float*>(item);
    Node* start = m_Root;
    if (m_Cached && Inside(box, m_Cached->bounds)) {
      start = m_Cached;
      for (Node* a = start->parent; a; a = a->parent)
        if (a->counting) ++a->count;
    }
    Node* taker = Place(start, item, box);
    m_Cached = taker;
    return taker;
  }

  // Depth first: at each node its leaf container when it holds items, else its overflow container
  // when it does; then the below, above and middle subtrees.
  void Walk(VBSPStatus (*callback)(Container*, void*), void* user) {
    std::vector<Node*> stack{m_Root};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      Container* c = n->leaf && n->leafCount > 0 ? n->leaf : n->overflow && n->overflowCount > 0 ? n->overflow : nullptr;
      if (c && callback(c, user) == 0) return;
      if (n->middle) stack.push_back(n->middle);
      if (n->above) stack.push_back(n->above);
      if (n->below) stack.push_back(n->below);
    }
  }

  Node* Root() const { return m_Root; }
  int GreatestDepth() const { return m_GreatestDepth; }
  int64_t NodeCount() const { return m_Nodes; }
  int64_t RefusedCount() const { return m_Refused; }

 private:
  static constexpr int kChunk = 256;

  static bool Inside(const float* box, const float* b) {
    return box[0] > b[0] && box[1] > b[1] && box[2] > b[2] && box[3] < b[3] && box[4] < b[4] && box[5] < b[5];
  }
  static int AxisIndex(int axis) { return axis == X ? 0 : axis == Y ? 1 : 2; }
  static int NextAxis(int axis, int allowed) {
    int a = axis;
    for (int i = 0; i < 3; ++i) {
      a = a == X ? Y : a == Y ? Z : X;
      if (allowed & a) return a;
    }
    return axis;
  }

  Node* MakeNode(Node* parent, const float* bounds, int depth, int budget, int levelsAbove, int axis, int allowed) {
    if (m_Free.empty()) {
      // Chunks grow with the tree, so that many small trees stay small.
      const int count = int(std::min<int64_t>(kChunk, std::max<int64_t>(4, m_Nodes)));
      void* chunk = vpool_alloc(size_t(count) * sizeof(Node));
      if (!chunk) throw std::bad_alloc();
      m_Chunks.emplace_back(chunk, count);
      for (int i = count; i-- > 0;) m_Free.push_back(static_cast<Node*>(chunk) + i);
    }
    Node* n = m_Free.back();
    m_Free.pop_back();
    n->tree = this;
    n->parent = parent;
    for (int i = 0; i < 6; ++i) n->bounds[i] = bounds[i];
    n->depth = depth;
    n->budget = budget;
    n->levelsAbove = levelsAbove;
    n->axis = axis;
    n->allowed = allowed;
    const int k = AxisIndex(axis);
    const float lo = bounds[k], hi = bounds[k + 3];
    n->lower = lo + (hi - lo) * m_LowerFraction;
    n->upper = lo + (hi - lo) * m_UpperFraction;
    n->count = 0;
    n->counting = true;
    n->leaf = levelsAbove == 0 ? new Container(bounds, depth, m_Value) : nullptr;
    n->leafCount = 0;
    n->overflow = nullptr;
    n->overflowCount = 0;
    n->below = n->above = n->middle = nullptr;
    ++m_Nodes;
    if (depth > m_GreatestDepth) m_GreatestDepth = depth;
    return n;
  }

  Node* Child(Node* n, Node** slot, const float* bounds, int allowed) {
    if (!*slot) {
      const int budget = n->budget < 0 ? -1 : n->budget - 1;
      const int levels = n->levelsAbove > 0 ? n->levelsAbove - 1 : 0;
      *slot = MakeNode(n, bounds, n->depth + 1, budget, levels, NextAxis(n->axis, n->allowed), allowed);
    }
    return *slot;
  }

  bool AddTo(Container** c, int* count, Node* n, Item* item, const float* box) {
    if (!*c) *c = new Container(n->bounds, n->depth, m_Value);
    if (!(*c)->Add(item, box)) return false;
    ++*count;
    return true;
  }

  // One pending insertion: an item from a node, or the mark that a node's redistribution is done.
  struct Pending {
    Node* from;
    Item* item;
    const float* box;
  };

  Node* Place(Node* start, Item* item, const float* box) {
    Node* taker = nullptr;
    std::vector<Pending>& stack = m_Stack;
    stack.clear();
    stack.push_back({start, item, box});
    while (!stack.empty()) {
      Pending p = stack.back();
      stack.pop_back();
      if (!p.item) {
        p.from->counting = true;
        continue;
      }
      Node* n = p.from;
      Node* took = nullptr;
      while (!took) {
        if (n->counting) ++n->count;
        if (n->budget == 0 || n->depth >= kMaxDepth) {
          if (!AddTo(&n->overflow, &n->overflowCount, n, p.item, p.box)) Refuse(n, p.from);
          took = n;
          break;
        }
        if (n->leaf) {
          if (n->leafCount < m_Capacity) {
            if (!n->leaf->Add(p.item, p.box)) Refuse(n, p.from);
            else ++n->leafCount;
            took = n;
            break;
          }
          // A full leaf: its entries go down again from here, then the new item.
          Container* old = n->leaf;
          n->leaf = nullptr;
          n->leafCount = 0;
          n->counting = false;
          stack.push_back({n, p.item, p.box});
          --n->count;  // counted again when the item comes back
          stack.push_back({n, nullptr, nullptr});
          const auto& entries = old->Entries();
          m_Retired.push_back(old);
          for (size_t i = entries.size(); i-- > 0;) stack.push_back({n, entries[i].item, entries[i].box});
          break;
        }
        const int k = AxisIndex(n->axis);
        if (p.box[k + 3] < n->upper) {
          float b[6];
          for (int i = 0; i < 6; ++i) b[i] = n->bounds[i];
          b[k + 3] = n->upper;
          n = Child(n, &n->below, b, X | Y | Z);
        } else if (p.box[k] > n->lower) {
          float b[6];
          for (int i = 0; i < 6; ++i) b[i] = n->bounds[i];
          b[k] = n->lower;
          n = Child(n, &n->above, b, X | Y | Z);
        } else {
          if (m_AllowMiddle) n->allowed &= ~n->axis;
          if (!m_AllowMiddle || n->allowed == 0) {
            if (!AddTo(&n->overflow, &n->overflowCount, n, p.item, p.box)) Refuse(n, p.from);
            took = n;
            break;
          }
          // The middle child keeps the axes its node has left, so straddling ends in an overflow.
          n = Child(n, &n->middle, n->bounds, n->allowed);
        }
      }
      if (took && p.item == item) taker = took;
    }
    // Containers emptied by splits go once their entries found new places (which copied what
    // they needed).
    for (Container* c : m_Retired) delete c;
    m_Retired.clear();
    return taker;
  }

  void Refuse(Node* n, Node* from) {
    for (Node* a = n; a; a = a->parent) {
      if (a->counting) --a->count;
      if (a == from) break;
    }
    ++m_Refused;
  }

  Node* m_Root = nullptr;
  Node* m_Cached = nullptr;
  int m_Budget;
  int m_Capacity;
  bool m_AllowMiddle;
  float m_LowerFraction, m_UpperFraction;
  int m_Value;
  int m_GreatestDepth = 0;
  int64_t m_Nodes = 0;
  int64_t m_Refused = 0;
  std::vector<std::pair<void*, int>> m_Chunks;
  std::vector<Node*> m_Free;
  std::vector<Pending> m_Stack;
  std::vector<Container*> m_Retired;
};

}  // namespace zv_io
