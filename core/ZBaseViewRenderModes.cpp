// Render modes: each writes visibility, heuristics and rendering options onto the view's driver,
// scene and overwrite segments, then tells the host and the peer. Nothing here redraws.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

// Names a render-mode message carries, by mode value; the fake hidden line (24) has none.
const char* const kModeNames[] = {"",
                                  "Wireframe",
                                  "Triangulation",
                                  "Silhouette",
                                  "HiddenLine",
                                  "HiddenLineZelvar",
                                  "HiddenLineFast",
                                  "Flat",
                                  "Gouraud",
                                  "GouraudWithEdges",
                                  "Phong",
                                  "Shaded",
                                  "ShadedWithLines",
                                  "WireframeWithSilhouette",
                                  "ShadedWireframe",
                                  "Vertices",
                                  "ShadedVertices",
                                  "GouraudWithLines",
                                  "LOD1",
                                  "LOD2",
                                  "BRepHiddenLine",
                                  "BRepHiddenLineFast",
                                  "BRepWireframe",
                                  "GoochShaded",
                                  ""};

// The range test guards the array index: 0, 25 or a negative mode gives an empty name instead of
// reading outside kModeNames.
const char* modeName(int mode) { return mode >= 1 && mode <= 24 ? kModeNames[mode] : ""; }

// The mode a name stands for (exactly, case and all), or 0.
int modeFromName(const std::string& name) {
  // The loop skips entries 0 and 24, whose names are empty, so an empty name cannot match one of
  // them and falls through to 0.
  for (int mode = 1; mode <= 23; ++mode)
    if (name == kModeNames[mode]) return mode;
  return 0;
}

// SetRenderMode turns simple shadows off in the overwrite segment for these modes. Mode 24 belongs
// here even though applyRenderMode handles it apart from the table's hidden line rows.
bool isHiddenLineFamily(int mode) { return mode == 4 || mode == 6 || mode == 20 || mode == 21 || mode == 24; }

// What the driver segment receives for a mode.
enum DriverSetting { DriverNone, DriverDefault, DriverHiddenLine, DriverFastHiddenLine };

// Used as the trailer of most rows. It lights the model but keeps edges and markers unlit, and
// brings back images, which "everything=off" has just hidden.
const char* const kLights = "lights = (on, edges = off, markers = off), images=on";
// For modes 14 and 16, which light edges or vertices: the "edges = off, markers = off" of kLights
// would work against them.
const char* const kLightsOnly = "lights = on, images=on";

// Starts with "everything=off" so that visibilities of the mode before do not linger, then
// restores what the modes share. The trailing comma and space let a row append its own items by
// literal concatenation.
#define ZV_SCENE_BASE "everything=off, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on, "

// One table row: what applyRenderMode writes for a mode, first on the view segment, then on the
// scene.
struct ModeSettings {
  int mode;
  DriverSetting driver;
  // Null writes nothing, so the scene keeps the rendering options it already has.
  const char* renderingOptions;  // scene, may be null
  const char* brep;              // scene visibility for B-rep models
  const char* other;             // and for the others
  const char* trailer;           // last scene visibility, may be null
  bool markers;                  // vertex modes: dot markers, locked
  // Makes applyRenderMode call SetCPGeomVisibility with false once the scene is written,
  // overriding the true that SetRenderMode passed at its start.
  bool cutFacesOff;
};

// Shared by flat (7) and Phong (10), which differ in their lighting interpolation and not in
// visibility. The B-rep text leaves lines hidden.
const char* const kFlatBRep = ZV_SCENE_BASE "lights=on, faces=on";
const char* const kFlatOther = ZV_SCENE_BASE "lights=on, faces=on, lines=on";

