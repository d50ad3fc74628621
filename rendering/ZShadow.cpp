// Ground-plane shadows: measuring the casting model and flattening it onto the plane.
#include "rendering/ZShadow.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/detail/ZSceneWalk.h"
#include "rendering/detail/ZShadowWalk.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZDefinitionStore.h"
#include "zelvar/zc.h"

namespace {

const int kMaxDepth = ZShadow::kMaxDepth;

// Collected first so that the walk may search again.
std::vector<std::pair<std::string, long>> contentsOf(long key, const char* filter) {
  std::vector<std::pair<std::string, long>> out;
  // The search below runs on ".", the open segment, so the key has to be opened first and closed
  // after the search has ended.
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", filter);
  char type[64];
  ZC_KEY item = -1;
  while (ZC_Find_Contents(type, &item)) out.emplace_back(type, item);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return out;
}

// The key comes from the return value and the path text is dropped. Callers test for -1 before
// they follow it.
long includedSegment(long include) {
  char path[4096] = "";
  return ZC_Show_Include_Segment(include, path);
}

// Puts the segment's own matrix before the inherited one, or passes the inherited one on
// unchanged. The two arrays must be distinct, since memcpy does not allow overlap.
void showModellingMatrix(long key, const float* in, float* out) {
  float own[16];
  bool has = false;
  if (ZC_Show_Existence_By_Key(key, "modelling matrix") > 0) {
    ZC_Open_Segment_By_Key(key);
    has = ZC_Show_Modelling_Matrix(own);
    ZC_Close_Segment();
  }
  if (has)
    ZC_Compute_Matrix_Product(own, in, out);
  else
    std::memcpy(out, in, 16 * sizeof(float));
}

// Whether a segment holds a surface is the segment's own: each is looked into once, however often
// it is included.
bool hasShellBelow(long key, int depth, zv_detail::ZSegmentsSeen& seen) {
  // A segment met before can answer false: had it held a surface, the search would already have
  // ended with true.
  if (depth > kMaxDepth || !seen.First(key)) return false;
  for (const auto& item : contentsOf(key, "shells, cylinders, nurbs surfaces, mesh, include, segment")) {
    const std::string& type = item.first;
    if (type == "shell" || type == "cylinder" || type == "nurbs surface" || type == "mesh") return true;
    const long next = type == "include" ? includedSegment(item.second) : item.second;
    if (next != -1 && hasShellBelow(next, depth + 1, seen)) return true;
  }
  return false;
}

// One walk down from a caster. It carries the accumulated matrix from segment to segment and hands
// each piece of geometry to the visitor with the matrix that applies at that place, so a segment
// included twice is visited twice with different matrices.
struct CasterWalk {
  const char* filter;
  int maxDepth;
  const std::function<void(const std::string&, long, const float*)>& visit;
  zv_detail::ZWalkBudget& budget;
  // A segment's contents and own matrix are its own: asked once, however often it is included.
  struct Facts {
    std::vector<std::pair<std::string, long>> contents;
    bool store = false;
    bool hasMatrix = false;
    float matrix[16];
  };
  // Walk holds a reference to one entry while its recursion adds others. That works because
  // unordered_map keeps references to elements valid when it grows; a container that moves its
  // elements would leave the reference dangling.
  std::unordered_map<long, Facts> known;

  const Facts& FactsOf(long key) {
    auto found = known.find(key);
    if (found != known.end()) return found->second;
    Facts& facts = known[key];
    facts.store = zutility::IsDefinitionStore(key);
    if (ZC_Show_Existence_By_Key(key, "modelling matrix") > 0) {
      ZC_Open_Segment_By_Key(key);
      facts.hasMatrix = ZC_Show_Modelling_Matrix(facts.matrix);
      ZC_Close_Segment();
    }
    facts.contents = contentsOf(key, filter);
    return facts;
  }

