// C wrappers of the vector, matrix, coordinate, bounding and camera calls: argument checks and error
// reports here, the maths in src/math/ and src/bounding/.
#include "zelvar/zc_math.h"

#include "api/call_guard.h"
#include "math/matrix.h"
#include "math/polygon.h"
#include "system/errors.h"

#include <cmath>
#include <new>
#include <cstring>
#include <string>

using namespace zelvar;

namespace {

// Sixteen floats with the translation in elements 12 to 14, the layout all matrices here share. It
// is compared against in isIdentity and copied as the base of a translation matrix.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Compares by value and not by bits, so a matrix holding -0 where the identity has 0 still counts
// as the identity. copyAsProduct turns such zeros of the other operand into +0, as a real product
// would.
bool isIdentity(const float* m) {
  int differs = 0;  // an int and no early exit, as in allFinite
  for (int i = 0; i < 16; ++i) differs |= m[i] != kIdentity[i];
  return !differs;
}

// The full product of finite m with an identity on either side: every entry sums one entry of m
// with zeros, starting from +0, so adding +0 gives the same bits (a negative zero becomes +0, the
// rest stays exact). out may be m.
template <class Real>
void copyAsProduct(const Real* m, float* out) {
  // The sum is taken in Real before narrowing, so a double matrix is rounded once, on the cast.
  // Example: -0 becomes +0, while 2.5 stays 2.5.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i] + Real(0));
}

// Errors of plain argument checks go under the geometry category. Attribute and camera errors use
// badAttr instead, so that callers can tell the two by category.
void bad(const char* routine, const std::string& what) {
  reportError(category::kGeometry, specific::kBadArgument, kError, what, routine);
}

// Kept out of line so that the inlined checkIn holds just a test and a call. One function serves
// both failures: the pointer itself tells which message applies.
[[gnu::noinline, gnu::cold]] void badIn(const char* routine, const float* v) {
  bad(routine, v ? "value is not a finite number" : "null argument");
}

// Null or non-finite input: reported, the caller returns without writing.
[[gnu::hot]] inline bool checkIn(const char* routine, const float* v, int n) {
  // The null test has to come first, because allFinite reads n floats from v. n counts floats, not
  // points: four points need 12.
  if (v && allFinite(v, size_t(n))) return true;
  badIn(routine, v);
  return false;
}

// Callers put this last in an || or && chain. The chain stops at the first failure, so one bad
// call gives one report, and an input error is named before a null output.
[[gnu::hot]] bool checkOut(const char* routine, const float* out) {
  if (!out) bad(routine, "null output");
  return out != nullptr;
}

}  // namespace

extern "C" {

void ZC_Compute_Cross_Product(const float* a, const float* b, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Cross_Product";
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3) || !checkOut(r, out)) return;
  // The whole product is computed before to() writes, so out may be the same array as a or b.
  cross(Vec3::from(a), Vec3::from(b)).to(out);
} ZC_FAILS()

float ZC_Compute_Dot_Product(const float* a, const float* b) ZC_GUARDED {
  static const char* r = "ZC_Compute_Dot_Product";
  // 0 is also the true result for perpendicular vectors, so the return value alone does not tell a
  // refused call. The reported error does.
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3)) return 0;
  return static_cast<float>(dot(Vec3::from(a), Vec3::from(b)));
} ZC_FAILS(0.0f)

void ZC_Compute_Normalized_Vector(const float* in, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Normalized_Vector";
  if (!checkIn(r, in, 3) || !checkOut(r, out)) return;
  normalize(Vec3::from(in)).to(out);
} ZC_FAILS()

float ZC_Compute_Vector_Length(const float* v) ZC_GUARDED {
  if (!checkIn("ZC_Compute_Vector_Length", v, 3)) return 0;
  return static_cast<float>(length(Vec3::from(v)));
} ZC_FAILS(0.0f)

float ZC_Compute_Vector_Angle(const float* a, const float* b) ZC_GUARDED {
  static const char* r = "ZC_Compute_Vector_Angle";
  if (!checkIn(r, a, 3) || !checkIn(r, b, 3)) return 0;
  return static_cast<float>(vectorAngle(Vec3::from(a), Vec3::from(b)));
} ZC_FAILS(0.0f)

void ZC_Compute_Polygon_Normal(int count, const float* points, const char* handedness,
                               float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Polygon_Normal";
  // The count is tested first, so checkIn runs with 3 or more points and reads 3 * count floats,
  // 15 for a pentagon. For a shorter count neither array is looked at.
  if (count < 3 || !checkIn(r, points, 3 * std::max(count, 0)) || !checkOut(r, out)) {
    // checkIn and checkOut have already reported their own failures. A short count is the one case
    // that still needs its message here.
    if (count < 3) bad(r, "a polygon needs at least three points");
    return;
  }
  Vec3 n;
  // The normal goes into a local first, so a degenerate polygon leaves the caller's array as it
  // was.
  if (!polygonNormal(count, points, handedness, n)) {
    bad(r, "degenerate polygon");
    return;
  }
  n.to(out);
} ZC_FAILS()