// Modes 11, 12, 18, 19 and 24 have no row because applyRenderMode deals with them before the
// lookup. Rows are found by their mode field, so their order is free.
const ModeSettings kModes[] = {
    {1, DriverDefault, nullptr, ZV_SCENE_BASE "lines=on", ZV_SCENE_BASE "edges=on, lines=on", kLights, false, true},
    {2, DriverNone, "no lighting interpolation",
     "edges = on, lines = off, faces =on, lights = (on, edges = off, markers = off), images=on",
     "edges = on, lines = off, faces =on, lights = (on, edges = off, markers = off), images=on", nullptr, false,
     false},
    {3, DriverNone, nullptr, ZV_SCENE_BASE "lines = on, edges=(interior silhouettes)",
     ZV_SCENE_BASE "lines = on, edges=(interior silhouettes, perimeters)", kLights, false, false},
    {4, DriverHiddenLine, nullptr, ZV_SCENE_BASE "faces=on, lines=on, edges=(interior silhouettes)",
     ZV_SCENE_BASE "faces=on, lines=on, edges=on", kLights, false, false},
    {6, DriverFastHiddenLine, nullptr, ZV_SCENE_BASE "faces=on, lines=on, edges=(interior silhouettes)",
     ZV_SCENE_BASE "faces = on, lines = on, edges = on", kLights, false, false},
    {7, DriverDefault, "no lighting interpolation", kFlatBRep, kFlatOther, kLights, false, false},
    {8, DriverDefault, "lighting interpolation=(faces)",
     "everything=off, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on",
     "everything=off, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on", kLights,
     false, false},
    {9, DriverDefault, "lighting interpolation=(faces)", ZV_SCENE_BASE "lights=on, edges=on, faces=on, lines=on",
     ZV_SCENE_BASE "lights=on, faces=on, edges=on, lines=on", kLights, false, false},
    {10, DriverDefault, "lighting interpolation=(faces=phong)", kFlatBRep, kFlatOther, kLights, false, false},
    {13, DriverDefault, nullptr, ZV_SCENE_BASE "lights=(on, edges=off), edges=(interior silhouettes), lines=on",
     ZV_SCENE_BASE "lights=(on, edges=off), edges=on, lines=on", kLights, false, true},
    {14, DriverDefault, "lighting interpolation= (edges = on)", ZV_SCENE_BASE "lights=(edges), lines=on",
     ZV_SCENE_BASE "lights=(edges), edges=on, lines=on", kLightsOnly, false, true},
    {15, DriverNone, "attribute lock = (marker size, marker symbol)", ZV_SCENE_BASE "vertices=on",
     ZV_SCENE_BASE "vertices=on", kLights, true, true},
    {16, DriverNone, "attribute lock = (marker size, marker symbol)", ZV_SCENE_BASE "lights=(vertices=on), vertices=on",
     ZV_SCENE_BASE "lights=(vertices=on), vertices=on", kLightsOnly, true, true},
    {17, DriverDefault, "lighting interpolation=(faces)",
     "everything=off, lights=on, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on, "
     "lines=on",
     "everything=off, lights=on, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on, "
     "lines=on",
     kLights, false, false},
    {20, DriverHiddenLine, nullptr, ZV_SCENE_BASE "faces = on, lines = on, edges=(interior silhouettes=on)",
     ZV_SCENE_BASE "faces = on, lines = on, edges=(hard=on, perimeters=on, interior silhouettes=on)", kLights, false,
     false},
    {21, DriverFastHiddenLine, nullptr, ZV_SCENE_BASE "faces=on, lines=on, edges=(interior silhouettes=on)",
     ZV_SCENE_BASE "faces=on, lines=on, edges=(hard=on, perimeters=on, interior silhouettes=on)", kLights, false,
     false},
    {22, DriverDefault, nullptr,
     ZV_SCENE_BASE "edges=(generics=off, perimeters=off, interior silhouettes=off), lines=on",
     ZV_SCENE_BASE "edges=(everything=off, hard=on, perimeters=on), lines=on", kLights, false, true},
    {23, DriverDefault, "lighting interpolation = gooch",
     "everything=off, lights=on, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on",
     "everything=off, lights=on, faces=on, cutting planes=on, cut geometry=on, shadows=on, windows=on, text=on",
     kLights, false, false},
};

#undef ZV_SCENE_BASE

