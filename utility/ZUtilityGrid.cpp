/*
 * Sorts a model's shells into a regular grid of cells and records where each original shell went.
 * OptimizeModelByGrid picks cell counts for each child segment and hands it to SubdivideShells,
 * which either rebuilds the faces into one merged shell per cell or moves whole shells into a
 * segment per cell. When merging, SubdivideOneShell tells a ShellToRegionMapper which region of
 * which merged shell came from which source, and the mapper answers in both directions.
 * Separately, MapSegmentTree mirrors a segment tree with placeholders and remembers the
 * placeholder of each shell.
 */
#include "utility/ZUtility.h"

#include "core/ZBaseView.h"
#include "foundation/vhash.h"
#include "foundation/vlist.h"
#include "utility/ShellToRegionMapper.h"
#include "utility/ZShellWrapper.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Cell index on one axis: an axis without extent (or a point that is not a number) is cell 0, a point
// on the maximum goes to the last cell.
int axisCell(float p, float min, float size, int n) {
  // Written as a negated comparison so that a NaN also lands in cell 0; the test on t below does
  // the same for a NaN point.
  if (!(size > 0)) return 0;
  const float t = (p - min) / size;
  if (!(t > 0)) return 0;
  // The comparison is made in float before the cast, so a huge t cannot overflow the int. With min
  // 0, size 2.5 and n 4, p = 6 gives t = 2.4 and cell 2, while p = 10 gives t = 4 and is held to
  // cell 3.
  return t >= float(n - 1) ? n - 1 : static_cast<int>(t);
}

int cellOf(const ZPoint& p, const ZPoint& min, const ZPoint& size, int nx, int ny, int nz) {
  const int ix = axisCell(p.x, min.x, size.x, nx);
  const int iy = axisCell(p.y, min.y, size.y, ny);
  const int iz = axisCell(p.z, min.z, size.z, nz);
  // x runs fastest, then y, then z: with nx 4 and ny 3, cell (1, 2, 1) is 4 * (3 * 1 + 2) + 1 =
  // 21.
  return nx * (ny * iz + iy) + ix;
}

// Linear part of a matrix as the graphics system applies it, and its cofactor matrix, which turns
// normals the way the points turn (up to a length, restored afterwards).
void normalMatrix(const float* matrix, double cof[3][3]) {
  // The origin and the three unit points are sent through the matrix. Subtracting the origin's
  // image removes the translation, and the code need not know how the 16 floats are laid out.
  const float basis[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  float out[12];
  ZC_Compute_Transformed_Points(4, basis, matrix, out);
  double a[3][3];  // column j: image of axis j
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) a[i][j] = double(out[3 * (j + 1) + i]) - out[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // Taking the indices cyclically builds the cofactor signs in, so no alternating sign is
      // needed. For a stretch by 2 along x the cofactors are diag(1, 2, 2), which tips a normal
      // (1, 1, 0) to (1, 2, 0), still perpendicular to the stretched surface. Nothing is divided,
      // so a singular matrix causes no error here.
      cof[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
    }
}

}  // namespace