void ZC_Compute_Polygon_Plane(int count, const float* points, const char* handedness, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Polygon_Plane";
  if (count < 3 || !checkIn(r, points, 3 * std::max(count, 0)) || !checkOut(r, out)) {
    if (count < 3) bad(r, "a polygon needs at least three points");
    return;
  }
  // The plane is worked out in double and narrowed at the end, once polygonPlane has succeeded. On
  // failure out is not written.
  double plane[4];
  if (!polygonPlane(count, points, handedness, plane)) {
    bad(r, "degenerate polygon");
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(plane[i]);
} ZC_FAILS()

[[gnu::hot]] void ZC_Compute_Identity_Matrix(float* out) ZC_GUARDED {
  if (checkOut("ZC_Compute_Identity_Matrix", out)) Matrix::identity().toFloats(out);
} ZC_FAILS()

[[gnu::hot]] void ZC_Compute_Translation_Matrix(float x, float y, float z, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Translation_Matrix";
  // The scalars are gathered in an array so that one checkIn call covers them all. The pointer
  // cannot be null here, so the only report possible is the one for a non-finite number.
  float v[3] = {x, y, z};
  if (!checkIn(r, v, 3) || !checkOut(r, out)) return;
  // Floats through doubles and back are unchanged: written directly.
  std::memcpy(out, kIdentity, sizeof kIdentity);
  // The other thirteen elements stay those of the identity. For x, y, z = 2, 3, 4 the array ends
  // in 2, 3, 4, 1.
  out[12] = x;
  out[13] = y;
  out[14] = z;
} ZC_FAILS()

void ZC_Compute_Scale_Matrix(float x, float y, float z, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Scale_Matrix";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3) && checkOut(r, out)) scaleMatrix(x, y, z).toFloats(out);
} ZC_FAILS()

void ZC_Compute_Rotation_Matrix(float x, float y, float z, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Rotation_Matrix";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3) && checkOut(r, out)) rotationMatrix(x, y, z).toFloats(out);
} ZC_FAILS()

void ZC_Compute_Offaxis_Rotation(float x, float y, float z, float angle, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Offaxis_Rotation";
  float v[4] = {x, y, z, angle};
  if (!checkIn(r, v, 4) || !checkOut(r, out)) return;
  // An axis of no length has no direction to turn about. The test is exact: (0, 0, 1e-20) still
  // counts as an axis, and -0 counts as 0. The length itself is not required to be 1 here.
  if (x == 0 && y == 0 && z == 0) {
    bad(r, "zero-length axis");
    return;
  }
  offaxisRotationMatrix({x, y, z}, angle).toFloats(out);
} ZC_FAILS()

void ZC_Compute_Offcenter_Rotation(float x, float y, float z, float cx, float cy, float cz,
                                   float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Offcenter_Rotation";
  // Angles and centre are checked together as six floats, so one bad number in either refuses the
  // call before a matrix is built.
  float v[6] = {x, y, z, cx, cy, cz};
  if (checkIn(r, v, 6) && checkOut(r, out)) offcenterRotationMatrix(x, y, z, {cx, cy, cz}).toFloats(out);
} ZC_FAILS()

[[gnu::hot]] void ZC_Compute_Matrix_Product(const float* a, const float* b, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Matrix_Product";
  // Both operands must be known to be finite before the shortcuts below. In a full product an
  // infinity times a zero gives NaN, which a plain copy of the other side would not reproduce.
  if (!checkIn(r, a, 16) || !checkIn(r, b, 16) || !checkOut(r, out)) return;
  // Readers compose onto identity matrices often; the product is then the other side.
  if (isIdentity(b))
    copyAsProduct(a, out);
  else if (isIdentity(a))
    copyAsProduct(b, out);
  else
    multiplyFloats(a, b, out);
} ZC_FAILS()

bool ZC_Compute_Matrix_Inverse(const float* m, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Matrix_Inverse";
  if (!checkIn(r, m, 16) || !checkOut(r, out)) return false;
  Matrix inv;
  // A false from inverse() is passed on without a report, unlike a bad argument, which checkIn or
  // checkOut has reported. In both cases out keeps its old contents, so the caller must test the
  // result before using it.
  if (!inverse(Matrix::fromFloats(m), inv)) return false;
  inv.toFloats(out);
  return true;
} ZC_FAILS(false)

void ZC_Compute_Matrix_Adjoint(const float* m, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Matrix_Adjoint";
  // The adjoint has no failure result to pass on, so this call returns nothing where the inverse
  // returns a bool.
  if (checkIn(r, m, 16) && checkOut(r, out)) adjoint(Matrix::fromFloats(m)).toFloats(out);
} ZC_FAILS()

void ZC_Compute_Transformed_Points(int count, const float* points, const float* matrix,
                                   float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Transformed_Points";
  if (count < 0) {
    bad(r, "negative count");
    return;
  }
  // Zero points is a valid request that does nothing. It returns before the pointer checks, so
  // null arrays are accepted with a count of 0.
  if (count == 0) return;
  // All the points are checked before the first is transformed, so a NaN in the last one leaves
  // out wholly unwritten and not half filled.
  if (!checkIn(r, matrix, 16) || !checkIn(r, points, 3 * count) || !checkOut(r, out)) return;
  Matrix m = Matrix::fromFloats(matrix);
  // Point i is read from floats 3i to 3i + 2 and written to the same places in out, so out may be
  // the points array itself. The matrix was copied into m above, so writing cannot disturb it
  // either.
  for (int i = 0; i < count; ++i) transformPoint(m, Vec3::from(points + 3 * i)).to(out + 3 * i);
} ZC_FAILS()

void ZC_Compute_Transformed_Plane(const float* plane, const float* matrix, float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Transformed_Plane";
  if (!checkIn(r, plane, 4) || !checkIn(r, matrix, 16) || !checkOut(r, out)) return;
  // The plane is copied to doubles first and the result has its own array, so out may be the same
  // four floats as plane.
  double in[4] = {plane[0], plane[1], plane[2], plane[3]}, res[4];
  transformPlane(Matrix::fromFloats(matrix), in, res);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(res[i]);
} ZC_FAILS()

}  // extern "C"

// ---- coordinates, modelling matrices, bounding and cameras ----------------------------------------

#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "bounding/bounding.h"
#include "core/database.h"
#include "core/segments.h"
#include "options/option_tree.h"
#include "system/system_options.h"
#include "math/camera.h"
#include "math/spaces.h"
#include "traverse/local_attributes.h"
#include "traverse/traversal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The specific code can be overridden because an unknown projection name is reported as
// kUnknownName, while a degenerate camera stays a bad argument.
void badAttr(const char* routine, const std::string& what, int spec = specific::kBadArgument) {
  reportError(category::kAttributes, spec, kError, what, routine);
}

// Spaces only: a conversion (each event's pick point) has no use for the net visibility, which cost
// far more than the rest.
bool contextOf(const Item& item, const std::vector<const Item*>& above, SpaceContext& ctx) {
  NetState st = Traversal::stateAt(item, above, true);
  // The view is assigned first because it replaces the whole context. The object matrix is kept
  // beside the view in NetState and is put in afterwards; in the other order it would be
  // overwritten.
  ctx = st.view;
  ctx.objectToWorld = st.objectToWorld;
  // There is no failure here. The bool lets the callers below end an && chain with this call.
  return true;
}

