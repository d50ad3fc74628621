/*
 * Builds an editable square surface from a grid of control points and keeps it in a scene segment.
 * The control mesh and a settings string live in the subsegment "settings", the surface made from
 * them directly in the segment, so a surface can be bound again later from its key alone. Both
 * Init overloads pass the same limits in IsValidSetup, on which the fixed knot arrays and the
 * subdivision buffers rely. Editing a vertex changes the control mesh only; Recalculate then
 * replaces the surface, using NURBS, sampled B-spline or corner cutting according to the type.
 */
#include "operators/ZNurbsSurface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZUserOptions.h"
#include "zelvar/zc.h"

namespace {

// Most points a subdivided grid may have; InsertChakinSubdivionSurface inserts nothing above it.
constexpr int kChaikinBuffer = 12500;
constexpr int kMaxBSplineKnots = 512;
constexpr int kFixedKnots = 16;

// The first key of one of the types in filter, directly in path of the open segment; 0 when none.
long firstContent(const char* path, const char* filter) {
  long found = 0;
  char type[64];
  ZC_KEY key = 0;
  // Begin and End must pair, so the loop leaves by break and not by return.
  ZC_Begin_Contents_Search(path, filter);
  while (ZC_Find_Contents(type, &key)) {
    if (std::strcmp(type, "segment") == 0) continue;
    found = key;
    break;
  }
  ZC_End_Contents_Search();
  return found;
}

const char* skipBlanks(const char* p, const char* end) {
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

ZNurbsSurface::ZNurbsSurface() { clear(); }

ZNurbsSurface::~ZNurbsSurface() = default;

// A key of 0 means none throughout this class, while the creating Init reports failure as -1.
void ZNurbsSurface::clear() {
  m_SegmentKey = 0;
  m_ControlMeshKey = 0;
  m_SurfaceMeshKey = 0;
  m_N = m_M = m_Degree = m_Resolution = 0;
  m_Spacing = 0;
  m_ControlPoints.clear();
  m_SurfacePoints.clear();
  m_Type = 0;
}

bool ZNurbsSurface::IsValidSetup(int n, int degree, int resolution, float spacing, int type) {
  // A degree needs at least degree + 1 control points per direction, hence degree <= n. The
  // resolution cap holds the sample array to 1002 x 1002 points.
  if (n < 1 || degree < 1 || degree > n || resolution < 1 || resolution > 1000) return false;
  if (!std::isfinite(spacing)) return false;
  switch (type) {
    case ZSurfaceNurbs:
      // A surface with n + 1 points per direction uses n + degree + 2 knots. With n = 10 and
      // degree 4 that is exactly 16, the size of the fixed array.
      return n + degree + 2 <= kFixedKnots;
    case ZSurfaceBSpline:
      // Matches the knots InsertNurbsMesh writes: degree zeros, n rising values, then degree + 1
      // ones.
      return 2 * degree + n + 1 <= kMaxBSplineKnots;
    default:
      // Four passes take 8 points to 14, 26, 50 and 98, and 98 x 98 is 9604 points. Starting from
      // 9 would end at 114 x 114, or 12996, above the limit of 12500.
      return n <= 7;  // 8 x 8 control points fill the Chaikin buffers after four passes
  }
}

// Reads "n spacing resolution degree type" in the order UpdateParameters writes it: "5 1.0 10 3 1"
// gives n 5, spacing 1, resolution 10, degree 3, type 1. Text after the fifth value is ignored.
bool ZNurbsSurface::ParseSettings(const char* text, int& n, float& spacing, int& resolution,
                                  int& degree, int& type) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  int values[4];
  float s = 0;
  p = zv_detail::c_scan_int(skipBlanks(p, end), end, &values[0]);
  if (p) p = zv_detail::c_scan_float(skipBlanks(p, end), end, &s);
  // A failed scan yields null, which ends the loop and skips the remaining fields.
  for (int i = 1; i < 4 && p; ++i) p = zv_detail::c_scan_int(skipBlanks(p, end), end, &values[i]);
  if (!p || !std::isfinite(s)) return false;
  // Outputs are assigned only after all five values have parsed, so a failure leaves the caller's
  // variables alone.
  n = values[0];
  spacing = s;
  resolution = values[1];
  degree = values[2];
  type = values[3];
  return true;
}

long ZNurbsSurface::Init(ZPoint* position, ZPoint* axes, int n, int m, int degree, int resolution,
                         float spacing, ZSurfaceType type) {
  // Every stored surface is square: a grid of another shape would not match the arrays.
  if (m != n || !position || !axes || !IsValidSetup(n, degree, resolution, spacing, type)) return -1;
  clear();
  m_N = n;
  m_M = m;
  m_Degree = degree;
  m_Resolution = resolution;
  m_Spacing = spacing;
  m_Type = type;
  m_ControlPoints.assign(size_t(n + 1) * size_t(m + 1), ZPoint());
  // Sized by the resolution; InsertNurbsMesh fills (resolution + 1) squared of these points, so
  // there is always room.
  m_SurfacePoints.assign(size_t(resolution + 2) * size_t(resolution + 2), ZPoint());
  CreateDefaultVertices(position, axes);

  m_SegmentKey = ZC_Open_Segment("");
  ZC_Set_User_Options("nurbs_surface = true");
  // Picking is off for the surface segment; "settings" below turns it on again for the markers and
  // vertices the user drags.
  ZC_Set_Selectability("everything = off");
  ZC_Open_Segment("settings");
  ZC_Set_Visibility("everything = off");
  ZC_Set_Marker_Size(0.3f);
  ZC_Set_Visibility("everything = off");
  ZC_Set_Color("geometry=white");
  ZC_Set_Selectability("markers=on, vertices=on");  // mesh vertices are "vertices" here
  ZC_Close_Segment();
  ZC_Close_Segment();

  // The settings and the control mesh are written first, then the surface is derived from them, so
  // the segment holds all that the other Init needs to bind it.
  UpdateParameters();
  UpdateVertices();
  Recalculate();
  return m_SegmentKey;
}

bool ZNurbsSurface::Init(long key) {
  // Unlike the creating overload this clears first, so a failed bind leaves an empty object.
  clear();
  char type[64] = "";
  ZC_Show_Key_Status(key, type);
  if (std::strcmp(type, "invalid") == 0) return false;
  ZC_Show_Key_Type(key, type);
  if (std::strcmp(type, "segment") != 0) return false;
  m_SegmentKey = key;
  bool ok = false;
  ZC_Open_Segment_By_Key(key);
  if (ZC_QShow_Existence("settings", "self") > 0) {
    // A missing surface is accepted, since it can be recalculated; a missing control mesh is not.
    m_SurfaceMeshKey = firstContent(".", "mesh, nurbs surface");
    m_ControlMeshKey = firstContent("settings", "mesh");
    // The order matters: the vertices are checked against the grid size and resolution that the
    // parameters supply. Both readers expect the surface segment to be open.
    ok = m_ControlMeshKey != 0 && GetParametersFromZELVAR() && GetVerticesFromZELVAR();
  }
  ZC_Close_Segment();
  if (!ok) clear();
  return ok;
}

bool ZNurbsSurface::GetParametersFromZELVAR() {
  int n = 0, resolution = 0, degree = 0, type = 0;
  float spacing = 0;
  ZC_Open_Segment("settings");
  ZUserOptions options;
  const bool parsed =
      ParseSettings(options.Show_One_Net_User_Option("nurbs_settings"), n, spacing, resolution, degree, type);
  ZC_Close_Segment();
  // Stored settings meet the same limits as those passed to Init, since the knot arrays are sized
  // by them. Members are assigned only afterwards.
  if (!parsed || !IsValidSetup(n, degree, resolution, spacing, type)) return false;
  m_N = m_M = n;
  m_Spacing = spacing;
  m_Resolution = resolution;
  m_Degree = degree;
  m_Type = type;
  return true;
}

bool ZNurbsSurface::GetVerticesFromZELVAR() {
  int rows = 0, columns = 0;
  ZC_Show_Mesh_Size(m_ControlMeshKey, &rows, &columns);
  // Only a mesh of exactly the stated grid: edits address it by row and column. The arrays are sized
  // once the mesh agrees, so that settings naming a large grid beside a small mesh cost nothing.
  if (rows != m_N + 1 || columns != m_N + 1) return false;
  m_ControlPoints.assign(size_t(rows) * size_t(columns), ZPoint());
  m_SurfacePoints.assign(size_t(m_Resolution + 2) * size_t(m_Resolution + 2), ZPoint());
  std::vector<float> points(size_t(rows) * size_t(columns) * 3);
  ZC_Show_Mesh(m_ControlMeshKey, &rows, &columns, points.data());
  for (size_t i = 0; i < m_ControlPoints.size(); ++i)
    m_ControlPoints[i].Set(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  return true;
}

void ZNurbsSurface::CreateDefaultVertices(ZPoint* position, ZPoint* axes) {
  const int n = m_N;
  if (m_ControlPoints.size() != size_t(n + 1) * size_t(n + 1)) return;
  // Half the side length, so the grid is centred on the origin before it is transformed: n = 4
  // with spacing 1 runs from -2 to 2.
  const float h = float(n) * m_Spacing / 2;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m_ControlPoints[i + j * (n + 1)].Set(-h + i * m_Spacing, 0, -h + j * m_Spacing);
  // Raises the middle point to give the flat grid a bump. For n = 4 the index is 2 * 6 = 12, the
  // centre of 25 points; for odd n = 5 it is 14, column 2 of row 2, just short of the centre.
  m_ControlPoints[(n / 2) * (n + 2)].y = m_Spacing;
  // The axes fill the first three rows and the position the fourth, so local x, y and z follow the
  // given axes and the grid's centre lands on position.
  const float matrix[16] = {axes[0].x, axes[0].y, axes[0].z, 0, axes[1].x,   axes[1].y,   axes[1].z,   0,
                            axes[2].x, axes[2].y, axes[2].z, 0, position->x, position->y, position->z, 1};
  // Transformed in place. Passing the points as floats relies on ZPoint being exactly three packed
  // floats, as do the mesh calls below.
  ZC_Compute_Transformed_Points(int(m_ControlPoints.size()), &m_ControlPoints[0].x, matrix, &m_ControlPoints[0].x);
}

// Moves one control point in the array and in the control mesh. The surface keeps its shape until
// Recalculate is called, so several edits can share one rebuild.
void ZNurbsSurface::UpdateVertex(int index, float x, float y, float z) {
  if (index < 0 || size_t(index) >= m_ControlPoints.size() || m_ControlMeshKey == 0) return;
  m_ControlPoints[index].Set(x, y, z);
  // Points are stored row by row: with n = 4, index 13 is row 2, column 3.
  const int row = index / (m_N + 1);
  const int column = index - row * (m_N + 1);
  ZC_Edit_Mesh(m_ControlMeshKey, row, column, 1, 1, &m_ControlPoints[index].x);
}

bool ZNurbsSurface::ShowVertex(int index, ZPoint& point) const {
  if (index < 0 || size_t(index) >= m_ControlPoints.size()) return false;
  point = m_ControlPoints[index];
  return true;
}

void ZNurbsSurface::UpdateParameters() {
  char text[160];
  {
    // Numbers must be written with a decimal point, whatever the user's locale; a decimal comma
    // would stop ParseSettings from reading the string back.
    zv_detail::ZLocaleSwitch c_numbers;
    std::snprintf(text, sizeof text, "nurbs_settings = %d %f %d %d %d", m_N, double(m_Spacing), m_Resolution,
                  m_Degree, m_Type);
  }
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Open_Segment("settings");
  ZC_Set_User_Options(text);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Replaces the control mesh, so its key changes; a key kept by a caller from before is stale. The
// point array must already be filled.
void ZNurbsSurface::UpdateVertices() {
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Open_Segment("settings");
  if (m_ControlMeshKey != 0) ZC_Delete_By_Key(m_ControlMeshKey);
  m_ControlMeshKey = ZC_Insert_Mesh(m_N + 1, m_M + 1, &m_ControlPoints[0].x);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZNurbsSurface::Recalculate() {
  if (!IsValid()) return;
  // Any type other than these two is subdivided, the same split that IsValidSetup makes in its
  // default case.
  if (m_Type == ZSurfaceNurbs || m_Type == ZSurfaceBSpline)
    InsertNurbsMesh(m_SurfacePoints.data());
  else
    InsertChakinSubdivionSurface(m_SurfacePoints.data());
}

// Cox-de Boor recursion for the basis function i of degree p at u. It reads knots[i] to knots[i +
// p + 1], so the array must reach that far.
float ZNurbsSurface::nip(int i, int p, float u, const float* knots) {
  // The span is half open, so u equal to the last knot would fall in no span and every basis value
  // would be 0.
  if (p == 0) return (knots[i] <= u && u < knots[i + 1]) ? 1.0f : 0.0f;
  // The small term keeps the division defined where knots repeat and the difference is 0. A factor
  // of 0 skips its recursive branch.
  float a = float((u - knots[i]) / (knots[i + p] - knots[i] + 0.00001));
  if (a != 0) a *= nip(i, p - 1, u, knots);
  float b = float((knots[i + p + 1] - u) / (knots[i + p + 1] - knots[i + 1] + 0.00001));
  if (b != 0) b *= nip(i + 1, p - 1, u, knots);
  return a + b;
}

void ZNurbsSurface::InsertNurbsMesh(ZPoint* points) {
  const int n = m_N;
  ZC_Open_Segment_By_Key(m_SegmentKey);
  // Removes the old surface. The control mesh is in "settings" and its key stays in use.
  ZC_Flush_Geometry(".");
  if (m_Type == ZSurfaceNurbs) {
    float knots[kFixedKnots];
    // Uniform knots 0, 1, 2 and so on; IsValidSetup ensures that the n + degree + 2 needed are
    // among the 16.
    for (int i = 0; i < kFixedKnots; ++i) knots[i] = float(i);
    m_SurfaceMeshKey = ZC_Insert_NURBS_Surface(m_Degree, m_Degree, n + 1, n + 1, &m_ControlPoints[0].x, nullptr,
                                               knots, knots);
    ZC_Close_Segment();
    return;
  }
  float knots[kMaxBSplineKnots];
  int k = 0;
  // For n = 3 and degree 2 these loops write 0, 0, then 0, 1/3, 2/3, then 1, 1, 1: eight knots.
  for (int a = 0; a < m_Degree; ++a) knots[k++] = 0;
  for (int a = 0; a < n; ++a) knots[k++] = float(a) / float(n);
  for (int a = 0; a <= m_Degree; ++a) knots[k++] = 1;
  // Just below 1, so the last sample stays inside the last knot span.
  const float step = 1.0f / float(m_Resolution) - 0.000001f;
  const int samples = m_Resolution + 1;
  std::vector<float> basisU(size_t(n + 1));
  for (int b = 0; b < samples; ++b) {
    const float v = float(b) * step;
    for (int a = 0; a < samples; ++a) {
      const float u = float(a) * step;
      // The u basis does not depend on j, so it is computed once per sample and reused for all
      // rows of control points.
      for (int i = 0; i <= n; ++i) basisU[i] = nip(i, m_Degree, u, knots);
      ZPoint sum;
      float weight = 0;
      for (int j = 0; j <= n; ++j) {
        const float nv = nip(j, m_Degree, v, knots);
        if (nv == 0) continue;
        for (int i = 0; i <= n; ++i) {
          const float w = basisU[i] * nv;
          sum += m_ControlPoints[i + j * (n + 1)] * w;
          weight += w;
        }
      }
      // The weights need not add up to 1, so the sum is normalised. In the example of eight knots
      // there are five quadratic functions but only four points per direction, so beyond 2/3 the
      // weights fall short.
      points[a + b * samples] = weight != 0 ? sum / weight : sum;
    }
  }
  m_SurfaceMeshKey = ZC_Insert_Mesh(samples, samples, &points[0].x);
  ZC_Close_Segment();
}

// Linear interpolation: t = 0 gives a and t = 1 gives b.
void ZNurbsSurface::CalculateCornerPoint(const ZPoint& a, const ZPoint& b, ZPoint& out, float t) {
  out = a + (b - a) * t;
}

// One corner-cutting step in one direction. End points stay, and each inner point is replaced by
// one at 3/4 of the segment before it and one at 1/4 of the segment after it: 0, 4, 8 becomes 0,
// 3, 5, 8. The input and output must be different arrays, the output with room for the longer
// lines.
void ZNurbsSurface::SubdivideSurface(const ZPoint* in, ZPoint* out, int columns, int rows, int& new_columns,
                                     int& new_rows, bool along_rows) {
  // Along rows: every row of `columns` points becomes 2 columns - 2; otherwise every column.
  const int lines = along_rows ? rows : columns;
  const int length = along_rows ? columns : rows;
  const int newLength = 2 * length - 2;
  // Set before put is used, because put takes the output's row stride from new_columns.
  new_columns = along_rows ? newLength : columns;
  new_rows = along_rows ? rows : newLength;
  auto at = [&](int line, int k) { return along_rows ? in[k + line * columns] : in[line + k * columns]; };
  auto put = [&](int line, int k, const ZPoint& p) {
    if (along_rows)
      out[k + line * new_columns] = p;
    else
      out[line + k * new_columns] = p;
  };
  for (int line = 0; line < lines; ++line) {
    put(line, 0, at(line, 0));
    int o = 1;
    for (int k = 1; k < length - 1; ++k) {
      ZPoint p;
      CalculateCornerPoint(at(line, k - 1), at(line, k), p, 0.75f);
      put(line, o++, p);
      CalculateCornerPoint(at(line, k), at(line, k + 1), p, 0.25f);
      put(line, o++, p);
    }
    put(line, o, at(line, length - 1));
  }
}

void ZNurbsSurface::InsertChakinSubdivionSurface(ZPoint* /*points*/) {
  // Each pass takes a line of k points to 2k - 2: the grid's last size bounds every step, and a small
  // grid need not clear the largest grid's buffers.
  int last = m_N + 1;
  // A line of 2 points stays at 2, since 2 * 2 - 2 = 2; 3 points grow to 4, 6, 10 and 18.
  for (int pass = 0; pass < 4; ++pass) last = std::max(last, 2 * last - 2);
  const std::size_t need = std::size_t(last) * std::size_t(last);
  if (need > std::size_t(kChaikinBuffer)) return;  // never for a setup within bounds
  std::vector<ZPoint> first(need), second(need);
  int columns = m_N + 1, rows = m_N + 1;
  // The control points start in second because each pass reads from there and also ends there.
  std::copy(m_ControlPoints.begin(), m_ControlPoints.end(), second.begin());
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass refines both directions. Even passes lengthen the columns first and then the rows,
    // odd passes the reverse; the second call swaps the buffers back.
    const bool rowsFirst = pass % 2 == 0;
    int c = 0, r = 0;
    SubdivideSurface(second.data(), first.data(), columns, rows, c, r, !rowsFirst);
    SubdivideSurface(first.data(), second.data(), c, r, columns, rows, rowsFirst);
  }
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Flush_Geometry(".");
  m_SurfaceMeshKey = ZC_Insert_Mesh(rows, columns, &second[0].x);
  ZC_Close_Segment();
}

void ZNurbsSurface::DisplayVertices() {
  if (m_SegmentKey == 0) return;
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Open_Segment("settings");
  // Shows only the control points, on the "settings" subsegment; the surface's own visibility is
  // not touched.
  ZC_Set_Visibility("geometry=off, edges=(off,mesh quads), markers=on, vertices=on");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZNurbsSurface::HideVertices() {
  if (m_SegmentKey == 0) return;
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Open_Segment("settings");
  ZC_Set_Visibility("everything = off");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZNurbsSurface::EnableSelectability() {
  if (m_SegmentKey == 0) return;
  ZC_Open_Segment_By_Key(m_SegmentKey);
  // Removes the local setting rather than turning selection on, so the segment follows what it
  // inherits from its parents.
  ZC_UnSet_Selectability();
  ZC_Close_Segment();
}

void ZNurbsSurface::DisableSelectability() {
  if (m_SegmentKey == 0) return;
  ZC_Open_Segment_By_Key(m_SegmentKey);
  ZC_Set_Selectability("everything = off");
  ZC_Close_Segment();
}
