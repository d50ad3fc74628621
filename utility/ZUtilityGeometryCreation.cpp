#include "utility/ZUtilityGeometryCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ZUtilityGeometryCreation::SetCuttingPlaneVisibilityForAll(long key, const char* visibility) {
  if (key == -1 || !visibility) return;
  // Collect first: opening segments inside a running search would disturb it.
  std::vector<long> planes;
  {
    zv_detail::ZOpenKey open(key);
    char type[64];
    ZC_KEY k = -1;
    ZC_Begin_Contents_Search("...", "segments");
    while (ZC_Find_Contents(type, &k))
      if (k != key && lastComponent(pathOf(k)) == "cp") planes.push_back(k);
    ZC_End_Contents_Search();
  }

  for (long plane : planes) {
    long owner = -1;
    ZC_Show_Owner_By_Key(plane, &owner);
    const std::string ownerPath = owner == -1 ? std::string() : pathOf(owner);
    const bool section = ownerPath.find("twosection") != std::string::npos ||
                         ownerPath.find("threesection") != std::string::npos;
    zv_detail::ZOpenKey open(plane);
    if (section) ZC_Open_Segment("temp");
    ZC_Set_Visibility(visibility);
    if (section) ZC_Close_Segment();
  }
}

bool ZUtilityGeometryCreation::GeneratePointOnCircle(ZPoint& out, ZPoint centre, float radius, int plane,
                                                     float angle, bool convert) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  ZPoint p;
  switch (plane) {
    case 0: p = ZPoint(centre.x + radius * c, centre.y + radius * s, centre.z); break;
    case 1: p = ZPoint(centre.x + radius * c, centre.y, centre.z + radius * s); break;
    case 2: p = ZPoint(centre.x, centre.y + radius * c, centre.z + radius * s); break;
    default: return false;
  }
  if (convert) ZC_Compute_Coordinates(".", "viewpoint", &p.x, "world", &p.x);
  out = p;
  return true;
}

bool ZUtilityGeometryCreation::GeneratePointsOnCircle(ZPoint* out, ZPoint centre, float radius, int plane,
                                                      int count, bool convert) {
  if (count <= 0 || !out) return false;
  const float step = 6.283185f / static_cast<float>(count);
  bool ok = false;
  for (int i = 0; i < count; ++i)
    ok = GeneratePointOnCircle(out[i], centre, radius, plane, static_cast<float>(i) * step, convert);
  return ok;
}

void ZUtilityGeometryCreation::SetupModellingMatrix(ZPoint a, ZPoint b, ZPoint c, ZPoint d) {
  const float m[16] = {a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0, d.x, d.y, d.z, 1};
  ZC_Set_Modelling_Matrix(m);
}

long ZUtilityGeometryCreation::CreateSphere(ZPoint centre, float radius, int sides, ZPoint axis, ZPoint reference) {
  if (sides < 3 || !std::isfinite(radius)) return -1;
  const int n = sides, m = std::max(1, n / 2);
  std::vector<ZPoint> points(static_cast<size_t>(n) * m);
  std::vector<float> parameters(points.size() * 2);
  for (int j = 0; j < m; ++j) {
    const float theta = ((static_cast<float>(j) + 0.5f) * 3.1415925f) / static_cast<float>(m);
    const ZPoint ring(0, -radius * std::cos(theta), 0);
    GeneratePointsOnCircle(&points[static_cast<size_t>(j) * n], ring, radius * std::sin(theta), 1, n, false);
    for (int k = 0; k < n; ++k) {
      parameters[(static_cast<size_t>(j) * n + k) * 2] = static_cast<float>(j) / m;
      parameters[(static_cast<size_t>(j) * n + k) * 2 + 1] = static_cast<float>(k) / n;
    }
  }
  std::vector<int> faces;
  faces.reserve(static_cast<size_t>(n) * (5 * (m - 1) + 2) + 2);
  for (int j = 0; j + 1 < m; ++j)
    for (int k = 0; k < n; ++k) {
      const int k1 = (k + 1) % n;
      faces.insert(faces.end(), {4, j * n + k, j * n + k1, (j + 1) * n + k1, (j + 1) * n + k});
    }
  faces.push_back(n);
  for (int k = n - 1; k >= 0; --k) faces.push_back(k);
  faces.push_back(n);
  for (int k = 0; k < n; ++k) faces.push_back((m - 1) * n + k);

  ZC_Open_Segment("");
  const long key = ZC_Insert_Shell(static_cast<int>(points.size()), &points[0].x, static_cast<int>(faces.size()),
                                   faces.data());
  ZC_Set_Heuristics("polygon handedness=right");
  ZPoint third;
  ZC_Compute_Cross_Product(&axis.x, &reference.x, &third.x);
  SetupModellingMatrix(axis, reference, third, centre);
  ZC_Close_Segment();
  ZC_MSet_Vertex_Parameters(key, 0, n * m, 2, parameters.data());
  return key;
}