bool contextForPath(const char* path, const char* routine, SpaceContext& ctx) {
  // A null path is looked up as ".". No report is added here when the lookup gives nothing; the
  // result is just false and ctx stays untouched.
  Segment* seg = findSegmentAt(path ? path : ".", routine);
  return seg && contextOf(*seg, {}, ctx);
}

// The chain a key path names, root first; count 0: the open item and its owners.
bool chainForKeys(int count, const ZC_KEY* keys, const char* routine, std::vector<const Item*>& chain) {
  // A null array is an error only when keys are promised. With count 0 the array is not read and
  // may be null.
  if (count < 0 || (count > 0 && !keys)) {
    bad(routine, "bad key path");
    return false;
  }
  if (count == 0) {
    Item* item = Database::get().open().currentItem();
    // With nothing open the chain is the root's own, so a count of 0 still answers. This differs
    // from matrixItem and cameraSegment, which report an error when nothing is open.
    if (!item) item = Database::get().root();
    chain = OwnerChain(*item);
    return true;
  }
  // An empty chain is refused along with a failed expansion, because contextForKeys takes
  // chain.back() without a test of its own.
  if (!ExpandKeyPath(count, keys, chain) || chain.empty()) {
    reportError(category::kKeys, specific::kInvalidKey, kError, "a key of the path names nothing", routine);
    return false;
  }
  return true;
}

bool contextForKeys(int count, const ZC_KEY* keys, const char* routine, SpaceContext& ctx) {
  std::vector<const Item*> chain;
  if (!chainForKeys(count, keys, routine, chain)) return false;
  // The last item is the one asked about and the rest are its owners, so it is taken off before
  // the chain is passed on. A chain of root, A, B becomes item B with owners root, A.
  const Item* item = chain.back();
  chain.pop_back();
  return contextOf(*item, chain, ctx);
}

bool spaces(const char* routine, const char* from, const char* to, Space& a, Space& b) {
  if (!parseSpace(from, a) || !parseSpace(to, b)) {
    // A null name is shown as empty text, since a std::string cannot be made from a null pointer.
    // The message quotes both names, so it does not say which of them failed to parse.
    bad(routine, std::string("unknown coordinate space \"") + (from ? from : "") + "\" or \"" + (to ? to : "") + "\"");
    return false;
  }
  return true;
}

bool convert(const SpaceContext& ctx, const char* routine, const char* from, const float* in, const char* to,
             float* out) {
  Space a, b;
  // Names are checked first, then the input, then the output. After this line nothing has been
  // written, and a and b are both set.
  if (!spaces(routine, from, to, a, b) || !checkIn(routine, in, 3) || !checkOut(routine, out)) return false;
  Vec3 r;
  // The conversion itself may fail after good arguments. That is passed on as false with no report
  // from here, and out is left alone.
  if (!convertPoint(ctx, a, Vec3::from(in), b, r)) return false;
  r.to(out);
  return true;
}

bool transform(const SpaceContext& ctx, const char* routine, const char* from, const char* to, float* out) {
  Space a, b;
  if (!spaces(routine, from, to, a, b) || !checkOut(routine, out)) return false;
  Matrix m;
  // As in convert, a pair of spaces with no transform gives false and leaves the caller's matrix
  // as it was.
  if (!spaceTransform(ctx, a, b, m)) return false;
  m.toFloats(out);
  return true;
}

// The open item whose modelling matrix the object calls change.
[[gnu::noinline, gnu::cold]] void reportNothingOpen(const char* routine) {
  reportError(category::kOpenClose, specific::kNothingOpen, kError, "nothing is open", routine);
}

[[gnu::hot]] inline Item* matrixItem(const char* routine) {
  // The current item, not the current segment, is used: a modelling matrix can sit on any item
  // that is open. A null return has been reported already, so callers just leave.
  Item* item = Database::get().open().currentItem();
  if (!item) reportNothingOpen(routine);
  return item;
}

// Replaces the matrix outright. The sixteen floats must have passed checkIn in the caller, since
// nothing is tested here.
[[gnu::hot]] void setMatrix(Item& item, const float* matrix) {
  std::array<float, 16> f;
  std::copy(matrix, matrix + 16, f.begin());
  EnsureAttributes(item).modellingMatrix = f;
  // The change is announced after the new matrix is in place, and on the segment that segmentOf
  // finds for the item. Without a segment there is nothing to announce to.
  if (Segment* s = segmentOf(item)) Database::get().changed(*s);
}

[[gnu::hot]] void appendMatrix(const char* routine, const Matrix& m) {
  Item* item = matrixItem(routine);
  if (!item) return;
  // Finite floats from the caller do not prove that the matrix built from them is finite. The test
  // comes before EnsureAttributes, so a refused matrix leaves the item's attributes as they were.
  if (!m.isFinite()) {
    bad(routine, "the matrix is not finite");
    return;
  }
  // The new matrix goes on the right of the one already set. A translate T followed by a rotate R
  // stores T * R, so the order of calls matters.
  AttributeSet& a = EnsureAttributes(*item);
  std::array<float, 16> f;
  if (a.modellingMatrix)
    (Matrix::fromFloats(a.modellingMatrix->data()) * m).toFloats(f.data());
  else
    copyAsProduct(m.m, f.data());  // the identity times m
  a.modellingMatrix = f;
  if (Segment* s = segmentOf(*item)) Database::get().changed(*s);
}

// Onto a matrix already set. Out of line: the usual first translate then saves fewer registers.
[[gnu::noinline]] void appendTranslation(const char* routine, float x, float y, float z) {
  // Goes through appendMatrix in full, which looks up the open item again. The item is still the
  // same one, as nothing is opened or closed in between.
  appendMatrix(routine, translationMatrix(x, y, z));
}

