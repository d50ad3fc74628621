/*
 * Joins, welds, reduces and refines shells. A merge gathers the shell keys of the open segment,
 * optionally through includes under one walk budget, sums their sizes, then appends points,
 * normals, faces and a face range per shell to common arrays. A face list holds a corner count
 * followed by that many vertex indices, a negative count marking a hole, so appended indices must
 * be raised by the points already present. Welding renumbers vertices and faces, and normals and
 * regions follow its maps. Adding points to a shell grows a tree of faces whose leaves form the
 * new face list.
 */
#include "utility/ZUtility.h"

#include "zelvar/zc.h"

#include "foundation/ZPlane.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZSceneWalk.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZMergeShellFace.h"
#include "utility/ZShellWrapper.h"
#include "utility/detail/ZDefinitionStore.h"
#include "utility/detail/ZFindKeys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Includes deeper than this are not followed: a cycle of includes must not recurse forever.
constexpr int kIncludeDepth = 64;

// Returns zeroed memory from calloc, because mergeShells may later enlarge these arrays with
// realloc. A count of 0 gives null, which allocateMerged does not take for a failure. The wide
// count keeps doubled sizes from overflowing.
template <class T>
T* allocate(long long count) {
  if (count <= 0) return nullptr;
  T* p = static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
  return p;
}

// Views points as a plain float array without copying. It depends on ZPoint being three floats in
// a row.
float* f(ZPoint* p) { return reinterpret_cast<float*>(p); }
const float* f(const ZPoint* p) { return reinterpret_cast<const float*>(p); }

// The shells and includes of the open segment's subtree in the order of a "..." search, but none
// below a store of definitions: what it holds counts where it is included, not again where it is
// stored (its own includes would count each definition once more per level of a chain).
void subtreeContents(std::vector<long>& shells, std::vector<long>& includes) {
  // The open segment's own key. It is exempt from the store test below, so a walk started inside a
  // store still sees what that store holds.
  const long top = ZC_Show_Original_Key(ZC_Create_Segment("."));
  std::vector<std::pair<std::string, long>> items;
  char type[64];
  ZC_KEY key = -1;
  // The attribute word names each segment excluded from bounding: the only ones that may be stores.
  ZC_Begin_Contents_Search("...", "shells, includes, heuristics=exclude bounding");
  while (ZC_Find_Contents(type, &key)) items.emplace_back(type, key);
  ZC_End_Contents_Search();
  std::unordered_set<long> stored;
  for (const auto& [kind, item] : items) {
    if (kind == "shell" || kind == "include" || ZC_Show_Original_Key(item) == top ||
        !zutility::IsDefinitionStore(item))
      continue;
    ZC_Open_Segment_By_Key(item);
    // Collects what lies below each store, so that the second loop can drop it while keeping the
    // order of the search.
    for (long inside : zutility::FindKeys("...", "shells, includes")) stored.insert(inside);
    ZC_Close_Segment();
  }
  for (const auto& [kind, item] : items) {
    if (stored.count(item)) continue;
    if (kind == "shell")
      shells.push_back(item);
    else if (kind == "include")
      includes.push_back(item);
  }
}

// Appends, with the segment open, the shells of the segments it includes (recursively, included ones
// first) and then its own subtree's, within the walk's bound. A segment is charged as by its key path
// (an include and a segment a level), as the other library walks charge theirs: a level shallow in an
// assembly costs little, one deep in a chain of shared includes more.
void collectMerged(zv_detail::ZWalkBudget& budget, int depth, std::vector<long>& shells) {
  // Charges 2 * depth + 1 levels: 1 for the start segment, 7 for a segment reached through three
  // includes.
  if (!budget.Segment(2 * depth + 1)) return;
  std::vector<long> own, includes;
  subtreeContents(own, includes);
  if (depth < kIncludeDepth) {
    for (long include : includes) {
      const long segment = ZC_Show_Include_Segment(include, nullptr);
      if (segment == -1) continue;
      ZC_Open_Segment_By_Key(segment);
      collectMerged(budget, depth + 1, shells);
      ZC_Close_Segment();
      // Once the budget is spent this segment's own shells are left out as well, and so are those
      // of each caller up the chain.
      if (budget.Exhausted()) return;
    }
  }
  for (long shell : own) {
    if (!budget.Geometry(shell)) return;
    // The system's own key: the shell is read after its segment is closed again.
    shells.push_back(ZC_Show_Original_Key(shell));
  }
}

// Every shell a merge of the open segment appends, in merge order, a shared one once per use. With
// recurse within the one bound of a walk: shared includes nest (2^depth uses from a small file), and
// past the bound the rest is left out with the graphics system's note.
std::vector<long> mergedShells(bool recurse) {
  // Without recursion just the shells directly in the open segment count; no include is followed
  // and no budget is needed.
  if (!recurse) return zutility::FindKeys(".", "shells");
  std::vector<long> shells;
  zv_detail::ZWalkBudget budget(ZC_Create_Segment("."), "merging shells");
  collectMerged(budget, 0, shells);
  return shells;
}

// Copies a face list with every vertex index raised by base (hole counts stay negative); returns the
// faces copied, holes not counted.
int shiftFaces(const int* in, int length, int base, int* out) {
  // With base 10 the list {3, 0, 1, 2, -3, 4, 5, 6} becomes {3, 10, 11, 12, -3, 14, 15, 16}, and
  // the result is 1 face.
  int faces = 0;
  for (int at = 0; at < length;) {
    const int n = in[at];
    const int corners = n < 0 ? -n : n;
    if (n > 0) ++faces;
    out[at] = n;
    // The second condition keeps a last entry that claims more corners than the list holds from
    // reading or writing past its end.
    for (int i = 1; i <= corners && at + i < length; ++i) out[at + i] = in[at + i] + base;
    at += corners + 1;
  }
  return faces;
}

