// C wrappers of the shell computations.
#include "zelvar/zc_shellops.h"

#include "api/call_guard.h"
#include "geom/store.h"
#include "geom/tessellate.h"
#include "options/option_parser.h"
#include "shellops/shellops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zelvar;

namespace {

// Returns void so callers can end on it in one statement: a void routine writes return fail(...),
// and a key routine writes return fail(...), -1, where the comma operator drops the void and
// yields -1.
void fail(int specific, const std::string& message, const char* routine) {
  reportError(category::kShellOps, specific, kError, message, routine);
}

// Reports the validator's explanation under the calling routine's name, so a caller only has to
// return on false. Only the optimize and minimize calls allow an empty shell; the other users of
// this check refuse one.
bool checkInput(const ShellInput& in, bool allowEmpty, const char* routine, int* faceCount = nullptr) {
  std::string why;
  if (!validateShellInput(in, allowEmpty, why, faceCount)) {
    fail(specific::kBadArgument, why, routine);
    return false;
  }
  return true;
}

// The lengths handed over count array elements, not points or faces: 4 points make 12 floats.
// Ownership of the new item passes to geom::insert, and the key it returns goes straight back to
// the C caller.
Key insertArrays(const shellops::ShellArrays& s, const char* routine) {
  auto item = std::make_unique<ShellItem>();
  item->d.assign(s.points.data(), s.points.size(), s.faces.data(), s.faces.size());
  return geom::insert(std::move(item), routine);
}

// Body shared by the optimized and minimized calls, which differ only in minimize. The result is
// built in local arrays and copied out at the end, so a rejected call leaves the caller's arrays
// untouched. Each output pointer may be null; those given must have room for the whole result, as
// no capacity is passed in.
void computeOptimized(int pc, const float* pts, const float* normals, int flen, const int* faces, const char* options,
                      int* npc, float* npts, int* nflen, int* nfaces, int* vmap, int* fmap, bool minimize,
                      const char* routine) {
  // Zeroed before any check, so an early return reads as an empty shell.
  if (npc) *npc = 0;
  if (nflen) *nflen = 0;
  ShellInput in{pc, pts, normals, flen, faces};
  int faceCount = 0;
  if (!checkInput(in, true, routine, &faceCount)) return;
  shellops::OptimizeOptions o;
  std::string why;
  if (!shellops::parseOptimizeOptions(options, o, why)) return fail(specific::kBadOptionText, why, routine);
  // Set after parsing, so the entry point's choice overrides whatever the option text left in this
  // field.
  o.mergeQuads = minimize;
  shellops::ShellArrays out;
  BigVector<int> vm, fm;
  shellops::optimize(in, o, out, vmap ? &vm : nullptr, fmap ? &fm : nullptr);
  if (npc) *npc = out.pointCount();
  // Length of the face list in ints, not a number of faces: a triangle is stored as 3 followed by
  // its three indices, so two triangles give 8.
  if (nflen) *nflen = static_cast<int>(out.faces.size());
  if (npts) std::copy(out.points.begin(), out.points.end(), npts);
  if (nfaces) std::copy(out.faces.begin(), out.faces.end(), nfaces);
  if (vmap) std::copy(vm.begin(), vm.end(), vmap);
  if (fmap) std::copy(fm.begin(), fm.end(), fmap);
}

// Checks a raw shell and turns it into the triangle mesh that the containment, distance, enclosure
// and intersection calls work on. Those calls take no shell normals, hence the null. An empty
// shell is refused, and m is filled only when true is returned.
bool triangulated(int pc, const float* pts, int flen, const int* faces, shellops::Mesh& m, const char* routine) {
  ShellInput in{pc, pts, nullptr, flen, faces};
  if (!checkInput(in, false, routine)) return false;
  shellops::triangulate(in, m);
  return true;
}

bool pointsOk(int count, const float* pts, const char* routine) {
  std::string why;
  if (!validatePoints(count, pts, why)) {
    fail(specific::kBadArgument, why, routine);
    return false;
  }
  return true;
}

// The triangles of a shell or mesh key, stripified.
bool strips(ZC_KEY key, const char* routine, shellops::Strips& s, const ShellData** data) {
  // On success *data points at the stored shell itself, not at a copy, and the strip indices refer
  // to its points. On failure it is left alone, so callers must test the return value before using
  // it.
  ShellData* d = geom::findShellData(key, routine);
  if (!d) return false;
  // Every face, hidden or not: strips describe the shape, not what is drawn.
  shellops::Mesh m;
  ShellInput in{d->pointCount(), d->points.data(), nullptr, d->faceListLength(), d->faces.data()};
  shellops::triangulate(in, m);
  shellops::stripify(m.triangles, m.triangleFaces, d->pointCount(), s);
  *data = d;
  return true;
}

}  // namespace

