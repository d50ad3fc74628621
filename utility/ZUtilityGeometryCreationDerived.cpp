// Shells derived from shells already in the scene: booleans, subdivided quads and demonstration
// colour-index data.
#include "utility/ZUtilityGeometryCreation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZShellObject.h"
#include "utility/ZShellWrapper.h"
#include "zelvar/zc.h"

namespace {

// Builds shells from geometry already in the scene and fills colour indices for demonstration. For
// a boolean, each operand is read back into world coordinates with its points, faces and net
// vertex normals, the two are combined there, and the result is carried through the tool's inverse
// matrix into the tool's segment. Quad subdivision is left to a ZShellWrapper. Colour indices come
// from vertex normals for a shell and from z heights for a mesh.
std::string typeOf(long key) {
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

// Translation sits in m[12] to m[14] and the fourth column is ignored, so the matrix has to be
// affine. With an identity matrix whose m[12] is 5, the point (1, 2, 3) becomes (6, 2, 3).
ZPoint transform(const float* m, const ZPoint& p) {
  return ZPoint(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

// A shell read back with its owner's placement, in world coordinates, with its net vertex normals.
struct Operand {
  long owner = -1;
  float matrix[16];
  std::string handedness;
  std::vector<ZPoint> points, normals;
  std::vector<int> faces;

  explicit Operand(long key) {
    ZC_Show_Owner_Original_Key(key, &owner);
    char path[4096] = "", value[256] = "";
    ZC_Show_Segment(owner, path);
    ZC_QShow_Net_Modelling_Matrix(path, matrix);
    ZC_QShow_One_Net_Heuristic(path, "polygon handedness", value);
    // Any answer but "right" counts as left, so the boolean's option string gets one of exactly
    // two words.
    handedness = std::strcmp(value, "right") == 0 ? "right" : "left";
    int count = 0, length = 0;
    // Sizes are asked for first because the next call writes into vectors that must already be
    // that large.
    ZC_Show_Shell_Size(key, &count, &length);
    points.resize(size_t(std::max(count, 0)));
    faces.resize(size_t(std::max(length, 0)));
    ZC_Show_Shell(key, &count, count > 0 ? &points[0].x : nullptr, &length, faces.data());
    for (ZPoint& p : points) p = transform(matrix, p);
    normals.resize(points.size());
    ZC_Open_Geometry(key);
    for (size_t i = 0; i < normals.size(); ++i) {
      // The normal is read from the open vertex, so each one is opened inside the shell's geometry
      // and closed before the next.
      ZC_Open_Vertex(int(i));
      ZC_Show_Net_Normal(&normals[i].x, &normals[i].y, &normals[i].z);
      ZC_Close_Vertex();
    }
    ZC_Close_Geometry();
  }
  const float* pointData() const { return points.empty() ? nullptr : &points[0].x; }
  const float* normalData() const { return normals.empty() ? nullptr : &normals[0].x; }
};

}  // namespace

long ZUtilityGeometryCreation::CreateBoolean(long tool, long target, int type) {
  if (tool == -1 || target == -1 || typeOf(tool) != "shell" || typeOf(target) != "shell") return -1;
  const Operand toolShell(tool), targetShell(target);
  float inverse[16];
  // The adjoint stands in when the tool's matrix has no inverse, so the array is filled either
  // way.
  if (!ZC_Compute_Matrix_Inverse(toolShell.matrix, inverse)) ZC_Compute_Matrix_Adjoint(toolShell.matrix, inverse);

  // 1 intersects, 2 subtracts and every other value unites.
  const char* name = type == 1 ? "intersect" : (type == 2 ? "subtract" : "union");
  char options[160];
  std::snprintf(options, sizeof options, "boolean type = %s,  tool handedness = %s, target handedness = %s", name,
                toolShell.handedness.c_str(), targetShell.handedness.c_str());

  // Stays open until the return, so the final shell is inserted beside the tool.
  zv_detail::ZOpenKey open(toolShell.owner);
  // The target comes first: subtracting takes the tool away from it.
  const long result = ZC_Compute_Boolean_Shell(
      int(targetShell.points.size()), targetShell.pointData(), targetShell.normalData(),
      int(targetShell.faces.size()), targetShell.faces.data(), int(toolShell.points.size()), toolShell.pointData(),
      toolShell.normalData(), int(toolShell.faces.size()), toolShell.faces.data(), options);
  if (result == -1) return -1;
  int count = 0, length = 0;
  ZC_Show_Shell_Size(result, &count, &length);
  std::vector<ZPoint> points(size_t(std::max(count, 0)));
  std::vector<int> faces(size_t(std::max(length, 0)));
  ZC_Show_Shell(result, &count, count > 0 ? &points[0].x : nullptr, &length, faces.data());
  // The computed shell is in world coordinates and only an intermediate; its points and faces are
  // copied out before it goes.
  ZC_Delete_By_Key(result);
  for (ZPoint& p : points) p = transform(inverse, p);
  const long key = ZC_Insert_Shell(count, count > 0 ? &points[0].x : nullptr, length, faces.data());
  ZC_Set_Heuristics("polygon handedness=left");
  return key;
}

long ZUtilityGeometryCreation::GenerateFEAShell(long key, bool drawIsolines, const char*) {
  if (key == -1) return -1;
  const std::string type = typeOf(key);
  if (type != "shell" && type != "mesh") return -1;
  ZShellWrapper wrapper;
  wrapper.Set(key);
  wrapper.SubdivideQuadFaces(drawIsolines);
  return wrapper.GetKey();
}

bool ZUtilityGeometryCreation::ComputeFIndexDemoData(ZShellVertexData* data, int extra) {
  if (!data) return true;
  const int n = data->GetVertexCount();
  const long key = data->GetKey();
  if (n <= 0 || key == -1) return true;
  extra = std::max(extra, 0);
  const std::string type = data->GetType();
  // Entries past the vertex count keep the value 2.
  std::vector<float> values(size_t(n) + size_t(extra), 2.f);
  if (type == "shell") {
    ZC_Open_Geometry(key);
    for (int i = 0; i < n; ++i) {
      float x = 0, y = 0, z = 0;
      ZC_Open_Vertex(i);
      ZC_Show_Net_Normal(&x, &y, &z);
      ZC_Close_Vertex();
      // Spreads a normal's x from -1..1 over 0..12: -1 gives 0, 0 gives 6 and 1 gives 12.
      values[size_t(i)] = (x + 1) * 6;
    }
    ZC_Close_Geometry();
  } else if (type == "mesh") {
    int rows = 0, columns = 0;
    ZC_Show_Mesh_Size(key, &rows, &columns);
    // The product is widened so that it cannot overflow int, and a grid that disagrees with the
    // vertex count is left uncoloured.
    if (rows <= 0 || columns <= 0 || (long long)rows * columns != n) return true;
    std::vector<ZPoint> points(static_cast<size_t>(n));
    ZC_Show_Mesh(key, &rows, &columns, &points[0].x);
    // The z range is stretched to 0..12: with heights from 2 to 6, z = 3 gives 12 * 1 / 4 = 3.
    float low = points[0].z, high = points[0].z;
    for (const ZPoint& p : points) {
      low = std::min(low, p.z);
      high = std::max(high, p.z);
    }
    // A flat mesh has no range to spread over.
    for (int i = 0; i < n; ++i) values[size_t(i)] = high > low ? 12 * (points[size_t(i)].z - low) / (high - low) : 0;
  } else {
    return true;
  }
  data->SetFIndexData(int(values.size()), values.data());
  // Only the first n values colour vertices; the extra ones go to the data object alone.
  ZC_MSet_Vertex_Colors_By_FIndex(key, "faces, edges, markers", 0, n, values.data());
  return true;
}
