/*
 * Inserts shells that use part of a larger point array and keeps maps in both directions between
 * the array's indices (globals) and a shell's own point numbers (locals). Insertion compacts the
 * face list to the points it uses, then records the pairs. Global to local goes through
 * m_Translations, whose entry is -1, one packed block and offset, or bit 31 plus an index into
 * m_SharedLists; m_Blocks turns a block back into a shell key and base. Local to global goes
 * through m_IndexLists. Edits and deletions have to come through this class so that the maps
 * follow the graphics system.
 */
#include "utility/ZUtilitySparseShell.h"

#include "foundation/vhash.h"
#include "utility/ZFaceListValidator.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kShared = INT_MIN;  // bit 31
// Bit 31 marks shared lists, so block indices stay below 32768.
constexpr int kMaxBlocks = 32767;

// A block spans 65536 locals, and even an empty shell takes one: 65536 vertices give 1, 65537 give
// 2.
int blocksFor(int vertices) { return vertices <= 0 ? 1 : (vertices - 1) / 65536 + 1; }

}  // namespace

ZUtilitySparseShell::ZUtilitySparseShell(bool keepIndexLists, bool keepTranslations)
    : m_pGlobalPoints(nullptr), m_pLocalPoints(nullptr), m_bKeepIndexLists(keepIndexLists),
      m_bKeepTranslations(keepTranslations), m_VerticesWithTranslations(0), m_NewBlock(0) {}

ZUtilitySparseShell::~ZUtilitySparseShell() = default;

// The table only grows, so an insert with a smaller point array keeps the entries of earlier
// shells. New slots start at -1, meaning no pair.
void ZUtilitySparseShell::GrowTranslationTable(int count) {
  if (int(m_Translations.size()) < count) m_Translations.resize(static_cast<size_t>(count), -1);
}

// Returns the new shell's key, or -1 with the tables unchanged. For example, faces 3 50 20 90 3 90
// 20 70 become 3 0 1 2 3 2 1 3 with globals 50 20 90 70, so four points are sent.
long ZUtilitySparseShell::KInsertShell(int pointCount, const ZPoint* points, int faceListLength,
                                       const int* faceList) {
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, faceListLength, faceList);
  if (!check.ok || (pointCount > 0 && !points)) return -1;
  // Buckets: twice the list length, computed wide and capped.
  const long long buckets = std::min<long long>(2LL * faceListLength + 1, 1LL << 26);
  vhash_t* hash = vhash_create(static_cast<int>(buckets), std::malloc, std::free);
  std::vector<int> localList(static_cast<size_t>(faceListLength));
  std::vector<int> globals;  // global of each local, in first-use order
  for (int at = 0; at < faceListLength;) {
    const int n = faceList[at];
    const int corners = n < 0 ? -n : n;
    // The count keeps its sign in the local list; only its magnitude says how many corners follow.
    localList[at] = n;
    for (int i = 1; i <= corners; ++i) {
      const int g = faceList[at + i];
      void* item = nullptr;
      if (vhash_lookup_item(hash, static_cast<vhash_key_t>(g), &item)) {
        localList[at + i] = static_cast<int>(reinterpret_cast<intptr_t>(item));
      } else {
        const int local = int(globals.size());
        globals.push_back(g);
        vhash_insert_item(hash, static_cast<vhash_key_t>(g), reinterpret_cast<void*>(static_cast<intptr_t>(local)));
        localList[at + i] = local;
      }
    }
    at += corners + 1;
  }
  vhash_delete(hash);
  const int m = int(globals.size());
  const int newBlocks = blocksFor(m);
  // Tested before the insert, so that running out of blocks leaves no shell behind in the graphics
  // system.
  if (m_bKeepTranslations && int(m_Blocks.size()) + newBlocks > kMaxBlocks) return -1;

  std::vector<ZPoint> local(static_cast<size_t>(std::max(1, m)));
  for (int i = 0; i < m; ++i) local[i] = points[globals[i]];
  m_pGlobalPoints = points;
  m_pLocalPoints = local.data();
  const long key = ZC_Insert_Shell(m, reinterpret_cast<const float*>(local.data()), faceListLength, localList.data());
  m_pGlobalPoints = nullptr;
  m_pLocalPoints = nullptr;
  if (key == -1) return -1;  // refused by the graphics system (a point not finite): tables untouched

  m_NewBlock = int(m_Blocks.size());
  if (m_bKeepTranslations) {
    for (int k = 0; k < newBlocks; ++k) m_Blocks.push_back(Block{key, k * 65536});
    // addPacked does not check its index, so the table must cover the whole point array before
    // pairs are added.
    GrowTranslationTable(pointCount);
  }
  if (m_bKeepIndexLists) m_IndexLists.push_back(IndexList{key, std::vector<int>(static_cast<size_t>(m), -1)});
  for (int i = 0; i < m; ++i) AddOneIndexToPair(globals[i], i);
  return key;
}