struct ShellArrays {
  std::vector<ZPoint> points;
  std::vector<int> flist;
};

// The sizes start at 0 and negative ones are raised to 0, so a shell that reports no size gives
// empty arrays.
ShellArrays readShell(long key) {
  ShellArrays s;
  int pc = 0, fl = 0;
  ZC_Show_Shell_Size(key, &pc, &fl);
  s.points.resize(static_cast<size_t>(std::max(0, pc)));
  s.flist.resize(static_cast<size_t>(std::max(0, fl)));
  if (pc > 0 || fl > 0) ZC_Show_Shell(key, &pc, f(s.points.data()), &fl, s.flist.data());
  return s;
}

// Adds the shell to whatever segment or level of detail is open at the time and returns its key.
long insert(const ShellArrays& s) {
  return ZC_Insert_Shell(int(s.points.size()), f(s.points.data()), int(s.flist.size()), s.flist.data());
}

}  // namespace

// Each result is optional, and a null pointer skips its query. The numbers of points and face
// indices are those of the tristrip form, which need not match the sizes readShell gets.
void ZUtility::CountShellData(long key, int* faces, int* points, int* faceIndices, int* tristrips) {
  if (points || faceIndices) {
    int p = 0, strips = 0, indices = 0;
    ZC_Show_Shell_By_Tristrips_Size(key, &p, &strips, &indices);
    if (points) *points = p;
    if (faceIndices) *faceIndices = indices;
  }
  if (faces) {
    *faces = 0;
    ZC_Show_Shell_Face_Count(key, faces);
  }
  if (tristrips) {
    *tristrips = 0;
    ZC_Show_Shell_Tristrip_Count(key, tristrips);
  }
}

namespace {

// Adds to the numbers already in total, so the caller has to start from zero. The largest point
// count and list length are tracked apart: shells with 100 points and list length 50, and 20
// points and list length 400, give totals of 120 and 450 and maxima of 100 and 400.
void searchShells(const std::vector<long>& shells, ZShell* total, ZShell* largest) {
  for (long key : shells) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(key, &pc, &fl);
    if (total) {
      total->point_count += pc;
      total->flist_len += fl;
      ++total->shell_count;
    }
    if (largest) {
      largest->point_count = std::max(largest->point_count, pc);
      largest->flist_len = std::max(largest->flist_len, fl);
    }
  }
}

// Sizes total for all the shells and scratch for the largest. It returns false if an array with a
// size above 0 could not be allocated.
bool allocateMerged(const std::vector<long>& shells, ZShell* total, ZShell* scratch) {
  searchShells(shells, total, scratch);
  scratch->points = allocate<ZPoint>(scratch->point_count);
  scratch->flist = allocate<int>(scratch->flist_len);
  total->points = allocate<ZPoint>(total->point_count);
  total->normals = allocate<ZPoint>(total->point_count);
  total->flist = allocate<int>(total->flist_len);
  // The region table counts included shells too.
  total->region_capacity = std::max(1, total->shell_count);
  // Two numbers per shell: its first face in the merged list and its number of faces.
  total->region_table = allocate<int>(2LL * total->region_capacity);
  const bool ok = (scratch->points || scratch->point_count == 0) && (scratch->flist || scratch->flist_len == 0) &&
                  (total->points || total->point_count == 0) && (total->normals || total->point_count == 0) &&
                  (total->flist || total->flist_len == 0) && total->region_table;
  // The counts have served as sizes and now become write positions, which mergeShells expects to
  // start at 0.
  total->point_count = total->flist_len = total->shell_count = total->face_total = 0;
  scratch->point_count = scratch->flist_len = 0;
  return ok;
}

