// Highlight references: in the reference highlight modes a selected segment is included, and a
// selected geometry referenced, in the set's selection segment. The reference carries what the
// thing inherits along its include path, so that it looks the same there, and references that need
// the same rendering options, camera or transmission share a subsegment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "core/ZSelectionSet.h"
#include "core/ZVHashPShowCache.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zselection {

namespace {

const int kText = 4096;  // the graphics system cuts its text results to this

// Reasons a highlight needs a subsegment, combined as bits. kTransmission gets a subsegment named
// after its intensity; any other bit makes CreateHighlightReference open an options segment,
// nested inside the transmission one when both are present.
enum : unsigned {
  kTransmission = 0x1,
  kScreenRange = 0x2,
  kDepthRange = 0x4,
  kImageScale = 0x8,
  kHandedness = 0x10,
  kMaskTransform = 0x20,
  kDisplacement = 0x40,
  kCamera = 0x80,
  kAntiAlias = 0x100
};
// Kinds of drawing, as returned by classify. The mask decides which net attributes are queried and
// which are later set on the highlight.
enum : unsigned { kText_ = 1, kMarkers = 2, kLines = 4, kEdges = 8, kFaces = 0x10 };

// Holds either the scene's own camera or the net camera along the key path, so that sameCamera can
// compare the two. The projection buffer has the full text size because the queries write straight
// into it.
struct Camera {
  float position[3] = {0, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 0};
  float width = 0, height = 0;
  char projection[kText] = "";
};

// Positions, targets and up vectors match within an absolute 1e-5 per coordinate, so 5.0 and
// 5.000002 count as equal while 5.0 and 5.001 do not. Field width, height and projection must
// match exactly.
bool sameCamera(const Camera& a, const Camera& b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a.position[i] - b.position[i]) > 1e-5f || std::fabs(a.target[i] - b.target[i]) > 1e-5f ||
        std::fabs(a.up[i] - b.up[i]) > 1e-5f)
      return false;
  return a.width == b.width && a.height == b.height && std::strcmp(a.projection, b.projection) == 0;
}

// One net text along the key path.
std::string net(void (*query)(int, const ZC_KEY*, char*), const std::vector<ZC_KEY>& path) {
  // Starts out empty, so a query that writes nothing yields an empty string, which the callers
  // read as "not set".
  char text[kText] = "";
  query(static_cast<int>(path.size()), path.data(), text);
  // Terminates the text even when a result fills the whole buffer.
  text[kText - 1] = '\0';
  return text;
}

// The text after "name=" up to the next "," outside parentheses ("" when absent); parentheses
// around the whole value are kept.
std::string optionValue(const std::string& options, const char* name) {
  // The "=" must follow the name directly, and the first match wins. From "screen
  // range=(0,1,0,1),image scale=(2,2)" the name "screen range" gives "(0,1,0,1)": the inner commas
  // lie at depth 1 and do not end the value.
  const size_t at = options.find(std::string(name) + "=");
  if (at == std::string::npos) return "";
  size_t i = at + std::strlen(name) + 1, depth = 0;
  const size_t from = i;
  for (; i < options.size(); ++i) {
    if (options[i] == '(') ++depth;
    // depth is unsigned, so an unmatched ")" must not decrement it: it would wrap to a huge value
    // and no later comma would end the option.
    if (options[i] == ')' && depth) --depth;
    if (options[i] == ',' && !depth) break;
  }
  return options.substr(from, i - from);
}

// Removes a single outer pair of parentheses: "(4)" becomes "4", and "4" is returned unchanged.
std::string strip(std::string v) {
  if (v.size() >= 2 && v.front() == '(' && v.back() == ')') v = v.substr(1, v.size() - 2);
  return v;
}

bool hasContents(long segment, const char* filter) { return ZC_Show_Existence_By_Key(segment, filter) > 0; }