  void Walk(long key, const float* matrix, int depth) {
    if (depth > maxDepth || !budget.Segment()) return;
    const Facts& facts = FactsOf(key);
    float combined[16];
    if (facts.hasMatrix)
      ZC_Compute_Matrix_Product(facts.matrix, matrix, combined);
    else
      std::memcpy(combined, matrix, sizeof combined);
    for (const auto& item : facts.contents) {
      // Each level returns here, so a spent budget unwinds the whole recursion.
      if (budget.Exhausted()) return;
      const std::string& type = item.first;
      if (type == "segment") {
        // A store of definitions casts nothing where it stands: what it holds is met where included.
        if (!FactsOf(item.second).store) Walk(item.second, combined, depth + 1);
      } else if (type == "include") {
        const long target = includedSegment(item.second);
        if (target != -1) Walk(target, combined, depth + 1);
      } else if (budget.Geometry(item.second)) {
        visit(type, item.second, combined);
      }
    }
  }
};

}  // namespace

namespace zv_rendering {

// Returns x, y, z in sequence, so 8 points give 24 floats. A shell without points gives an empty
// vector, which callers must check before using the first point.
std::vector<float> ShellPoints(long shell) {
  int count = 0, faceLength = 0;
  ZC_Show_Shell_Size(shell, &count, &faceLength);
  if (count <= 0) return {};
  std::vector<float> points(static_cast<size_t>(count) * 3);
  // The face list is fetched only because the call fills both arrays. One element is kept even for
  // a length of zero, so that there is storage to point at.
  std::vector<int> faces(static_cast<size_t>(faceLength > 0 ? faceLength : 1));
  ZC_Show_Shell(shell, &count, points.data(), &faceLength, faces.data());
  return points;
}

void WalkShadowCaster(long key, const float* matrix, const char* filter, const char* what, int maxDepth,
                      const std::function<void(const std::string& type, long item, const float* matrix)>& visit) {
  if (key == -1) return;
  zv_detail::ZWalkBudget budget(key, what);
  // The cache of facts lives for this one walk, so changes to the segments between walks are
  // picked up.
  CasterWalk{filter, maxDepth, visit, budget, {}}.Walk(key, matrix, 0);
}

}  // namespace zv_rendering

// The starting light at the origin gives a dot product of 0 with the plane, for which
// CreateHardShadow makes no projection. Light and plane must be set before a shadow can appear.
ZShadow::ZShadow(long modelKey, long shadowKey, const float* matrix)
    : m_bFirstExtent(true),
      m_ModelKey(modelKey),
      m_ShadowKey(shadowKey),
      m_Brightness(180),
      m_LightPos(0, 0, 0),
      m_GroundPlane(0, 1, 0, 0),
      m_ExtentMin(0, 0, 0),
      m_ExtentMax(0, 0, 0) {
  if (matrix)
    std::memcpy(m_Matrix, matrix, sizeof m_Matrix);
  else
    SetIdentityMatrix(m_Matrix);
}