// With merge, faces are regrouped into one shell per cell, and deleteShells decides whether the
// sources go. Without merge, shells are moved whole, deleteShells has no effect and the mapper is
// not told anything.
void ZUtility::SubdivideShells(long bounds, long source, long target, int nx, int ny, int nz,
                               ShellToRegionMapper* mapper, bool, bool deleteShells, bool merge) {
  ZPoint min, max;
  ZC_Open_Segment_By_Key(bounds);
  const bool boxed = ZC_Compute_Circumcuboid(".", &min.x, &max.x);
  ZC_Close_Segment();
  // Without a box all extents are zero, so the grid shrinks to a single cell that takes
  // everything.
  if (!boxed) min = max = ZPoint();
  // An axis without extent has one cell.
  nx = max.x > min.x ? std::max(1, nx) : 1;
  ny = max.y > min.y ? std::max(1, ny) : 1;
  nz = max.z > min.z ? std::max(1, nz) : 1;
  // Widened before multiplying, so large counts cannot overflow int ahead of the limit test. Above
  // the limit the call returns with source and target untouched.
  const long long cellCount = static_cast<long long>(nx) * ny * nz;
  if (cellCount > 1000000) return;
  const ZPoint size((max.x - min.x) / nx, (max.y - min.y) / ny, (max.z - min.z) / nz);
  std::unique_ptr<ZShellWrapper[]> cells(new ZShellWrapper[static_cast<size_t>(cellCount)]);
  std::vector<std::vector<long>> lists(merge ? 0 : static_cast<size_t>(cellCount));
  ZShellWrapper rest;

  ZC_Open_Segment_By_Key(source);
  int region = 0;
  for (long shell : zutility::FindKeys("...", "shells")) {
    ZShellWrapper wrapper;
    wrapper.Set(shell);
    if (merge) {
      // The region number is the shell's position in this loop and starts again at 0 on each call.
      // A region therefore identifies a source shell only together with the key of the merged
      // shell.
      SubdivideOneShell(&wrapper, nx, ny, nz, min, size, cells.get(), &rest, 0, false, region++, mapper, target);
      if (deleteShells) ZC_Delete_By_Key(shell);
    } else {
      ZPoint centre;
      wrapper.FindExtents(&centre, nullptr, nullptr);
      // A shell is not cut here: it belongs entirely to the cell that holds the centre of its
      // extents.
      lists[cellOf(centre, min, size, nx, ny, nz)].push_back(shell);
    }
  }
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(target);
  for (long long c = 0; c < cellCount; ++c) {
    if (merge) {
      // A cell that received no face never got a shell in the target, so there is nothing to
      // regenerate.
      if (cells[c].GetPointCount() == 0) continue;
      cells[c].Regenerate(target, true, true);
      cells[c].Optimize("tolerance = 0.0001oru");
      continue;
    }
    if (lists[c].empty()) continue;
    // One segment per occupied cell, and inside it a segment of its own for each moved shell.
    const long w = ZC_Create_Segment("");
    for (long shell : lists[c]) {
      ZC_Open_Segment_By_Key(w);
      ZC_Open_Segment("");
      ZC_Move_By_Key(shell, ".");
      ZC_Close_Segment();
      ZC_Close_Segment();
    }
    ZC_Open_Segment_By_Key(w);
    const bool empty = ZC_Show_Existence("segments") == 0;
    ZC_Close_Segment();
    if (empty) ZC_Delete_By_Key(w);
  }
  ZC_Close_Segment();
}

void ZUtility::SubdivideOneShell(ZShellWrapper* shell, int nx, int ny, int nz, const ZPoint& min,
                                 const ZPoint& cellSize, ZShellWrapper* cells, ZShellWrapper*, int, bool, int region,
                                 ShellToRegionMapper* mapper, long target) {
  const int pc = shell->GetPointCount();
  std::vector<ZPoint> points(shell->GetPoints(), shell->GetPoints() + pc);
  std::vector<ZPoint> normals;
  if (shell->GetNormals()) normals.assign(shell->GetNormals(), shell->GetNormals() + pc);
  // A key of -1 means there is no owner segment to take a matrix from, so the points stay as they
  // are. The test on pc also protects &points[0] from an empty vector.
  if (shell->GetKey() != -1 && pc > 0) {
    float matrix[16];
    shell->OpenOwnerSegment();
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, matrix);
    ZC_Close_Segment();
    // Transformed in place in the local copy, leaving the source shell alone. Applying the net
    // matrix brings shells from differently placed segments into one space, so their faces can
    // share a cell.
    ZC_Compute_Transformed_Points(pc, &points[0].x, matrix, &points[0].x);
    // Normals turn with the points.
    if (!normals.empty()) {
      double cof[3][3];
      normalMatrix(matrix, cof);
      for (ZPoint& n : normals) {
        const double v[3] = {n.x, n.y, n.z};
        double w[3];
        for (int i = 0; i < 3; ++i) w[i] = cof[i][0] * v[0] + cof[i][1] * v[1] + cof[i][2] * v[2];
        const double l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // A normal that collapses to zero length keeps its old value instead of being divided by
        // zero.
        if (l > 0) n.Set(float(w[0] / l), float(w[1] / l), float(w[2] / l));
      }
    }
  }
  std::vector<char> recorded;  // per cell: already mapped for this shell
  int* face = nullptr;
  shell->BeginFaceIteration();
  for (int n; (n = shell->NextFace(&face)) != 0;) {
    if (n < 0) continue;  // holes are not carried into the cells
    bool inside = true;
    // One index outside the point array drops the whole face, since the code below reads points
    // through these indices.
    for (int i = 0; i < n; ++i) inside = inside && face[i] >= 0 && face[i] < pc;
    if (!inside) continue;
    ZPoint lo = points[face[0]], hi = lo;
    for (int i = 1; i < n; ++i) {
      const ZPoint& p = points[face[i]];
      lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The face goes whole to the cell of its box centre and may stick out of it. With min 0 and
    // cell size 2.5, a face from x = 1 to 6 has centre 3.5 and goes to cell 1.
    const ZPoint centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    const int c = cellOf(centre, min, cellSize, nx, ny, nz);
    ZShellWrapper& cell = cells[c];
    // The cell's shell is made on its first face. This must come before AddRegion, which needs the
    // new key.
    if (cell.GetKey() == -1) cell.SetEmptyShell(target, true);
    cell.AddFace(face, n, region, points.data(), normals.empty() ? nullptr : normals.data());
    // Allocated at the first usable face, so a shell without one costs no per-cell memory. The
    // flags limit the mapper to one call per shell and cell, however many faces land there.
    if (recorded.empty()) recorded.assign(static_cast<size_t>(nx) * ny * nz, 0);
    if (!recorded[c]) {
      recorded[c] = 1;
      if (mapper) mapper->AddRegion(shell->GetKey(), cell.GetKey(), region, true);
    }
  }
}