// Which kinds of drawing the thing holds.
unsigned classify(long key, bool segment, const std::string& type) {
  if (segment) {
    // A segment is taken to have faces without a search, so inherited transmission and edge
    // attributes are considered for every segment.
    unsigned mask = kFaces;
    if (hasContents(key, "text")) mask |= kText_;
    if (hasContents(key, "marker")) mask |= kMarkers;
    if (hasContents(key, "circle, polylines, lines, elliptical arcs, circular arcs, NURBS curve")) mask |= kLines;
    if (hasContents(key, "shells, meshes")) mask |= kEdges;
    return mask;
  }
  unsigned mask = 0;
  // Substring match, so "polyline" and "infinite line" both count as lines and "elliptical arc" as
  // an arc. Text, shell and mesh are compared whole instead.
  auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
  if (type == "text") mask |= kText_;
  if (has("marker")) mask |= kMarkers;
  if (has("line") || has("arc") || has("curve") || has("circle")) mask |= kLines;
  // Shells and meshes get kEdges but not kFaces. Code that cares about surfaces therefore has to
  // test for both bits together.
  if (type == "shell" || type == "mesh") mask |= kEdges;
  if (has("circle")) mask |= kFaces;
  return mask;
}

// An empty net text means there is nothing to carry over, so the setter is not called at all.
void setIfAny(void (*set)(const char*), const std::string& value) {
  if (!value.empty()) set(value.c_str());
}

using E = PShowCacheEntry;

// The net attributes of one key path: from the cache entry when a cache is installed (each
// attribute asked of the graphics system on first need only), else straight from the queries.
class NetSource {
 public:
  // The cache entry is looked up here, by the path's keys, so the path must be complete before
  // this object is made.
  NetSource(const std::vector<ZC_KEY>& path, ZVHashPShowCache* cache)
      : m_Path(path), m_pEntry(cache ? cache->FindOrAdd(path.data(), static_cast<int>(path.size())) : nullptr) {}

  // bit, field and query must belong together: the bit records that this very field holds the
  // result of this query. A mismatched trio would hand out another attribute's text, or an
  // unfilled one, on later calls.
  std::string text(unsigned bit, std::string E::*field, void (*query)(int, const ZC_KEY*, char*)) {
    if (!m_pEntry) return net(query, m_Path);
    if (!(m_pEntry->filled & bit)) {
      m_pEntry->*field = net(query, m_Path);
      // Set even when the text came back empty, so an attribute that is not set is not asked for
      // again.
      m_pEntry->filled |= bit;
    }
    return m_pEntry->*field;
  }
  // Fills out in both cases; a fresh result is also copied into the entry for the next caller with
  // the same path.
  void matrix(float out[16]) {
    if (m_pEntry && (m_pEntry->filled & E::ModellingMatrix)) {
      std::copy(m_pEntry->matrix, m_pEntry->matrix + 16, out);
      return;
    }
    ZC_PShow_Net_Modelling_Matrix(count(), m_Path.data(), out);
    if (!m_pEntry) return;
    std::copy(out, out + 16, m_pEntry->matrix);
    m_pEntry->filled |= E::ModellingMatrix;
  }
  // Colour and colour map share one filled bit, so both must be stored before it is set.
  void color(std::string& color, std::string& map) {
    if (m_pEntry && (m_pEntry->filled & E::Color)) {
      color = m_pEntry->color;
      map = m_pEntry->colorMap;
      return;
    }
    color = net(ZC_PShow_Net_Color, m_Path);
    int length = 0;
    ZC_PShow_Net_Color_Map_Length(count(), m_Path.data(), &length);
    // The map text is asked for only when the length is positive; otherwise the map is empty, and
    // the caller then sets none.
    map = length > 0 ? net(ZC_PShow_Net_Color_Map, m_Path) : std::string();
    if (!m_pEntry) return;
    m_pEntry->color = color;
    m_pEntry->colorMap = map;
    m_pEntry->filled |= E::Color;
  }
  void camera(Camera& c) {
    if (m_pEntry && (m_pEntry->filled & E::Camera)) {
      std::copy(m_pEntry->position, m_pEntry->position + 3, c.position);
      std::copy(m_pEntry->target, m_pEntry->target + 3, c.target);
      std::copy(m_pEntry->up, m_pEntry->up + 3, c.up);
      c.width = m_pEntry->width;
      c.height = m_pEntry->height;
      // The cached projection is a string of any length; snprintf cuts it to the buffer and
      // terminates it.
      std::snprintf(c.projection, sizeof c.projection, "%s", m_pEntry->projection.c_str());
      return;
    }
    ZC_PShow_Net_Camera(count(), m_Path.data(), c.position, c.target, c.up, &c.width, &c.height, c.projection);
    c.projection[kText - 1] = '\0';
    if (!m_pEntry) return;
    std::copy(c.position, c.position + 3, m_pEntry->position);
    std::copy(c.target, c.target + 3, m_pEntry->target);
    std::copy(c.up, c.up + 3, m_pEntry->up);
    m_pEntry->width = c.width;
    m_pEntry->height = c.height;
    m_pEntry->projection = c.projection;
    // One bit vouches for all six camera fields, so it is set last, after each has been copied.
    m_pEntry->filled |= E::Camera;
  }