// Each pointer may be null on its own, because failure paths call this before putBox has had a
// chance to check them.
void zeroBox(float* min, float* max) {
  if (min) min[0] = min[1] = min[2] = 0;
  if (max) max[0] = max[1] = max[2] = 0;
}

bool putBox(const Box& b, float* min, float* max, const char* routine) {
  // Both corners are needed: with one missing, neither is written.
  if (!min || !max) {
    bad(routine, "null output");
    return false;
  }
  // An empty box is an ordinary answer and is not reported. It gives zeros and false, and the
  // false is what sets it apart from a real box that is a single point at the origin.
  if (b.empty) {
    zeroBox(min, max);
    return false;
  }
  b.min.to(min);
  b.max.to(max);
  return true;
}

bool putSphere(const Box& b, float* center, float* radius, const char* routine) {
  if (!center || !radius) {
    bad(routine, "null output");
    return false;
  }
  // Same rule as putBox: no extent gives a zero centre, a zero radius and false. A single point
  // also has radius 0 but returns true.
  if (b.empty) {
    center[0] = center[1] = center[2] = 0;
    *radius = 0;
    return false;
  }
  b.center().to(center);
  *radius = static_cast<float>(b.radius());
  return true;
}

Item* keyItem(ZC_KEY key, const char* routine) { return itemForKey(key, routine); }

// With the system option "no bounding volumes" nothing is stored: the Show calls find nothing and
// callers compute the box instead.
bool boundingStored() {
  // Storage counts as on unless the option is present with state 0, so a system that has not set
  // it behaves as if it were on.
  const OptNode* n = systemOptions().Find("bounding volumes");
  return !n || n->state != 0;
}

bool filtered(const Item* item, const char* options, float* min, float* max, const char* routine) {
  // Callers pass their lookup result straight in, null included. The corners are zeroed so that
  // old values are not taken for an answer.
  if (!item) {
    zeroBox(min, max);
    return false;
  }
  Box b;
  // The options apply to segments. For any other kind of item the text is neither parsed nor
  // checked and the item's whole box is returned.
  if (item->kind == Kind::Segment) {
    bool ok = false;
    // Running out of memory is caught here and not left to travel out of this function, so that it
    // is reported as such and the corners are zeroed like in the other failures.
    try {
      ok = filteredBox(static_cast<const Segment&>(*item), options ? options : "", b, routine);
    } catch (const std::bad_alloc&) {
      reportOutOfMemory(category::kGeometry, "the extent", routine);
      zeroBox(min, max);
      return false;
    }
    // A false result means the option text was not understood. A filter that leaves nothing over
    // is different: it comes back as an empty box and is handled by putBox without a report.
    if (!ok) {
      reportError(category::kOptionText, specific::kBadOptionText, kError,
                  std::string("bad options \"") + (options ? options : "") + "\"", routine);
      zeroBox(min, max);
      return false;
    }
  } else {
    b = itemBox(*item);
  }
  return putBox(b, min, max, routine);
}

// ---- cameras ----

Segment* cameraSegment(const char* routine) {
  // Also used by ZC_Show_Bounding_Cuboid, as nothing in it depends on a camera.
  Segment* seg = Database::get().open().currentSegment();
  if (!seg) reportError(category::kOpenClose, specific::kNothingOpen, kError, "no segment is open", routine);
  return seg;
}

ViewCamera netCamera(const std::vector<const Item*>& chain) {
  Net net(chain);
  std::optional<CameraValue> c = net.Camera();
  // When the chain yields no camera the default ViewCamera stands in, so the net calls have a full
  // answer for any valid chain.
  return c ? toViewCamera(*c) : ViewCamera();
}

bool netRightHanded(const std::vector<const Item*>& chain) {
  std::string h = Net(chain).Handedness();
  // The first letter decides, in either case. No handedness at all counts as not right-handed.
  return !h.empty() && (h[0] == 'r' || h[0] == 'R');
}

// The open segment's camera, made from the net one when it has none.
bool editCamera(const char* routine, Segment*& seg, ViewCamera& cam) {
  seg = cameraSegment(routine);
  if (!seg) return false;
  // The segment's own camera wins and its owners are not consulted. Otherwise the edit starts from
  // what the segment inherits, and storing it gives the segment a camera of its own, cut off from
  // later changes to the owner's.
  if (seg->attrs && seg->attrs->Rare().camera)
    cam = toViewCamera(*seg->attrs->Rare().camera);
  else
    cam = netCamera(OwnerChain(*seg));
  return true;
}

void storeCamera(const char* routine, Segment& seg, const ViewCamera& cam) {
  // A refused camera is reported and dropped whole; the segment keeps the camera it had, or goes
  // on without one.
  if (!cameraValid(cam)) {
    badAttr(routine, "the camera would be degenerate (position at the target, zero up vector or field, or "
                     "a number that is not finite)");
    return;
  }
  // Editing is done in double, where 3e38 + 1e38 = 4e38 is still a finite number. The calls that
  // hand a camera back write floats, which end near 3.4e38, so this needs its own test after
  // cameraValid.
  if (!cameraFitsFloat(cam)) {
    badAttr(routine,
            "the camera would reach past what a float holds (a position, target or field beyond 3.4e38)");
    return;
  }
  // Attributes are touched once both tests have passed, and changed() follows the store so that
  // what it announces is already there.
  EnsureAttributes(seg).EditRare().camera = toStoredCamera(cam);
  Database::get().changed(seg);
}

void showProjection(const ViewCamera& c, char* out) {
  if (!out) return;
  std::string t = projectionText(c);
  // The caller's buffer must have room for 128 characters. Longer text is cut at 127 and still
  // ends in a zero.
  std::snprintf(out, 128, "%s", t.c_str());
}

bool localCamera(const char* routine, ViewCamera& cam) {
  Segment* seg = cameraSegment(routine);
  if (!seg) return false;
  // Looks at the segment's own camera alone. A camera that is merely inherited gives a warning
  // here; the net calls are the ones that find it.
  if (!seg->attrs || !seg->attrs->Rare().camera) {
    reportError(category::kAttributes, specific::kNotFound, kWarning, "the segment has no camera", routine);
    return false;
  }
  cam = toViewCamera(*seg->attrs->Rare().camera);
  return true;
}

