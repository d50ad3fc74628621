// C wrappers of the selection calls: argument checks and reports here, the engine in src/select/.
#include "zelvar/zc_select.h"
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "geom/face_list.h"
#include "select/picker.h"
#include "system/errors.h"

#include <new>

#include <cmath>
#include <cstdio>
#include <string>

using namespace zelvar;

namespace {

void bad(const char* routine, const std::string& what) {
  reportError(category::kSelection, specific::kBadArgument, kError, what, routine);
}

// With n at 0 nothing is read and the answer is true, so a null pointer is fine for an empty list.
// One NaN or infinity makes the whole list fail.
bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

std::string text(const char* s) { return s ? s : ""; }

// Common end of the compute calls: the request must be complete before it comes here.
int run(SelectionRequest& req, const char* routine) {
  int n = 0;
  try {
    n = computeSelection(req, routine);
  } catch (const std::bad_alloc&) {
    // The engine may have stored part of the hits before memory ran out. An empty list keeps the
    // query calls from reading a half-built selection.
    currentSelection() = SelectionList();
    reportOutOfMemory(category::kSelection, "selection", routine);
    return 0;
  }
  // Callers test the result as a count, so a negative value from the engine is turned into 0.
  return n < 0 ? 0 : n;
}

int reject(const char* routine, const std::string& what) {
  // A refused call also drops the previous selection. Otherwise a caller that ignores the 0 would
  // go on to read hits from an earlier pick.
  currentSelection() = SelectionList();
  bad(routine, what);
  return 0;
}

bool windowPoints(int count, const float* points, std::vector<Vec3>& out) {
  // The order matters: finite reads through points, so null must be ruled out first. Points are
  // triples, so a count of 2 reads six floats, and the second point starts at index 3.
  if (count < 0 || (count > 0 && !points) || !finite(points, 3 * count)) return false;
  for (int i = 0; i < count; ++i) out.push_back(Vec3::from(points + 3 * i));
  return true;
}

const SelectionHit* hit(const char* routine) {
  const SelectionHit* h = currentSelection().currentHit();
  // The query calls return at once on null and leave their outputs as they were. The pointer leads
  // into the current selection, so it must not be kept past the next compute call.
  if (!h) reportError(category::kSelection, specific::kNotFound, kWarning, "there is no current selection", routine);
  return h;
}

}  // namespace