 private:
  int count() const { return static_cast<int>(m_Path.size()); }
  // Held by reference: the vector must outlive this object and stay unchanged, or later queries
  // would no longer fit the entry found at construction.
  const std::vector<ZC_KEY>& m_Path;
  // Null when no cache is installed; each query method then goes to the graphics system every
  // time.
  PShowCacheEntry* m_pEntry;
};

// Hides the given sub-shell items (settings all 0).
void hide(void (*set)(ZC_KEY, int, const int*, const char*), ZC_KEY shell, const std::vector<int>& items) {
  if (items.empty()) return;
  // The string serves as a byte array with one zero, meaning off, for each item.
  const std::string off(items.size(), '\0');
  set(shell, static_cast<int>(items.size()), items.data(), off.data());
}

// Kind 3: shows only the chosen vertices and edges of the sub-shell just made.
void trimSubshell(ZC_KEY sub, const SubentityDesc& d) {
  // d names vertices by their index in the source shell, and pointMap turns these into sub-shell
  // indices. With vertices1 = {7} and pointMap[7] = 2, point 2 is the one marked. Bit 2 of d.flags
  // keeps marked vertices visible, bit 4 keeps chosen edges; whatever is not kept is hidden.
  int points = 0, flistLength = 0;
  ZC_Show_Shell_Size(sub, &points, &flistLength);
  const int* pm = d.pointMap;
  std::vector<bool> marked(static_cast<size_t>(std::max(points, 0)), false);
  std::set<std::pair<int, int>> chosen;
  for (int i = 0; i < d.vertexCount; ++i) {
    const int a = pm[d.vertices1[i]];
    // A mapped index outside the sub-shell's points is skipped, which also keeps the write inside
    // marked.
    if (a >= 0 && a < points) marked[static_cast<size_t>(a)] = true;
    if (!d.vertices2) continue;
    // A negative second vertex stands for a lone vertex. Its pair contains -1, which equals no
    // edge of a face, so it keeps no edge visible.
    const int b = d.vertices2[i] < 0 ? -1 : pm[d.vertices2[i]];
    // The smaller index goes first, so an edge is found whichever way round a face runs along it:
    // (5,2) and (2,5) are both stored as (2,5).
    chosen.insert({std::min(a, b), std::max(a, b)});
  }
  // With the bit set, only unmarked vertices are hidden; without it, one call hides the whole
  // range.
  if (d.flags & 2) {
    std::vector<int> hidden;
    for (int p = 0; p < points; ++p)
      if (!marked[static_cast<size_t>(p)]) hidden.push_back(p);
    hide(ZC_MSet_Specific_Vertex_Vis, sub, hidden);
  } else if (points > 0) {
    const std::string off(static_cast<size_t>(points), '\0');
    ZC_MSet_Vertex_Visibilities(sub, 0, points, off.data());
  }
  std::vector<int> flist(static_cast<size_t>(std::max(flistLength, 0)));
  if (flistLength > 0) ZC_Show_Shell(sub, &points, nullptr, &flistLength, flist.data());
  // Without vertices2 there are no pairs to choose from, so every edge is hidden even if bit 4 is
  // set.
  const bool keepChosen = (d.flags & 4) && d.vertices2;
  std::set<std::pair<int, int>> hidden;
  for (size_t at = 0; at < flist.size();) {
    // The face list is a count followed by that many indices, and the count may be negative, so
    // its magnitude is used. In {4,0,1,2,3,-3,4,5,6} the first face starts at 0 and the second at
    // 5, since each step skips n + 1 entries.
    const int n = flist[at] < 0 ? -flist[at] : flist[at];
    // Stops at a face whose indices would run past the end of the list.
    if (at + static_cast<size_t>(n) >= flist.size()) break;
    for (int i = 0; i < n; ++i) {
      // The modulo closes the loop: for n = 4 the last edge joins entry 3 to entry 0.
      const int a = flist[at + 1 + i], b = flist[at + 1 + (i + 1) % n];
      const std::pair<int, int> edge{std::min(a, b), std::max(a, b)};
      // The set holds an edge shared by two faces once, so it is hidden by a single entry in the
      // call below.
      if (!keepChosen || !chosen.count(edge)) hidden.insert(edge);
    }
    at += static_cast<size_t>(n) + 1;
  }
  if (hidden.empty()) return;
  std::vector<int> e1, e2;
  for (const auto& e : hidden) {
    e1.push_back(e.first);
    e2.push_back(e.second);
  }
  const std::string off(e1.size(), '\0');
  ZC_MSet_Specific_Edge_Vis(sub, static_cast<int>(e1.size()), e1.data(), e2.data(), off.data());
}

}  // namespace