void ZShadow::SetIdentityMatrix(float* matrix) {
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void ZShadow::ShowModellingMatrix(long key, const float* in, float* out) { showModellingMatrix(key, in, out); }

void ZShadow::CalculateTotalModelExtents() {
  m_bFirstExtent = true;
  CalculateModelExtents(m_ModelKey, m_Matrix, 0);
}

// Grows the extents by all shells below the key, and does not reset them;
// CalculateTotalModelExtents does that. The depth already used is taken off the limit. A shell's
// untransformed points are kept for the call, and only the transformation is repeated for each
// place it appears.
void ZShadow::CalculateModelExtents(long key, const float* matrix, int depth) {
  zv_rendering::ZSharedPoints kept;
  zv_rendering::WalkShadowCaster(
      key, matrix, "shells, include,segment", "shadow's model extents", kMaxDepth - depth,
      [this, &kept](const std::string& type, long shell, const float* combined) {
        if (type != "shell") return;
        const std::vector<float>& points = kept.Get(shell, zv_rendering::ShellPoints);
        const int count = static_cast<int>(points.size() / 3);
        if (count <= 0) return;
        std::vector<float> moved(points.size());
        ZC_Compute_Transformed_Points(count, points.data(), combined, moved.data());
        std::vector<ZPoint> corners(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) corners[i] = ZPoint(moved[3 * i], moved[3 * i + 1], moved[3 * i + 2]);
        // The box starts from a real point. Starting from zero would pull the origin into the
        // extents of a model that lies far from it.
        if (m_bFirstExtent) {
          m_ExtentMin = m_ExtentMax = corners[0];
          m_bFirstExtent = false;
        }
        ComputeObjectExtents(m_ExtentMin, m_ExtentMax, corners.data(), count);
      });
}

// Only ever widens the box, so min and max must hold a valid point beforehand. A NaN coordinate
// fails both comparisons and changes nothing.
void ZShadow::ComputeObjectExtents(ZPoint& min, ZPoint& max, const ZPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    const ZPoint& p = points[i];
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
}

// Element (i, j) is dot - P[i]*L[j] on the diagonal and -P[i]*L[j] elsewhere, with L = (light, 0)
// and dot = a*lx + b*ly + c*lz.
void ZShadow::ShadowMatrix2(float* out, ZPlane plane, ZPoint light) {
  // The light is a direction here, as its fourth component is 0. With plane y = 0 and light (1, 2,
  // 0), dot is 2; the row vector (3, 4, 5, 1) becomes (2, 0, 10, 2), which after division by w is
  // (1, 0, 5).
  const float p[4] = {plane.a(), plane.b(), plane.c(), plane.d()};
  const float l[4] = {light.x, light.y, light.z, 0.0f};
  const float dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = (i == j ? dot : 0.0f) - p[i] * l[j];
}

void ZShadow::ShadowMatrix(float* out, ZPlane plane, ZPoint light) {
  const float p[4] = {plane.a(), plane.b(), plane.c(), plane.d()};
  // The fourth component 1 makes the light a position, so w differs from point to point and the
  // result needs the perspective division. With plane y = 0 and light (0, 10, 0), the point (1, 5,
  // 0) becomes (10, 0, 0, 5), that is (2, 0, 0).
  const float l[4] = {light.x, light.y, light.z, 1.0f};
  const float dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = (i == j ? dot : 0.0f) - p[i] * l[j];
}

void ZShadow::RotateToGroundPlane(ZPlane plane, float* matrix) {
  // The tiny x and y keep the start vector off the axis. An exact (0, 0, -1) would be opposite to
  // the normal (0, 0, 1) that PlaceByType sets for type 1, and two opposite vectors define no
  // single rotation axis.
  ZUtility::ComputeVectorToVectorRotationMatrix(matrix, ZPoint(1e-7f, 1e-7f, -1), ZPoint(plane.a(), plane.b(), plane.c()));
}

namespace {
bool isShell(long key) {
  if (key == -1) return false;
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return std::strcmp(type, "shell") == 0;
}
}  // namespace

// A bare shell is moved into a segment of its own beside its former place, and that segment's key
// is returned. m_ModelKey still names the shell, which is how RestoreShell finds its way back. A
// model that is no shell is returned as it is.
long ZShadow::IsolateShell() {
  if (!isShell(m_ModelKey)) return m_ModelKey;
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(m_ModelKey, &owner);
  ZC_Open_Segment_By_Key(owner);
  const ZC_KEY temp = ZC_Create_Segment("temp");
  ZC_Close_Segment();
  char path[4096] = "";
  ZC_Show_Segment(temp, path);
  ZC_Move_By_Key(m_ModelKey, path);
  return temp;
}

void ZShadow::RestoreShell() {
  if (!isShell(m_ModelKey)) return;
  ZC_KEY temp = -1, owner = -1;
  ZC_Show_Owner_By_Key(m_ModelKey, &temp);
  ZC_Show_Owner_By_Key(temp, &owner);
  if (temp == -1 || owner == -1) return;
  char path[4096] = "";
  // Only a shell that IsolateShell moved: any other owner would be deleted with its contents.
  ZC_Show_Segment(temp, path);
  const size_t n = std::strlen(path);
  // The length test comes first, as a shorter path would make the pointer start before the buffer.
  if (n < 5 || std::strcmp(path + n - 5, "/temp") != 0) return;
  ZC_Show_Segment(owner, path);
  // The shell must leave before the delete, which takes the segment's contents with it.
  ZC_Move_By_Key(m_ModelKey, path);
  ZC_Delete_By_Key(temp);
}

bool ZShadow::HasShell(long key) {
  zv_detail::ZSegmentsSeen seen;
  return key != -1 && hasShellBelow(key, 0, seen);
}

void ZHardShadow::Create() {
  if (!HasShell(m_ModelKey)) return;
  ZC_Open_Segment_By_Key(m_ShadowKey);
  CreateHardShadow();
  ZC_Close_Segment();
}

// Order matters: the extents decide where PlaceByType puts plane and light, and these decide the
// projection. The shadow segment stays open throughout because CreateHardShadow works on whatever
// segment is open.
void ZHardShadow::Create(ShadowPlaneType type) {
  if (!HasShell(m_ModelKey)) return;
  ZC_Open_Segment_By_Key(m_ShadowKey);
  CalculateTotalModelExtents();
  PlaceByType(type);
  CreateHardShadow();
  ZC_Set_Selectability("everything = off");
  ZC_Close_Segment();
}

std::vector<std::pair<std::string, long>> ZShadow::ContentsOf(long key, const char* filter) {
  return contentsOf(key, filter);
}

long ZShadow::IncludedSegment(long include) { return includedSegment(include); }

// Lays the plane against the low side of the model and the light far beyond the high side. For
// type 0 with y from 2 to 6 and x from 0 to 4, the plane is y = 2 (d = -2) and the light has x = 2
// and y = 10006. Other types leave both as they were.
void ZShadow::PlaceByType(ShadowPlaneType type) {
  const ZPoint& lo = m_ExtentMin;
  const ZPoint& hi = m_ExtentMax;
  const ZPoint mid = (lo + hi) * 0.5f;
  if (type == 0) {
    m_GroundPlane = ZPlane(0, 1, 0, -lo.y);
    m_LightPos = ZPoint(mid.x, hi.y + 10000, mid.z);
  } else if (type == 1) {
    m_GroundPlane = ZPlane(0, 0, 1, -lo.z);
    m_LightPos = ZPoint(mid.x, mid.y, hi.z + 10000);
  } else if (type == 2) {
    m_GroundPlane = ZPlane(1, 0, 0, -lo.x);
    m_LightPos = ZPoint(hi.x + 10000, mid.y, mid.z);
  }
}

bool ZHardShadow::CreateHardShadow() {
  // A second run replaces the first: its include and its projection would otherwise stack up, and
  // two projections onto different planes make no shadow at all.
  ZC_Flush_Contents(".", "geometry, includes");
  ZC_UnSet_Modelling_Matrix();
  float matrix[16];
  ShadowMatrix2(matrix, m_GroundPlane, m_LightPos);
  // The last element is exactly dot, since the light's fourth component is 0.
  const float dot = matrix[15];
  // Written as a negation so that NaN is refused too. By now the segment has been flushed, so a
  // refusal also removes the earlier shadow.
  if (!(std::fabs(dot) > 1e-12f)) return false;  // light along the plane: no projection
  // Scaled by 1/dot the matrix is affine (w stays 1) and maps to the same points.
  for (float& m : matrix) m /= dot;
  ZC_Set_Rendering_Options("attribute lock = (color), no lighting");
  ZC_Set_Visibility("lights=off, faces = on ,edges = off, lines = off, markers = off");
  ZC_Set_Heuristics("no backplane culling");
  ZC_Set_Modelling_Matrix(matrix);
  ZC_Include_Segment_By_Key(m_ModelKey);
  return true;
}