// Appends each shell to total at the positions its counts give, so a call with counts above 0
// continues behind the earlier content. With flush the sources are deleted at the end; with
// emptyLod each gets an empty level 1.
void mergeShells(const std::vector<long>& shells, ZShell* total, bool flush, bool emptyLod) {
  // Sizes were gathered before; a shell that grew since (or a second pass) grows the arrays here.
  // One scratch buffer serves every shell; it grows to the largest.
  std::vector<ZPoint> points;
  std::vector<int> flist;
  // A shared shell is appended once per use, but given its empty level and removed once.
  std::unordered_set<long> merged;
  long long pointRoom = 0, normalRoom = 0, listRoom = 0;  // known sizes of the caller's arrays
  for (long key : shells) {
    int pc = 0, fl = 0, faces = 0;
    ZC_Show_Shell_Size(key, &pc, &fl);
    if (points.size() < size_t(std::max(0, pc))) points.resize(size_t(pc));
    if (flist.size() < size_t(std::max(0, fl))) flist.resize(size_t(fl));
    ZPoint* sp = points.data();
    int* sf = flist.data();
    if (pc > 0 || fl > 0) ZC_Show_Shell(key, &pc, f(sp), &fl, sf);
    ZC_Show_Shell_Face_Count(key, &faces);
    // Summed in 64 bits, so that the limit is tested before any int can overflow. A shell that
    // would pass it is skipped before it enters the merged set, and flush therefore does not
    // delete it.
    const long long points2 = static_cast<long long>(total->point_count) + pc;
    const long long length2 = static_cast<long long>(total->flist_len) + fl;
    if (points2 > INT_MAX / 4 || length2 > INT_MAX / 4) continue;
    // The insert reports true the first time a key is seen, so a shell used twice gets its empty
    // level once.
    if (merged.insert(key).second && emptyLod) {
      ZC_Open_Geometry(key);
      ZC_Open_LOD(1);
      ZC_Insert_Shell(0, nullptr, 0, nullptr);
      ZC_Close_LOD();
      ZC_Close_Geometry();
    }
    // The caller's arrays may be sized for all of it or not at all: they grow by doubling, so many
    // small shells cost no copy of the whole each.
    auto grow = [](auto*& p, long long& capacity, long long n) {
      // The recorded room starts at 0 whatever the caller allocated, so the first shell always
      // goes through realloc, which also accepts a null pointer.
      if (n <= capacity && p) return;
      using T = std::remove_reference_t<decltype(*p)>;
      // With room for 100 and a need of 101, the new room is 200.
      capacity = std::max({1LL, n, 2 * capacity});
      p = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(capacity)));
    };
    grow(total->points, pointRoom, points2);
    grow(total->normals, normalRoom, points2);
    grow(total->flist, listRoom, length2);
    if (total->shell_count >= total->region_capacity) {
      total->region_capacity = total->region_capacity * 2 + 8;
      long long exact = 0;  // the region table keeps its own doubling capacity
      grow(total->region_table, exact, 2LL * total->region_capacity);
    }
    if (pc > 0) {
      std::memcpy(static_cast<void*>(total->points + total->point_count), sp, sizeof(ZPoint) * pc);
      ZC_MShow_Net_Vertex_Normals(key, 0, pc, f(total->normals + total->point_count));
    }
    // For shells of 12 and 6 faces the table reads 0, 12, 12, 6.
    total->region_table[2 * total->shell_count] = total->face_total;
    total->region_table[2 * total->shell_count + 1] = faces;
    total->face_total += faces;
    ++total->shell_count;
    // The base is the number of points before this shell, so point_count must be raised after this
    // call, not before.
    shiftFaces(sf, fl, total->point_count, total->flist + total->flist_len);
    total->point_count += pc;
    total->flist_len += fl;
  }
  // Only what the merged shell holds is removed: a shell the bound left out stays where it was.
  if (flush)
    for (long key : merged) ZC_Delete_By_Key(key);
}

}  // namespace

// Measures exactly the shells that a merge with the same recurse value would take from the open
// segment.
void ZUtility::Shell_Search(ZShell* total, ZShell* largest, bool recurse) {
  searchShells(mergedShells(recurse), total, largest);
}

// Prepares total for Recursive_Merge_Shells: its arrays are sized and its counts are back at 0.
// Both calls need the same open segment and the same recurse value for the sizes to match.
bool ZUtility::Segment_Shell_Allocate(ZShell* total, ZShell* scratch, bool recurse) {
  return allocateMerged(mergedShells(recurse), total, scratch);
}

void ZUtility::Recursive_Merge_Shells(ZShell* total, ZShell*, bool recurse, bool flush, bool emptyLod) {
  mergeShells(mergedShells(recurse), total, flush, emptyLod);
}

// Merges the shells of the open segment into one new shell there and returns its key. Without
// optimise the arrays go in as they are; with it they are welded first.
long ZUtility::Merge_Shells(bool recurse, bool flush, bool optimise, bool regions) {
  ZShell total, scratch;
  // One walk serves the sizes and the merge.
  const std::vector<long> shells = mergedShells(recurse);
  allocateMerged(shells, &total, &scratch);
  // With flush the source shells are deleted here, before the result is inserted, so the new shell
  // cannot be among those removed.
  mergeShells(shells, &total, flush, false);
  if (!optimise) {
    const long key = ZC_Insert_Shell(total.point_count, f(total.points), total.flist_len, total.flist);
    if (regions)
      for (int g = 0; g < total.shell_count; ++g) {
        ZC_Open_Geometry(key);
        // Regions are numbered from 1 in merge order. The faces were not renumbered on this path,
        // so the ranges in the table apply directly.
        ZC_Open_Region(g + 1);
        ZC_Set_Faces(total.region_table[2 * g], total.region_table[2 * g + 1]);
        ZC_Close_Region();
        ZC_Close_Geometry();
      }
    if (total.point_count > 0) ZC_MSet_Vertex_Normals(key, 0, total.point_count, f(total.normals));
    return key;
  }
  const int n = total.point_count;
  // At least one element each, so that data() is a usable pointer even for an empty merge.
  std::vector<ZPoint> points(static_cast<size_t>(std::max(1, n)));
  std::vector<int> flist(static_cast<size_t>(std::max(1, total.flist_len)));
  // Maps from old to new numbers. They start at -1, which the loops below skip, so an entry the
  // weld does not fill carries nothing over.
  std::vector<int> vertexMap(static_cast<size_t>(std::max(1, n)), -1);
  std::vector<int> faceMap(static_cast<size_t>(std::max(1, total.face_total)), -1);
  int newCount = 0, newLength = 0;
  ZC_Compute_Optimized_Shell(n, f(total.points), f(total.normals), total.flist_len, total.flist, "fix handedness",
                             &newCount, f(points.data()), &newLength, flist.data(), vertexMap.data(),
                             faceMap.data());
  const long key = ZC_Insert_Shell(newCount, f(points.data()), newLength, flist.data());
  if (key == -1) return key;
  // Regions and normals follow the vertex and face maps of the weld.
  if (regions) {
    int newFaces = 0;
    ZC_Show_Shell_Face_Count(key, &newFaces);
    std::vector<int> region(static_cast<size_t>(std::max(1, newFaces)), 0);
    for (int g = 0; g < total.shell_count; ++g)
      for (int i = 0; i < total.region_table[2 * g + 1]; ++i) {
        // The table's first face plus i is the old face number: with ranges 0, 12 and 12, 6, face
        // 2 of the second shell is old face 14, and its new number gets region 2.
        const int to = faceMap[total.region_table[2 * g] + i];
        if (to >= 0 && to < newFaces) region[to] = g + 1;
      }
    if (newFaces > 0) ZC_MSet_Face_Regions(key, 0, newFaces, region.data());
  }
  if (newCount > 0) {
    std::vector<ZPoint> normals(static_cast<size_t>(newCount));
    // Where several old vertices were welded into one, the last of them decides the normal.
    for (int i = 0; i < n; ++i)
      if (vertexMap[i] >= 0 && vertexMap[i] < newCount) normals[vertexMap[i]] = total.normals[i];
    ZC_MSet_Vertex_Normals(key, 0, newCount, f(normals.data()));
  }
  return key;
}