bool netCameraForKeys(int count, const ZC_KEY* keys, const char* routine, ViewCamera& cam) {
  std::vector<const Item*> chain;
  // A count of 0 asks for the camera in force at the open item, or at the root when nothing is
  // open.
  if (!chainForKeys(count, keys, routine, chain)) return false;
  cam = netCamera(chain);
  return true;
}

// Changes the open segment's camera (made from the net one when it has none) and stores it when the
// result is usable.
template <class F>
void changeCamera(const char* routine, F&& change) {
  Segment* seg;
  ViewCamera c;
  // seg is set by editCamera and holds a segment once that returns true. The change works on the
  // copy c, so a result that storeCamera refuses leaves no trace.
  if (!editCamera(routine, seg, c)) return;
  change(c, *seg);
  storeCamera(routine, *seg, c);
}

}  // namespace

extern "C" {

bool ZC_Compute_Coordinates(const char* segment, const char* from, const float* in, const char* to,
                            float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Coordinates";
  SpaceContext ctx;
  // The segment is found before the space names and the point are checked, so a bad path ends the
  // call without a second report about the other arguments.
  return contextForPath(segment, r, ctx) && convert(ctx, r, from, in, to, out);
} ZC_FAILS(false)

bool ZC_Compute_Coordinates_By_Path(int count, const ZC_KEY* keys, const char* from, const float* in, const char* to,
                                    float* out) ZC_GUARDED {
  static const char* r = "ZC_Compute_Coordinates_By_Path";
  SpaceContext ctx;
  // The same conversion, but in the context of one particular chain of owners, which may differ
  // from the item's own when a key path passes through other segments.
  return contextForKeys(count, keys, r, ctx) && convert(ctx, r, from, in, to, out);
} ZC_FAILS(false)

bool ZC_Compute_Transform(const char* segment, const char* from, const char* to, float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Compute_Transform";
  SpaceContext ctx;
  // For many points it is cheaper to fetch this matrix once and transform them together than to
  // build the context again for each point.
  return contextForPath(segment, r, ctx) && transform(ctx, r, from, to, matrix);
} ZC_FAILS(false)

bool ZC_Compute_Transform_By_Path(int count, const ZC_KEY* keys, const char* from, const char* to,
                                  float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Compute_Transform_By_Path";
  SpaceContext ctx;
  return contextForKeys(count, keys, r, ctx) && transform(ctx, r, from, to, matrix);
} ZC_FAILS(false)

[[gnu::hot]] void ZC_Set_Modelling_Matrix(const float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Set_Modelling_Matrix";
  // The matrix is checked before the open item is looked up, so a bad matrix is reported as such
  // even when nothing is open.
  if (!checkIn(r, matrix, 16)) return;
  if (Item* item = matrixItem(r)) setMatrix(*item, matrix);
} ZC_FAILS()

void ZC_UnSet_Modelling_Matrix(void) ZC_GUARDED {
  Item* item = matrixItem("ZC_UnSet_Modelling_Matrix");
  // With no matrix to remove the call returns without a report and without changed(), so the
  // segment is not marked for nothing.
  if (!item || !item->attrs || !item->attrs->modellingMatrix) return;
  item->attrs->modellingMatrix.reset();
  if (Segment* s = segmentOf(*item)) Database::get().changed(*s);
} ZC_FAILS()

bool ZC_Show_Modelling_Matrix(float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Show_Modelling_Matrix";
  if (!checkOut(r, matrix)) return false;
  Item* item = matrixItem(r);
  if (!item) return false;
  // Here a missing matrix is a warning and the caller's array is not written. The variant by key
  // answers with the identity instead.
  if (!item->attrs || !item->attrs->modellingMatrix) {
    reportError(category::kAttributes, specific::kNotFound, kWarning, "no modelling matrix is set", r);
    return false;
  }
  std::copy(item->attrs->modellingMatrix->begin(), item->attrs->modellingMatrix->end(), matrix);
  return true;
} ZC_FAILS(false)

int ZC_Show_Modelling_Matrix_By_Key(ZC_KEY key, float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Show_Modelling_Matrix_By_Key";
  // Three results: -1 for a null output or a key that names nothing, 0 for an item without a
  // matrix, 1 for one that has it. The array is written for 0 and 1.
  if (!checkOut(r, matrix)) return -1;
  Item* item = itemForKey(key, r, true);
  if (!item) return -1;
  if (!item->attrs || !item->attrs->modellingMatrix) {
    // Elements 0, 5, 10 and 15 are the diagonal, the places where i % 5 is 0.
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    return 0;
  }
  std::copy(item->attrs->modellingMatrix->begin(), item->attrs->modellingMatrix->end(), matrix);
  return 1;
} ZC_FAILS(-1)

bool ZC_Set_Modelling_Matrix_By_Key(ZC_KEY key, const float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Set_Modelling_Matrix_By_Key";
  if (!checkIn(r, matrix, 16)) return false;
  Item* item = itemForKey(key, r);
  if (item) setMatrix(*item, matrix);
  // True means that the key named an item and the matrix was stored. The item need not be open.
  return item != nullptr;
} ZC_FAILS(false)

void ZC_PShow_Net_Modelling_Matrix(int count, const ZC_KEY* keys, float* matrix) ZC_GUARDED {
  static const char* r = "ZC_PShow_Net_Modelling_Matrix";
  SpaceContext ctx;
  // The output is tested first, so a null one is reported without the cost of gathering the state
  // along the path. The result is the product over all owners, not the item's own matrix.
  if (checkOut(r, matrix) && contextForKeys(count, keys, r, ctx)) ctx.objectToWorld.toFloats(matrix);
} ZC_FAILS()

void ZC_QShow_Net_Modelling_Matrix(const char* segment, float* matrix) ZC_GUARDED {
  static const char* r = "ZC_QShow_Net_Modelling_Matrix";
  SpaceContext ctx;
  if (checkOut(r, matrix) && contextForPath(segment, r, ctx)) ctx.objectToWorld.toFloats(matrix);
} ZC_FAILS()

void ZC_Append_Modelling_Matrix(const float* matrix) ZC_GUARDED {
  static const char* r = "ZC_Append_Modelling_Matrix";
  if (checkIn(r, matrix, 16)) appendMatrix(r, Matrix::fromFloats(matrix));
} ZC_FAILS()

[[gnu::hot]] void ZC_Translate_Object(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Translate_Object";
  float v[3] = {x, y, z};
  // Checked here because the direct path below stores the floats without passing through
  // appendMatrix and its finite test.
  if (!checkIn(r, v, 3)) return;
  Item* item = matrixItem(r);
  if (!item) return;
  // A matrix is already there, so a true product is needed. The shortcut below would throw the old
  // matrix away.
  if (item->attrs && item->attrs->modellingMatrix) return appendTranslation(r, x, y, z);
  // Onto no matrix the product is the translation itself: the floats as given, -0 as 0. The set is
  // not announced on its own: changed() stamps the segment as well.
  AttributesOf(*item).modellingMatrix.emplace(
      std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x + 0.0f, y + 0.0f, z + 0.0f, 1});
  if (Segment* s = segmentOf(*item)) Database::get().changed(*s);
} ZC_FAILS()