// A second pair turns a single value into a shared list {2, first, second}, with the count in slot
// 0. The test for -1 has to come first, because -1 has bit 31 set too.
void ZUtilitySparseShell::addPacked(int global, int packed) {
  int& entry = m_Translations[global];
  if (entry == -1) {
    entry = packed;
    ++m_VerticesWithTranslations;
  } else if (entry & kShared) {
    std::vector<int>& list = m_SharedLists[entry & ~kShared];
    list.push_back(packed);
    ++list[0];
  } else {
    m_SharedLists.push_back({2, entry, packed});
    entry = kShared | int(m_SharedLists.size() - 1);
  }
}

// With m_NewBlock 3, local 70000 falls in block 4 with base 65536, so it is packed as 4 << 16 |
// 4464. The last index list is the one written, so the shell's record must already have been
// pushed.
void ZUtilitySparseShell::AddOneIndexToPair(int global, int local) {
  if (m_bKeepTranslations) {
    const int block = m_NewBlock + (local >> 16);
    addPacked(global, (block << 16) | (local - m_Blocks[block].base));
  }
  if (m_bKeepIndexLists) m_IndexLists.back().globals[local] = global;
}

// Callback form of AddOneIndexToPair. The pointers carry integers, global as key and local as
// item, the same way round as in KInsertShell's hash.
void ZUtilitySparseShell::AddOneTranslation(void* item, void* key, void* user) {
  auto* self = static_cast<ZUtilitySparseShell*>(user);
  self->AddOneIndexToPair(static_cast<int>(reinterpret_cast<intptr_t>(key)),
                          static_cast<int>(reinterpret_cast<intptr_t>(item)));
}

// Reverses the packing: block 4 with base 65536 and offset 4464 gives local 70000. Either output
// may be null.
bool ZUtilitySparseShell::unpack(int packed, long* key, int* local) const {
  const int block = (packed >> 16) & 0x7fff;
  if (block >= int(m_Blocks.size())) return false;
  if (key) *key = m_Blocks[block].key;
  if (local) *local = m_Blocks[block].base + (packed & 0xffff);
  return true;
}

void ZUtilitySparseShell::removePacked(int global, int packed) {
  int& entry = m_Translations[global];
  if (entry == -1) return;
  if (!(entry & kShared)) {
    if (entry == packed) entry = -1;
    return;
  }
  std::vector<int>& list = m_SharedLists[entry & ~kShared];
  for (int i = 1; i <= list[0]; ++i)
    if (list[i] == packed) {
      // The last value fills the gap, so a removal can change which pair a given position in
      // GetPair returns.
      list[i] = list[list[0]];
      list.pop_back();
      --list[0];
      break;
    }
  if (list[0] == 0) {
    // Frees the memory but keeps the slot, since other entries refer to their lists by index.
    std::vector<int>().swap(list);
    entry = -1;
  } else if (list[0] == 1) {
    // Kept as a list of one, as stored; GetPairCount reads it the same.
  }
}