// Merges the given shells into one in the open segment, with each face's region set to the
// position of its source in keys, counted from 0, whereas Merge_Shells counts from 1. It returns
// -1 if there is nothing to merge or the result cannot be inserted.
long ZUtility::Merge_Shells_Generate_Regions(int count, const long* keys, bool deleteShells) {
  if (count < 1 || !keys) return -1;
  long long points = 0, length = 0;
  for (int i = 0; i < count; ++i) {
    int pc = 0, fl = 0;
    ZC_Show_Shell_Size(keys[i], &pc, &fl);
    points += pc;
    length += fl;
  }
  // Tested before the loop that may delete shells, so empty or oversized input leaves the sources
  // in place.
  if (points < 1 || length < 1 || points > INT_MAX / 4 || length > INT_MAX / 4) return -1;
  std::vector<ZPoint> all, normals;
  std::vector<int> flist, facesOf;
  all.reserve(static_cast<size_t>(points));
  normals.reserve(static_cast<size_t>(points));
  flist.reserve(static_cast<size_t>(length));
  for (int v = 0; v < count; ++v) {
    ShellArrays s = readShell(keys[v]);
    const int base = int(all.size());
    std::vector<ZPoint> n(s.points.size());
    // Normals have to be read while the source shell still exists, hence before the deletion at
    // the end of this round.
    if (!n.empty()) ZC_MShow_Net_Vertex_Normals(keys[v], 0, int(n.size()), f(n.data()));
    all.insert(all.end(), s.points.begin(), s.points.end());
    normals.insert(normals.end(), n.begin(), n.end());
    const size_t at = flist.size();
    flist.resize(at + s.flist.size());
    // Remembers how many faces each shell contributed, from which the region loop below recovers
    // the source of each face.
    facesOf.push_back(shiftFaces(s.flist.data(), int(s.flist.size()), base, flist.data() + at));
    if (deleteShells) ZC_Delete_By_Key(keys[v]);
  }
  const int n = int(all.size());
  std::vector<ZPoint> points2(static_cast<size_t>(n));
  // The list length serves as the size of the face map: each face takes at least two entries, so
  // there are always fewer faces than that.
  std::vector<int> flist2(flist.size()), vertexMap(static_cast<size_t>(n), -1), faceMap(flist.size(), -1);
  int newCount = 0, newLength = 0;
  ZC_Compute_Optimized_Shell(n, f(all.data()), f(normals.data()), int(flist.size()), flist.data(),
                             "tolerance = 0% fru, normal tolerance = 1degrees", &newCount, f(points2.data()),
                             &newLength, flist2.data(), vertexMap.data(), faceMap.data());
  const long key = ZC_Insert_Shell(newCount, f(points2.data()), newLength, flist2.data());
  if (key == -1) return -1;
  if (newCount > 0) {
    std::vector<ZPoint> carried(static_cast<size_t>(newCount));
    for (int i = 0; i < n; ++i)
      if (vertexMap[i] >= 0 && vertexMap[i] < newCount) carried[vertexMap[i]] = normals[i];
    ZC_MSet_Vertex_Normals(key, 0, newCount, f(carried.data()));
  }
  int newFaces = 0;
  ZC_Show_Shell_Face_Count(key, &newFaces);
  std::vector<int> region(static_cast<size_t>(std::max(1, newFaces)), 0);
  // Counts through the faces of all sources in merge order, which is how faceMap is indexed. With
  // 12 and 6 faces, old face 12 is the first of the second shell and gets region 1.
  int face = 0;
  for (int v = 0; v < count; ++v)
    for (int i = 0; i < facesOf[v]; ++i, ++face)
      if (faceMap[face] >= 0 && faceMap[face] < newFaces) region[faceMap[face]] = v;
  if (newFaces > 0) ZC_MSet_Face_Regions(key, 0, newFaces, region.data());
  return key;
}

// Merges and welds the open segment's shells, then gives the result coarser levels. Each level is
// reduced from the one before, so the ratio compounds: 10000 points at a ratio of 0.5 aim at 5000,
// 2500 and so on.
void ZUtility::Generate_LODs(bool recurse, bool flush, bool, int levels, float ratio) {
  const long key = Merge_Shells(recurse, flush, true, false);
  if (key == -1) return;
  ShellArrays current = readShell(key);
  char options[64];
  {
    zv_detail::ZLocaleSwitch c;
    // The ratio is a fraction and the option a percentage: 0.5 gives "lod = 50.000000%". The text
    // needs a point as decimal separator, and the switch ends with this block.
    std::snprintf(options, sizeof options, "lod = %f%%", ratio * 100.0);
  }
  // Shells of 100 points or fewer are not reduced further, so there may be fewer levels than asked
  // for.
  for (int level = 1; level <= levels && current.points.size() > 100; ++level) {
    ShellArrays next;
    next.points.resize(current.points.size());
    next.flist.resize(std::max<size_t>(1, current.flist.size()));
    int newCount = 0, newLength = 0;
    ZC_Compute_Optimized_Shell(int(current.points.size()), f(current.points.data()), nullptr,
                               int(current.flist.size()), current.flist.data(), options, &newCount,
                               f(next.points.data()), &newLength, next.flist.data(), nullptr, nullptr);
    // A reduction that removes nothing would repeat forever.
    if (newCount <= 0 || size_t(newCount) >= current.points.size()) break;
    next.points.resize(static_cast<size_t>(newCount));
    next.flist.resize(static_cast<size_t>(newLength));
    current = std::move(next);
    ZC_Open_Geometry(key);
    ZC_Open_LOD(level);
    // Empties the level first, so that it ends up holding just the new shell.
    ZC_Flush_Contents(".", "everything");
    insert(current);
    ZC_Close_LOD();
    ZC_Close_Geometry();
  }
}