// Replaces each child segment of the model with a gridded version under "putinhere". The mapper's
// original keys then name shells that have been deleted, so they serve as identifiers and not as
// keys to open.
void ZUtility::OptimizeModelByGrid(ZBaseView* view, ShellToRegionMapper* mapper) {
  if (!view) return;
  const long model = view->GetModelKey();
  ZC_Open_Segment_By_Key(model);
  const long putinhere = ZC_Create_Segment("putinhere");
  for (long child : zutility::FindKeys(".", "segments")) {
    if (child == putinhere) continue;  // the results of an earlier call
    ZC_Open_Segment_By_Key(child);
    // The colour is read now because the child is deleted at the end of the pass; it is put back
    // on the faces of the new segment.
    const bool colored = ZC_Show_Existence("color") != 0;
    char targets[256] = "", space[32] = "";
    float r = 0, g = 0, b = 0;
    if (colored) ZC_Show_Color_By_Value(targets, space, &r, &g, &b);
    ZPoint lo, hi;
    if (!ZC_Compute_Circumcuboid(".", &lo.x, &hi.x)) lo = hi = ZPoint();
    ZC_Close_Segment();
    // Counts in proportion to the extents, the smallest extent that is not zero getting one cell.
    const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    float base = 0;
    for (float e : extent)
      if (e > 0 && (base == 0 || e < base)) base = e;
    int counts[3];
    for (int k = 0; k < 3; ++k) {
      // Extents 10, 4 and 0 give base 4 and counts 2, 1 and 1, as 2.5 is cut to 2. The cap of 20
      // per axis keeps the grid to 8000 cells, well under the limit in SubdivideShells.
      const float n = base > 0 && extent[k] > 0 ? std::min(20.0f, extent[k] / base) : 1.0f;
      counts[k] = std::max(1, static_cast<int>(n));
    }
    ZC_Open_Segment_By_Key(putinhere);
    const long n = ZC_Open_Segment("");
    SubdivideShells(child, child, n, counts[0], counts[1], counts[2], mapper, false, true, true);
    if (colored) ZC_Set_Color_By_Value("faces", space[0] ? space : "rgb", r, g, b);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Delete_By_Key(child);
  }
  ZC_Close_Segment();
}

// ---- ShellToRegionMapper ----

namespace {

// Value stored under a region number; OriginalRecord holds the same link stored under the original
// shell's key.
struct RegionRecord {
  long merged;
  long original;
};
struct OriginalRecord {
  long merged;
  int region;
};

// Matches the malloc in AddRegion, so records must not be created with new.
void freeItem(void* item, vhash_key_t, void*) { std::free(item); }

}  // namespace

ShellToRegionMapper::ShellToRegionMapper()
    : m_pRegions(vhash_create(10, std::malloc, std::free)), m_pOriginals(vhash_create(10, std::malloc, std::free)),
      m_pSegments(vhash_create(10, std::malloc, std::free)) {}

ShellToRegionMapper::~ShellToRegionMapper() {
  // The records are freed while the tables can still be walked. m_pSegments is left out because
  // its items are segment keys cast to pointers, not allocated memory.
  vhash_item_map_function(m_pRegions, freeItem, nullptr);
  vhash_item_map_function(m_pOriginals, freeItem, nullptr);
  vhash_delete(m_pRegions);
  vhash_delete(m_pOriginals);
  vhash_delete(m_pSegments);
}

