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

namespace {

// One segment's items, collected before they are counted: the walk below opens searches of its own.
std::vector<std::pair<std::string, long>> ItemsOf(long key, int& includers) {
  std::vector<std::pair<std::string, long>> items;
  ZC_Open_Segment_By_Key(key);
  includers = ZC_Show_Existence("includers");
  ZC_Begin_Contents_Search(".", "geometry, includes, segment, modelling matrix");
  char type[256];
  ZC_KEY item = -1;
  while (ZC_Find_Contents(type, &item)) items.emplace_back(type, item);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return items;
}

}  // namespace

// Without recursion: a tree may be nested as deep as the graphics system lets it be built, and each
// segment is counted however deep it lies (a segment's counts are exact, so no depth limit applies).
// A segment's items are counted in order, each after what lies below it.
void ZModelInfo::ComputeSegmentContents(long key, bool followIncludes) {
  if (key == -1) return;
  SharedCounts shared;
  m_pShared = &shared;
  struct Release {
    ZModelInfo* info;
    ~Release() { info->m_pShared = nullptr; }
  } release{this};
  struct Frame {
    std::vector<std::pair<std::string, long>> items;
    size_t next = 0;
    long included = -1;  // the included segment this frame counts once for every include of it
    long long before[CounterCount];
  };
  std::vector<Frame> stack;
  auto open = [&](long segment, long included) {
    Frame f;
    f.items = ItemsOf(segment, m_Counts[Includers]);
    f.included = included;
    std::copy(std::begin(m_Counts), std::end(m_Counts), f.before);
    stack.push_back(std::move(f));
  };
  open(key, -1);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.items.size()) {
      if (f.included != -1) {
        SharedCounts::Done& done = shared.done[f.included];
        for (int c = 0; c < CounterCount; ++c) done.added[c] = static_cast<long long>(m_Counts[c]) - f.before[c];
        done.includers = m_Counts[Includers];
      }
      stack.pop_back();
      // The owner's item that led here is counted after what lies below it.
      if (!stack.empty()) {
        const auto& entry = stack.back().items[stack.back().next - 1];
        IncrementCounter(entry.first.c_str(), entry.second);
      }
      continue;
    }
    const auto& entry = f.items[f.next++];
    if (followIncludes && entry.first == "include") {
      char path[4096] = "";
      // Through the path: a locally renumbered key would not resolve with its owner closed.
      if (ZC_Show_Include_Segment(entry.second, path) != -1 && path[0]) {
        const long segment = ZC_Show_Original_Key(ZC_Create_Segment(path));
        if (!CountedBefore(segment)) {
          open(segment, segment);
          continue;
        }
      }
    } else if (followIncludes && entry.first == "segment") {
      open(entry.second, -1);
      continue;
    }
    IncrementCounter(entry.first.c_str(), entry.second);
  }
}

// Adds what an earlier walk of an included segment added; false when it has not been walked. The
// graphics system refuses include cycles, so a segment is never met again while it is walked.
bool ZModelInfo::CountedBefore(long segment) {
  const auto found = m_pShared->done.find(segment);
  if (found == m_pShared->done.end()) return false;
  for (int c = 0; c < CounterCount; ++c)
    if (c != Includers) addClamped(m_Counts[c], found->second.added[c]);
  m_Counts[Includers] = found->second.includers;
  return true;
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