void ZC_Rotate_Object(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Rotate_Object";
  float v[3] = {x, y, z};
  if (checkIn(r, v, 3)) appendMatrix(r, rotationMatrix(x, y, z));
} ZC_FAILS()

void ZC_Rotate_Object_Offaxis(float x, float y, float z, float angle) ZC_GUARDED {
  static const char* r = "ZC_Rotate_Object_Offaxis";
  float v[4] = {x, y, z, angle};
  if (!checkIn(r, v, 4)) return;
  // Refused before appendMatrix, so neither the attributes nor the segment are touched.
  if (x == 0 && y == 0 && z == 0) {
    bad(r, "zero-length axis");
    return;
  }
  appendMatrix(r, offaxisRotationMatrix({x, y, z}, angle));
} ZC_FAILS()

void ZC_Scale_Object(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Scale_Object";
  float v[3] = {x, y, z};
  // A factor of 0 passes: it flattens the object, and the resulting matrix then has no inverse.
  if (checkIn(r, v, 3)) appendMatrix(r, scaleMatrix(x, y, z));
} ZC_FAILS()

bool ZC_Compute_Circumcuboid(const char* segment, float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Compute_Circumcuboid";
  Segment* seg = findSegmentAt(segment ? segment : ".", r);
  // An unknown segment zeroes the corners, the same outward result as a segment with nothing in
  // it.
  if (!seg) {
    zeroBox(min, max);
    return false;
  }
  return putBox(segmentBox(*seg), min, max, r);
} ZC_FAILS(false)

bool ZC_Compute_Circumcuboid_By_Key(ZC_KEY key, float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Compute_Circumcuboid_By_Key";
  Item* item = keyItem(key, r);
  if (!item) {
    zeroBox(min, max);
    return false;
  }
  return putBox(itemBox(*item), min, max, r);
} ZC_FAILS(false)

bool ZC_Compute_Circumsphere(const char* segment, float* center, float* radius) ZC_GUARDED {
  static const char* r = "ZC_Compute_Circumsphere";
  Segment* seg = findSegmentAt(segment ? segment : ".", r);
  // A missing segment is turned into an empty Box, so putSphere does the zeroing and returns false
  // for both cases.
  return putSphere(seg ? segmentBox(*seg) : Box(), center, radius, r);
} ZC_FAILS(false)

bool ZC_Filter_Circumcuboid(const char* segment, const char* options, float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Filter_Circumcuboid";
  // The lookup may give null; filtered handles that, so no test is needed here.
  return filtered(findSegmentAt(segment ? segment : ".", r), options, min, max, r);
} ZC_FAILS(false)

bool ZC_Filter_Circumcuboid_By_Key(ZC_KEY key, const char* options, float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Filter_Circumcuboid_By_Key";
  return filtered(keyItem(key, r), options, min, max, r);
} ZC_FAILS(false)

bool ZC_Show_Bounding_Cuboid(float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Show_Bounding_Cuboid";
  Segment* seg = cameraSegment(r);
  // No open segment, storage switched off and an empty segment all come down to an empty Box:
  // zeros and false. Only the first also brings a report.
  return putBox(seg && boundingStored() ? segmentBox(*seg) : Box(), min, max, r);
} ZC_FAILS(false)

bool ZC_Show_Bounding_Cuboid_By_Key(ZC_KEY key, float* min, float* max) ZC_GUARDED {
  static const char* r = "ZC_Show_Bounding_Cuboid_By_Key";
  Item* item = keyItem(key, r);
  return putBox(item && boundingStored() ? itemBox(*item) : Box(), min, max, r);
} ZC_FAILS(false)

bool ZC_Show_Bounding_Sphere_By_Key(ZC_KEY key, float* center, float* radius) ZC_GUARDED {
  static const char* r = "ZC_Show_Bounding_Sphere_By_Key";
  Item* item = keyItem(key, r);
  // Reads the same option as the cuboid calls, so box and sphere are either both available or both
  // missing.
  return putSphere(item && boundingStored() ? itemBox(*item) : Box(), center, radius, r);
} ZC_FAILS(false)

void ZC_Show_Bounding_Info_By_Key(ZC_KEY key, char* text) ZC_GUARDED {
  static const char* r = "ZC_Show_Bounding_Info_By_Key";
  if (!text) {
    bad(r, "null output");
    return;
  }
  // Ends the text before the key is looked up, so an unknown key leaves an empty string and not
  // whatever the buffer held.
  text[0] = 0;
  Item* item = keyItem(key, r);
  // The caller's buffer must have room for 64 characters, half of what the projection text needs;
  // longer text is cut at 63.
  if (item) std::snprintf(text, 64, "%s", boundingInfo(*item).c_str());
} ZC_FAILS()