// Finds the global through the index list. A vertex shared by several faces comes here repeatedly;
// after the first time its slot holds -1 and the call returns early.
void ZUtilitySparseShell::RemoveOneTranslation(long key, int local) {
  int global = -1;
  if (!m_bKeepIndexLists || !GetIndex(key, local, &global) || global < 0) return;
  if (m_bKeepTranslations && global < int(m_Translations.size())) {
    const int entry = m_Translations[global];
    // Works on a copy, because removePacked reorders or empties the stored list.
    auto pairs = [&]() {
      std::vector<int> p;
      if (entry == -1) return p;
      if (!(entry & kShared)) p.push_back(entry);
      else {
        const std::vector<int>& list = m_SharedLists[entry & ~kShared];
        p.assign(list.begin() + 1, list.end());
      }
      return p;
    }();
    for (int packed : pairs) {
      long k = -1;
      int l = -1;
      if (unpack(packed, &k, &l) && k == key && l == local) {
        removePacked(global, packed);
        break;
      }
    }
  }
  m_IndexLists.front().globals[local] = -1;  // GetIndex moved the shell's record to the front
}

int ZUtilitySparseShell::firstBlock(long key) const {
  for (size_t b = 0; b < m_Blocks.size(); ++b)
    if (m_Blocks[b].key == key) return int(b);
  return -1;
}

// The face list is read back first, since it names the locals to remove. The index list goes only
// after that loop, which depends on it, and the shell itself goes last.
void ZUtilitySparseShell::DeleteByKey(long key) {
  int pc = 0, fl = 0;
  ZC_Show_Shell_Size(key, &pc, &fl);
  std::vector<int> list(static_cast<size_t>(std::max(0, fl)));
  std::vector<float> points(3 * static_cast<size_t>(std::max(0, pc)));
  if (pc > 0 || fl > 0) ZC_Show_Shell(key, &pc, points.data(), &fl, list.data());
  for (int at = 0; at < fl;) {
    const int n = list[at];
    const int corners = n < 0 ? -n : n;
    for (int i = 1; i <= corners && at + i < fl; ++i) RemoveOneTranslation(key, list[at + i]);
    at += corners + 1;
  }
  if (m_bKeepIndexLists)
    for (size_t i = 0; i < m_IndexLists.size(); ++i)
      if (m_IndexLists[i].key == key) {
        m_IndexLists.erase(m_IndexLists.begin() + static_cast<long>(i));
        break;
      }
  ZC_Delete_By_Key(key);
}