// Rebuilds the tree below root as one flat segment per face color, with the shell points already
// transformed. The old contents of root are replaced, and with merge each color's shells become
// one.
void ZUtility::OptimizeSegmentTree(long root, long* newRoot, bool, bool merge, bool) {
  const long fresh = ZC_Create_Segment("/new_tree");
  if (newRoot) *newRoot = fresh;
  ZC_Open_Segment_By_Key(root);
  for (long segment : zutility::FindKeys("...", "segments")) {
    if (segment == fresh) continue;
    ZC_Open_Segment_By_Key(segment);
    for (long style : zutility::FindKeys(".", "style")) {
      char path[4096] = "";
      if (ZC_Show_Style_Segment(style, path) == -1) continue;
      char space[32] = "";
      float r = 0, g = 0, b = 0;
      // A style's color is made a local color of the segment, because the new tree carries no
      // styles. With several styles the last one stands.
      ZC_QShow_One_Net_Color_By_Value(path, "faces=diffuse", space, &r, &g, &b);
      ZC_Set_Color_By_Value("faces", space[0] ? space : "rgb", r, g, b);
    }
    char space[32] = "";
    float r = 0, g = 0, b = 0;
    ZC_PShow_One_Net_Color_By_Value(0, nullptr, "faces=diffuse", space, &r, &g, &b);
    float matrix[16];
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, matrix);
    char name[128];
    {
      zv_detail::ZLocaleSwitch c;
      // The color itself serves as the segment name, so shells of equal color meet in the same
      // segment: red gives "1.0000000.0000000.000000".
      std::snprintf(name, sizeof name, "%f%f%f", r, g, b);
    }
    for (long shell : zutility::FindKeys(".", "shells")) {
      ShellArrays s = readShell(shell);
      // The net matrix is worked into the points because the new segments are given no matrix of
      // their own.
      if (!s.points.empty()) ZC_Compute_Transformed_Points(int(s.points.size()), f(s.points.data()), matrix,
                                                           f(s.points.data()));
      ZC_Open_Segment_By_Key(fresh);
      ZC_Open_Segment(name);
      ZC_Set_Color_By_Value("faces", "rgb", r, g, b);
      insert(s);
      ZC_Close_Segment();
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  // Root is open again here. Its old contents go first and the new tree is moved in afterwards, so
  // the flush does not catch it.
  ZC_Flush_Contents(".", "everything");
  ZC_Move_By_Key(fresh, ".");
  ZC_Close_Segment();
  if (!merge) return;
  ZC_Open_Segment_By_Key(fresh);
  for (long segment : zutility::FindKeys("...", "segments")) {
    ZC_Open_Segment_By_Key(segment);
    // Not recursive, since the loop already visits each segment. The sources are deleted, so one
    // welded shell per color remains.
    if (ZC_Show_Existence("shells")) Merge_Shells(false, true, true, false);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
}

// Puts the second shell's data behind the first's without welding and inserts the result in the
// open segment; both sources stay. If the first has 8 points, the second's vertex 0 becomes vertex
// 8.
long ZUtility::MergeShells(long first, long second) {
  ShellArrays a = readShell(first), b = readShell(second);
  const int base = int(a.points.size());
  a.points.insert(a.points.end(), b.points.begin(), b.points.end());
  const size_t at = a.flist.size();
  a.flist.resize(at + b.flist.size());
  shiftFaces(b.flist.data(), int(b.flist.size()), base, a.flist.data() + at);
  return insert(a);
}

// Replaces the shell's points by their positions under the net modelling matrix. The matrix on the
// segments is left as it is.
void ZUtility::ProjectShell(long key) {
  long owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  // The net matrix is asked for with an empty key path, which refers to the open segment, so the
  // shell's owner has to be open.
  ZC_Open_Segment_By_Key(owner);
  float matrix[16];
  ZC_PShow_Net_Modelling_Matrix(0, nullptr, matrix);
  ZC_Close_Segment();
  ShellArrays s = readShell(key);
  if (s.points.empty()) return;
  ZC_Compute_Transformed_Points(int(s.points.size()), f(s.points.data()), matrix, f(s.points.data()));
  // The same number of points is removed and inserted from index 0, so the face list stays valid.
  ZC_Edit_Shell_Points(key, 0, int(s.points.size()), int(s.points.size()), f(s.points.data()));
}

// Averages the unit normals of the faces, without weighting by area. The result stays 0, 0, 0 when
// the key is no live shell, no face can be used or the normals cancel out.
void ZUtility::ComputeShellNormal(long key, ZPoint& normal) {
  normal.Set(0, 0, 0);
  char type[64] = "";
  if (!ZC_Show_Existence_By_Key(key, "self")) return;
  ZC_Show_Key_Type(key, type);
  if (std::strcmp(type, "shell") != 0) return;
  ShellArrays s = readShell(key);
  const int pc = int(s.points.size());
  ZPoint sum;
  int faces = 0;
  std::vector<ZPoint> polygon;
  for (size_t at = 0; at < s.flist.size();) {
    const int c = s.flist[at];
    const int corners = c < 0 ? -c : c;
    // Stops at an entry that runs past the end of the list, and at a count of 0.
    if (corners == 0 || at + corners >= s.flist.size()) break;
    // Holes and faces of more than 1000 corners do not contribute, nor does a face with an index
    // outside the points.
    if (c > 0 && c <= 1000) {
      polygon.clear();
      bool inside = true;
      for (int i = 1; i <= c; ++i) {
        const int v = s.flist[at + i];
        if (v < 0 || v >= pc) inside = false;
        else polygon.push_back(s.points[v]);
      }
      if (inside) {
        float n[3] = {0, 0, 0};
        ZC_Compute_Polygon_Normal(c, f(polygon.data()), "right", n);
        sum += ZPoint(n[0], n[1], n[2]);
        ++faces;
      }
    }
    at += corners + 1;
  }
  if (faces == 0) return;
  sum /= float(faces);
  // On a closed shape opposite faces cancel: the six normals of a cube add up to 0, and dividing
  // by such a length would give a meaningless direction.
  if (std::fabs(sum.x) + std::fabs(sum.y) + std::fabs(sum.z) < 0.1f) return;
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  normal = sum / length;
}

// Adds one line per vertex to the open segment, from the point along its normal. A zero normal is
// not divided by its length and gives a line of no extent.
void ZUtility::ShowNormals(long key, float length) {
  ShellArrays s = readShell(key);
  if (s.points.empty()) return;
  std::vector<ZPoint> normals(s.points.size());
  ZC_MShow_Net_Vertex_Normals(key, 0, int(normals.size()), f(normals.data()));
  for (size_t i = 0; i < s.points.size(); ++i) {
    ZPoint n = normals[i];
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (l > 0) n /= l;
    const ZPoint& p = s.points[i];
    const ZPoint e = p + n * length;
    ZC_Insert_Line(p.x, p.y, p.z, e.x, e.y, e.z);
  }
}

// Returns the offset of an entry's count, holes counted as entries too. In {3, 0, 1, 2, 4, 3, 4,
// 5, 6} entry 1 starts at 4. Asking for one past the last entry gives the list length, here 9, so
// the result has to be compared with the length before it is used.
int ZUtility::FindFaceByIndex(int face, const int* faceList, int faceListLength) {
  int at = 0;
  for (int i = 0; i < face; ++i) {
    if (at >= faceListLength || !faceList) return -1;
    const int c = faceList[at];
    // The one value whose negation does not fit in an int.
    if (c == INT_MIN) return -1;
    at += (c < 0 ? -c : c) + 1;
  }
  return at;
}

// Joins the open segment's polylines wherever two ends meet and replaces them with the joined
// ones, each with a marker at both ends.
void ZUtility::MergePolylines() {
  std::vector<std::vector<ZPoint>> lines;
  for (long key : zutility::FindKeys(".", "polylines")) {
    int n = 0;
    ZC_Show_Polyline_Count(key, &n);
    std::vector<ZPoint> p(static_cast<size_t>(std::max(0, n)));
    if (n > 0) ZC_Show_Polyline(key, &n, f(p.data()));
    lines.push_back(std::move(p));
  }
  // Ends count as equal when each coordinate differs by less than 0.001.
  auto meet = [](const ZPoint& a, const ZPoint& b) {
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
  };
  std::vector<bool> gone(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (gone[i] || lines[i].empty()) continue;
    // Starts over after each join, because the longer line has a new end that may meet a line
    // passed over before.
    for (bool joined = true; joined;) {
      joined = false;
      for (size_t j = i + 1; j < lines.size() && !joined; ++j) {
        if (gone[j] || lines[j].empty()) continue;
        std::vector<ZPoint>& a = lines[i];
        std::vector<ZPoint>& b = lines[j];
        std::vector<ZPoint> out;
        // The four cases turn the second line as needed and drop one copy of the shared point. For
        // a = P, Q and b = P, R the result is R, P, Q.
        if (meet(a.front(), b.front())) {
          out.assign(b.rbegin(), b.rend());
          out.insert(out.end(), a.begin() + 1, a.end());
        } else if (meet(a.front(), b.back())) {
          out = b;
          out.insert(out.end(), a.begin() + 1, a.end());
        } else if (meet(a.back(), b.front())) {
          out = a;
          out.insert(out.end(), b.begin() + 1, b.end());
        } else if (meet(a.back(), b.back())) {
          out = a;
          out.insert(out.end(), b.rbegin() + 1, b.rend());
        } else {
          continue;
        }
        a = std::move(out);
        gone[j] = true;
        joined = true;
      }
    }
  }
  // The originals can go now, since their points were copied at the start. Other geometry in the
  // segment stays.
  ZC_Flush_Contents(".", "polylines");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (gone[i] || lines[i].empty()) continue;
    const std::vector<ZPoint>& p = lines[i];
    ZC_Insert_Polyline(int(p.size()), f(p.data()));
    ZC_Insert_Marker(p.front().x, p.front().y, p.front().z);
    ZC_Insert_Marker(p.back().x, p.back().y, p.back().z);
  }
}

// Moves each new point along its vector onto a face, divides that face around it and inserts the
// refined mesh as a new shell in the open segment. Invalid input gives -1, and a point that hits
// no face is left out.
long ZUtility::MergePointsIntoShell(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                                    int newCount, const ZPoint* newPoints, const ZPoint* vectors, float tolerance,
                                    bool split, int* added, int* addedCount, int addedCapacity) {
  if (addedCount) *addedCount = 0;
  // Checked first, because the loops below trust the counts and indices of the list, and check
  // supplies the number of faces and the largest one.
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, faceListLength, faceList);
  if (!check.ok || (pointCount > 0 && !points) || newCount < 0 || (newCount > 0 && (!newPoints || !vectors)))
    return -1;
  if (!added) addedCapacity = 0;
  char options[96];
  {
    zv_detail::ZLocaleSwitch c;
    std::snprintf(options, sizeof options, "tolerance = %f, vertex vector, identify face", tolerance);
  }
  std::vector<int> faceOf(static_cast<size_t>(std::max(1, newCount)), -1);
  if (newCount > 0)
    ZC_Compute_Points_Inside_Shell(newCount, f(newPoints), f(vectors), pointCount, f(points), faceListLength,
                                   faceList, options, faceOf.data());
  // One node per face; holes stay with their face while it is not split.
  std::vector<ZMergeShellFace> nodes(static_cast<size_t>(check.faces));
  std::vector<std::pair<int, int>> holes(static_cast<size_t>(check.faces), {0, 0});  // (offset, length)
  for (int at = 0, face = -1; at < faceListLength;) {
    const int c = faceList[at];
    if (c > 0) {
      nodes[++face].Init(faceList + at);
    } else if (face >= 0) {
      // Holes directly follow their face, so one offset and a total length cover them all. After a
      // face of 4 corners at offset 0, a hole of 3 corners gives offset 5 and length 4.
      if (holes[face].second == 0) holes[face].first = at;
      holes[face].second += -c + 1;
    }
    at += (c < 0 ? -c : c) + 1;
  }
  // Each new point adds itself and at most one midpoint per corner of the face it splits.
  const long long room = static_cast<long long>(pointCount) + static_cast<long long>(newCount) * (1 + check.largestFace);
  if (room > INT_MAX / 4) return -1;
  std::vector<ZPoint> all(static_cast<size_t>(std::max(1LL, room)));
  if (pointCount > 0) std::memcpy(static_cast<void*>(all.data()), points, sizeof(ZPoint) * pointCount);
  int next = pointCount;
  std::vector<bool> split2(nodes.size(), false);
  for (int i = 0; i < newCount; ++i) {
    const int face = faceOf[i];
    if (face < 0 || face >= int(nodes.size())) continue;
    ZPoint hit;
    // The face found for the original shell may have been divided by an earlier point, so the
    // search goes down to the leaf that is hit now.
    ZMergeShellFace* leaf = nodes[face].FindHitFace(newPoints[i], vectors[i], all.data(), &hit);
    if (!leaf) continue;
    // Has to be stored before the call below, which takes points[next] as the center of the new
    // triangles and then advances next.
    all[next] = hit;
    leaf->MakeChildFaces(next, all.data(), split, added, addedCount, addedCapacity);
    split2[face] = true;
  }
  std::vector<int> out;
  for (size_t n = 0; n < nodes.size(); ++n) {
    // GetLength and AddToFacelist walk the same leaves, so the space made here is filled exactly.
    const int length = nodes[n].GetLength();
    const size_t at = out.size();
    out.resize(at + length);
    nodes[n].AddToFacelist(out.data() + at);
    if (!split2[n] && holes[n].second > 0)
      out.insert(out.end(), faceList + holes[n].first, faceList + holes[n].first + holes[n].second);
  }
  // Here next is the number of points in use, which can be less than the room set aside.
  return ZC_Insert_Shell(next, f(all.data()), int(out.size()), out.data());
}

