// C wrappers of the geometry family: open sub-items, shells and meshes.
#include "zelvar/zc_geometry.h"

#include "api/call_guard.h"
#include "geom/face_list.h"
#include "geom/store.h"

#include "options/option_parser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace zelvar;
using geom::report;

namespace {

// Runs the full validation of a shell's arrays and reports the reason on failure. It changes
// nothing, so callers run it before they build or fill an item. A non-null faceCount is passed on
// to the validator.
[[gnu::hot]] bool checkShell(int pc, const float* pts, int flen, const int* faces, const char* routine,
                             int* faceCount = nullptr) {
  std::string why;
  ShellInput in{pc, pts, nullptr, flen, faces};
  if (!validateShellInput(in, true, why, faceCount)) {
    report(specific::kBadArgument, why, routine);
    return false;
  }
  return true;
}

// The shell, or null when the arguments fail their check (reported). Values equal to the last checked
// shell's share its block and were checked with it.
[[gnu::hot]] std::unique_ptr<ShellItem> makeShell(int pc, const float* pts, int flen, const int* faces,
                                                  const char* routine) {
  auto s = std::make_unique<ShellItem>();
  // Sizes are counted in array elements, not points: pc = 8 gives 24 floats. Zero or negative
  // counts become 0 here so that the conversion to size_t cannot wrap to a huge length; checkShell
  // still sees the original values.
  const size_t pointFloats = pc > 0 ? 3 * size_t(pc) : 0, listLength = flen > 0 ? size_t(flen) : 0;
  // Tried before the validation because a match makes it unnecessary: inserting the same arrays
  // twice in a row validates them once. The sign tests come first so that shareLast only sees
  // lengths that match the arguments.
  if (pc > 0 && flen >= 0 && s->d.shareLast(pts, pointFloats, faces, listLength)) return s;
  if (!checkShell(pc, pts, flen, faces, routine)) return nullptr;
  // Must stay after checkShell: this call is given no way to report bad input.
  s->d.assignChecked(pts, pointFloats, faces, listLength);
  return s;
}

// A range [first, first + count) inside [0, size), reported otherwise.
bool checkRange(long first, long count, long size, const char* what, const char* routine) {
  // An empty range may sit at the very end: with size 8, first 8 and count 0 pass, which lets an
  // edit append. First 6 with count 3 reaches 9 and is refused.
  if (first < 0 || count < 0 || first + count > size) {
    report(specific::kBadArgument, std::string(what) + " range out of bounds", routine);
    return false;
  }
  return true;
}

// Stops at the first NaN or infinity and reports once. With n = 0 nothing is read, so a null array
// is acceptable for an empty range.
bool checkFinite(const float* v, long n, const char* routine) {
  for (long i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) {
      report(specific::kBadArgument, "value is not a finite number", routine);
      return false;
    }
  return true;
}

// Opens a part of the geometry on top of the open stack. The a and b arguments are stored in the
// frame, where the setters later read the index as f->a; b matters only for an edge.
void pushSubFrame(FrameKind kind, int a, int b, const char* routine) {
  OpenStack& os = Database::get().open();
  const OpenFrame* f = os.top();
  // The geometry itself must be innermost. With a face open, opening a vertex is refused until
  // that face is closed, so sub-items of one geometry never nest.
  if (!f || f->kind != FrameKind::Geometry || !f->item) {
    report(specific::kNothingOpen, "no geometry is open", routine);
    return;
  }
  // Other kinds of geometry can be opened too, but only items with shell data have faces,
  // vertices, edges and regions.
  ShellData* s = shellDataOf(f->item);
  if (!s) {
    report(specific::kWrongKind, "the open geometry is not a shell or mesh", routine);
    return;
  }
  // Regions keep this default and accept any number, since a region is just a label stored per
  // face. Faces and vertices are checked against the current counts. An edge needs two existing
  // points, but nothing here checks that a face joins them.
  bool ok = true;
  if (kind == FrameKind::Face) ok = a >= 0 && a < s->faceCount();
  else if (kind == FrameKind::Vertex) ok = a >= 0 && a < s->pointCount();
  else if (kind == FrameKind::Edge) ok = a >= 0 && b >= 0 && a < s->pointCount() && b < s->pointCount();
  if (!ok) {
    report(specific::kBadArgument, "index out of range", routine);
    return;
  }
  // The new frame inherits segment and item from the geometry frame, so setters can reach the item
  // from the top frame alone.
  os.push(kind, f->seg, f->item, a, b);
}

// Closes the innermost frame when it has the expected kind. Otherwise it still tries to close one
// of that kind further down, and reports an error either way.
void popFrame(FrameKind kind, const char* routine) {
  OpenStack& os = Database::get().open();
  const OpenFrame* top = os.top();
  if (top && top->kind == kind) {
    os.pop(kind);
    return;
  }
  // A false result means no such frame was open. A true result means one was closed although other
  // items were still open above it, for example closing the geometry while one of its faces is
  // open.
  if (!os.pop(kind))
    reportError(category::kOpenClose, specific::kNothingOpen, kError, "nothing of that kind is open", routine);
  else
    reportError(category::kOpenClose, specific::kWrongKind, kError, "closed an item that was not innermost", routine);
}

}  // namespace

