#include "core/ZModelInfo.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "utility/ZUtility.h"
#include "zelvar/zc.h"

ZModelInfo::ZModelInfo(long key) : m_Key(key) { ResetCounters(); }

ZModelInfo::~ZModelInfo() {}

void ZModelInfo::ResetCounters() {
  for (int& c : m_Counts) c = 0;
}

void ZModelInfo::ComputeModelInfo(long key, bool followIncludes) {
  if (key == -1) key = m_Key;
  ResetCounters();
  ComputeSegmentContents(key, followIncludes);
}

void ZModelInfo::ComputeSegmentContents(long key, bool followIncludes) {
  if (key == -1) return;
  ZC_Open_Segment_By_Key(key);
  m_Counts[Includers] = ZC_Show_Existence("includers");
  // The search is collected first: recursion opens searches of its own.
  std::vector<std::pair<std::string, long>> items;
  ZC_Begin_Contents_Search(".", "geometry, includes, segment, modelling matrix");
  char type[256];
  ZC_KEY item = -1;
  while (ZC_Find_Contents(type, &item)) items.emplace_back(type, item);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (const auto& entry : items) {
    if (followIncludes && entry.first == "include") {
      char path[4096] = "";
      // Through the path: a locally renumbered key would not resolve with its owner closed.
      if (ZC_Show_Include_Segment(entry.second, path) != -1 && path[0])
        ComputeSegmentContents(ZC_Show_Original_Key(ZC_Create_Segment(path)), true);
    } else if (followIncludes && entry.first == "segment") {
      ComputeSegmentContents(entry.second, true);
    }
    IncrementCounter(entry.first.c_str(), entry.second);
  }
}

void ZModelInfo::IncrementCounter(const char* type, long key) {
  if (!type) return;
  static const struct {
    const char* name;
    int counter;
  } kPlain[] = {
      {"circle", Circle},           {"circular arc", CircularArc},     {"circular chord", CircularChord},
      {"circular wedge", CircularWedge}, {"cutting plane", CuttingPlane}, {"ellipse", Ellipse},
      {"elliptical arc", EllipticalArc}, {"grid", Grid},              {"image", Image},
      {"include", Includes},        {"line", Line},                    {"marker", Marker},
      {"polyline", Polyline},       {"segment", Segments},             {"string cursor", StringCursor},
      {"text", Text},               {"modelling matrix", Matrices},    {"cylinder", Cylinders},
      {"polycylinder", PolyCylinders}, {"sphere", Spheres},            {"nurbs curve", NURBSCurves},
      {"nurbs surface", NURBSSurfaces}, {"reference", References},     {"infinite line", InfiniteLines},
      {"infinite ray", InfiniteRays},
  };
  for (const auto& p : kPlain) {
    if (std::strcmp(type, p.name) == 0) {
      ++m_Counts[p.counter];
      return;
    }
  }
  if (std::strcmp(type, "mesh") == 0) {
    int r = 0, c = 0;
    ZC_Show_Mesh_Size(key, &r, &c);
    ++m_Counts[Mesh];
    if (r > 0 && c > 0) {
      m_Counts[Faces] += (r - 1) * (c - 1);
      m_Counts[Vertices] += r * c;
      m_Counts[Triangles] += 2 * (r - 1) * (c - 1);
    }
  } else if (std::strcmp(type, "polygon") == 0) {
    int n = 0;
    ZC_Show_Polygon_Count(key, &n);
    ++m_Counts[Polygon];
    ++m_Counts[Faces];
    m_Counts[Vertices] += n;
    if (n >= 3) m_Counts[Triangles] += n - 2;
  } else if (std::strcmp(type, "shell") == 0) {
    int faces = 0, vertices = 0, triangles = 0, strips = 0;
    ZUtility::CountShellData(key, &faces, &vertices, &triangles, &strips);
    ++m_Counts[Shell];
    m_Counts[Faces] += faces;
    m_Counts[Vertices] += vertices;
    m_Counts[Triangles] += triangles;
    m_Counts[Tristrips] += strips;
  } else if (std::strcmp(type, "light") == 0) {
    char keyType[256] = "";
    ZC_Show_Key_Type(key, keyType);
    if (std::strcmp(keyType, "distant light") == 0) ++m_Counts[DistantLight];
    else if (std::strcmp(keyType, "spot light") == 0) ++m_Counts[SpotLight];
    else if (std::strcmp(keyType, "local light") == 0) ++m_Counts[LocalLight];
    else ++m_Counts[Others];
  } else {
    ++m_Counts[Others];
  }
}