extern "C" {

int ZC_Compute_Selection(const char* display, const char* start, const char* action, float x,
                         float y) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection";
  // A NaN would make the engine's comparisons fail without a sign, so it is stopped here.
  if (!std::isfinite(x) || !std::isfinite(y)) return reject(r, "the point is not finite");
  SelectionRequest req;
  req.region = Region::Point;
  req.display = text(display), req.start = text(start), req.action = text(action);
  req.x = x, req.y = y;
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Area(const char* display, const char* start, const char* action, float left, float right,
                                 float bottom, float top) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Area";
  float v[4] = {left, right, bottom, top};
  if (!finite(v, 4)) return reject(r, "the rectangle is not finite");
  SelectionRequest req;
  req.region = Region::Area;
  req.display = text(display), req.start = text(start), req.action = text(action);
  // Corners may be given in either order: left 10 and right 2 become left 2 and right 10, so the
  // engine can rely on left not exceeding right.
  req.left = std::fmin(left, right), req.right = std::fmax(left, right);
  req.bottom = std::fmin(bottom, top), req.top = std::fmax(bottom, top);
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Polygon(const char* display, const char* start, const char* action, int count,
                                    const float* points) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Polygon";
  SelectionRequest req;
  // The count is tested before any point is read. Points go straight into the request, which is
  // simply dropped if the check fails.
  if (count < 3 || !windowPoints(count, points, req.points)) return reject(r, "a polygon needs three finite points");
  req.region = Region::Polygon;
  req.display = text(display), req.start = text(start), req.action = text(action);
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Polylin(const char* display, const char* start, const char* action, int count,
                                    const float* points) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Polylin";
  SelectionRequest req;
  // Two points make the shortest polyline, one fewer than a polygon needs.
  if (count < 2 || !windowPoints(count, points, req.points)) return reject(r, "a polyline needs two finite points");
  req.region = Region::Polyline;
  req.display = text(display), req.start = text(start), req.action = text(action);
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Volume(const char* display, const char* start, const char* action, float xmin, float xmax,
                                   float ymin, float ymax, float zmin, float zmax) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Volume";
  float v[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  if (!finite(v, 6)) return reject(r, "the box is not finite");
  SelectionRequest req;
  req.region = Region::Volume;
  req.display = text(display), req.start = text(start), req.action = text(action);
  // The box reuses the rectangle's fields, with x in left and right and y in bottom and top; only
  // z has fields of its own. Each pair is sorted as in the area call.
  req.left = std::fmin(xmin, xmax), req.right = std::fmax(xmin, xmax);
  req.bottom = std::fmin(ymin, ymax), req.top = std::fmax(ymin, ymax);
  req.zmin = std::fmin(zmin, zmax), req.zmax = std::fmax(zmin, zmax);
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Ray(const char* action, const char* start, const float* point,
                                const float* direction) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Ray";
  if (!point || !direction || !finite(point, 3) || !finite(direction, 3)) return reject(r, "bad ray");
  // Only an exact zero is refused. A very short direction passes, and its length goes to the
  // engine unchanged.
  if (direction[0] == 0 && direction[1] == 0 && direction[2] == 0) return reject(r, "zero-length ray direction");
  SelectionRequest req;
  req.region = Region::Ray;
  // This call and the shell call take action before start, the reverse of the calls with a
  // display. Both are plain strings, so a swap would compile without complaint.
  req.start = text(start), req.action = text(action);
  req.rayPoint = Vec3::from(point);
  req.rayDirection = Vec3::from(direction);
  return run(req, r);
} ZC_FAILS(0)

int ZC_Compute_Selection_By_Shell(const char* action, const char* start, int point_count, const float* points,
                                  int face_list_length, const int* face_list) ZC_GUARDED {
  static const char* r = "ZC_Compute_Selection_By_Shell";
  SelectionRequest req;
  ShellInput in;
  in.pointCount = point_count;
  in.points = points;
  in.faceListLength = face_list_length;
  in.faceList = face_list;
  std::string why;
  // Must come before the copies below, which use the face list and its length as they are given.
  // The reason for a refusal is added to the report.
  if (!validateShellInput(in, false, why)) return reject(r, "bad shell: " + why);
  windowPoints(point_count, points, req.points);
  // The request gets its own copy of the list, so it does not depend on the caller's array.
  req.faceList.assign(face_list, face_list + face_list_length);
  req.region = Region::Shell;
  req.start = text(start), req.action = text(action);
  return run(req, r);
} ZC_FAILS(0)

void ZC_Begin_Shell_Selection(void) ZC_GUARDED { beginShellSelection(); } ZC_FAILS()
void ZC_End_Shell_Selection(void) ZC_GUARDED { endShellSelection(); } ZC_FAILS()
int ZCX_Shell_Selection_Depth(void) ZC_GUARDED { return shellSelectionDepth(); } ZC_FAILS(0)

bool ZC_Find_Related_Selection(void) ZC_GUARDED {
  SelectionList& l = currentSelection();
  // With three hits and current at 0, two calls move to 1 and 2 and return true. The third sets
  // current to 3, one past the end, and returns false; further calls stay there. An empty list
  // gives false at once.
  if (l.current + 1 >= l.hits.size()) {
    // Parking past the end leaves no current hit, so queries made after the last one warn instead
    // of repeating it.
    l.current = l.hits.size();
    return false;
  }
  ++l.current;
  return true;
} ZC_FAILS(false)

void ZC_Show_Selection_Element(ZC_KEY* key, int* o1, int* o2, int* o3) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Element");
  if (!h) return;
  if (key) *key = h->element;
  if (o1) *o1 = h->offset1;
  if (o2) *o2 = h->offset2;
  if (o3) *o3 = h->offset3;
} ZC_FAILS()

