#pragma once
// The process-wide scene database: the tree, key tables, aliases and the open stack.
//
// Modules never link or free items themselves: they build an item and hand it to adopt(); deletion,
// moves and copies go through the calls below so that key tables, referrers, the open stack and the
// deletion-during-traversal rule stay consistent.

#include "core/item.h"
#include "core/key_table.h"
#include "core/open_stack.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvar {

class Database {
 public:
  // Created on first use; ZC_Reset_System empties it (reset()). Inline: nearly every call asks.
  static Database& get() {
    static Database db;
    return db;
  }

  Segment* root() const { return root_.get(); }
  OpenStack& open() { return open_; }

  // --- keys ---------------------------------------------------------------------------------------
  // The item a caller's key names: keys below -1 are original keys; keys >= 0 are renumbered ones,
  // looked up first among the open segment's local keys (and, with a geometry open, its owner's), then
  // among the global ones. Null for -1, dead items and keys that name nothing.
  Item* resolve(Key key) const { return key < kNoKey ? byOriginal_.find(key) : resolveRenumbered(key); }
  Item* byOriginal(Key original) const { return byOriginal_.find(original); }
  // What a use draws: an include's target segment, a reference's target item; null for any other
  // item or a target that is gone.
  const Item* usedBy(const Item& use) const;
  template <class T> T* resolveAs(Key key) const {
    Item* item = resolve(key);
    return item && item->kind == T::kKindCheck ? static_cast<T*>(item) : nullptr;
  }
  Segment* resolveSegment(Key key) const;

  // Renumbers the item (scope 'l' or 'g'); -1 with scope 0 restores the original key. Returns the
  // resulting key, or kNoKey (reported) when the new key is taken in that scope.
  Key renumber(Item& item, Key newKey, char scope);

  // --- building the tree --------------------------------------------------------------------------
  // Gives the item its original key and sequence number and appends it to owner's children.
  template <class T> T* adopt(Segment& owner, std::unique_ptr<T> item) {
    T* raw = item.release();
    link(owner, raw);
    return raw;
  }
  // Takes the item over (freed should linking it throw). A raw pointer rather than a unique_ptr: no
  // moved-from holder is left at each call site to test and destroy. A named segment must not clash
  // with a sibling's name (callers check with findChild).
  void link(Segment& owner, Item* item);
  // Segments hung nowhere in the tree (LOD containers of a shell) still need keys and sequence.
  void registerDetached(Item& item);
  // Called from an item's owner when it frees a detached tree (LOD containers).
  void unregisterTree(Item& item);

  // Removes the item (with its subtree, the includes and styles that target it and its key entries)
  // from the tree. Freed at once, or kept in the graveyard while a traversal runs.
  void destroy(Item& item);
  // The same for many items at once (one pass over each owner's children). Throws nothing: when the
  // room for that cannot be had, the items go as destroyWithoutMemory has them go.
  void destroyAll(const std::vector<Item*>& items);
  // destroy() with nothing allocated, one item at a time (slower): for a deletion that must end while
  // memory runs out.
  void destroyWithoutMemory(Item& top);
  // Moves the item under a new owner. Refused (false) into its own subtree or when a sibling there
  // has the segment's name. Keys stay; a local renumbering moves to the new owner's table, or is
  // dropped when that key is taken there.
  bool move(Item& item, Segment& newOwner);
  // Renames a segment in place ("" makes it anonymous); false when a sibling has that name.
  bool rename(Segment& seg, const std::string& newName);
  // Deep copy of item under newOwner with fresh keys; `mapping` (may be null) collects old → new
  // original keys of everything copied.
  Item* copy(const Item& item, Segment& newOwner, std::unordered_map<Key, Key>* mapping = nullptr);

  uint64_t nextSequence() { return ++sequence_; }
  uint64_t sequence() const { return sequence_; }

  // --- aliases (names lower case, with the leading '?') ------------------------------------------
  std::map<std::string, std::string>& aliases() { return aliases_; }