bool ZC_Compute_Screen_Extent_By_Key(ZC_KEY key, const char*, float* left, float* right, float* bottom,
                                     float* top) ZC_GUARDED {
  static const char* r = "ZC_Compute_Screen_Extent_By_Key";
  // All four edges are required, and the failures below also return before the first write, so the
  // caller gets a full extent or none.
  if (!left || !right || !bottom || !top) {
    bad(r, "null output");
    return false;
  }
  Item* item = keyItem(key, r);
  if (!item) return false;
  // Uses ownBox, in the item's own coordinates, because the object-to-window transform below is
  // applied to it. An item with no extent gives false with the outputs unchanged, unlike the
  // cuboid calls, which write zeros.
  Box b = ownBox(*item);
  if (b.empty) return false;
  SpaceContext ctx;
  contextOf(*item, {}, ctx);
  Matrix m;
  if (!spaceTransform(ctx, Space::Object, Space::LocalWindow, m)) return false;
  Box w;
  // Adds the box as seen through m, so w encloses the transformed box along the window axes. It
  // may be larger than the shape itself when that is rotated.
  w.add(b, m);
  // Edges are held to the window range -1 to 1. An extent of -1.5 to 0.25 becomes -1 to 0.25. An
  // item wholly to the right, 1.2 to 1.8, gives 1 and 1: zero width, and the call still returns
  // true.
  auto clamp = [](double v) { return static_cast<float>(std::max(-1.0, std::min(1.0, v))); };
  *left = clamp(w.min.x);
  *right = clamp(w.max.x);
  *bottom = clamp(w.min.y);
  *top = clamp(w.max.y);
  return true;
} ZC_FAILS(false)

void ZC_Set_Camera(const float* position, const float* target, const float* up, float width, float height,
                   const char* projection) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera";
  float f[2] = {width, height};
  if (!checkIn(r, position, 3) || !checkIn(r, target, 3) || !checkIn(r, up, 3) || !checkIn(r, f, 2)) return;
  Segment* seg = cameraSegment(r);
  if (!seg) return;
  // Starts from a fresh camera and not from the segment's or the inherited one, as all the fields
  // are given. This is the call to use when position and target move together.
  ViewCamera c;
  c.position = Vec3::from(position);
  c.target = Vec3::from(target);
  c.up = Vec3::from(up);
  c.width = width;
  c.height = height;
  if (!parseProjection(projection ? projection : "", c.projection, c.obliqueA, c.obliqueB)) {
    badAttr(r, std::string("unknown projection \"") + projection + "\"", specific::kUnknownName);
    return;
  }
  storeCamera(r, *seg, c);
} ZC_FAILS()

void ZC_Set_Camera_Position(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_Position";
  float v[3] = {x, y, z};
  if (!checkIn(r, v, 3)) return;
  // The result is tested after each single setter. With the camera at (0, 0, -5) aimed at the
  // origin, moving the position to the origin first is refused; moving the target to (0, 0, 5)
  // first makes both steps valid.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    c.position = Vec3(x, y, z);
  });
} ZC_FAILS()

void ZC_Set_Camera_Target(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_Target";
  float v[3] = {x, y, z};
  if (!checkIn(r, v, 3)) return;
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    c.target = Vec3(x, y, z);
  });
} ZC_FAILS()

void ZC_Set_Camera_Up_Vector(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_Up_Vector";
  float v[3] = {x, y, z};
  if (!checkIn(r, v, 3)) return;
  // The length of the vector is free here, but a zero vector is refused by storeCamera.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    c.up = Vec3(x, y, z);
  });
} ZC_FAILS()

void ZC_Set_Camera_Field(float width, float height) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_Field";
  float v[2] = {width, height};
  if (!checkIn(r, v, 2)) return;
  // Width and height go in together, so the validity test sees the new pair and not one new value
  // beside an old one.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    c.width = width;
    c.height = height;
  });
} ZC_FAILS()

void ZC_Set_Camera_Projection(const char* projection) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_Projection";
  Projection p;
  double a, b;
  // The name is parsed into locals before the camera is fetched, so an unknown one is reported
  // without making or changing a camera.
  if (!parseProjection(projection ? projection : "", p, a, b)) {
    badAttr(r, std::string("unknown projection \"") + (projection ? projection : "") + "\"", specific::kUnknownName);
    return;
  }
  // The two oblique values are replaced along with the projection, so none from an earlier
  // projection stay behind.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    c.projection = p;
    c.obliqueA = a;
    c.obliqueB = b;
  });
} ZC_FAILS()

void ZC_Set_Camera_By_Volume(const char* projection, float xmin, float xmax, float ymin,
                             float ymax) ZC_GUARDED {
  static const char* r = "ZC_Set_Camera_By_Volume";
  float v[4] = {xmin, xmax, ymin, ymax};
  if (!checkIn(r, v, 4)) return;
  Projection p;
  double a, b;
  if (!parseProjection(projection ? projection : "", p, a, b)) {
    badAttr(r, std::string("unknown projection \"") + (projection ? projection : "") + "\"", specific::kUnknownName);
    return;
  }
  Segment* seg = cameraSegment(r);
  if (!seg) return;
  // cameraByVolume takes the bounds and the projection but not the oblique values, so these are
  // filled in afterwards. The previous camera plays no part in the result.
  ViewCamera c = cameraByVolume(p, xmin, xmax, ymin, ymax);
  c.obliqueA = a;
  c.obliqueB = b;
  storeCamera(r, *seg, c);
} ZC_FAILS()

void ZC_UnSet_Camera(void) ZC_GUARDED {
  Segment* seg = cameraSegment("ZC_UnSet_Camera");
  // Removing a camera that is not there does nothing and is not reported. After a removal the
  // segment goes back to the inherited camera.
  if (!seg || !seg->attrs || !seg->attrs->Rare().camera) return;
  // The test above reads through Rare(); EditRare() is called once there is something to change.
  seg->attrs->EditRare().camera.reset();
  Database::get().changed(*seg);
} ZC_FAILS()