// Stores the link in both tables. With check, an identical link already present is left alone;
// without it, duplicates are kept.
void ShellToRegionMapper::AddRegion(long original, long merged, int region, bool check) {
  if (check) {
    void* item = nullptr;
    // A table can hold several items under one key, so the index walks them until the lookup
    // fails.
    for (int i = 0; vhash_lookup_nth_item(m_pRegions, static_cast<vhash_key_t>(region), i, &item); ++i) {
      const RegionRecord* r = static_cast<RegionRecord*>(item);
      if (r->merged == merged && r->original == original) return;
    }
  }
  auto* r = static_cast<RegionRecord*>(std::malloc(sizeof(RegionRecord)));
  auto* o = static_cast<OriginalRecord*>(std::malloc(sizeof(OriginalRecord)));
  // Either both records are stored or neither, which keeps the two tables in step when memory runs
  // out.
  if (!r || !o) {
    std::free(r);
    std::free(o);
    return;
  }
  *r = RegionRecord{merged, original};
  *o = OriginalRecord{merged, region};
  vhash_insert_item(m_pRegions, static_cast<vhash_key_t>(region), r);
  vhash_insert_item(m_pOriginals, static_cast<vhash_key_t>(original), o);
}

// Several merged shells can share a region number, so the merged key must match as well. The
// result is -1 when no link fits.
long ShellToRegionMapper::GetOriginalShell(long merged, int region) {
  void* item = nullptr;
  for (int i = 0; vhash_lookup_nth_item(m_pRegions, static_cast<vhash_key_t>(region), i, &item); ++i) {
    const RegionRecord* r = static_cast<RegionRecord*>(item);
    if (r->merged == merged) return r->original;
  }
  return -1;
}

// Returns the number of links. The array in *merged comes from new[] and belongs to the caller; it
// is null when there are none. Either output may be null. *region takes the number of the last
// link and is not written when there are none.
int ShellToRegionMapper::GetRegionsFromOriginalShell(long original, long** merged, int* region) {
  std::vector<long> keys;
  void* item = nullptr;
  for (int i = 0; vhash_lookup_nth_item(m_pOriginals, static_cast<vhash_key_t>(original), i, &item); ++i) {
    const OriginalRecord* o = static_cast<OriginalRecord*>(item);
    keys.push_back(o->merged);
    if (region) *region = o->region;
  }
  if (merged) {
    *merged = nullptr;
    if (!keys.empty()) {
      *merged = new long[keys.size()];
      std::copy(keys.begin(), keys.end(), *merged);
    }
  }
  return int(keys.size());
}

void ShellToRegionMapper::AddSegmentMapping(long shell, long placeholder) {
  vhash_insert_item(m_pSegments, static_cast<vhash_key_t>(shell), reinterpret_cast<void*>(placeholder));
}

long ShellToRegionMapper::GetSegmentMapping(long shell) {
  void* item = nullptr;
  if (!vhash_lookup_item(m_pSegments, static_cast<vhash_key_t>(shell), &item)) return -1;
  return reinterpret_cast<long>(item);
}

// Moves the segment's children under "original" and builds their mirror under "copy". It can be
// called again: the two holders are skipped, and only children added since are moved and mirrored.
void ShellToRegionMapper::MapSegmentTree(long segment) {
  ZC_Open_Segment_By_Key(segment);
  const long original = ZC_Create_Segment("original");
  const long copy = ZC_Create_Segment("copy");
  std::vector<long> moved;
  for (long child : zutility::FindKeys(".", "segments")) {
    if (child == original || child == copy) continue;  // a mirror made before
    ZC_Open_Segment_By_Key(original);
    ZC_Move_By_Key(child, ".");
    ZC_Close_Segment();
    moved.push_back(child);
  }
  ZC_Close_Segment();
  // Only what was moved now is mirrored: an earlier mirror stays as it was.
  for (long child : moved) buildChild(child, copy);
}

// Alternates with buildChild down the tree and stops at a segment without children. The segment is
// closed before descending, so open segments do not pile up with depth.
void ShellToRegionMapper::BuildSegmentTreeRecursive(long original, long copy) {
  ZC_Open_Segment_By_Key(original);
  const std::vector<long> children = zutility::FindKeys(".", "segments");
  ZC_Close_Segment();
  for (long child : children) buildChild(child, copy);
}

// Adds one mirror segment whose user value is the child's key. Each shell gets a placeholder
// segment carrying the shell's key, and AddSegmentMapping stores the way back from shell to
// placeholder.
void ShellToRegionMapper::buildChild(long child, long copy) {
  ZC_Open_Segment_By_Key(copy);
  const long q = ZC_Open_Segment("");
  ZC_Set_User_Value(child);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(child);
  const std::vector<long> shells = zutility::FindKeys(".", "shells");
  ZC_Close_Segment();
  for (long shell : shells) {
    ZC_Open_Segment_By_Key(q);
    // Opened by the same name for each shell, so the placeholders of one segment sit together,
    // apart from the mirrors of its child segments.
    ZC_Open_Segment("sxxcnt");
    const long r = ZC_Open_Segment("");
    ZC_Set_User_Value(shell);
    AddSegmentMapping(shell, r);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  BuildSegmentTreeRecursive(child, q);
}