  // --- traversal ----------------------------------------------------------------------------------
  // Held by every walk of the tree (update, selection, bounding) so that items deleted by callbacks
  // during the walk stay valid (marked dead) until the outermost walk ends.
  class TraversalGuard {
   public:
    TraversalGuard();
    ~TraversalGuard();
    TraversalGuard(const TraversalGuard&) = delete;
    TraversalGuard& operator=(const TraversalGuard&) = delete;
  };
  int traversalDepth() const { return traversalDepth_; }

  // --- change notification ------------------------------------------------------------------------
  // Every change bumps the scene version and stamps the changed segment with it (the drivers' redraw
  // marks). Done here rather than by a hook: every change needs it, and most need nothing else. Only
  // the thread that owns the database changes the scene, so a bump is a relaxed load and store rather
  // than a locked read-modify-write; atomic still, so a reader on another thread sees a whole value.
  static uint64_t sceneVersion() { return version_.load(std::memory_order_relaxed); }
  static uint64_t bumpSceneVersion() {
    const uint64_t next = version_.load(std::memory_order_relaxed) + 1;
    version_.store(next, std::memory_order_relaxed);
    return next;
  }

  // Hooks run when a segment's contents change (insert, delete, move, edit), for bounding caches and
  // redraw marks. Modules register once (static initialisation is fine). A hook returns whether its
  // module still holds anything a change may have to drop: once every hook of a list says no, the
  // list is skipped until a module that caches something says so (armChangeHooks), as a scene being
  // built has nothing cached.
  using ChangeHook = bool (*)(Segment& changed);
  static void addChangeHook(ChangeHook hook);
  static void armChangeHooks();
  // Hooks for caches of what single items hold (pick shapes): run on every change but an item added
  // to or deleted from the segment, which leaves the other items as they were (deleted items are
  // dropped by the caches themselves).
  static void addItemEditHook(ChangeHook hook);
  static void armItemEditHooks();
  void changed(Segment& segment, bool itemsKept = false);

  // An attribute of a segment or of its geometry was set or unset: the stamp only, so that caches of
  // shapes (bounding, selection) survive a colour change.
  static void attributesChanged(Segment& segment) { segment.contentStamp = bumpSceneVersion(); }

  // Hooks run by reset() before the tree is rebuilt: every module with process-wide state clears it.
  using ResetHook = void (*)();
  static void addResetHook(ResetHook hook);
  void reset();

  ~Database();

 private:
  Database();
  void build();             // the start-up tree and aliases
  Item* resolveRenumbered(Key key) const;
  void registerKeys(Item& item);
  void unregisterKeys(Item& item);
  void unindexName(Segment& owner, Segment& seg);
  // The same for the segments among gone[0..count) (owner, item), all leaving owner.
  void unindexNames(Segment& owner, size_t count, const std::pair<Segment*, Item*>* gone);
  // Items listed in place.
  struct ItemSpan {
    Item* const* first;
    Item* const* last;
    Item* const* begin() const { return first; }
    Item* const* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
  };
  void destroyEach(ItemSpan items);
  // What destroyEach needs, had before it changes anything.
  struct DeletionRoom {
    std::vector<Key> outside;
    std::vector<std::pair<Segment*, Item*>> owners;
    std::vector<Segment*> pruned;
    std::vector<Item*> refs;
    WalkStack stack;
  };
  DeletionRoom roomFor(ItemSpan items);
  // An item that holds none, with the includes and styles aimed at it.
  void destroyLeaf(Item& item);
  // Takes the dead items gone[0..count) (owner, item) out of the owner's children and style list.
  void removeChildren(Segment& owner, size_t count, const std::pair<Segment*, Item*>* gone);
  void indexLinked(Segment& owner, Item& item);
  void linkIndexedOrGrown(Segment& owner, Item* item);

  std::unique_ptr<Segment> root_;
  KeyTable byOriginal_;
  std::unordered_map<Key, Item*> globalRenum_;
  std::map<std::string, std::string> aliases_;
  OpenStack open_;
  Key nextKey_ = -2;
  uint64_t sequence_ = 0;
  int traversalDepth_ = 0;
  std::vector<std::unique_ptr<Item>> graveyard_;
  static inline std::atomic<uint64_t> version_{1};
};

}  // namespace zelvar