// ---- ZMergeShellFace ----

ZMergeShellFace::ZMergeShellFace() : m_pChildren(nullptr), m_VertexCount(0), m_pIndices(nullptr), m_ChildCount(0) {}

// Deleting the children runs their destructors in turn, so the root frees the whole tree below it.
ZMergeShellFace::~ZMergeShellFace() {
  delete[] m_pChildren;
  delete[] m_pIndices;
}

// Copies one face entry, a corner count followed by its indices. A count of 0 or less makes an
// empty node, and a corner count of 0 is the mark for a face that the searches and the output
// skip.
void ZMergeShellFace::Init(const int* entry) {
  delete[] m_pIndices;
  m_VertexCount = entry[0] > 0 ? entry[0] : 0;
  m_pIndices = new int[std::max(1, m_VertexCount)];
  for (int i = 0; i < m_VertexCount; ++i) m_pIndices[i] = entry[1 + i];
}

// Compares each edge's direction with the first one, and an edge that runs straight back counts as
// parallel too. Fewer than 2 corners count as a line.
bool ZMergeShellFace::CheckIfColinear(const ZPoint* points) const {
  if (m_VertexCount < 2) return true;
  auto direction = [&](int a, int b) {
    ZPoint d = points[m_pIndices[b]] - points[m_pIndices[a]];
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // An edge of no length keeps its zero vector instead of being divided by 0.
    return l > 0 ? d / l : d;
  };
  const ZPoint first = direction(0, 1);
  for (int i = 1; i + 1 < m_VertexCount; ++i) {
    const ZPoint d = direction(i, i + 1);
    const bool same = std::fabs(d.x - first.x) < 0.00001f && std::fabs(d.y - first.y) < 0.00001f &&
                      std::fabs(d.z - first.z) < 0.00001f;
    const bool opposite = std::fabs(d.x + first.x) < 0.00001f && std::fabs(d.y + first.y) < 0.00001f &&
                          std::fabs(d.z + first.z) < 0.00001f;
    if (!same && !opposite) return false;
  }
  return true;
}