void ZUtilitySparseShell::EditShellPoints(long key, int offset, int deleteCount, int insertCount,
                                          const ZPoint* points) {
  int before = 0, fl = 0;
  ZC_Show_Shell_Size(key, &before, &fl);
  // The graphics system knows no -1: appending is an edit at the former count.
  if (offset == -1) offset = before;
  ZC_Edit_Shell_Points(key, offset, deleteCount, insertCount, reinterpret_cast<const float*>(points));
  // Equal counts replace points in place, so no local index moves.
  if (deleteCount == insertCount) return;
  int after = 0;
  ZC_Show_Shell_Size(key, &after, &fl);
  if (after == before) return;  // the edit was refused
  const int shift = insertCount - deleteCount;
  // With offset 10, 2 deleted and 5 inserted, local 9 stays, 10 and 11 give -1, and 12 becomes 15.
  auto moved = [&](int local) { return local < offset ? local : local < offset + deleteCount ? -1 : local + shift; };
  // Translations of this shell: drop the deleted, re-pack the shifted into a run of blocks that covers
  // the new count.
  if (m_bKeepTranslations) {
    const int first = firstBlock(key);
    if (first != -1) {
      int run = first;
      while (run < int(m_Blocks.size()) && m_Blocks[run].key == key) ++run;
      int target = first;
      // A shell's blocks must be consecutive, because the block is found as target plus the high
      // bits of the local. A shell that outgrows its run, say from 65536 to 65537 points,
      // therefore gets a whole new run at the end.
      if (run - first < blocksFor(after) && int(m_Blocks.size()) + blocksFor(after) <= kMaxBlocks) {
        target = int(m_Blocks.size());
        for (int k = 0; k < blocksFor(after); ++k) m_Blocks.push_back(Block{key, k * 65536});
      }
      for (int g = 0; g < int(m_Translations.size()); ++g) {
        const int entry = m_Translations[g];
        if (entry == -1) continue;
        std::vector<int> pairs;
        if (!(entry & kShared)) pairs.push_back(entry);
        else pairs.assign(m_SharedLists[entry & ~kShared].begin() + 1, m_SharedLists[entry & ~kShared].end());
        for (int packed : pairs) {
          const int block = (packed >> 16) & 0x7fff;
          // Pairs that belong to other shells stay as they are.
          if (block < first || block >= run) continue;
          long k = -1;
          int local = -1;
          unpack(packed, &k, &local);
          const int to = moved(local);
          removePacked(g, packed);
          // Drops the pair if its point was deleted or its new block lies outside this shell's
          // run, as can happen when the block limit prevented a longer one.
          if (to < 0 || (to >> 16) >= int(m_Blocks.size()) - target) continue;
          const int b = target + (to >> 16);
          if (b >= int(m_Blocks.size()) || m_Blocks[b].key != key) continue;
          addPacked(g, (b << 16) | (to - m_Blocks[b].base));
        }
      }
      if (target != first)
        for (int b = first; b < run; ++b) m_Blocks[b].key = -1;  // retired
    }
  }
  if (m_bKeepIndexLists)
    for (IndexList& list : m_IndexLists)
      if (list.key == key) {
        // Inserted points keep -1, as they have no global.
        std::vector<int> next(static_cast<size_t>(std::max(0, after)), -1);
        for (int l = 0; l < int(list.globals.size()); ++l) {
          const int to = moved(l);
          if (to >= 0 && to < after) next[to] = list.globals[l];
        }
        list.globals.swap(next);
        break;
      }
}

// The maps follow points, not faces, so they need no change. The list is passed on as it is, so
// its corners must be local indices.
void ZUtilitySparseShell::EditShellFaces(long key, int offset, int deleteCount, int insertCount, const int* faces) {
  ZC_Edit_Shell_Faces(key, offset, deleteCount, insertCount, faces);
}

int ZUtilitySparseShell::GetPairCount(int global) const {
  if (global < 0 || global >= int(m_Translations.size())) return 0;
  const int entry = m_Translations[global];
  if (entry == -1) return 0;
  if (entry & kShared) return m_SharedLists[entry & ~kShared][0];
  return 1;
}

// Position i counts from 0, while a shared list holds its count in slot 0, hence the 1 + i.
bool ZUtilitySparseShell::GetPair(int global, int i, long* key, int* local) const {
  const int count = GetPairCount(global);
  if (i < 0 || i >= count) return false;
  const int entry = m_Translations[global];
  const int packed = (entry & kShared) ? m_SharedLists[entry & ~kShared][1 + i] : entry;
  return unpack(packed, key, local);
}

// Arrays that are not null need room for GetPairCount(global) values.
bool ZUtilitySparseShell::GetPairs(int global, long* keys, int* locals) const {
  const int count = GetPairCount(global);
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) GetPair(global, i, keys ? keys + i : nullptr, locals ? locals + i : nullptr);
  return true;
}

// Not const, because a hit moves the shell's record to the front, where RemoveOneTranslation
// expects it. True can still come with a global of -1, for a point that was inserted later or
// whose pair was removed.
bool ZUtilitySparseShell::GetIndex(long key, int local, int* global) {
  if (!m_bKeepIndexLists) return false;
  for (size_t i = 0; i < m_IndexLists.size(); ++i) {
    if (m_IndexLists[i].key != key) continue;
    // Repeated lookups of one shell find it first.
    if (i != 0) std::swap(m_IndexLists[i], m_IndexLists[0]);
    const std::vector<int>& globals = m_IndexLists[0].globals;
    if (local < 0 || local >= int(globals.size())) return false;
    if (global) *global = globals[local];
    return true;
  }
  return false;
}
