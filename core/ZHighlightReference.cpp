// Highlight references: in the reference highlight modes a selected segment is included, and a
// selected geometry referenced, in the set's selection segment. The reference carries what the
// thing inherits along its include path, so that it looks the same there, and references that need
// the same rendering options, camera or transmission share a subsegment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "core/ZSelectionSet.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zselection {

namespace {

const int kText = 4096;  // the graphics system cuts its text results to this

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
enum : unsigned { kText_ = 1, kMarkers = 2, kLines = 4, kEdges = 8, kFaces = 0x10 };

struct Camera {
  float position[3] = {0, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 0};
  float width = 0, height = 0;
  char projection[kText] = "";
};

bool sameCamera(const Camera& a, const Camera& b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a.position[i] - b.position[i]) > 1e-5f || std::fabs(a.target[i] - b.target[i]) > 1e-5f ||
        std::fabs(a.up[i] - b.up[i]) > 1e-5f)
      return false;
  return a.width == b.width && a.height == b.height && std::strcmp(a.projection, b.projection) == 0;
}

// One net text along the key path.
std::string net(void (*query)(int, const ZC_KEY*, char*), const std::vector<ZC_KEY>& path) {
  char text[kText] = "";
  query(static_cast<int>(path.size()), path.data(), text);
  text[kText - 1] = '\0';
  return text;
}

// The text after "name=" up to the next "," outside parentheses ("" when absent); parentheses
// around the whole value are kept.
std::string optionValue(const std::string& options, const char* name) {
  const size_t at = options.find(std::string(name) + "=");
  if (at == std::string::npos) return "";
  size_t i = at + std::strlen(name) + 1, depth = 0;
  const size_t from = i;
  for (; i < options.size(); ++i) {
    if (options[i] == '(') ++depth;
    if (options[i] == ')' && depth) --depth;
    if (options[i] == ',' && !depth) break;
  }
  return options.substr(from, i - from);
}

std::string strip(std::string v) {
  if (v.size() >= 2 && v.front() == '(' && v.back() == ')') v = v.substr(1, v.size() - 2);
  return v;
}

bool hasContents(long segment, const char* filter) { return ZC_Show_Existence_By_Key(segment, filter) > 0; }

// Which kinds of drawing the thing holds.
unsigned classify(long key, bool segment, const std::string& type) {
  if (segment) {
    unsigned mask = kFaces;
    if (hasContents(key, "text")) mask |= kText_;
    if (hasContents(key, "marker")) mask |= kMarkers;
    if (hasContents(key, "circle, polylines, lines, elliptical arcs, circular arcs, NURBS curve")) mask |= kLines;
    if (hasContents(key, "shells, meshes")) mask |= kEdges;
    return mask;
  }
  unsigned mask = 0;
  auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
  if (type == "text") mask |= kText_;
  if (has("marker")) mask |= kMarkers;
  if (has("line") || has("arc") || has("curve") || has("circle")) mask |= kLines;
  if (type == "shell" || type == "mesh") mask |= kEdges;
  if (has("circle")) mask |= kFaces;
  return mask;
}

void setIfAny(void (*set)(const char*), const std::string& value) {
  if (!value.empty()) set(value.c_str());
}

}  // namespace