bool ZMergeShellFace::CheckHit(const ZPoint& point, const ZPoint& direction, const ZPoint* points, ZPoint* hit) const {
  // The upper limit is the size of the fixed array below; a face with more corners is never hit.
  if (m_VertexCount < 3 || m_VertexCount > 256) return false;
  ZPoint polygon[256];
  for (int i = 0; i < m_VertexCount; ++i) polygon[i] = points[m_pIndices[i]];
  float plane[4] = {0, 0, 0, 0};
  ZC_Compute_Polygon_Plane(m_VertexCount, f(polygon), "right", plane);
  const ZPlane p(plane[0], plane[1], plane[2], plane[3]);
  // The second point merely gives the line its direction.
  const ZPoint end = point + direction * 100.0f;
  ZPoint at;
  if (!ZUtility::IntersectionLinePlane(&point, &end, &p, &at)) return false;
  // Written before the edge test, so the caller may use hit only when the result is true.
  if (hit) *hit = at;
  return ZUtility::IsPointInsideAllEdges(&at.x, f(points), m_VertexCount, m_pIndices, plane, 0);
}

ZMergeShellFace* ZMergeShellFace::FindHitFace(const ZPoint& point, const ZPoint& direction, const ZPoint* points,
                                              ZPoint* hit) {
  return FindHitFaceRecursive(point, direction, points, hit);
}

