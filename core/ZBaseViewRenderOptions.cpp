// Rendering options of the view: each writes one option on the scene or the driver segment and reads
// the net value back. Marker splats swap the scene's marker size and symbol for sized symbols and
// keep the host's own in user options until they are switched off.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

// A key of -1 means there is no segment yet, and the option is then dropped without a call.
// Otherwise the segment is open only while the set function runs.
void setOn(long key, void (*set)(const char*), const char* text) {
  if (key == -1) return;
  ZOpenKey open(key);
  set(text);
}

// The value starts empty, so a query that writes nothing gives the same empty string as a key of
// -1.
std::string netRenderingOption(long key, const char* name) {
  if (key == -1) return "";
  char value[4096] = "";
  ZC_PShow_One_Net_Rendering_Opti(1, &key, name, value);
  return value;
}

// An option that is not found and one with an empty value both come back as an empty string; the
// optional flag tells them apart.
std::string netDriverOption(int count, const long* keys, const char* name, bool* set = nullptr) {
  char value[4096] = "";
  const bool found = ZC_PShow_One_Net_Driver_Option(count, keys, name, value);
  if (set) *set = found;
  return found ? value : "";
}

// Copies text into out (size bytes), cut and terminated.
void copyOut(const std::string& text, char* out, int size) {
  // One place is kept for the terminator, so a size of 4 cuts "bloom" to "blo". A null or
  // zero-sized buffer is left untouched.
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The open segment's user option of that name, read with its length; false when it has none.
bool userOption(const char* name, std::string& value) {
  // The length starts at 0, so a query that reports nothing ends in false and leaves value as it
  // was.
  int length = 0;
  ZC_Show_One_User_Option_Length(name, &length);
  if (length <= 0) return false;
  // The extra character holds the terminator. It is written again after the read, so the string
  // ends even if the call fills the buffer.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  ZC_Show_One_User_Option(name, buffer.data());
  buffer.back() = '\0';
  value = buffer.data();
  return true;
}

// One pair of enclosing single, double or back quotes removed.
std::string unquoted(std::string text) {
  // Only a matching pair goes: '(*)' loses its quotes, while a lone quote or two different ones
  // stay. The size test keeps a single character from counting as both ends.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"' || text.front() == '`') &&
      text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

void ZBaseView::SetLodThreshold(int threshold) {
  setOn(m_SceneKey, ZC_Set_Rendering_Options, Z_FORMAT_TEXT("lodo =(threshold = %d)", threshold).text());
}

// An empty value converts to 0, so a view without a scene reads as threshold 0.
int ZBaseView::GetLodThreshold() {
  const std::string value = netRenderingOption(m_SceneKey, "threshold");
  return std::atoi(value.c_str());
}

void ZBaseView::SetOcclusionCullingMode(bool on, bool useOctree, int pixelThreshold) {
  // Both forms name the view frustum, so switching obscuration off does not switch frustum culling
  // off with it. The octree flag and pixel threshold matter only when on is true.
  if (on)
    setOn(m_SceneKey, ZC_Set_Heuristics,
          Z_FORMAT_TEXT("culling = (view frustum, obscuration = (use octree = %s, pixel threshold = %d))",
                        useOctree ? "true" : "false", pixelThreshold)
              .text());
  else
    setOn(m_SceneKey, ZC_Set_Heuristics, "culling = (view frustum, no obscuration)");
}

void ZBaseView::SetColorInterpolation(bool on) {
  setOn(m_SceneKey, ZC_Set_Rendering_Options,
        on ? "color interpolation = (faces = on, markers=on, edges = off)" : "no color interpolation");
  // This setter asks for an update itself; the threshold and culling setters above leave that to
  // the caller.
  Update();
}

void ZBaseView::SetColorIndexInterpolation(bool on, bool isolines) {
  // Off wins over isolines, which only chooses between the two forms of on.
  const char* text = !on        ? "no color index interpolation"
                     : isolines ? "color index interpolation = isolines"
                                : "color index interpolation = (faces = on, edges = off)";
  setOn(m_SceneKey, ZC_Set_Rendering_Options, text);
  Update();
}

bool ZBaseView::GetColorIndexInterpolation(char* out, int outSize) {
  // The buffer is emptied first, so a false return never leaves the caller with old text.
  copyOut("", out, outSize);
  if (m_SceneKey == -1) return false;
  ZOpenKey scene(m_SceneKey);
  if (ZC_Show_Existence("rendering options = color index interpolation") <= 0) return false;
  char value[4096] = "";
  ZC_Show_One_Rendering_Option("color index interpolation", value);
  copyOut(value, out, outSize);
  return true;
}

void ZBaseView::SetDisplayListType(DisplayListType type) {
  // The type is stored even when it is not 0, 1 or 2 and no option is written. ExhaustiveUpdate
  // later reads it to decide whether segment display lists need a compile pass.
  m_DisplayListType = type;
  const char* text = type == 0 ? "no display lists"
                     : type == 1 ? "display lists=geometry"
                     : type == 2 ? "display lists=segment"
                                 : nullptr;
  if (text) setOn(m_ViewKey, ZC_Set_Rendering_Options, text);
}

void ZBaseView::SetTransparency(const char* options, bool fast) {
  // The options are placed in front of a comma in the list below, so empty text would leave a list
  // that begins with the comma.
  if (!options || !*options) {
    ZDB::ReportError("Null or empty string passed to ZBaseView::SetTransparency", 1, 0, 0);
    return;
  }
  setOn(m_ViewKey, ZC_Set_Rendering_Options,
        Z_FORMAT_TEXT("transparency = (%s, zsort options=%s)", options, fast ? "fastest" : "nicest").text());
}

void ZBaseView::SetLineAntialiasing(bool on) {
  // Lines and text share the anti-alias option; each of the two setters names only its own part
  // and keeps its state in its own member.
  m_bLineAntialiasing = on;
  setOn(m_ViewKey, ZC_Set_Rendering_Options, on ? "anti-alias = (lines)" : "anti-alias = (no lines)");
}

void ZBaseView::SetTextAntialiasing(bool on) {
  m_bTextAntialiasing = on;
  setOn(m_ViewKey, ZC_Set_Rendering_Options, on ? "anti-alias = (text)" : "anti-alias = (no text)");
}

void ZBaseView::SetDepthOfField(bool on, float strength) {
  setOn(m_ViewKey, ZC_Set_Driver_Options,
        Z_FORMAT_TEXT("depth of field = (%s, strength = %f)", on ? "on" : "off", strength).text());
}

void ZBaseView::SetDepthOfFieldRange(float nearLimit, float farLimit) {
  const long model = GetModelKey();
  // Two zero limits ask for a range taken from the model's bounding. Limits given by the caller
  // skip this block.
  if (nearLimit == 0 && farLimit == 0 && model != -1 && ZC_Show_Existence_By_Key(model, "bounding") > 0) {
    char info[256] = "";
    ZC_Show_Bounding_Info_By_Key(model, info);
    float r = 0;
    // The sixth character of the info tells a cuboid from a sphere, and the length is checked
    // before it is read. A cuboid yields its diagonal, a sphere its radius.
    if (std::strlen(info) > 5 && info[5] == 'c') {
      float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
      if (ZC_Show_Bounding_Cuboid_By_Key(model, lo, hi))
        r = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
    } else if (std::strlen(info) > 5 && info[5] == 's') {
      float centre[3] = {0, 0, 0};
      ZC_Show_Bounding_Sphere_By_Key(model, centre, &r);
    }
    if (r > 0) {
      // A cuboid of 3 by 4 by 12 has the diagonal 13, which gives near 0.013 and far 13.
      nearLimit = 0.001f * r;
      farLimit = r;
    }
  }
  // No usable bounding leaves both limits at zero, and the range already set on the driver stays.
  if (nearLimit == 0 && farLimit == 0) return;
  setOn(m_ViewKey, ZC_Set_Driver_Options,
        Z_FORMAT_TEXT("depth of field = (near = %f, far = %f)", nearLimit, farLimit).text());
}

void ZBaseView::SetDoubleBuffering(bool on) {
  setOn(m_ViewKey, ZC_Set_Driver_Options, on ? "double-buffering = on" : "double-buffering = off");
}

void ZBaseView::SetFastMarkerDrawing(bool on) {
  setOn(m_ViewKey, ZC_Set_Driver_Options, on ? "marker drawing = fastest" : "marker drawing = nicest");
}

bool ZBaseView::GetFastMarkerDrawing() { return netDriverOption(1, &m_ViewKey, "marker drawing") == "fastest"; }

// The answer must match a whole word; anything else, an empty one included, gives 0.
ZQuickMovesMethod ZBaseView::GetQuickMovesMethod() {
  char info[4096] = "";
  ZC_Show_Device_Info_By_Key(m_ViewKey, "quick moves method", info);
  if (!std::strcmp(info, "xor")) return 1;
  if (!std::strcmp(info, "overlay")) return 2;
  if (!std::strcmp(info, "spriting")) return 3;
  return 0;
}

bool ZBaseView::GetFrameBufferEffectsOptions(char* out, int outSize, int* level) {
  static const struct {
    const char* name;
    int level;
  } effects[] = {{"fast silhouette edges", 2}, {"ambient occlusion", 8}, {"depth of field", 8}, {"bloom", 64}};
  std::string text;
  int highest = 0;
  for (const auto& e : effects) {
    bool set = false;
    const std::string value = netDriverOption(0, nullptr, e.name, &set);
    // An effect counts when its option is found and the value does not begin with "off".
    if (!set || value.compare(0, 3, "off") == 0) continue;
    text += Z_FORMAT_TEXT("%s = (%s),", e.name, value.c_str()).text();
    // The highest level among the active effects wins: ambient occlusion with bloom gives 64. All
    // levels in the table are above 0, so a result of 0 means no effect is active.
    if (e.level > highest) highest = e.level;
  }
  // Each entry ends in a comma; the last one is taken off here.
  if (!text.empty()) text.pop_back();
  copyOut(text, out, outSize);
  if (level) *level = highest;
  return highest != 0;
}

void ZBaseView::SetSplatSize(int size) {
  // The size is kept even while splats are off, and SetSplatRendering applies it when they come
  // on.
  m_SplatSize = size;
  if (!m_bSplatRendering || m_SceneKey == -1) return;
  {
    ZOpenKey scene(m_SceneKey);
    if (size == 1) {
      ZC_Set_Marker_Size(0);
    } else {
      ZPoint min, max;
      // The cached box serves until SetGeometryChanged clears its flag; after that the extents are
      // measured again.
      if (m_bSceneBoundingSet) {
        min = m_SceneBBoxMin;
        max = m_SceneBBoxMax;
      } else {
        GetSceneExtents(min, max);
      }
      const float extent = std::fabs(std::fmax(max.x - min.x, max.y - min.y));
      // Size 100 is the neutral point, with factor 1, and each step changes the size by a tenth:
      // 110 gives about 2.59 and 90 about 0.39. The factor scales the larger of the x and y
      // extents; z does not count.
      const double factor = std::pow(1.1, size - 100);
      ZC_Set_Variable_Marker_Size(Z_FORMAT_TEXT("%f wsu", factor * extent).text());
    }
  }
  Update();
}

void ZBaseView::SetSplatSymbol(SplatSymbol symbol) {
  m_SplatSymbol = symbol;
  if (!m_bSplatRendering || m_SceneKey == -1) return;
  setOn(m_SceneKey, ZC_Set_Marker_Symbol, symbol == 1 ? "[*]" : "(*)");
  Update();
}

void ZBaseView::SetSplatRendering(bool on) {
  const bool was = m_bSplatRendering;
  m_bSplatRendering = on;
  if (m_SceneKey == -1) return;
  // The host's marker settings are saved only on the change from off to on. A second call with on
  // would otherwise save the splat's own size and symbol over them.
  if (on && !was) {
    ZOpenKey scene(m_SceneKey);
    if (ZC_Show_Existence("marker size") > 0) {
      char size[4096] = "";
      ZC_Show_Variable_Marker_Size(size);
      ZC_Set_User_Options(Z_FORMAT_TEXT("saved marker size = %s", size).text());
    }
    if (ZC_Show_Existence("marker symbol") > 0) {
      char symbol[4096] = "";
      ZC_Show_Marker_Symbol(symbol);
      // The symbol is stored in single quotes, which unquoted takes off again on restoring.
      ZC_Set_User_Options(Z_FORMAT_TEXT("saved marker symbol = '%s'", symbol).text());
    }
  }
  if (on) {
    // The flag was set at the top, so both calls get past their own test and write to the scene.
    // The locks follow once the values are in place.
    SetSplatSize(m_SplatSize);
    SetSplatSymbol(m_SplatSymbol);
    ZOpenKey scene(m_SceneKey);
    ZC_Set_Rendering_Options("attribute lock = marker size");
    ZC_Set_Rendering_Options("attribute lock = marker symbol");
  } else if (was) {
    ZOpenKey scene(m_SceneKey);
    // The locks come off before the host's size and symbol are put back.
    if (ZC_Show_Existence("rendering options = attribute lock = marker size") > 0)
      ZC_UnSet_One_Rendering_Option("attribute lock = marker size");
    if (ZC_Show_Existence("rendering options = attribute lock = marker symbol") > 0)
      ZC_UnSet_One_Rendering_Option("attribute lock = marker symbol");
    std::string value;
    if (userOption("saved marker size", value)) {
      if (!value.empty()) ZC_Set_Variable_Marker_Size(value.c_str());
      // A saved option is removed once it is used, so the next switch-on starts with a fresh copy.
      ZC_UnSet_One_User_Option("saved marker size");
    }
    if (userOption("saved marker symbol", value)) {
      value = unquoted(value);
      if (!value.empty()) ZC_Set_Marker_Symbol(value.c_str());
      ZC_UnSet_One_User_Option("saved marker symbol");
    }
  }
  Update();
}