void ZC_Show_Selection_Original_Key(ZC_KEY* key) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Original_Key");
  if (h && key) *key = h->elementOriginal;
} ZC_FAILS()

void ZC_Show_Selection_Keys_Count(int* count) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Keys_Count");
  if (h && count) *count = static_cast<int>(h->keys.size());
} ZC_FAILS()

void ZC_Show_Selection_Keys(int* count, ZC_KEY* keys) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Keys");
  if (!h) return;
  if (count) *count = static_cast<int>(h->keys.size());
  // The caller's array must have room for all the keys; ZC_Show_Selection_Keys_Count gives the
  // number beforehand. Passing null for keys fetches the count alone.
  if (keys)
    for (size_t i = 0; i < h->keys.size(); ++i) keys[i] = h->keys[i];
} ZC_FAILS()

void ZC_Show_Selection_Original_Keys(int* count, ZC_KEY* keys) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Original_Keys");
  if (!h) return;
  // Both the count and the loop go by the length of originalKeys itself.
  if (count) *count = static_cast<int>(h->originalKeys.size());
  if (keys)
    for (size_t i = 0; i < h->originalKeys.size(); ++i) keys[i] = h->originalKeys[i];
} ZC_FAILS()

void ZC_Show_Selection_Pathname(char* path) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Pathname");
  // The caller's buffer must hold 1024 characters. A longer path is cut to 1023 plus the closing
  // zero.
  if (h && path) std::snprintf(path, 1024, "%s", h->pathname.c_str());
} ZC_FAILS()

void ZC_Show_Selection_Position(float* wx, float* wy, float* wz, float* x, float* y, float* z) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Position");
  if (!h) return;
  // The first three outputs are the window position and the last three the world position; each
  // may be null if not wanted.
  if (wx) *wx = static_cast<float>(h->window.x);
  if (wy) *wy = static_cast<float>(h->window.y);
  if (wz) *wz = static_cast<float>(h->window.z);
  if (x) *x = static_cast<float>(h->world.x);
  if (y) *y = static_cast<float>(h->world.y);
  if (z) *z = static_cast<float>(h->world.z);
} ZC_FAILS()

void ZC_Show_Selection_Elements_Coun(ZC_KEY* key, int* count) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Elements_Coun");
  if (!h) return;
  // Called for its effect, not its result: v1 is read only after it, here and in
  // ZC_Show_Selection_Elements. Without it the count could be taken from lists not yet filled.
  h->elements();
  if (key) *key = h->element;
  // An empty list still counts as one element, because ZC_Show_Selection_Elements then writes one
  // entry made from the offsets.
  if (count) *count = h->v1.empty() ? 1 : static_cast<int>(h->v1.size());
} ZC_FAILS()

void ZC_Show_Selection_Elements(ZC_KEY* key, int* count, int* v1, int* v2, int* faces) ZC_GUARDED {
  const SelectionHit* h = hit("ZC_Show_Selection_Elements");
  if (!h) return;
  h->elements();
  if (key) *key = h->element;
  if (h->v1.empty()) {
    // A point pick: its single element.
    if (count) *count = 1;
    // The three offsets take the places of v1, v2 and face, so the caller reads a point pick in
    // the same way as a list with one entry.
    if (v1) v1[0] = h->offset1;
    if (v2) v2[0] = h->offset2;
    if (faces) faces[0] = h->offset3;
    return;
  }
  if (count) *count = static_cast<int>(h->v1.size());
  // The lists run in parallel and v1 sets the length for all three. Each array passed in must have
  // room for the number ZC_Show_Selection_Elements_Coun gives.
  for (size_t i = 0; i < h->v1.size(); ++i) {
    if (v1) v1[i] = h->v1[i];
    if (v2) v2[i] = h->v2[i];
    if (faces) faces[i] = h->faces[i];
  }
} ZC_FAILS()

}  // extern "C"