extern "C" {

void ZC_Compute_Optimized_Shell(int pc, const float* pts, const float* normals, int flen, const int* faces,
                                const char* options, int* npc, float* npts, int* nflen, int* nfaces, int* vmap,
                                int* fmap) ZC_GUARDED {
  computeOptimized(pc, pts, normals, flen, faces, options, npc, npts, nflen, nfaces, vmap, fmap, false,
                   "ZC_Compute_Optimized_Shell");
} ZC_FAILS()

void ZC_Compute_Minimized_Shell(int pc, const float* pts, const float* normals, int flen, const int* faces,
                                const char* options, int* npc, float* npts, int* nflen, int* nfaces, int* vmap,
                                int* fmap) ZC_GUARDED {
  computeOptimized(pc, pts, normals, flen, faces, options, npc, npts, nflen, nfaces, vmap, fmap, true,
                   "ZC_Compute_Minimized_Shell");
} ZC_FAILS()

ZC_KEY ZC_Compute_Boolean_Shell(int pc1, const float* p1, const float* n1, int fl1, const int* f1, int pc2,
                                const float* p2, const float* n2, int fl2, const int* f2,
                                const char* options) ZC_GUARDED {
  const char* routine = "ZC_Compute_Boolean_Shell";
  ShellInput a{pc1, p1, n1, fl1, f1}, b{pc2, p2, n2, fl2, f2};
  if (!checkInput(a, false, routine) || !checkInput(b, false, routine)) return -1;
  OptionList items;
  OptionError err;
  if (!ParseOptionList(options ? options : "", items, &err)) return fail(specific::kBadOptionText, err.message, routine), -1;
  // Without a "boolean type" item the operation is a subtraction, and both operands are taken as
  // not left-handed.
  shellops::BooleanOp op = shellops::BooleanOp::Subtract;
  bool leftA = false, leftB = false;
  // Should the list hold a name twice, the later item wins, because each one overwrites what was
  // set before. Names not tested here are passed over.
  for (const OptionItem& i : items) {
    std::string v = ToLower(i.scalar);
    if (i.name == "boolean type") {
      if (v == "intersect") op = shellops::BooleanOp::Intersect;
      else if (v == "subtract") op = shellops::BooleanOp::Subtract;
      else if (v == "union") op = shellops::BooleanOp::Union;
      else return fail(specific::kBadOptionText, "unknown boolean type \"" + i.scalar + "\"", routine), -1;
    } else if (i.name == "target handedness") {
      leftA = v == "left";
    } else if (i.name == "tool handedness") {
      leftB = v == "left";
    }
  }
  shellops::ShellArrays out;
  if (!shellops::boolean(a, leftA, b, leftB, op, out)) return -1;
  return insertArrays(out, routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Compute_Subshell(ZC_KEY key, int fcount, const int* faces, int vcount, const int* v1, const int* v2,
                           int* pointMap, int* faceMap) ZC_GUARDED {
  const char* routine = "ZC_Compute_Subshell";
  (void)v2;  // edges are the caller's to mark; the sub-shell holds their points through v1
  ShellData* s = geom::findShellData(key, routine);
  if (!s) return -1;
  if (fcount < 0 || vcount < 0 || (fcount > 0 && !faces) || (vcount > 0 && !v1))
    return fail(specific::kBadArgument, "bad face or vertex list", routine), -1;
  // All indices are checked before the sub-shell is built, so one bad entry means no new item and
  // untouched maps. With 6 faces the accepted numbers are 0 to 5.
  int nf = s->faceCount(), np = s->pointCount();
  for (int i = 0; i < fcount; ++i)
    if (faces[i] < 0 || faces[i] >= nf) return fail(specific::kBadArgument, "face out of range", routine), -1;
  for (int i = 0; i < vcount; ++i)
    if (v1[i] < 0 || v1[i] >= np) return fail(specific::kBadArgument, "vertex out of range", routine), -1;
  std::vector<int> pm, fm;
  auto item = std::make_unique<ShellItem>();
  item->d = s->subset(std::vector<int>(faces, faces + fcount), std::vector<int>(v1, v1 + vcount), pm, fm);
  if (pointMap) std::copy(pm.begin(), pm.end(), pointMap);
  if (faceMap) std::copy(fm.begin(), fm.end(), faceMap);
  return geom::insert(std::move(item), routine);
} ZC_FAILS(-1)

ZC_KEY ZC_Insert_Shell_From_Region(ZC_KEY key, int region) ZC_GUARDED {
  const char* routine = "ZC_Insert_Shell_From_Region";
  ShellData* s = geom::findShellData(key, routine);
  if (!s) return -1;
  std::vector<int> pm, fm;
  auto item = std::make_unique<ShellItem>();
  // The region's faces alone select the subset: the vertex list is empty, and the two maps are
  // dropped because this call has nowhere to return them.
  item->d = s->subset(s->regionFaces(region), {}, pm, fm);
  // The new shell starts without the source's region numbers. The guard keeps editExtras from
  // being called on a shell that has no extras.
  if (item->d.hasExtras()) item->d.editExtras().faceRegion.clear();
  return geom::insert(std::move(item), routine);
} ZC_FAILS(-1)

void ZC_Compute_Points_Inside_Shell(int count, const float* points, const float* vectors, int pc, const float* sp,
                                    int flen, const int* faces, const char* options,
                                    int* results) ZC_GUARDED {
  const char* routine = "ZC_Compute_Points_Inside_Shell";
  (void)vectors;  // the vertex vectors only steer a search; containment does not need them
  shellops::Mesh m;
  if (!pointsOk(count, points, routine) || !triangulated(pc, sp, flen, faces, m, routine)) return;
  OptionList items;
  OptionError err;
  if (!ParseOptionList(options ? options : "", items, &err)) return fail(specific::kBadOptionText, err.message, routine);
  double tolerance = 0;
  bool identify = false;
  for (const OptionItem& i : items) {
    if (i.name == "tolerance" && !ParseLeadingNumber(i.scalar, tolerance))
      return fail(specific::kBadOptionText, "bad tolerance", routine);
    if (i.name == "identify face") identify = !i.no;
  }
  std::vector<int> out;
  // The sign of the tolerance is ignored: -0.5 works as 0.5. Without the option it is 0.
  shellops::pointsInside(m, count, points, std::fabs(tolerance), identify, out);
  if (results) std::copy(out.begin(), out.end(), results);
} ZC_FAILS()

void ZC_Compute_Points_Distance_F_Sh(int count, const float* points, float limit, int pc, const float* sp, int flen,
                                     const int* faces, const char* options, float* results) ZC_GUARDED {
  const char* routine = "ZC_Compute_Points_Distance_F_Sh";
  (void)options;  // "mode = grid" is the only mode
  shellops::Mesh m;
  if (!pointsOk(count, points, routine) || !triangulated(pc, sp, flen, faces, m, routine)) return;
  // Written as a negated comparison so that NaN is refused too: comparing with NaN gives false, so
  // a test for limit < 0 would let it through. Zero is accepted.
  if (!(limit >= 0)) return fail(specific::kBadArgument, "negative limit", routine);
  std::vector<float> out;
  shellops::pointsDistance(m, count, points, limit, out);
  if (results) std::copy(out.begin(), out.end(), results);
} ZC_FAILS()

void ZC_Compute_Shell_Enclosure(int pc1, const float* p1, int fl1, const int* f1, int pc2, const float* p2, int fl2,
                                const int* f2, char* result) ZC_GUARDED {
  const char* routine = "ZC_Compute_Shell_Enclosure";
  if (result) result[0] = 0;
  shellops::Mesh a, b;
  if (!triangulated(pc1, p1, fl1, f1, a, routine) || !triangulated(pc2, p2, fl2, f2, b, routine)) return;
  if (result) std::strcpy(result, shellops::enclosure(a, b));
} ZC_FAILS()

void ZC_Compute_Intersect_Polyline(int pc1, const float* p1, int fl1, const int* f1, int pc2, const float* p2,
                                   int fl2, const int* f2, int maxLines, int* lineCount, int* lengths, int maxPoints,
                                   int* pointCount, float* points) ZC_GUARDED {
  const char* routine = "ZC_Compute_Intersect_Polyline";
  if (lineCount) *lineCount = 0;
  if (pointCount) *pointCount = 0;
  shellops::Mesh a, b;
  if (!triangulated(pc1, p1, fl1, f1, a, routine) || !triangulated(pc2, p2, fl2, f2, b, routine)) return;
  std::vector<std::vector<float>> lines;
  shellops::intersectPolylines(a, b, lines);
  int nl = 0, np = 0;
  for (const auto& l : lines) {
    int n = static_cast<int>(l.size() / 3);
    // Only whole polylines are returned, and the first that does not fit ends the output. With
    // maxPoints 10 and lines of 6, 5 and 3 points, the first is kept, 6 + 5 = 11 stops the loop,
    // and the third is never tried. The limits apply even when lengths and points are null.
    if (nl >= maxLines || np + n > maxPoints) {
      reportError(category::kShellOps, specific::kTruncated, kWarning, "intersection polylines cut to the buffers",
                  routine);
      break;
    }
    if (lengths) lengths[nl] = n;
    // np counts points, so the offset is three times that: after 6 points the next line starts at
    // float 18. Widening to size_t comes before the multiplication, so the product is not computed
    // in int.
    if (points) std::copy(l.begin(), l.end(), points + 3 * size_t(np));
    ++nl;
    np += n;
  }
  if (lineCount) *lineCount = nl;
  if (pointCount) *pointCount = np;
} ZC_FAILS()

ZC_KEY ZC_Generate_Shell_From_Geometry(ZC_KEY key, const char* options) ZC_GUARDED {
  const char* routine = "ZC_Generate_Shell_From_Geometry";
  (void)options;
  Item* item = geom::find(key, routine);
  if (!item) return -1;
  Tessellation t;
  // The order matters: the kind is tested before the cast to Geometry, and tessellate has to fill
  // t before its triangles are looked at. All three failures give the same report.
  if (!item->isGeometry() || !tessellate(static_cast<Geometry&>(*item), t) || t.triangles.empty())
    return fail(specific::kWrongKind, "the item has no faces to make a shell of", routine), -1;
  auto shell = std::make_unique<ShellItem>();
  shell->d.points.assign(t.points.begin(), t.points.end());
  // Triangles of one source face stay one face only where the source is a shell; others give triangles.
  if (const ShellData* src = t.shell) {
    // The face list is copied with its indices unchanged, so this relies on t.points keeping the
    // source shell's point numbering.
    shell->d.faces = src->faces;
  } else {
    // Each triple gains its leading vertex count: {0, 1, 2, 2, 3, 0} becomes {3, 0, 1, 2, 3, 2, 3,
    // 0}. An incomplete triple at the end would be ignored.
    for (size_t k = 0; k + 2 < t.triangles.size(); k += 3)
      shell->d.faces.insert(shell->d.faces.end(), {3, t.triangles[k], t.triangles[k + 1], t.triangles[k + 2]});
  }
  return geom::insert(std::move(shell), routine);
} ZC_FAILS(-1)

void ZC_Show_Shell_By_Tristrips_Size(ZC_KEY key, int* pc, int* tlen, int* ficount) ZC_GUARDED {
  shellops::Strips s;
  const ShellData* d = nullptr;
  // Builds the strips in full just to measure them. Nothing is kept for the call that copies them
  // out, which builds them again, so the sizes hold only while the shell is unchanged.
  bool ok = strips(key, "ZC_Show_Shell_By_Tristrips_Size", s, &d);
  if (pc) *pc = ok ? d->pointCount() : 0;
  if (tlen) *tlen = ok ? static_cast<int>(s.list.size()) : 0;
  if (ficount) *ficount = ok ? static_cast<int>(s.faceIndices.size()) : 0;
} ZC_FAILS()

void ZC_Show_Shell_By_Tristrips(ZC_KEY key, int* pc, float* pts, int* tlen, int* list, int* ficount,
                                int* fi) ZC_GUARDED {
  shellops::Strips s;
  const ShellData* d = nullptr;
  bool ok = strips(key, "ZC_Show_Shell_By_Tristrips", s, &d);
  if (pc) *pc = ok ? d->pointCount() : 0;
  if (tlen) *tlen = ok ? static_cast<int>(s.list.size()) : 0;
  if (ficount) *ficount = ok ? static_cast<int>(s.faceIndices.size()) : 0;
  if (!ok) return;
  // The whole point array is copied, whether a strip uses a point or not, so the strip indices
  // need no renumbering.
  if (pts) std::copy(d->points.begin(), d->points.end(), pts);
  if (list) std::copy(s.list.begin(), s.list.end(), list);
  if (fi) std::copy(s.faceIndices.begin(), s.faceIndices.end(), fi);
} ZC_FAILS()

void ZC_Show_Shell_Tristrip_Count(ZC_KEY key, int* count) ZC_GUARDED {
  shellops::Strips s;
  const ShellData* d = nullptr;
  bool ok = strips(key, "ZC_Show_Shell_Tristrip_Count", s, &d);
  if (count) *count = ok ? s.stripCount : 0;
} ZC_FAILS()

ZC_KEY ZC_Insert_Shell_By_Tristrips(int pc, const float* pts, int tlen, const int* list, int ficount,
                                    const int* fi) ZC_GUARDED {
  const char* routine = "ZC_Insert_Shell_By_Tristrips";
  (void)fi;
  if (!pointsOk(pc, pts, routine)) return -1;
  if (ficount < 0) return fail(specific::kBadArgument, "negative face-index count", routine), -1;
  std::vector<int> tris;
  std::string why;
  // Unpacks the strips into plain index triples. The strips themselves are not kept: the stored
  // shell has one face per triangle.
  if (!shellops::unstrip(pc, tlen, list, tris, why)) return fail(specific::kBadArgument, why, routine), -1;
  auto shell = std::make_unique<ShellItem>();
  if (pc > 0) shell->d.points.assign(pts, pts + 3 * size_t(pc));
  for (size_t k = 0; k + 2 < tris.size(); k += 3)
    shell->d.faces.insert(shell->d.faces.end(), {3, tris[k], tris[k + 1], tris[k + 2]});
  return geom::insert(std::move(shell), routine);
} ZC_FAILS(-1)

void ZC_Compute_Pline_From_Crv_Size(ZC_KEY key, const char* options, int* count) ZC_GUARDED {
  (void)options;
  const char* routine = "ZC_Compute_Pline_From_Crv_Size";
  Item* item = geom::find(key, routine);
  std::vector<float> xyz;
  // A key that finds nothing skips the kind report and falls through to a count of 0. For other
  // items isGeometry guards the cast.
  if (item && (!item->isGeometry() || !curvePolyline(static_cast<Geometry&>(*item), xyz)))
    fail(specific::kWrongKind, "the item is not a curve", routine);
  if (count) *count = static_cast<int>(xyz.size() / 3);
} ZC_FAILS()

void ZC_Compute_Polyline_From_Curve(ZC_KEY key, const char* options, int* count, float* points) ZC_GUARDED {
  (void)options;
  const char* routine = "ZC_Compute_Polyline_From_Curve";
  Item* item = geom::find(key, routine);
  std::vector<float> xyz;
  if (item && (!item->isGeometry() || !curvePolyline(static_cast<Geometry&>(*item), xyz)))
    fail(specific::kWrongKind, "the item is not a curve", routine);
  if (count) *count = static_cast<int>(xyz.size() / 3);
  if (points) std::copy(xyz.begin(), xyz.end(), points);
} ZC_FAILS()

}  // extern "C"