long CreateHighlightReference(int n, long key, const long* includes, ZSelectionSet* set, int kind) {
  ZBaseView* view = set ? set->GetView() : nullptr;
  if (!view || (kind != 0 && kind != 1) || n < 0 || (n > 0 && !includes)) return -1;

  // 1. The key path: the start, the includes from the last to the second, the owner of the second.
  long start = OwnerOf(key);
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
  std::vector<ZC_KEY> path{start};
  for (int i = n - 1; i >= 1; --i) path.push_back(includes[i]);
  path.push_back(n >= 2 ? OwnerOf(includes[1]) : OwnerOf(start));
  path.push_back(-1);

  // 2. The scene's camera, for comparison.
  Camera scene;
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
  const std::string type = KeyType(key);
  if (type.empty()) return -1;
  const bool segment = type == "segment";

  // 4. Net attributes.
  const int count = static_cast<int>(path.size());
  float matrix[16];
  ZC_PShow_Net_Modelling_Matrix(count, path.data(), matrix);
  const std::string visibility = net(ZC_PShow_Net_Visibility, path);
  const std::string color = net(ZC_PShow_Net_Color, path);
  std::string colorMap;
  int mapLength = 0;
  ZC_PShow_Net_Color_Map_Length(count, path.data(), &mapLength);
  if (mapLength > 0) colorMap = net(ZC_PShow_Net_Color_Map, path);
  const std::string options = net(ZC_PShow_Net_Rendering_Options, path);
  const std::string handedness = net(ZC_PShow_Net_Handedness, path);
  const std::string heuristics = net(ZC_PShow_Net_Heuristics, path);
  Camera camera;
  ZC_PShow_Net_Camera(count, path.data(), camera.position, camera.target, camera.up, &camera.width, &camera.height,
                      camera.projection);
  const std::string markerSize = net(ZC_PShow_Net_Variable_Marker_Size, path);
  const std::string markerSymbol = net(ZC_PShow_Net_Marker_Symbol, path);
  const unsigned mask = classify(key, segment, type);
  std::string font, alignment, lineWeight, linePattern, edgeWeight, edgePattern;
  if (mask & kText_) {
    font = net(ZC_PShow_Net_Text_Font, path);
    alignment = net(ZC_PShow_Net_Text_Alignment, path);
  }
  if (mask & kLines) {
    lineWeight = net(ZC_PShow_Net_Variable_Line_Weight, path);
    linePattern = net(ZC_PShow_Net_Line_Pattern, path);
  }
  if (mask & kEdges) {
    edgeWeight = net(ZC_PShow_Net_Variable_Edge_Weight, path);
    edgePattern = net(ZC_PShow_Net_Edge_Pattern, path);
  }

  // 5. What asks for a shared subsegment.
  unsigned flags = 0;
  std::string transmission, optionTexts, polygonHandedness;
  float intensity = 0;
  bool hiddenLine = false;
  {
    zv_detail::ZLocaleSwitch c;
    const size_t face = color.find("face=");
    if (set->GetHighlightMode() != HighlightTransparentModel && (mask & (kFaces | kEdges)) && face != std::string::npos &&
        color.find("transmission", face) != std::string::npos) {
      const std::string value = optionValue(color.substr(color.find("transmission", face)), "transmission");
      float rgb[3] = {0, 0, 0};
      if (ZC_Compute_Color(value.c_str(), "rgb", rgb)) {
        const float raw = 0.3125f * rgb[0] + 0.5f * rgb[1] + 0.1875f * rgb[2];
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
    const std::string antiAlias = strip(optionValue(options, "anti-alias"));
    if (!antiAlias.empty()) {
      flags |= kAntiAlias;
      addOption("anti-alias=(" + antiAlias + ")");
    }
    const std::string maskTransform = optionValue(options, "mask transform");
    if (!maskTransform.empty()) {
      flags |= kMaskTransform;
      addOption("mask transform=" + maskTransform);
    }
  }
  const std::string hsra = optionValue(options, "hidden surface removal algorithm");
  hiddenLine = hsra.find("hidden line") != std::string::npos;
  const size_t polygon = heuristics.find("polygon handedness");
  if (polygon != std::string::npos && heuristics.find("no polygon handedness") == std::string::npos)
    polygonHandedness = optionValue(heuristics.substr(polygon), "polygon handedness");
  if (!handedness.empty() || !polygonHandedness.empty()) flags |= kHandedness;
  if (sceneCamera && !sameCamera(scene, camera)) flags |= kCamera;

  // 6. The reference in the selection segment.
  if (set->GetSelectionSegment() == -1) set->UpdateHighlightStyle();
  if (set->GetSelectionSegment() == -1) return -1;
  int opened = 0;
  ZC_Open_Segment_By_Key(set->GetSelectionSegment());
  ++opened;
  if ((flags & kTransmission) && (mask & (kFaces | kEdges))) {
    ZC_Open_Segment(transmission.c_str());
    ++opened;
    if (!ZC_Show_Existence("color")) {
      const float i = intensity;
      ZC_Set_Color(Z_FORMAT_TEXT("faces = transmission = (r=%f g=%f b=%f)", i, i, i).text());
    }
  }
  long optionSegment = -1;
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
    if (set->GetHighlightMode() != HighlightTransparentModel)
      ZC_Set_Rendering_Options("attribute lock = (color), ignore subsegment locks = (color)");
    if (hiddenLine) ZC_Set_Rendering_Options("attribute lock = (visibility), ignore subsegment locks = (visibility)");
  } else {
    made = ZC_Reference_Geometry_By_Key(key);
    if (optionSegment == -1 && made != -1) {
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
  if (onReference) ZC_Close_Geometry();
  while (opened-- > 0) ZC_Close_Segment();
  if (made == -1) return -1;
  return optionSegment != -1 ? optionSegment : made;
}

}  // namespace zselection