bool ZC_Show_Camera(float* position, float* target, float* up, float* width, float* height,
                    char* projection) ZC_GUARDED {
  ViewCamera c;
  // Any output may be null and is then skipped, so callers ask for just the parts they want.
  // Nothing is written when the segment has no camera of its own.
  if (!localCamera("ZC_Show_Camera", c)) return false;
  if (position) c.position.to(position);
  if (target) c.target.to(target);
  if (up) c.up.to(up);
  if (width) *width = static_cast<float>(c.width);
  if (height) *height = static_cast<float>(c.height);
  showProjection(c, projection);
  return true;
} ZC_FAILS(false)

void ZC_Show_Camera_Position(float* out) ZC_GUARDED {
  ViewCamera c;
  // A null output ends the call before the lookup and without a report, which differs from the
  // checkOut rule of the matrix calls.
  if (out && localCamera("ZC_Show_Camera_Position", c)) c.position.to(out);
} ZC_FAILS()

void ZC_Show_Camera_Target(float* out) ZC_GUARDED {
  ViewCamera c;
  if (out && localCamera("ZC_Show_Camera_Target", c)) c.target.to(out);
} ZC_FAILS()

void ZC_Show_Camera_Up_Vector(float* out) ZC_GUARDED {
  ViewCamera c;
  if (out && localCamera("ZC_Show_Camera_Up_Vector", c)) c.up.to(out);
} ZC_FAILS()

void ZC_Show_Camera_Field(float* width, float* height) ZC_GUARDED {
  ViewCamera c;
  if (!localCamera("ZC_Show_Camera_Field", c)) return;
  if (width) *width = static_cast<float>(c.width);
  if (height) *height = static_cast<float>(c.height);
} ZC_FAILS()

void ZC_Show_Camera_Projection(char* projection) ZC_GUARDED {
  ViewCamera c;
  if (localCamera("ZC_Show_Camera_Projection", c)) showProjection(c, projection);
} ZC_FAILS()

void ZC_PShow_Net_Camera(int count, const ZC_KEY* keys, float* position, float* target, float* up, float* width,
                         float* height, char* projection) ZC_GUARDED {
  ViewCamera c;
  // Unlike ZC_Show_Camera this does not fail for want of a camera: it gives the inherited or
  // default one. It returns nothing, so a bad key path shows as a report and untouched outputs.
  if (!netCameraForKeys(count, keys, "ZC_PShow_Net_Camera", c)) return;
  if (position) c.position.to(position);
  if (target) c.target.to(target);
  if (up) c.up.to(up);
  if (width) *width = static_cast<float>(c.width);
  if (height) *height = static_cast<float>(c.height);
  showProjection(c, projection);
} ZC_FAILS()

void ZC_PShow_Net_Camera_Position(int count, const ZC_KEY* keys, float* out) ZC_GUARDED {
  ViewCamera c;
  if (out && netCameraForKeys(count, keys, "ZC_PShow_Net_Camera_Position", c)) c.position.to(out);
} ZC_FAILS()

void ZC_PShow_Net_Camera_Target(int count, const ZC_KEY* keys, float* out) ZC_GUARDED {
  ViewCamera c;
  if (out && netCameraForKeys(count, keys, "ZC_PShow_Net_Camera_Target", c)) c.target.to(out);
} ZC_FAILS()

void ZC_PShow_Net_Camera_Up_Vector(int count, const ZC_KEY* keys, float* out) ZC_GUARDED {
  ViewCamera c;
  if (out && netCameraForKeys(count, keys, "ZC_PShow_Net_Camera_Up_Vector", c)) c.up.to(out);
} ZC_FAILS()

void ZC_PShow_Net_Camera_Field(int count, const ZC_KEY* keys, float* width, float* height) ZC_GUARDED {
  ViewCamera c;
  if (!netCameraForKeys(count, keys, "ZC_PShow_Net_Camera_Field", c)) return;
  if (width) *width = static_cast<float>(c.width);
  if (height) *height = static_cast<float>(c.height);
} ZC_FAILS()

void ZC_PShow_Net_Camera_Projection(int count, const ZC_KEY* keys, char* projection) ZC_GUARDED {
  ViewCamera c;
  if (netCameraForKeys(count, keys, "ZC_PShow_Net_Camera_Projection", c)) showProjection(c, projection);
} ZC_FAILS()

void ZC_Orbit_Camera(float horizontal, float vertical) ZC_GUARDED {
  static const char* r = "ZC_Orbit_Camera";
  float v[2] = {horizontal, vertical};
  if (!checkIn(r, v, 2)) return;
  // As with all edits through changeCamera, a segment that merely inherits its camera ends up with
  // its own, orbited copy; the owner's camera stays put.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    orbitCamera(c, horizontal, vertical);
  });
} ZC_FAILS()

void ZC_Pan_Camera(float horizontal, float vertical) ZC_GUARDED {
  static const char* r = "ZC_Pan_Camera";
  float v[2] = {horizontal, vertical};
  if (!checkIn(r, v, 2)) return;
  changeCamera(r, [&](ViewCamera& c, const Segment& seg) {
    // Which way is right on the screen depends on handedness, and the camera does not carry that.
    // It is read from the segment and its owners at the time of the call, which is why
    // changeCamera hands the segment to its callback.
    panCamera(c, horizontal, vertical, netRightHanded(OwnerChain(seg)));
  });
} ZC_FAILS()

void ZC_Roll_Camera(float angle) ZC_GUARDED {
  static const char* r = "ZC_Roll_Camera";
  // A single float is passed as an array of length 1, so the one check serves here too.
  if (!checkIn(r, &angle, 1)) return;
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    rollCamera(c, angle);
  });
} ZC_FAILS()

void ZC_Dolly_Camera(float x, float y, float z) ZC_GUARDED {
  static const char* r = "ZC_Dolly_Camera";
  float v[3] = {x, y, z};
  if (!checkIn(r, v, 3)) return;
  // Position and target are left to dollyCamera; whatever it produces still has to pass
  // storeCamera before the segment changes.
  changeCamera(r, [&](ViewCamera& c, const Segment&) {
    dollyCamera(c, x, y, z);
  });
} ZC_FAILS()

}  // extern "C"