// Leaves black in rgb when there is no set, its style segment does not exist, or the style has no
// face colour, so the caller can use rgb without a check.
void StyleFaceColor(ZSelectionSet* set, float rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (!set || !KeyExists(set->GetHighlightStyle())) return;
  OpenKey open(set->GetHighlightStyle());
  if (!ZC_Show_Existence("color = faces")) return;
  char space[64] = "";
  ZC_Show_One_Color_By_Value("faces", space, &rgb[0], &rgb[1], &rgb[2]);
}

// kind selects what is made: 0 includes a segment, 1 references geometry, 2 builds a shell from a
// region, 3 computes a sub-shell described by sub. The includes run from the view's, at index 0,
// to the one nearest the key. Returns the options segment if one was needed, else the segment or
// reference made, and -1 on failure.
long CreateHighlightReference(int n, long key, const long* includes, ZSelectionSet* set, int kind, int region,
                              SubentityDesc* sub) {
  ZBaseView* view = set ? set->GetView() : nullptr;
  if (!view || kind < 0 || kind > 3 || n < 0 || (n > 0 && !includes) || (kind == 3 && !sub)) return -1;

  // 1. The key path: the start, the includes from the last to the second, the owner of the second.
  long start = OwnerOf(key);
  // When the nearest include is the one that brings in this very segment, the path starts at that
  // include's owner, so attributes come from where it is included rather than where it is defined.
  // With n = 3, n drops to 2 and start becomes the owner of includes[2].
  if (kind == 0 && n > 0 && KeyType(includes[n - 1]) == "include") {
    char path[kText];
    if (ZC_Show_Include_Segment(includes[n - 1], path) == key) {
      --n;
      start = OwnerOf(includes[n]);
    }
  }
  if (start == -1) return -1;
  char name[ZObjectManager::ZObjectTextSize] = "";
  const long object = ZObjectManager::FindZObjectSegment(start, name);
  // Inside a scene object (or an annotation itself) nothing is highlighted by reference.
  if ((object != -1 && object != start) || (object == start && std::strstr(name, "Annotation"))) return -1;
  // For n = 3 the path is start, includes[2], includes[1], the owner of includes[1], -1. For n = 0
  // or 1 it is start, the owner of start, -1. The closing -1 is counted in the length given to the
  // queries.
  std::vector<ZC_KEY> path{start};
  for (int i = n - 1; i >= 1; --i) path.push_back(includes[i]);
  path.push_back(n >= 2 ? OwnerOf(includes[1]) : OwnerOf(start));
  path.push_back(-1);

  // 2. The scene's camera, for comparison.
  Camera scene;
  // Stays false when there is no include or the scene has no camera; the net camera is then not
  // compared and kCamera is never set.
  bool sceneCamera = false;
  if (n > 0 && KeyExists(includes[0])) {
    OpenKey viewSegment(includes[0]);
    ZC_Open_Segment("scene");
    if (ZC_Show_Existence("camera"))
      sceneCamera = ZC_Show_Camera(scene.position, scene.target, scene.up, &scene.width, &scene.height,
                                   scene.projection);
    ZC_Close_Segment();
  }

  // 3. A reference stands for what it references.
  if (KeyType(key) == "reference") key = ZC_Show_Reference_Geometry(key);
  // Read after a reference has been resolved, so classify sees the real geometry type and not
  // "reference".
  const std::string type = KeyType(key);
  if (type.empty()) return -1;
  const bool segment = type == "segment";

  // 4. Net attributes, through the set's cache when one is installed.
  NetSource src(path, set->GetPShowCache());
  float matrix[16];
  src.matrix(matrix);
  const std::string visibility = src.text(E::Visibility, &E::visibility, ZC_PShow_Net_Visibility);
  std::string color, colorMap;
  src.color(color, colorMap);
  const std::string options = src.text(E::RenderingOptions, &E::renderingOptions, ZC_PShow_Net_Rendering_Options);
  const std::string handedness = src.text(E::Handedness, &E::handedness, ZC_PShow_Net_Handedness);
  const std::string heuristics = src.text(E::Heuristics, &E::heuristics, ZC_PShow_Net_Heuristics);
  Camera camera;
  src.camera(camera);
  const std::string markerSize = src.text(E::VariableMarkerSize, &E::markerSize, ZC_PShow_Net_Variable_Marker_Size);
  const std::string markerSymbol = src.text(E::MarkerSymbol, &E::markerSymbol, ZC_PShow_Net_Marker_Symbol);
  // Kinds 2 and 3 always produce a shell, so only edge attributes matter, whatever the source key
  // holds.
  const unsigned mask = kind >= 2 ? static_cast<unsigned>(kEdges) : classify(key, segment, type);
  std::string font, alignment, lineWeight, linePattern, edgeWeight, edgePattern;
  if (mask & kText_) {
    font = src.text(E::TextFont, &E::textFont, ZC_PShow_Net_Text_Font);
    alignment = src.text(E::TextAlignment, &E::textAlignment, ZC_PShow_Net_Text_Alignment);
  }
  if (mask & kLines) {
    lineWeight = src.text(E::VariableLineWeight, &E::lineWeight, ZC_PShow_Net_Variable_Line_Weight);
    linePattern = src.text(E::LinePattern, &E::linePattern, ZC_PShow_Net_Line_Pattern);
  }
  if (mask & kEdges) {
    edgeWeight = src.text(E::VariableEdgeWeight, &E::edgeWeight, ZC_PShow_Net_Variable_Edge_Weight);
    edgePattern = src.text(E::EdgePattern, &E::edgePattern, ZC_PShow_Net_Edge_Pattern);
  }

  // 5. What asks for a shared subsegment.
  unsigned flags = 0;
  std::string transmission, optionTexts, polygonHandedness;
  float intensity = 0;
  bool hiddenLine = false;
  {
    // sscanf and %f follow the locale's decimal separator, while option texts use a point, so the
    // parsing and formatting in this block are done within this scope.
    zv_detail::ZLocaleSwitch c;
    const size_t face = color.find("face=");
    // Transparent model mode sets the whole net colour further down, so it needs no transmission
    // subsegment.
    if (set->GetHighlightMode() != HighlightTransparentModel && (mask & (kFaces | kEdges)) && face != std::string::npos &&
        color.find("transmission", face) != std::string::npos) {
      const std::string value = optionValue(color.substr(color.find("transmission", face)), "transmission");
      float rgb[3] = {0, 0, 0};
      if (ZC_Compute_Color(value.c_str(), "rgb", rgb)) {
        const float raw = 0.3125f * rgb[0] + 0.5f * rgb[1] + 0.1875f * rgb[2];
        // Rounds to two decimals so that nearly equal transmissions get the same segment name.
        // 0.237 becomes 24.2, then 24, then 0.24, and the name "intensity_0.240000"; 0.004 becomes
        // 0, and no subsegment is used.
        intensity = std::trunc((raw + 0.005f) * 100) / 100;
        if (intensity > 0) {
          flags |= kTransmission;
          char text[128];
          std::snprintf(text, sizeof text, "intensity_%f", intensity);
          transmission = text;
        }
      }
    }
    auto addOption = [&optionTexts](const std::string& text) {
      optionTexts += (optionTexts.empty() ? "" : ", ") + text;
    };
    float v[4];
    // When the option is absent, find gives npos and min turns that into the string's length, so
    // sscanf reads an empty text and matches nothing. A value of (-1,1,-1,1) is skipped too, so it
    // does not force an options segment; (0,1,-1,1) does.
    if (std::sscanf(options.c_str() + std::min(options.size(), options.find("screen range")),
                    "screen range=(%f,%f,%f,%f)", &v[0], &v[1], &v[2], &v[3]) == 4 &&
        (v[0] != -1 || v[1] != 1 || v[2] != -1 || v[3] != 1)) {
      flags |= kScreenRange;
      addOption(Z_FORMAT_TEXT("screen range=(%f,%f,%f,%f)", v[0], v[1], v[2], v[3]).text());
    }
    if (std::sscanf(options.c_str() + std::min(options.size(), options.find("depth range")), "depth range=(%f,%f)",
                    &v[0], &v[1]) == 2 &&
        (v[0] != 0 || v[1] != 1)) {
      flags |= kDepthRange;
      addOption(Z_FORMAT_TEXT("depth range=(%f,%f)", v[0], v[1]).text());
    }
    if (std::sscanf(options.c_str() + std::min(options.size(), options.find("image scale")), "image scale=(%f,%f)",
                    &v[0], &v[1]) == 2 &&
        (v[0] != 1 || v[1] != 1)) {
      flags |= kImageScale;
      addOption(Z_FORMAT_TEXT("image scale=(%f,%f)", v[0], v[1]).text());
    }
    int displacement = 0;
    if (std::sscanf(options.c_str() + std::min(options.size(), options.find("general displacement")),
                    "general displacement=%d", &displacement) == 1 &&
        displacement != 0) {
      flags |= kDisplacement;
      addOption(Z_FORMAT_TEXT("general displacement=(%d)", displacement).text());
    }
    // Stripped and wrapped again, so "4" and "(4)" both end up as "anti-alias=(4)".
    const std::string antiAlias = strip(optionValue(options, "anti-alias"));
    if (!antiAlias.empty()) {
      flags |= kAntiAlias;
      addOption("anti-alias=(" + antiAlias + ")");
    }
    const std::string maskTransform = optionValue(options, "mask transform");
    if (!maskTransform.empty()) {
      flags |= kMaskTransform;
      // This value keeps its own parentheses, so none are added.
      addOption("mask transform=" + maskTransform);
    }
  }
  const std::string hsra = optionValue(options, "hidden surface removal algorithm");
  hiddenLine = kind != 2 && hsra.find("hidden line") != std::string::npos;
  const size_t polygon = heuristics.find("polygon handedness");
  // "no polygon handedness" contains the searched words as well, so the negated form has to be
  // ruled out separately.
  if (polygon != std::string::npos && heuristics.find("no polygon handedness") == std::string::npos)
    polygonHandedness = optionValue(heuristics.substr(polygon), "polygon handedness");
  if (!handedness.empty() || !polygonHandedness.empty()) flags |= kHandedness;
  if (sceneCamera && !sameCamera(scene, camera)) flags |= kCamera;

  // 6. The reference in the selection segment.
  if (set->GetSelectionSegment() == -1) set->UpdateHighlightStyle();
  if (set->GetSelectionSegment() == -1) return -1;
  // Counts the segments opened from here on. Every later open must raise it, because the closing
  // loops rely on it to restore the caller's open segment.
  int opened = 0;
  ZC_Open_Segment_By_Key(set->GetSelectionSegment());
  ++opened;
  if ((flags & kTransmission) && (mask & (kFaces | kEdges))) {
    ZC_Open_Segment(transmission.c_str());
    ++opened;
    // Highlights of equal intensity land in the same named segment, so its colour is set by the
    // first one only.
    if (!ZC_Show_Existence("color")) {
      const float i = intensity;
      ZC_Set_Color(Z_FORMAT_TEXT("faces = transmission = (r=%f g=%f b=%f)", i, i, i).text());
    }
  }
  long optionSegment = -1;
  // Transmission alone is served by its named segment; any other bit needs the options segment.
  if (flags & ~static_cast<unsigned>(kTransmission)) {
    optionSegment = ZC_Open_Segment("");
    ++opened;
    if (!optionTexts.empty()) ZC_Set_Rendering_Options(optionTexts.c_str());
    if (flags & kHandedness) {
      if (!handedness.empty()) ZC_Set_Handedness(handedness.c_str());
      if (!polygonHandedness.empty())
        ZC_Set_Heuristics(("polygon handedness = " + polygonHandedness).c_str());
    }
    if (flags & kCamera)
      ZC_Set_Camera(camera.position, camera.target, camera.up, camera.width, camera.height, camera.projection);
  }
  long made = -1;
  bool onReference = false;
  if (kind >= 2) {
    // The new shell's attributes are set on the segment around it, so it goes into the options
    // segment or, failing that, one opened for it.
    long holder = optionSegment;
    if (holder == -1) {
      holder = ZC_Open_Segment("");
      ++opened;
    }
    const long shell = kind == 2 ? ZC_Insert_Shell_From_Region(key, region)
                                 : ZC_Compute_Subshell(key, sub->faceCount, sub->faces, sub->vertexCount,
                                                       sub->vertices1, sub->vertices2, sub->pointMap, sub->faceMap);
    if (shell != -1) {
      // The caller receives the segment, not the shell, since the segment carries the matrix and
      // the visibility.
      made = holder;
      if (kind == 3) trimSubshell(shell, *sub);
      ZC_Set_Selectability("off");
      if (!ZUtility::IsIdentityMatrix(matrix)) ZC_Set_Modelling_Matrix(matrix);
      setIfAny(ZC_Set_Visibility, visibility);
      if (kind == 3 && (sub->flags & 4)) {
        std::string compact;
        for (char c : visibility)
          if (c != ' ') compact += c;
        // Kept edges are switched on after the inherited visibility is applied, unless that turns
        // edges off. Spaces are removed first so that "edges = off" is recognised as well.
        if (compact.find("edges=off") == std::string::npos) ZC_Set_Visibility("edges=on");
      }
      // Must follow the inherited visibility, which could otherwise turn the faces back on.
      if (hiddenLine) ZC_Set_Visibility("no faces");
      setIfAny(ZC_Set_Variable_Marker_Size, markerSize);
      setIfAny(ZC_Set_Marker_Symbol, markerSymbol);
      setIfAny(ZC_Set_Variable_Edge_Weight, edgeWeight);
      setIfAny(ZC_Set_Edge_Pattern, edgePattern);
    }
    while (opened-- > 0) ZC_Close_Segment();
    // If no shell came out, the holder is useless. It is deleted only after the loop above has
    // closed it.
    if (made == -1 && holder != -1 && KeyExists(holder)) ZC_Delete_By_Key(holder);
    return made;
  }
  if (kind == 0) {
    // The include's inherited attributes need a segment of their own: set on the shared selection
    // segment they would move every other highlighted segment too.
    long holder = optionSegment;
    if (holder == -1) {
      holder = ZC_Open_Segment("");
      ++opened;
    }
    made = ZC_Include_Segment_By_Key(key);
    if (made != -1 && optionSegment == -1) made = holder;
    // Locks colour here so that colours set inside the included segment do not override the
    // highlight's. Transparent model mode shows the thing's own colours and so takes no lock.
    if (set->GetHighlightMode() != HighlightTransparentModel)
      ZC_Set_Rendering_Options("attribute lock = (color), ignore subsegment locks = (color)");
    if (hiddenLine) ZC_Set_Rendering_Options("attribute lock = (visibility), ignore subsegment locks = (visibility)");
  } else {
    made = ZC_Reference_Geometry_By_Key(key);
    if (optionSegment == -1 && made != -1) {
      // Without an options segment the attributes go on the reference itself, which must be open
      // to receive them. With one, they go on that segment, which is still open.
      ZC_Open_Geometry(made);
      onReference = true;
    }
  }
  if (made != -1) {
    if (!ZUtility::IsIdentityMatrix(matrix)) ZC_Set_Modelling_Matrix(matrix);
    if (set->GetHighlightMode() == HighlightTransparentModel) {
      if (!colorMap.empty()) ZC_Set_Color_Map(colorMap.c_str());
      // The net colour text names its own targets ("face=…,line=…").
      setIfAny(ZC_Set_Color, color);
    }
    setIfAny(ZC_Set_Visibility, visibility);
    if (hiddenLine) ZC_Set_Visibility("no faces");
    if (mask & kText_) {
      setIfAny(ZC_Set_Text_Font, font);
      setIfAny(ZC_Set_Text_Alignment, alignment);
    }
    if (mask & kLines) {
      setIfAny(ZC_Set_Variable_Line_Weight, lineWeight);
      setIfAny(ZC_Set_Line_Pattern, linePattern);
    }
    if (mask & (kMarkers | kEdges | kLines | kFaces)) {
      setIfAny(ZC_Set_Variable_Marker_Size, markerSize);
      setIfAny(ZC_Set_Marker_Symbol, markerSymbol);
    }
    if (mask & (kEdges | kFaces)) {
      setIfAny(ZC_Set_Variable_Edge_Weight, edgeWeight);
      setIfAny(ZC_Set_Edge_Pattern, edgePattern);
    }
  }
  // The geometry was opened last, so it is closed before the segments around it.
  if (onReference) ZC_Close_Geometry();
  while (opened-- > 0) ZC_Close_Segment();
  if (made == -1) return -1;
  // The options segment takes precedence because it is the outermost thing made for this highlight
  // alone and holds the rest.
  return optionSegment != -1 ? optionSegment : made;
}

}  // namespace zselection
