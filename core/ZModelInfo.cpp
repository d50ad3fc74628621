#include "core/ZModelInfo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Adds n to a counter, holding it at the largest int: a shared subtree counts once per instance, and
// ten levels of ten instances already pass that.
void addClamped(int& counter, long long n) {
  const long long sum = counter + n;
  counter = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

}  // namespace

// What one count has learned of the segments that includes name: a subtree included many times is
// walked once, and each further include adds what that walk added.
struct ZModelInfo::SharedCounts {
  struct Done {
    long long added[CounterCount];
    int includers;  // the includers counter the walk left, as walking it again would leave it
  };
  std::unordered_map<long, Done> done;  // by original key
};

ZModelInfo::ZModelInfo(long key) : m_Key(key), m_pShared(nullptr) { ResetCounters(); }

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
  // The outermost call holds what the walk learns of included segments; the inner calls share it.
  SharedCounts own;
  const bool outermost = m_pShared == nullptr;
  if (outermost) m_pShared = &own;
  struct Release {
    ZModelInfo* info;
    bool outermost;
    ~Release() {
      if (outermost) info->m_pShared = nullptr;
    }
  } release{this, outermost};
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
        CountIncluded(ZC_Show_Original_Key(ZC_Create_Segment(path)));
    } else if (followIncludes && entry.first == "segment") {
      ComputeSegmentContents(entry.second, true);
    }
    IncrementCounter(entry.first.c_str(), entry.second);
  }
}

void ZModelInfo::CountIncluded(long segment) {
  SharedCounts& shared = *m_pShared;
  const auto found = shared.done.find(segment);
  if (found != shared.done.end()) {
    for (int c = 0; c < CounterCount; ++c)
      if (c != Includers) addClamped(m_Counts[c], found->second.added[c]);
    m_Counts[Includers] = found->second.includers;
    return;
  }
  // The graphics system refuses include cycles, so the walk below cannot come back here.
  int before[CounterCount];
  std::copy(std::begin(m_Counts), std::end(m_Counts), before);
  ComputeSegmentContents(segment, true);
  SharedCounts::Done& done = shared.done[segment];
  for (int c = 0; c < CounterCount; ++c) done.added[c] = static_cast<long long>(m_Counts[c]) - before[c];
  done.includers = m_Counts[Includers];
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
      addClamped(m_Counts[p.counter], 1);
      return;
    }
  }
  if (std::strcmp(type, "mesh") == 0) {
    int r = 0, c = 0;
    ZC_Show_Mesh_Size(key, &r, &c);
    addClamped(m_Counts[Mesh], 1);
    if (r > 0 && c > 0) {
      addClamped(m_Counts[Faces], (r - 1LL) * (c - 1));
      addClamped(m_Counts[Vertices], 1LL * r * c);
      addClamped(m_Counts[Triangles], 2LL * (r - 1) * (c - 1));
    }
  } else if (std::strcmp(type, "polygon") == 0) {
    int n = 0;
    ZC_Show_Polygon_Count(key, &n);
    addClamped(m_Counts[Polygon], 1);
    addClamped(m_Counts[Faces], 1);
    addClamped(m_Counts[Vertices], n);
    if (n >= 3) addClamped(m_Counts[Triangles], n - 2);
  } else if (std::strcmp(type, "shell") == 0) {
    int faces = 0, vertices = 0, triangles = 0, strips = 0;
    ZUtility::CountShellData(key, &faces, &vertices, &triangles, &strips);
    addClamped(m_Counts[Shell], 1);
    addClamped(m_Counts[Faces], faces);
    addClamped(m_Counts[Vertices], vertices);
    addClamped(m_Counts[Triangles], triangles);
    addClamped(m_Counts[Tristrips], strips);
  } else if (std::strcmp(type, "light") == 0) {
    char keyType[256] = "";
    ZC_Show_Key_Type(key, keyType);
    if (std::strcmp(keyType, "distant light") == 0) addClamped(m_Counts[DistantLight], 1);
    else if (std::strcmp(keyType, "spot light") == 0) addClamped(m_Counts[SpotLight], 1);
    else if (std::strcmp(keyType, "local light") == 0) addClamped(m_Counts[LocalLight], 1);
    else addClamped(m_Counts[Others], 1);
  } else {
    addClamped(m_Counts[Others], 1);
  }
}