ZMergeShellFace* ZMergeShellFace::FindHitFaceRecursive(const ZPoint& point, const ZPoint& direction,
                                                       const ZPoint* points, ZPoint* hit) {
  // A face that has been divided is no longer tested itself; its children stand in for it, and the
  // first child hit ends the search.
  if (!m_pChildren) return CheckHit(point, direction, points, hit) ? this : nullptr;
  for (int i = 0; i < m_ChildCount; ++i) {
    if (m_pChildren[i].m_VertexCount == 0) continue;
    if (ZMergeShellFace* found = m_pChildren[i].FindHitFaceRecursive(point, direction, points, hit)) return found;
  }
  return nullptr;
}

// Counts the entries AddToFacelistRecursive will write, and has to follow the same rules. A quad
// takes 5; divided into four triangles it takes 16.
int ZMergeShellFace::GetLengthRecursive(int length) const {
  if (m_VertexCount == 0) return length;
  if (!m_pChildren) return length + m_VertexCount + 1;
  for (int i = 0; i < m_ChildCount; ++i) length = m_pChildren[i].GetLengthRecursive(length);
  return length;
}

// Writes the leaves one after the other and returns the next free offset, which each child passes
// on to the following one.
int ZMergeShellFace::AddToFacelistRecursive(int* faceList, int offset) const {
  if (m_VertexCount == 0) return offset;
  if (!m_pChildren) {
    faceList[offset++] = m_VertexCount;
    for (int i = 0; i < m_VertexCount; ++i) faceList[offset++] = m_pIndices[i];
    return offset;
  }
  for (int i = 0; i < m_ChildCount; ++i) offset = m_pChildren[i].AddToFacelistRecursive(faceList, offset);
  return offset;
}

// Halves a triangle at the middle of its first edge, storing that point at index. Triangle 0, 1, 8
// with index 9 becomes 1, 8, 9 and 8, 0, 9, which keeps the winding. The slot at index must be
// free.
void ZMergeShellFace::Divide(int index, ZPoint* points) {
  if (m_VertexCount < 3) return;
  const int v0 = m_pIndices[0], v1 = m_pIndices[1], v2 = m_pIndices[2];
  points[index] = (points[v0] + points[v1]) * 0.5f;
  delete[] m_pChildren;
  m_ChildCount = 2;
  m_pChildren = new ZMergeShellFace[2];
  const int a[] = {3, v1, v2, index}, b[] = {3, v2, v0, index};
  m_pChildren[0].Init(a);
  m_pChildren[1].Init(b);
  // A half that collapsed to a line is marked empty and so drops out of the output.
  for (int i = 0; i < 2; ++i)
    if (m_pChildren[i].CheckIfColinear(points)) m_pChildren[i].m_VertexCount = 0;
}

// Replaces a face by a fan of triangles around points[next], which the caller has filled. A quad 0
// to 3 with next 8 gives 0, 1, 8 then 1, 2, 8 then 2, 3, 8 and 3, 0, 8. With split, midpoints 9 to
// 12 halve these and next ends at 13.
void ZMergeShellFace::MakeChildFaces(int& next, ZPoint* points, bool split, int* added, int* count, int capacity) {
  auto record = [&](int index) {
    // Beyond the capacity the index is not reported, but the point is created all the same.
    if (added && count && *count < capacity) added[(*count)++] = index;
  };
  const int c = next;
  record(c);
  ++next;
  delete[] m_pChildren;
  m_ChildCount = m_VertexCount;
  m_pChildren = new ZMergeShellFace[std::max(1, m_ChildCount)];
  for (int i = 0; i < m_ChildCount; ++i) {
    const int entry[] = {3, m_pIndices[i], m_pIndices[(i + 1) % m_VertexCount], c};
    m_pChildren[i].Init(entry);
    // A center lying on an edge makes the triangle on that edge flat; it is marked empty, and no
    // midpoint is spent on it below.
    if (m_pChildren[i].CheckIfColinear(points)) m_pChildren[i].m_VertexCount = 0;
  }
  if (!split) return;
  for (int i = 0; i < m_ChildCount; ++i) {
    if (m_pChildren[i].m_VertexCount == 0) continue;
    // In each fan triangle the first edge is an edge of the old face, so the midpoint falls on the
    // old outline, not on a spoke to the center.
    m_pChildren[i].Divide(next, points);
    record(next);
    ++next;
  }
}