// Compares the mode field because positions and values drift apart: mode 6 is the fifth row, at
// index 4. Returns null for a mode without a row.
const ModeSettings* settingsOf(int mode) {
  for (const ModeSettings& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// Asks about the segment that is open at the time, so a caller must open the right one first. It
// serves as the test before a setting is saved or unset.
bool hasLocal(const char* filter) { return ZC_Show_Existence(filter) > 0; }

// Reads from the open segment. The buffer starts empty, so the result is an empty string if
// nothing is written to it.
std::string localUserOption(const char* name) {
  char value[1024] = "";
  ZC_Show_One_User_Option(name, value);
  return value;
}

float mean(const ZPoint& c) { return (c.x + c.y + c.z) / 3.0f; }

}  // namespace

// Writes to whichever segment is open; applyRenderMode and enterFakeHiddenLine open the view
// segment before calling it.
void ZBaseView::SetDefaultHSRA() {
  ZC_Set_Rendering_Options(IsHardwareDriver(m_pDriverType) ? "hsra = hardware z-buffer" : "hsra = szb");
}

// The order matters: until m_RenderMode is assigned it still holds the mode being left, and the
// clean-up of the overwrite segment and of mode 24 depends on that. Before the view is built
// applyRenderMode returns early, but the mode is still recorded.
void ZBaseView::SetRenderMode(ZRenderMode mode, bool emit) {
  // The forced fast variant is what gets applied and named in the message, while m_RenderMode
  // keeps the mode asked for. With the flag set, a request for 4 applies 6 and records 4.
  ZRenderMode effective = mode;
  if (m_bForceFastHiddenLine && mode == 4) effective = 6;
  if (m_bForceFastHiddenLine && mode == 20) effective = 21;

  SetCPGeomVisibility(m_bCPLineVisibility, true);

  if (m_OverwriteKey != -1) {
    ZOpenKey open(m_OverwriteKey);
    // The mode being left was a LOD mode, so its options come off the overwrite segment. Going
    // from 18 to 19 passes here too, and applyRenderMode then writes the new clamp.
    if (m_RenderMode == 18 || m_RenderMode == 19) {
      ZC_UnSet_One_Rendering_Option("lod");
      // The whole option name: "lighting" alone would leave the LOD modes' "no lighting
      // interpolation" behind and every later shaded mode flat.
      ZC_UnSet_One_Rendering_Option("lighting interpolation");
      ZC_UnSet_One_Rendering_Option("lodo");
    }
    // Testing mode instead of effective makes no difference, since 4 and 6, like 20 and 21, all
    // belong to the family. When leaving the family the option is unset only if it is present on
    // this segment.
    if (isHiddenLineFamily(mode))
      ZC_Set_Rendering_Options("simple shadow=off");
    else if (isHiddenLineFamily(m_RenderMode) && hasLocal("rendering options = simple shadow"))
      ZC_UnSet_One_Rendering_Option("simple shadow");
  }

  // Must come before applyRenderMode. When mode 24 is set again, for instance after a colour
  // change, this puts the real window colours back first; otherwise entering would save the fake
  // colour as the one to restore.
  if (m_RenderMode == 24) leaveFakeHiddenLine();
  applyRenderMode(effective);

  // For modes 11 and 12 the nested call inside applyRenderMode has just recorded 8 or 10; this
  // puts the requested mode back.
  m_RenderMode = mode;
  if (m_pSelection) m_pSelection->UpdateHighlighting();

  // Cutting planes show as outlines in the modes listed and as faces in the rest. The test uses
  // effective, though 4 forced to 6 is in the list either way; modes such as 13 and 24 get faces.
  if ((GetCuttingPlanesExist(nullptr) && m_pOperator) || GetHasObjects()) {
    const bool edgeModes = effective == 1 || effective == 3 || effective == 4 || effective == 6 || effective == 20 ||
                           effective == 21 || effective == 22;
    ZUtilityGeometryCreation::SetCuttingPlaneVisibilityForAll(
        m_CuttingPlanesKey, edgeModes ? "edges = on, faces = off" : "edges = off, faces = on");
  }

  // Sends the effective name, so a forced 4 goes out as HiddenLineFast. Modes 11 and 12 keep their
  // own names, because the nested call that resolves them passes emit as false.
  if (emit && m_EmitMessage) {
    Z_FORMAT_TEXT message("Z_SET_RENDERMODE %s", modeName(effective));
    m_EmitMessage(message.text(), 0, m_EmitMessageData);
  }
  Notify(8, nullptr);
}

// Sends a mode down one of four paths: 11 and 12 resolve to another mode, 24 has its own enter
// routine, 18 and 19 write to the overwrite segment, and the rest come from kModes.
void ZBaseView::applyRenderMode(ZRenderMode mode) {
  if (m_ViewKey == 0 || m_SceneKey == -1) return;  // not built yet
  if (mode == 11 || mode == 12) {
    // On an OpenGL window with m_bFirstUpdate unset, mode 12 therefore resolves to 10 and mode 11
    // to 8. Once the flag is set, the device's answer decides for both. Other drivers get 8.
    bool phong = mode == 12;  // before the first update an OpenGL window is trusted with Phong
    const bool opengl = m_pDriverType && strcasecmp(m_pDriverType, "opengl") == 0;
    if (opengl && m_bFirstUpdate) {
      char info[256] = "";
      ZC_Show_Device_Info_By_Key(m_ViewKey, "phong lighting", info);
      phong = std::strstr(info, "yes") != nullptr;
    }
    // Goes through the whole of SetRenderMode again, so the host is notified for the inner mode
    // and once more for the outer one.
    SetRenderMode(opengl && phong ? 10 : 8, false);
    // Has to follow the nested call: the visibility of mode 8 begins with "everything=off" and
    // shows no lines, so lines switched on earlier would be hidden again.
    if (mode == 12) {
      ZOpenKey open(m_SceneKey);
      ZC_Set_Visibility("lines = on");
    }
    return;
  }
  if (mode == 24) {
    enterFakeHiddenLine();
    return;
  }
  // The LOD modes leave the view and scene segments alone, so the visibility of the previous mode
  // stays underneath. SetRenderMode takes these options off again when the mode is left.
  if (mode == 18 || mode == 19) {
    if (m_OverwriteKey == -1) return;
    ZOpenKey open(m_OverwriteKey);
    ZC_Set_Rendering_Options(mode == 18 ? "lod=on, lodo = (clamp = 1), no lighting interpolation"
                                        : "lod=on, lodo = (clamp = 2), no lighting interpolation");
    return;
  }
  const ModeSettings* m = settingsOf(mode);
  if (!m) return;  // 5 and values out of range only name the mode

  // DriverNone rows (2, 3, 15 and 16) keep the hidden surface method that the view already has.
  if (m->driver != DriverNone) {
    ZOpenKey open(m_ViewKey);
    ZC_Set_Heuristics("hidden surfaces");
    if (m->driver == DriverDefault) {
      SetDefaultHSRA();
    } else {
      // Hidden line removal needs the faces to work out which lines they cover, so they are made
      // visible on the view as well.
      ZC_Set_Visibility("faces=on");
      ZC_Set_Rendering_Options(m->driver == DriverHiddenLine ? "hsra = hidden line" : "hsra = fast hidden line");
    }
  }

  // Without a model the view counts as not B-rep and takes the other column.
  const bool brep = m_pModel && m_pModel->IsBRepGeometry();
  {
    ZOpenKey open(m_SceneKey);
    // The rendering options of these rows lock marker size and symbol, so that the dot set here
    // holds against settings made further down the tree.
    if (m->markers) {
      ZC_Set_Marker_Size(0);
      ZC_Set_Marker_Symbol(".");
    }
    if (m->renderingOptions) ZC_Set_Rendering_Options(m->renderingOptions);
    ZC_Set_Visibility(brep ? m->brep : m->other);
    // Comes last because the row's visibility usually starts with "everything=off", which would
    // wipe out the lights and images set here. Row 2 carries its lights and images in its own text
    // and has no trailer.
    if (m->trailer) ZC_Set_Visibility(m->trailer);
  }

  if (m->cutFacesOff) SetCPGeomVisibility(m_bCPLineVisibility, false);
}

// Gives faces and window one colour so that only lines and edges stand out. What it changes on the
// view is first kept there as "saved ..." user options, which leaveFakeHiddenLine reads back and
// removes.
void ZBaseView::enterFakeHiddenLine() {
  const ZPoint& c = m_FakeHLRColor;
  // Decides between white and black lines. A colour of (0.3, 0.1, 0.1) has a mean of about 0.17
  // and gets white lines; (0.3, 0.3, 0.3) gets black ones.
  const bool dark = mean(c) < 0.2f;
  {
    ZOpenKey open(m_ViewKey);
    const char* type = m_pDriverType ? m_pDriverType : "";
    if (strcasecmp(type, "opengl2") == 0 || strcasecmp(type, "dx9") == 0) {
      // Saves a value only if the view has its own. With no saved option, leaveFakeHiddenLine just
      // unsets the mode's "on".
      if (hasLocal("driver options = fast silhouette edges")) {
        char value[1024] = "";
        ZC_Show_One_Driver_Option("fast silhouette edges", value);
        ZC_Set_User_Options((std::string("saved dopt=(") + value + ")").c_str());
      }
      ZC_Set_Driver_Options("fast silhouette edges=on");
    }
    char windows[1024] = "", contrast[1024] = "";
    // These read net values, so a window colour the view does not set itself is saved too. Both
    // must be read before the fake colour is written below.
    ZC_PShow_One_Net_Color(1, &m_ViewKey, "windows", windows);
    ZC_PShow_One_Net_Color(1, &m_ViewKey, "window contrast", contrast);
    Z_FORMAT_TEXT saved("saved wcolor=%s, saved contrast wcolor=%s", windows, contrast);
    ZC_Set_User_Options(saved.text());
    ZC_Set_Color_By_Value("windows, window contrast", "RGB", c.x, c.y, c.z);
    // An edge colour set on the view is saved whether or not the fake colour is dark, but it is
    // replaced with white only in the dark case.
    if (hasLocal("color = edge")) {
      char edge[1024] = "";
      ZC_Show_One_Color("edge", edge);
      Z_FORMAT_TEXT savedEdge("saved ecolor=%s", edge);
      ZC_Set_User_Options(savedEdge.text());
      if (dark) ZC_Set_Color("edge = white");
    }
    // Faces in the window's colour already cover what lies behind them, so the default method is
    // enough and no hidden line one is chosen.
    SetDefaultHSRA();
  }

  {
    ZOpenKey open(m_FakeHLRStyleKey);
    ZC_Set_Color_By_Value("faces", "RGB", c.x, c.y, c.z);
    ZC_Set_Color(dark ? "lines=edges=white" : "lines=edges=black");
  }

  // With no include link, or none whose owner can be found, the view colours are set but the style
  // is not attached.
  if (m_IncludeLinkKey == -1) return;
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(m_IncludeLinkKey, &owner);
  if (owner == -1) return;
  // The style reference is created in the open segment, hence the owner is opened first. Its key
  // is kept so that leaveFakeHiddenLine can delete the reference.
  ZOpenKey open(owner);
  m_FakeHLRStyleRefKey = ZC_Style_Segment_By_Key(m_FakeHLRStyleKey);
}

void ZBaseView::leaveFakeHiddenLine() {
  // Done before the view key is checked, so the reference goes even when there is no view segment
  // to restore. Resetting the key keeps a later call from deleting it twice.
  if (m_FakeHLRStyleRefKey != -1) ZC_Delete_By_Key(m_FakeHLRStyleRefKey);
  m_FakeHLRStyleRefKey = -1;
  if (m_ViewKey == 0 || m_ViewKey == -1) return;
  {
    ZOpenKey open(m_ViewKey);
    // Setting an option merges with what is there: clear the mode's "on" first, so the saved value
    // (or no option at all) is what stays.
    const char* type = m_pDriverType ? m_pDriverType : "";
    // Matches the driver test in enterFakeHiddenLine, so the option is cleared only on drivers
    // where the mode sets it.
    const bool silhouettesSet = strcasecmp(type, "opengl2") == 0 || strcasecmp(type, "dx9") == 0;
    if (silhouettesSet && hasLocal("driver options = fast silhouette edges"))
      ZC_UnSet_One_Driver_Option("fast silhouette edges");
    // The presence of the saved option is the signal to restore. It is removed afterwards so that
    // a stale value is not applied the next time.
    if (hasLocal("user options = saved dopt")) {
      ZC_Set_Driver_Options(("fast silhouette edges=" + localUserOption("saved dopt")).c_str());
      ZC_UnSet_One_User_Option("saved dopt");
    }
    if (hasLocal("user options = saved wcolor")) {
      // A window without a contrast colour saved an empty one: restoring that would void the whole text.
      std::string text = "windows=" + localUserOption("saved wcolor");
      const std::string contrast = localUserOption("saved contrast wcolor");
      if (!contrast.empty()) text += ", window contrast=" + contrast;
      ZC_Set_Color(text.c_str());
      ZC_UnSet_One_User_Option("saved wcolor");
      ZC_UnSet_One_User_Option("saved contrast wcolor");
    }
    // Present when the view had its own edge colour on entry, even if a light fake colour left
    // that colour unchanged.
    if (hasLocal("user options = saved ecolor")) {
      ZC_Set_Color(("edge=" + localUserOption("saved ecolor")).c_str());
      ZC_UnSet_One_User_Option("saved ecolor");
    } else if (hasLocal("color = edge")) {
      ZC_UnSet_One_Color("edge");
    }
  }
  if (m_SceneKey == -1) return;
  ZOpenKey open(m_SceneKey);
  // Vertex modes 15 and 16 put this lock on the scene, and entering mode 24 does not touch it, so
  // one may still be there.
  if (hasLocal("rendering options = attribute lock")) ZC_UnSet_One_Rendering_Option("attribute lock");
}

// These wrappers pass emit as true, so the peer hears of the change, unlike a mode that arrives
// through SetRenderModeFromMessage.
void ZBaseView::RenderWireframe() { SetRenderMode(1, true); }
void ZBaseView::RenderSilhouette() { SetRenderMode(3, true); }
void ZBaseView::RenderHiddenLine() { SetRenderMode(4, true); }
void ZBaseView::RenderHiddenLineFast() { SetRenderMode(6, true); }
void ZBaseView::RenderFlat() { SetRenderMode(7, true); }
void ZBaseView::RenderGouraud() { SetRenderMode(8, true); }
void ZBaseView::RenderPhong() { SetRenderMode(10, true); }
void ZBaseView::RenderShaded() { SetRenderMode(11, true); }
void ZBaseView::RenderShadedWithLines() { SetRenderMode(12, true); }
void ZBaseView::RenderWireframeWithSilhouette() { SetRenderMode(13, true); }
void ZBaseView::RenderShadedWireframe() { SetRenderMode(14, true); }
void ZBaseView::RenderVertices() { SetRenderMode(15, true); }
void ZBaseView::RenderShadedVertices() { SetRenderMode(16, true); }
void ZBaseView::RenderGouraudWithLines() { SetRenderMode(17, true); }
void ZBaseView::RenderLOD1() { SetRenderMode(18, true); }
void ZBaseView::RenderLOD2() { SetRenderMode(19, true); }
void ZBaseView::RenderBRepHiddenLine() { SetRenderMode(20, true); }
void ZBaseView::RenderBRepHiddenLineFast() { SetRenderMode(21, true); }
void ZBaseView::RenderBRepWireframe() { SetRenderMode(22, true); }
void ZBaseView::RenderGooch() { SetRenderMode(23, true); }
void ZBaseView::RenderFakeHiddenLine() { SetRenderMode(24, true); }

void ZBaseView::SetFakeHLRColor(const ZPoint& color) {
  // Limits each component to 0 to 1: 1.4 becomes 1 and -0.2 becomes 0.
  auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
  m_FakeHLRColor = ZPoint(clamp01(color.x), clamp01(color.y), clamp01(color.z));
  // Setting 24 again leaves and re-enters the mode, which rewrites the window, faces and line
  // colours from the new value. In other modes the colour waits for the next entry.
  if (m_RenderMode == 24) SetRenderMode(24, false);
}

// Recolours the style segment alone. m_FakeHLRColor, the view's window colour and the choice of
// black or white lines stay as they are, so the next entry into mode 24 writes the stored colour
// over the faces again.
void ZBaseView::UpdateFakeHLRColor(const ZPoint& color) {
  if (m_FakeHLRStyleKey == -1) return;
  Z_FORMAT_TEXT text("faces=windows=window contrast=(r=%f g=%f b=%f)", color.x, color.y, color.z);
  {
    ZOpenKey open(m_FakeHLRStyleKey);
    ZC_Set_Color(text.text());
  }
}

void ZBaseView::SetBackplaneCulling(bool on) {
  if (m_SceneKey == -1) return;
  {
    ZOpenKey open(m_SceneKey);
    ZC_Set_Heuristics(on ? "backplane cull = on" : "backplane cull = off");
  }
}

bool ZBaseView::GetBackplaneCulling() {
  if (m_SceneKey == -1) return false;
  char value[256] = "";
  ZC_PShow_One_Net_Heuristic(1, &m_SceneKey, "backplane cull", value);
  return std::strstr(value, "on") != nullptr;
}

// Applies a mode named by a peer. Emit is false so that the change is not sent back. Null data,
// excess length or an unknown name leaves the mode alone, yet Update still runs.
void ZBaseView::SetRenderModeFromMessage(const char* data, unsigned int length) {
  // The name is the first word; anything longer than a peer may send is ignored with the rest.
  if (data && length <= MaxMessageText) {
    std::string text(data, length);
    // The data may hold a terminator before length is reached; cutting there keeps the bytes
    // behind it out of the name.
    text.resize(std::strlen(text.c_str()));
    const std::size_t begin = text.find_first_not_of(" \t\n\v\f\r");
    const std::size_t end = begin == std::string::npos ? begin : text.find_first_of(" \t\n\v\f\r", begin);
    // For "  Flat now" begin is 2 and end is 6, so "Flat" gives mode 7. If no blank follows the
    // name, end is npos and substr stops at the end of the text. Blank text gives 0.
    const int mode = begin == std::string::npos ? 0 : modeFromName(text.substr(begin, end - begin));
    if (mode) SetRenderMode(mode, false);
  }
  Update();
}