extern "C" {

// ---- open sub-items -------------------------------------------------------------------------------

void ZC_Open_Geometry(ZC_KEY key) ZC_GUARDED {
  Item* item = geom::find(key, "ZC_Open_Geometry");
  if (!item) return;
  // References are let in as well, although isGeometry() does not cover them.
  if (!item->isGeometry() && item->kind != Kind::Reference) {
    report(specific::kWrongKind, "key is not geometry", "ZC_Open_Geometry");
    return;
  }
  // The item's owner becomes the segment of this frame, and sub-item frames copy it from here.
  Database::get().open().push(FrameKind::Geometry, item->owner, item);
} ZC_FAILS()
void ZC_Close_Geometry(void) ZC_GUARDED { popFrame(FrameKind::Geometry, "ZC_Close_Geometry"); } ZC_FAILS()
void ZC_Open_Face(int face) ZC_GUARDED { pushSubFrame(FrameKind::Face, face, 0, "ZC_Open_Face"); } ZC_FAILS()
void ZC_Close_Face(void) ZC_GUARDED { popFrame(FrameKind::Face, "ZC_Close_Face"); } ZC_FAILS()
void ZC_Open_Vertex(int v) ZC_GUARDED { pushSubFrame(FrameKind::Vertex, v, 0, "ZC_Open_Vertex"); } ZC_FAILS()
void ZC_Close_Vertex(void) ZC_GUARDED { popFrame(FrameKind::Vertex, "ZC_Close_Vertex"); } ZC_FAILS()
void ZC_Open_Edge(int a, int b) ZC_GUARDED { pushSubFrame(FrameKind::Edge, a, b, "ZC_Open_Edge"); } ZC_FAILS()
void ZC_Close_Edge(void) ZC_GUARDED { popFrame(FrameKind::Edge, "ZC_Close_Edge"); } ZC_FAILS()
void ZC_Open_Region(int region) ZC_GUARDED {
  // No range check applies to the region number, so a region can be opened before any face belongs
  // to it. ZC_Set_Faces then puts faces into it.
  pushSubFrame(FrameKind::Region, region, 0, "ZC_Open_Region");
} ZC_FAILS()
void ZC_Close_Region(void) ZC_GUARDED { popFrame(FrameKind::Region, "ZC_Close_Region"); } ZC_FAILS()

void ZC_Open_LOD(int level) ZC_GUARDED {
  const char* routine = "ZC_Open_LOD";
  OpenStack& os = Database::get().open();
  const OpenFrame* f = os.top();
  // Only an open shell qualifies. A mesh is reported like an empty stack, because asShell is asked
  // here and not shellDataOf.
  ShellItem* shell = f && f->kind == FrameKind::Geometry ? asShell(f->item) : nullptr;
  if (!shell) {
    report(specific::kNothingOpen, "no shell is open", routine);
    return;
  }
  if (level < 0) {
    report(specific::kBadArgument, "negative level", routine);
    return;
  }
  // Taken by reference, so that the segment created below is stored in the shell's own slot for
  // this level.
  std::unique_ptr<Segment>& lod = shell->lod(level);
  // The segment of a level is created on first opening and reused afterwards, so reopening level 2
  // continues with what was put there before. The shell owns it; the database is only told that it
  // exists outside the normal tree.
  if (!lod) {
    lod = std::make_unique<Segment>();
    Database::get().registerDetached(*lod);
  }
  // The frame holds a plain pointer to the segment, with the shell as its item and the level as
  // its index.
  os.push(FrameKind::LOD, lod.get(), shell, level);
} ZC_FAILS()
void ZC_Close_LOD(void) ZC_GUARDED { popFrame(FrameKind::LOD, "ZC_Close_LOD"); } ZC_FAILS()

void ZC_Set_Normal(float x, float y, float z) ZC_GUARDED {
  const char* routine = "ZC_Set_Normal";
  const OpenFrame* f = Database::get().open().top();
  // The item is tested before the kind, so f is known to be non-null whenever the kind is read in
  // the next condition.
  ShellData* s = f && f->item ? shellDataOf(f->item) : nullptr;
  if (!s || (f->kind != FrameKind::Vertex && f->kind != FrameKind::Face)) {
    report(specific::kNothingOpen, "no vertex or face is open", routine);
    return;
  }
  float n[3] = {x, y, z};
  std::string why;
  // Checked before editExtras(), so a refused normal leaves the shell's data untouched.
  if (!validateNormals(1, n, why)) {
    report(specific::kBadArgument, why, routine);
    return;
  }
  ShellExtras& e = s->editExtras();
  if (f->kind == FrameKind::Vertex) {
    // The arrays may still be empty; they have to be sized before the indexed write. Vertex 4 then
    // takes floats 12 to 14.
    s->ensureVertexNormals();
    std::copy_n(n, 3, &e.vertexNormals[3 * f->a]);
    // The flag tells a normal set by the caller from a filler entry. Without it
    // ZC_MShow_Vertex_Normals would show this vertex as zero.
    e.vertexNormalSet[f->a] = 1;
  } else {
    s->ensureFaceNormals();
    std::copy_n(n, 3, &e.faceNormals[3 * f->a]);
    e.faceNormalSet[f->a] = 1;
  }
  // Called after the data has changed, as in all the setters here; a refused call returns earlier
  // and does not count as a change.
  geom::touched(*f->item);
} ZC_FAILS()

void ZC_Show_Net_Normal(float* x, float* y, float* z) ZC_GUARDED {
  const OpenFrame* f = Database::get().open().top();
  ShellData* s = f && f->item ? shellDataOf(f->item) : nullptr;
  // Stays zero when nothing suitable is open, so the outputs are written in every case and never
  // keep stale values.
  float n[3] = {0, 0, 0};
  if (!s || (f->kind != FrameKind::Vertex && f->kind != FrameKind::Face)) {
    report(specific::kNothingOpen, "no vertex or face is open", "ZC_Show_Net_Normal");
  } else if (f->kind == FrameKind::Vertex) {
    // Unlike ZC_MShow_Vertex_Normals, this asks for the net normal, so it does not depend on the
    // caller having set one for this vertex.
    s->netVertexNormal(f->a, n);
  } else {
    s->faceNormal(f->a, n);
  }
  if (x) *x = n[0];
  if (y) *y = n[1];
  if (z) *z = n[2];
} ZC_FAILS()

void ZC_Set_Region(int region) ZC_GUARDED {
  const OpenFrame* f = nullptr;
  // Gives back the shell data and, through f, the open face's frame. With a null result f must not
  // be used, hence the return that follows.
  ShellData* s = geom::openSubItem(FrameKind::Face, "ZC_Set_Region", &f);
  if (!s) return;
  // Makes sure there is an entry for the face before it is indexed.
  s->ensureFaceRegions();
  s->editExtras().faceRegion[f->a] = region;
  geom::touched(*f->item);
} ZC_FAILS()

void ZC_Show_Region(int* region) ZC_GUARDED {
  const OpenFrame* f = nullptr;
  ShellData* s = geom::openSubItem(FrameKind::Face, "ZC_Show_Region", &f);
  if (!region) return;
  // Reading does not create the region array. A face beyond its end, or a shell without regions,
  // shows as region 0, and so does a call with no face open.
  const std::vector<int>* regions = s ? &s->extras().faceRegion : nullptr;
  *region = regions && f->a < static_cast<int>(regions->size()) ? (*regions)[f->a] : 0;
} ZC_FAILS()

void ZC_Set_Faces(int first, int count) ZC_GUARDED {
  const char* routine = "ZC_Set_Faces";
  const OpenFrame* f = nullptr;
  ShellData* s = geom::openSubItem(FrameKind::Region, routine, &f);
  // Here the open item is a region and the faces come as arguments, the reverse of ZC_Set_Region.
  if (!s || !checkRange(first, count, s->faceCount(), "face", routine)) return;
  s->ensureFaceRegions();
  // The region number is the index of the open frame. With region 7 open, first 2 and count 3
  // label faces 2, 3 and 4 with 7, replacing whatever region they had.
  std::fill_n(s->editExtras().faceRegion.begin() + first, count, f->a);
  geom::touched(*f->item);
} ZC_FAILS()

void ZC_Show_Region_Range(ZC_KEY key, int* lo, int* hi) ZC_GUARDED {
  // Both ends read 0 when the key has no shell data.
  int l = 0, h = 0;
  if (ShellData* s = geom::findShellData(key, "ZC_Show_Region_Range")) s->regionRange(l, h);
  if (lo) *lo = l;
  if (hi) *hi = h;
} ZC_FAILS()

void ZC_MSet_Face_Regions(ZC_KEY key, int first, int count, const int* regions) ZC_GUARDED {
  const char* routine = "ZC_MSet_Face_Regions";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  // The range is checked first, so count cannot be negative in the lines below.
  if (!s || !checkRange(first, count, s->faceCount(), "face", routine)) return;
  // The report call returns nothing, so a void function can return it directly; this form reports
  // and leaves in one statement. A null list is accepted when count is 0.
  if (count > 0 && !regions) return report(specific::kBadArgument, "missing regions", routine);
  s->ensureFaceRegions();
  std::copy_n(regions, count, s->editExtras().faceRegion.begin() + first);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MShow_Region_Faces_Count(ZC_KEY key, int region, int* count) ZC_GUARDED {
  ShellData* s = geom::findShellData(key, "ZC_MShow_Region_Faces_Count");
  // Gives the number of ints that the faces array of ZC_MShow_Region_Faces must hold. It gathers
  // the full list to get that number.
  if (count) *count = s ? static_cast<int>(s->regionFaces(region).size()) : 0;
} ZC_FAILS()

void ZC_MShow_Region_Faces(ZC_KEY key, int region, int* count, int* faces) ZC_GUARDED {
  ShellData* s = geom::findShellData(key, "ZC_MShow_Region_Faces");
  // No capacity is passed in, so the caller must provide room for the whole list. Passing null for
  // faces gives the count alone.
  std::vector<int> f = s ? s->regionFaces(region) : std::vector<int>();
  if (count) *count = static_cast<int>(f.size());
  if (faces) std::copy(f.begin(), f.end(), faces);
} ZC_FAILS()

// ---- shells ----------------------------------------------------------------------------------------

[[gnu::hot]] ZC_KEY ZC_Insert_Shell(int pc, const float* pts, int flen, const int* faces) ZC_GUARDED {
  // A null result has already been reported by makeShell, so only the key -1 is left to return.
  auto s = makeShell(pc, pts, flen, faces, "ZC_Insert_Shell");
  return s ? geom::insert(s.release(), "ZC_Insert_Shell") : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_QInsert_Shell(const char* segment, int pc, const float* pts, int flen,
                        const int* faces) ZC_GUARDED {
  // The arrays are checked before the segment is used, so a bad shell is refused without touching
  // the segment.
  auto s = makeShell(pc, pts, flen, faces, "ZC_QInsert_Shell");
  return s ? geom::insertAt(segment, std::move(s), "ZC_QInsert_Shell") : -1;
} ZC_FAILS(-1)

void ZC_Show_Shell_Size(ZC_KEY key, int* pc, int* flen) ZC_GUARDED {
  const ShellData* s = geom::findShellData(key, "ZC_Show_Shell_Size");
  if (pc) *pc = s ? s->pointCount() : 0;
  if (flen) *flen = s ? s->faceListLength() : 0;
} ZC_FAILS()

void ZC_Show_Shell(ZC_KEY key, int* pc, float* pts, int* flen, int* faces) ZC_GUARDED {
  const ShellData* s = geom::findShellData(key, "ZC_Show_Shell");
  // The sizes are written even when the key is not found, as 0. A caller can pass null arrays
  // first to learn the sizes and call again with buffers of 3 * pc floats and flen ints.
  if (pc) *pc = s ? s->pointCount() : 0;
  if (flen) *flen = s ? s->faceListLength() : 0;
  if (!s) return;
  if (pts) std::copy(s->points.begin(), s->points.end(), pts);
  if (faces) std::copy(s->faces.begin(), s->faces.end(), faces);
} ZC_FAILS()

void ZC_Show_Shell_Face_Count(ZC_KEY key, int* count) ZC_GUARDED {
  const ShellData* s = geom::findShellData(key, "ZC_Show_Shell_Face_Count");
  if (count) *count = s ? s->faceCount() : 0;
} ZC_FAILS()

void ZC_Show_Partial_Shell(ZC_KEY key, int offset, int count, float* pts) ZC_GUARDED {
  const char* routine = "ZC_Show_Partial_Shell";
  const ShellData* s = geom::findShellData(key, routine);
  if (!s || !checkRange(offset, count, s->pointCount(), "point", routine)) return;
  // Offset and count are in points: offset 2 with count 3 copies floats 6 to 14. The offset is
  // widened before the multiplication.
  if (pts) std::copy_n(s->points.begin() + 3 * ptrdiff_t(offset), 3 * size_t(count), pts);
} ZC_FAILS()

void ZC_Show_Shell_Face(ZC_KEY key, int face, int* count, int* vertices) ZC_GUARDED {
  const char* routine = "ZC_Show_Shell_Face";
  // Set before anything can fail, so every early return leaves a count of 0.
  if (count) *count = 0;
  const ShellData* s = geom::findShellData(key, routine);
  if (!s || !checkRange(face, 1, s->faceCount(), "face", routine)) return;
  // A face is stored as its vertex count followed by that many indices. In the list 3 0 1 2 4 0 2
  // 3 4, face 1 starts at position 4, so n is 4 and its vertices are 0 2 3 4. The list length is
  // 9, leaving 9 - 4 - 1 = 4 entries, which just fits.
  const int at = s->faceStart(face);
  const int n = at < 0 ? 0 : s->faces[size_t(at)];
  if (n <= 0 || n > s->faceListLength() - at - 1) return;  // a list changed in place behind the index
  if (count) *count = n;
  if (vertices) std::copy_n(s->faces.begin() + at + 1, n, vertices);
} ZC_FAILS()

void ZC_Edit_Shell_Points(ZC_KEY key, int offset, int del, int ins, const float* pts) ZC_GUARDED {
  const char* routine = "ZC_Edit_Shell_Points";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  // A mesh has rows * columns points. Replacing points one for one keeps that true, so only an
  // edit that changes the number is refused.
  if (item->kind == Kind::Mesh && del != ins) return report(specific::kWrongKind, "a mesh keeps its size", routine);
  // Only the deleted range is checked against the points. Offset equal to the point count with del
  // 0 appends; on a shell of 8 points, offset 2, del 3 and ins 1 leave 6.
  if (!checkRange(offset, del, s->pointCount(), "point", routine)) return;
  std::string why;
  if (ins < 0 || !validatePoints(ins, pts, why))
    return report(specific::kBadArgument, ins < 0 ? "negative insert count" : why, routine);
  // The edit fills these maps, and followEdit uses them afterwards for whatever else refers to the
  // old numbering. Keep the order: edit, follow, touched.
  ShellData::EditMaps maps;
  s->editPoints(offset, del, ins, pts, &maps);
  geom::followEdit(*item, maps);
  geom::touched(*item);
} ZC_FAILS()

void ZC_Edit_Shell_Faces(ZC_KEY key, int offset, int del, int insLength, const int* list) ZC_GUARDED {
  const char* routine = "ZC_Edit_Shell_Faces";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (item->kind == Kind::Mesh) return report(specific::kWrongKind, "a mesh's faces follow its rows", routine);
  // Offset and del count faces, whereas insLength counts ints of the face list. Inserting one
  // triangle therefore needs insLength 4: the count 3 and its three indices.
  if (!checkRange(offset, del, s->faceCount(), "face", routine)) return;
  std::string why;
  // The new faces are checked against the shell's points as they are now, so points that the faces
  // need have to be inserted first.
  if (!validateFaceList(s->pointCount(), insLength, list, why)) return report(specific::kBadArgument, why, routine);
  // A leading hole would attach to the face before the edit: refused like any hole without a face.
  ShellData::EditMaps maps;
  s->editFaces(offset, del, insLength, list, &maps);
  geom::followEdit(*item, maps);
  geom::touched(*item);
} ZC_FAILS()

void ZC_Delete_Specific_Shell_Faces(ZC_KEY key, int count, const int* faces) ZC_GUARDED {
  const char* routine = "ZC_Delete_Specific_Shell_Faces";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (item->kind == Kind::Mesh) return report(specific::kWrongKind, "a mesh's faces follow its rows", routine);
  // A null list is fine with count 0, which builds an empty vector below and deletes nothing.
  if (count < 0 || (count > 0 && !faces)) return report(specific::kBadArgument, "bad face list", routine);
  ShellData::EditMaps maps;
  // The indices are copied and handed over as one set, so they all refer to the numbering before
  // the deletion. Deleting one at a time would shift the later ones.
  s->deleteFaces(std::vector<int>(faces, faces + count), &maps);
  geom::followEdit(*item, maps);
  geom::touched(*item);
} ZC_FAILS()

void ZC_Delete_Specific_Shell_Points(ZC_KEY key, int count, const int* points) ZC_GUARDED {
  const char* routine = "ZC_Delete_Specific_Shell_Points";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  // Stricter than ZC_Edit_Shell_Points: deleting can only shrink the item, so meshes are refused
  // outright.
  if (item->kind == Kind::Mesh) return report(specific::kWrongKind, "a mesh keeps its size", routine);
  if (count < 0 || (count > 0 && !points)) return report(specific::kBadArgument, "bad point list", routine);
  ShellData::EditMaps maps;
  // As with faces, all the numbers are taken together in the numbering before the call.
  s->deletePoints(std::vector<int>(points, points + count), &maps);
  geom::followEdit(*item, maps);
  geom::touched(*item);
} ZC_FAILS()

void ZC_Show_Geometry_Pointer(ZC_KEY key, const char* type, void* pointer) ZC_GUARDED {
  const char* routine = "ZC_Show_Geometry_Pointer";
  if (!pointer) return;
  // Stays null when the key or the type does not match, and is still stored, so the caller never
  // keeps an old pointer.
  const void* result = nullptr;
  Item* item = geom::find(key, routine);
  std::string t = type ? type : "";
  if (item) {
    // The result points into the item's own storage and no copy is made. The caller does not own
    // it, and an edit that reallocates the array leaves it dangling.
    if (ShellData* s = shellDataOf(item)) {
      if (t == "points") result = s->points.data();
      else if (t == "face list") result = s->faces.data();
    } else if (PointsItem* p = asPoints(item)) {
      if (t == "points") result = p->d.points.data();
    } else if (ImageItem* im = asImage(item)) {
      if (t == "grayscale rasters" || t == "rasters") result = im->d.pixels();
    }
    // An empty array can also lead here, since data() of an empty vector may be null.
    if (!result) report(specific::kWrongKind, "no \"" + t + "\" data in that item", routine);
  }
  // The caller passes the address of its own typed pointer, such as a const float*, as a plain
  // void*. Copying the bytes stores the value without writing through a pointer of another type.
  std::memcpy(pointer, &result, sizeof result);
} ZC_FAILS()

// ---- per-vertex and per-face data -------------------------------------------------------------

void ZC_MSet_Vertex_Normals(ZC_KEY key, int first, int count, const float* normals) ZC_GUARDED {
  const char* routine = "ZC_MSet_Vertex_Normals";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  std::string why;
  // The null test comes first so that the validator does not read a missing array. In that case
  // why stays empty, which is how the report below picks its text.
  if ((count > 0 && !normals) || !validateNormals(count, normals, why))
    return report(specific::kBadArgument, why.empty() ? "missing normals" : why, routine);
  ShellExtras& x = s->editExtras();
  // Only valid when the range covers every vertex, because assign sets the size of the array to
  // exactly what is passed.
  if (x.vertexNormals.empty() && first == 0 && count == s->pointCount()) {
    // All of them at once: no zeros written first.
    x.vertexNormals.assign(normals, normals + 3 * size_t(count));
    // The flags have to be filled along with the normals; both arrays are read together by vertex
    // number.
    x.vertexNormalSet.assign(size_t(count), 1);
  } else {
    // In a partial update, vertices outside the range keep their old normals and flags.
    s->ensureVertexNormals();
    std::copy_n(normals, 3 * count, x.vertexNormals.begin() + 3 * first);
    std::fill_n(x.vertexNormalSet.begin() + first, count, 1);
  }
  geom::touched(*item);
} ZC_FAILS()

void ZC_MShow_Vertex_Normals(ZC_KEY key, int first, int count, float* normals) ZC_GUARDED {
  const char* routine = "ZC_MShow_Vertex_Normals";
  ShellData* s = geom::findShellData(key, routine);
  if (!s || !normals || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  const ShellExtras& x = s->extras();
  for (int i = 0; i < count; ++i) {
    int v = first + i;
    // The flag array can be empty or shorter than the point count, so its size is tested before
    // the index. A vertex without its own normal gives 0 0 0; use the net form to get a usable
    // direction.
    bool set = v < static_cast<int>(x.vertexNormalSet.size()) && x.vertexNormalSet[v];
    for (int k = 0; k < 3; ++k) normals[3 * i + k] = set ? x.vertexNormals[3 * v + k] : 0.f;
  }
} ZC_FAILS()

void ZC_MShow_Net_Vertex_Normals(ZC_KEY key, int first, int count, float* normals) ZC_GUARDED {
  const char* routine = "ZC_MShow_Net_Vertex_Normals";
  ShellData* s = geom::findShellData(key, routine);
  if (!s || !normals || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  std::vector<float> all;
  // Normals are worked out for the whole shell even when a single vertex is wanted. Ask for a
  // range in one call; looping over the vertices repeats the full work each time.
  s->netVertexNormals(all);
  std::copy_n(all.begin() + 3 * first, 3 * count, normals);
} ZC_FAILS()

void ZC_MSet_Vertex_Parameters(ZC_KEY key, int first, int count, int width, const float* params) ZC_GUARDED {
  const char* routine = "ZC_MSet_Vertex_Parameters";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  // One width holds for the whole shell. The caller's array has count * width floats, so 4
  // vertices of width 2 need 8.
  if (width < 1 || width > 3 || (count > 0 && !params))
    return report(specific::kBadArgument, "parameters need a width of 1 to 3", routine);
  if (!checkFinite(params, long(count) * width, routine)) return;
  ShellExtras& x = s->editExtras();
  // The array is replaced as a whole here. The same width falls to the other branch, which writes
  // into the existing array.
  if (x.parameterWidth != width && first == 0 && count == s->pointCount()) {
    // A new width for every vertex: no zeros written first.
    x.parameterWidth = width;
    x.parameters.assign(params, params + size_t(count) * width);
  } else {
    // Changing the width for part of the vertices drops the parameters of all the others. Going
    // from 2 to 3 on a shell of 8 vertices with first 0 and count 4 leaves vertices 4 to 7 at
    // zero.
    if (x.parameterWidth != width) {
      // A new width starts a fresh array; values of the old width would be misread.
      x.parameterWidth = width;
      x.parameters.assign(size_t(s->pointCount()) * width, 0.f);
    }
    // Vertex v starts at v * width, so this offset is right only once the array has the new width.
    std::copy_n(params, count * width, x.parameters.begin() + size_t(first) * width);
  }
  geom::touched(*item);
} ZC_FAILS()

void ZC_MShow_Vertex_Parameter_Size(ZC_KEY key, int* count, int* width) ZC_GUARDED {
  ShellData* s = geom::findShellData(key, "ZC_MShow_Vertex_Parameter_Size");
  // A width of 0 stands for no parameters, and then both outputs are 0 even though the shell has
  // points.
  bool any = s && s->extras().parameterWidth > 0;
  if (count) *count = any ? s->pointCount() : 0;
  if (width) *width = any ? s->extras().parameterWidth : 0;
} ZC_FAILS()

void ZC_MShow_Vertex_Parameters(ZC_KEY key, int first, int count, int* width, float* params) ZC_GUARDED {
  const char* routine = "ZC_MShow_Vertex_Parameters";
  ShellData* s = geom::findShellData(key, routine);
  // Written before the other checks, so the width can be asked for with a null params. A shell
  // without parameters gives width 0 and no report.
  if (width) *width = s ? s->extras().parameterWidth : 0;
  if (!s || !params || s->extras().parameterWidth == 0 || !checkRange(first, count, s->pointCount(), "vertex", routine))
    return;
  const ShellExtras& x = s->extras();
  std::copy_n(x.parameters.begin() + size_t(first) * x.parameterWidth, size_t(count) * x.parameterWidth, params);
} ZC_FAILS()

namespace {

// Shared by the by-value and by-index setters. By value, values holds three floats per vertex; by
// index, one. The same colours go to every target named in targets.
void setVertexColors(ZC_KEY key, const char* targets, int first, int count, const float* values, bool byIndex,
                     const char* routine) {
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  int mask = geom::colorTargets(targets);
  if (!mask) return report(specific::kBadOptionText, "no colour target named", routine);
  // Two different failures meet here. A missing array skips checkFinite and is reported inside the
  // block; a value that is not finite has been reported by checkFinite already, so the block only
  // returns.
  if ((count > 0 && !values) || !checkFinite(values, long(count) * (byIndex ? 1 : 3), routine)) {
    if (count > 0 && !values) report(specific::kBadArgument, "missing values", routine);
    return;
  }
  // The whole range per target at once, as setting each vertex would leave it.
  for (int t = 0; t < kTargetCount; ++t) {
    // Bit t of the mask selects target t, so mask 5 colours targets 0 and 2. An empty range is
    // skipped so that it does not create the arrays.
    if (!(mask & (1 << t)) || count == 0) continue;
    ColorArray& c = s->editExtras().vertexColors[t];
    // The first colour of a target sizes its arrays for all vertices, not just for this range.
    if (c.kind.empty()) c.resize(size_t(s->pointCount()));
    // The kind decides which of the two arrays counts for a vertex. Setting an index over a value
    // leaves the old rgb floats in place, but readers go by the kind and no longer show them.
    std::fill_n(c.kind.begin() + first, count, byIndex ? ColorArray::kIndex : ColorArray::kValue);
    if (byIndex) std::copy_n(values, count, c.index.begin() + first);
    else std::copy_n(values, 3 * size_t(count), c.rgb.begin() + 3 * size_t(first));
  }
  geom::touched(*item);
}

// Reading needs exactly one target, so the lowest set bit wins: mask 6 gives target 1. Text that
// names no target gives -1, which the callers treat as nothing to show.
int singleTarget(const char* text) {
  int mask = geom::colorTargets(text);
  for (int t = 0; t < kTargetCount; ++t)
    if (mask & (1 << t)) return t;
  return -1;
}

// Checks the colour space for the by-value setters, ignoring case. A null name is refused like an
// unknown one.
bool rgbSpace(const char* space, const char* routine) {
  if (space && EqualsIgnoreCase(space, "rgb")) return true;
  report(specific::kUnsupported, "only the \"rgb\" colour space is known", routine);
  return false;
}

}  // namespace

// The colour space is checked before the key, so an unsupported space is reported even when the
// key is wrong as well.
void ZC_MSet_Vertex_Colors_By_Value(ZC_KEY key, const char* targets, int first, const char* space, int count,
                                    const float* values) ZC_GUARDED {
  if (!rgbSpace(space, "ZC_MSet_Vertex_Colors_By_Value")) return;
  setVertexColors(key, targets, first, count, values, false, "ZC_MSet_Vertex_Colors_By_Value");
} ZC_FAILS()

void ZC_MSet_Vertex_Colors_By_FIndex(ZC_KEY key, const char* targets, int first, int count,
                                     const float* indices) ZC_GUARDED {
  // The indices are floats and are stored without rounding.
  setVertexColors(key, targets, first, count, indices, true, "ZC_MSet_Vertex_Colors_By_FIndex");
} ZC_FAILS()

void ZC_MShow_Vertex_Colors_By_Value(ZC_KEY key, const char* target, int first, int count,
                                     float* values) ZC_GUARDED {
  const char* routine = "ZC_MShow_Vertex_Colors_By_Value";
  ShellData* s = geom::findShellData(key, routine);
  int t = singleTarget(target);
  // A target that names nothing makes the call return here and leaves values unwritten, unlike a
  // vertex without a colour, which gives zeros.
  if (!s || !values || t < 0 || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  const ColorArray& c = s->extras().vertexColors[t];
  for (int i = 0; i < count; ++i) {
    int v = first + i;
    // A vertex coloured by index also shows as 0 0 0, because its rgb entry is not the one in use.
    // Black set by value cannot be told from it in this output.
    bool set = v < static_cast<int>(c.kind.size()) && c.kind[v] == ColorArray::kValue;
    for (int k = 0; k < 3; ++k) values[3 * i + k] = set ? c.rgb[3 * v + k] : 0.f;
  }
} ZC_FAILS()

void ZC_MShow_Vertex_Colors_By_FInd(ZC_KEY key, const char* target, int first, int count,
                                    float* indices) ZC_GUARDED {
  const char* routine = "ZC_MShow_Vertex_Colors_By_FInd";
  ShellData* s = geom::findShellData(key, routine);
  int t = singleTarget(target);
  if (!s || !indices || t < 0 || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  const ColorArray& c = s->extras().vertexColors[t];
  for (int i = 0; i < count; ++i) {
    int v = first + i;
    // The counterpart for indices: vertices coloured by value, or not at all, read 0.
    indices[i] = v < static_cast<int>(c.kind.size()) && c.kind[v] == ColorArray::kIndex ? c.index[v] : 0.f;
  }
} ZC_FAILS()

void ZC_MSet_Face_Colors_By_Value(ZC_KEY key, const char* targets, int first, const char* space, int count,
                                  const float* values) ZC_GUARDED {
  const char* routine = "ZC_MSet_Face_Colors_By_Value";
  (void)targets;  // faces are the only target of face colours
  if (!rgbSpace(space, routine)) return;
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s || !checkRange(first, count, s->faceCount(), "face", routine)) return;
  if (count > 0 && !values) return report(specific::kBadArgument, "missing values", routine);
  // The whole array is checked before the first face is coloured, so a bad value late in the list
  // does not leave the earlier faces changed.
  if (!checkFinite(values, 3L * count, routine)) return;
  for (int i = 0; i < count; ++i) geom::setFaceColor(*s, first + i, values + 3 * i);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MSet_Vertex_Visibilities(ZC_KEY key, int first, int count, const char* settings) ZC_GUARDED {
  const char* routine = "ZC_MSet_Vertex_Visibilities";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s || !checkRange(first, count, s->pointCount(), "vertex", routine)) return;
  if (count > 0 && !settings) return report(specific::kBadArgument, "missing settings", routine);
  // Any nonzero char means visible. The character '0' is nonzero and so counts as visible too.
  for (int i = 0; i < count; ++i) geom::setVertexVisibility(*s, first + i, settings[i] != 0);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MSet_Specific_Vertex_Vis(ZC_KEY key, int count, const int* vertices,
                                 const char* settings) ZC_GUARDED {
  const char* routine = "ZC_MSet_Specific_Vertex_Vis";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (count < 0 || (count > 0 && (!vertices || !settings))) return report(specific::kBadArgument, "bad lists", routine);
  // All vertex numbers are checked in a pass of their own before any is applied. One bad number
  // refuses the entire call and leaves the shell as it was.
  for (int i = 0; i < count; ++i)
    if (vertices[i] < 0 || vertices[i] >= s->pointCount()) return report(specific::kBadArgument, "vertex out of range", routine);
  // Settings run parallel to the list: settings[i] belongs to vertices[i]. If a vertex is listed
  // twice, its settings are applied in list order.
  for (int i = 0; i < count; ++i) geom::setVertexVisibility(*s, vertices[i], settings[i] != 0);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MSet_Specific_Edge_Vis(ZC_KEY key, int count, const int* v1, const int* v2,
                               const char* settings) ZC_GUARDED {
  const char* routine = "ZC_MSet_Specific_Edge_Vis";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (count < 0 || (count > 0 && (!v1 || !v2 || !settings))) return report(specific::kBadArgument, "bad lists", routine);
  int n = s->pointCount();
  // Only the end points are checked; that each pair is an edge of some face is not tested here.
  for (int i = 0; i < count; ++i)
    if (v1[i] < 0 || v1[i] >= n || v2[i] < 0 || v2[i] >= n)
      return report(specific::kBadArgument, "vertex out of range", routine);
  for (int i = 0; i < count; ++i) geom::setEdgeVisibility(*s, v1[i], v2[i], settings[i] != 0);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MSet_Specific_Face_Vis(ZC_KEY key, int count, const int* faces, const char* settings) ZC_GUARDED {
  const char* routine = "ZC_MSet_Specific_Face_Vis";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (count < 0 || (count > 0 && (!faces || !settings))) return report(specific::kBadArgument, "bad lists", routine);
  // Faces are counted by number, not by position in the face list.
  int n = s->faceCount();
  for (int i = 0; i < count; ++i)
    if (faces[i] < 0 || faces[i] >= n) return report(specific::kBadArgument, "face out of range", routine);
  for (int i = 0; i < count; ++i) geom::setFaceVisibility(*s, faces[i], settings[i] != 0);
  geom::touched(*item);
} ZC_FAILS()

// ---- meshes ----------------------------------------------------------------------------------------

ZC_KEY ZC_Insert_Mesh(int rows, int columns, const float* points) ZC_GUARDED {
  const char* routine = "ZC_Insert_Mesh";
  std::string why;
  // The product is formed as a long before it is compared. The limit is INT32_MAX / 3 = 715827882
  // points, so the float count, three per point, still fits an int.
  if (rows < 1 || columns < 1 || long(rows) * columns > INT32_MAX / 3)
    return report(specific::kBadArgument, "a mesh needs rows and columns", routine), -1;
  // The comma lets one statement report and then return -1, since report itself gives no value.
  if (!validatePoints(rows * columns, points, why)) return report(specific::kBadArgument, why, routine), -1;
  auto m = std::make_unique<MeshItem>(Kind::Mesh);
  m->d.rows = rows;
  m->d.columns = columns;
  // Points are stored row by row: in a mesh with 5 columns, the point at row 1, column 2 is number
  // 7.
  m->d.shell.points.assign(points, points + 3 * size_t(rows) * columns);
  // Needs rows and columns in place, so it comes after they are stored. From here on the shell
  // functions that take a key can work on the mesh too.
  buildMeshFaces(m->d);
  return geom::insert(std::move(m), routine);
} ZC_FAILS(-1)

void ZC_Show_Mesh_Size(ZC_KEY key, int* rows, int* columns) ZC_GUARDED {
  MeshItem* m = nullptr;
  if (Item* i = geom::find(key, "ZC_Show_Mesh_Size")) {
    m = asMesh(i);
    if (!m) report(specific::kWrongKind, "key is not a mesh", "ZC_Show_Mesh_Size");
  }
  // A wrong kind is reported above, but the sizes are still written, as 0.
  if (rows) *rows = m ? m->d.rows : 0;
  if (columns) *columns = m ? m->d.columns : 0;
} ZC_FAILS()

void ZC_Show_Mesh(ZC_KEY key, int* rows, int* columns, float* points) ZC_GUARDED {
  MeshItem* m = nullptr;
  if (Item* i = geom::find(key, "ZC_Show_Mesh")) {
    m = asMesh(i);
    if (!m) report(specific::kWrongKind, "key is not a mesh", "ZC_Show_Mesh");
  }
  if (rows) *rows = m ? m->d.rows : 0;
  if (columns) *columns = m ? m->d.columns : 0;
  // The array must hold 3 * rows * columns floats. Call once with null points to learn the size.
  if (m && points) std::copy(m->d.shell.points.begin(), m->d.shell.points.end(), points);
} ZC_FAILS()

void ZC_Edit_Mesh(ZC_KEY key, int row, int column, int rows, int columns, const float* points) ZC_GUARDED {
  const char* routine = "ZC_Edit_Mesh";
  Item* i = geom::find(key, routine);
  MeshItem* m = asMesh(i);
  if (!m) {
    if (i) report(specific::kWrongKind, "key is not a mesh", routine);
    return;
  }
  std::string why;
  // Both ranges are checked before the points, which keeps rows * columns within the size of the
  // mesh when it is used as a count below.
  if (!checkRange(row, rows, m->d.rows, "row", routine) || !checkRange(column, columns, m->d.columns, "column", routine))
    return;
  if (!validatePoints(rows * columns, points, why)) return report(specific::kBadArgument, why, routine);
  // The patch is packed tightly, while the mesh rows are longer, so each row is copied on its own.
  // With 5 mesh columns, row 1, column 2 and a patch of 2 by 3, the rows land at points 7 and 12,
  // floats 21 and 36; the second is read from float 9 of the input.
  for (int r = 0; r < rows; ++r)
    std::copy_n(points + 3 * size_t(r) * columns, 3 * columns,
                m->d.shell.points.begin() + 3 * (size_t(row + r) * m->d.columns + column));
  geom::touched(*m);
} ZC_FAILS()

}  // extern "C"

// ---- C++ forms that take the caller's arrays ------------------------------------------------------

ZC_KEY ZC_Insert_Shell(std::vector<float>&& points, std::vector<int>&& faces) ZC_GUARDED {
  // This overload takes over the caller's vectors instead of copying them. It stands outside the
  // extern "C" block because functions with C linkage cannot be overloaded.
  const char* routine = "ZC_Insert_Shell";
  // The sizes must fit an int before they are narrowed for checkShell. A length such as 10 is
  // refused because it would leave a point with one value.
  if (points.size() % 3 != 0 || points.size() / 3 > size_t(INT_MAX) || faces.size() > size_t(INT_MAX)) {
    report(specific::kBadArgument, "points need three values each", routine);
    return -1;
  }
  // On failure the caller's vectors are still intact, since nothing has been moved yet.
  if (!checkShell(int(points.size() / 3), points.data(), int(faces.size()), faces.data(), routine)) return -1;
  auto s = std::make_unique<ShellItem>();
  s->d.take(std::move(points), std::move(faces));
  // A vector that was moved from may hold anything valid, so clearing makes sure the caller gets
  // both back empty.
  points.clear();
  faces.clear();
  return geom::insert(std::move(s), routine);
} ZC_FAILS(-1)

void ZC_MSet_Vertex_Normals(ZC_KEY key, std::vector<float>&& normals) ZC_GUARDED {
  const char* routine = "ZC_MSet_Vertex_Normals";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  // Points and normals both hold three floats per vertex, so equal lengths mean one normal for
  // each. There is no partial range in this form.
  if (normals.size() != s->points.size())
    return report(specific::kBadArgument, "one normal per vertex needed", routine);
  std::string why;
  if (!validateNormals(s->pointCount(), normals.data(), why)) return report(specific::kBadArgument, why, routine);
  ShellExtras& x = s->editExtras();
  // Takes the buffer without copying and drops all earlier normals. It follows the validation, so
  // a refused array stays with the caller.
  x.vertexNormals = std::move(normals);
  normals.clear();
  // Every vertex now has its own normal, whatever the flags said before.
  x.vertexNormalSet.assign(size_t(s->pointCount()), 1);
  geom::touched(*item);
} ZC_FAILS()

void ZC_MSet_Vertex_Parameters(ZC_KEY key, int width, std::vector<float>&& params) ZC_GUARDED {
  const char* routine = "ZC_MSet_Vertex_Parameters";
  Item* item = nullptr;
  ShellData* s = geom::findShellData(key, routine, &item);
  if (!s) return;
  if (width < 1 || width > 3) return report(specific::kBadArgument, "parameters need a width of 1 to 3", routine);
  // Multiplied as size_t: 8 vertices of width 2 need exactly 16 values.
  if (params.size() != size_t(s->pointCount()) * size_t(width))
    return report(specific::kBadArgument, "one parameter set per vertex needed", routine);
  if (!checkFinite(params.data(), long(params.size()), routine)) return;
  ShellExtras& x = s->editExtras();
  // Width and array are replaced together, since readers find a vertex at v * width. Parameters of
  // an earlier width are dropped.
  x.parameterWidth = width;
  x.parameters = std::move(params);
  params.clear();
  geom::touched(*item);
} ZC_FAILS()
