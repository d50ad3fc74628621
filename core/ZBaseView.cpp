/*
 * Builds a view's segment tree under a driver segment, styles it, rebinds it to another window and
 * takes it down again. The constructor records settings, registers listeners and creates helper
 * objects; Init must run afterwards, since it creates the driver, scene and helper segments. The
 * model is not copied into the scene but included by key. Each view also has a number, stored on
 * its driver segment and in a map of live views, through which a segment key leads back to its
 * view. The destructor undoes this in an order set by what still needs what.
 */
#include "core/ZBaseView.h"
#include "core/ZSharedKey.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "core/ZUndoManager.h"
#include "foundation/vlist.h"
#include "markup/ZMarkupManager.h"
#include "operators/ZOpCameraManipulate.h"
#include "rendering/ZConstantFrameRate.h"
#include "rendering/ZDebugZBuffer.h"
#include "rendering/ZImCuttingGeometry.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "zelvar/zc.h"

namespace {

// Live views by handle; the 'vptr' index of a driver segment holds the handle.
std::map<long, ZBaseView*>& liveViews() {
  // Built on first use, so a view constructed during static initialization elsewhere still finds a
  // ready map.
  static std::map<long, ZBaseView*> views;
  return views;
}
// Counts up from 1 and is not wound back, so the number of a destroyed view is not handed to a
// later one.
long nextHandle = 1;

// Null stays null, which callers use to mean not set. The copy comes from malloc and must be
// released with free, not delete.
char* copyText(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  std::memcpy(c, s, n);
  return c;
}

// Takes a new number on each call, so two views with the same type and instance name still get
// different segments. The first snprintf only measures: type opengl, instance w and number 7 give
// /driver/opengl/w+7, 18 characters, so 19 bytes are allocated. The caller frees the result.
char* formatDriverPath(const char* type, const char* instance) {
  const int uid = ZDB::m_nextUID++;
  const int n = std::snprintf(nullptr, 0, "/driver/%s/%s+%d", type ? type : "", instance ? instance : "", uid);
  char* path = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  std::snprintf(path, static_cast<size_t>(n) + 1, "/driver/%s/%s+%d", type ? type : "", instance ? instance : "",
                uid);
  return path;
}

// "0x" where the runtime prints pointers without it, so "%s%p" always reads back as hexadecimal.
const char* pointerPrefix() {
  char probe[64];
  // The form of %p is up to the runtime, so it is tried out on a real address; a null pointer may
  // print as a word and would say nothing about the prefix.
  std::snprintf(probe, sizeof probe, "%p", static_cast<const void*>(probe));
  return (probe[0] == '0' && (probe[1] == 'x' || probe[1] == 'X')) ? "" : "0x";
}

// The format must contain %s and then %p, in that order, to match the two arguments.
void setPointerOption(const char* format, void* value) {
  char text[256];
  std::snprintf(text, sizeof text, format, pointerPrefix(), value);
  ZC_Set_Driver_Options(text);
}

}  // namespace

// Segment keys start at -1, meaning not created, except m_ViewKey, which starts at 0; the
// destructor tests for that 0 to see whether Init ever ran. No driver segment is opened here. The
// model may be null, and each use of it below is guarded.
ZBaseView::ZBaseView(ZBaseModel* model, const char* alias, const char* driverType, const char* instanceName,
                     void* windowHandle, void* colormap, void* clipOverride, void* windowHandle2,
                     const char* driverPath)
    : m_FakeHLRStyleRefKey(-1), m_FakeHLRStyleKey(-1), m_bCPLineVisibility(true), m_bCPFaceVisibility(true),
      m_bCuttingPlanesExist(false), m_bCuttingPlanesVisibility(true), m_bSpritingMode(true),
      m_bTransparentAxisPlanes(true), m_AxisWindowSize(125), m_bForceFastHiddenLine(false),
      m_bLineAntialiasing(false), m_bTextAntialiasing(false), m_bShellSelectionActive(false),
      m_bDisplayHandlesOnDblClk(false), m_bHasInitialView(false), m_HardwareAntialiasing(0), m_IsoDefault(8),
      m_HighlightMode(0), m_DisplayListType(1), m_bGeometryChanged(true), m_bSceneBoundingSet(false),
      m_bFastFitWorld(false), m_pAntialiasing(nullptr), m_pMarkupManager(nullptr), m_AxisMode(0),
      m_bHideOverlappedText(false), m_bNavCube(false), m_bSmoothTransition(false),
      m_SmoothTransitionDuration(0.5f), m_bLightFollowCamera(true), m_WindowColorPercentage(100),
      m_ViewAxis1(1, 0, 0), m_ViewAxis2(0, 0, 1), m_pModel(model), m_ViewKey(0), m_SceneKey(-1),
      m_OverwriteKey(-1), m_BBoxGeometryKey(-1), m_WindowspaceKey(-1), m_ConstructionKey(-1),
      m_CuttingPlanesKey(-1), m_CuttingPlaneGeomKey(-1), m_IntersectPolylinesKey(-1), m_AxisKey(-1),
      m_ProgressBarKey(-1), m_IncludeLinkKey(-1), m_LightsKey(-1), m_RenderMode(8), m_ViewMode(1),
      m_pOperator(nullptr), m_pSelection(nullptr), m_pHighlightSelection(nullptr), m_pConstantFrameRate(nullptr),
      m_ShadowMode(1), m_UpdateInterrupted(0), m_InUpdate(0), m_EventChecker(nullptr),
      m_KeyStateCallback(nullptr), m_ViewUpdateMode(0), m_bUpdateRequested(false), m_pEventManager(nullptr),
      m_pUndoManager(nullptr), m_pObjectManager(nullptr), m_pDebugZBuffer(nullptr), m_bAxisTriadPressed(false),
      m_bAxisTriadDragStarted(false), m_pAxisManipulateOperator(nullptr), m_bShadowRegenerationMode(true),
      m_bShadowRegenerationToggle(false), m_bCutGeometryRegenerationMode(true), m_bCameraChanged(true),
      m_IdleTimeStamp(0), m_bFirstUpdate(false), m_pHandleOperator(nullptr), m_bAllowInteractiveShadows(true),
      m_bAllowInteractiveCutGeometry(true), m_DefaultSelectionProximity(0.1f), m_MaximumUpdateTime(0),
      m_bInitialCameraSet(false), m_bRecordMode(false), m_bTransparentSelectionBox(false),
      m_bInvertMouseWheelZoom(false), m_AnnotationResizeCookie(0), m_WindowAdjustCookie(0), m_FramerateMode(0),
      m_bSplatRendering(false), m_SplatSize(1), m_SplatSymbol(0), m_bFocusOnSelection(false),
      m_LastKeyframeTime(0), m_pDriverPath(nullptr), m_pDriverType(nullptr), m_pAlias(nullptr),
      m_WindowHandle(windowHandle), m_Colormap(colormap), m_ClipOverride(clipOverride),
      m_WindowHandle2(windowHandle2), m_pSignals(nullptr), m_EmitMessage(nullptr), m_EmitMessageData(nullptr),
      m_pUpdateClient(nullptr), m_bCutGeometryState(false), m_bHasObjectsDone(false), m_ZoomLimit(0.000001f),
      m_SuppressUpdate(0), m_SuppressUpdateTick(0), m_bDynamicHighlighting(false), m_XSize(0), m_YSize(0),
      m_XSizeOverride(0), m_YSizeOverride(0), m_MouseWheelSensitivity(1.0f), m_KeyModifierFlags(0),
      m_bOwnsDriverPath(true), m_bUpdateNotFinished(false), m_ResumeTickCount(0), m_FakeHLRColor(1, 1, 1),
      m_SimpList(nullptr), m_SimpListLength(0), m_bFramerateStateSaved(false), m_SavedCullingThreshold(-1),
      m_SavedViewUpdateMode(0), m_SavedMaximumUpdateTime(0), m_bShadowLightDirectionSet(false), m_LightCount(1),
      m_Handle(nextHandle++) {
  for (long& k : m_DefaultLightKeys) k = -1;
  liveViews()[m_Handle] = this;

  m_pDriverType = copyText(driverType ? driverType : ZDB::GetDriverType());
  const char* instance = instanceName ? instanceName : ZDB::GetInstanceBase();
  // A path given by the caller is copied as text, but the segment behind it stays the caller's:
  // the destructor then frees the copy and leaves the segment alone.
  if (driverPath) {
    m_pDriverPath = copyText(driverPath);
    m_bOwnsDriverPath = false;
  } else {
    m_pDriverPath = formatDriverPath(m_pDriverType, instance);
    m_bOwnsDriverPath = true;
  }
  ZDB::IncrementInstanceCount();
  if (alias && *alias) m_pAlias = copyText(alias);

  // This registration sits in the model's event manager, which can outlive the view, so the
  // destructor must take it out again. The two below are in the view's own manager and end with
  // it.
  if (m_pModel) m_pModel->GetEventManager()->RegisterHandler(static_cast<ZUpdateListener*>(this), 1, 5);
  GetEventManager()->RegisterHandler(static_cast<ZMouseListener*>(this), 2, 110);
  GetEventManager()->RegisterHandler(static_cast<ZObjectManipulationListener*>(this), 6, 5);

  m_SceneKey = -1;
  m_OverwriteKey = -1;
  if (m_pModel) m_pModel->GetBhvBehaviorManager()->SetActiveView(this);

  m_pAxisManipulateOperator = new ZOpCameraManipulate(this, 0, 1, nullptr, nullptr, nullptr, nullptr, false);
  m_pConstantFrameRate = new ZConstantFrameRate(this);
  m_pHighlightSelection = new ZSelectionSet(this, false);
  m_pHighlightSelection->Init();
  // The key table is not covered by the initializer list; this call gives it its first defined
  // contents.
  ResetKeyState();
  buildFakeHLRStyle();
}

// Opens an unnamed child of a library segment shared by all views, so each view has a style of its
// own, reachable only through its key. It reads m_pDriverType, so the constructor must have set
// the type already.
void ZBaseView::buildFakeHLRStyle() {
  ZC_Open_Segment("?Style Library/quen_fake_hlr");
  m_FakeHLRStyleKey = ZC_Open_Segment("");
  ZC_Set_Color("faces=white, lines=edges=black");
  ZC_Set_Rendering_Options(
      "attribute lock=(color, visibility=lighting), simple reflection=off, ignore subsegment locks = color");
  ZC_Set_Visibility(
      "edges=(everything=off,perimeters,hard),faces=on,markers=off,images=on,cutting planes=on,lines=on,"
      "text=on,string cursors=off,windows=on,cut geometry=on,lights=off");
  const char* type = m_pDriverType ? m_pDriverType : "";
  // Every driver type except these two also gets interior silhouette edges, a missing type
  // included. The comparison ignores case.
  if (strcasecmp(type, "opengl2") != 0 && strcasecmp(type, "dx9") != 0) ZC_Set_Visibility("edges=interior silhouettes");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Matches whole names and ignores case: OpenGL2 is accepted, opengl3 is not. Null counts as
// software, which decides the branch taken in setDriverRenderingOptions.
bool ZBaseView::IsHardwareDriver(const char* type) {
  if (!type) return false;
  static const char* const hardware[] = {"opengl", "opengl2", "direct3d", "dx9", "xgl", "sbx", "cocoa_opengl"};
  for (const char* h : hardware)
    if (strcasecmp(type, h) == 0) return true;
  return false;
}

ZBaseView* ZBaseView::FromHandle(long handle) {
  auto it = liveViews().find(handle);
  return it == liveViews().end() ? nullptr : it->second;
}

// Reads the number that Init stored on the driver segment and looks it up among the live views. As
// the segment holds a number and not an address, one left behind by a destroyed view gives null
// instead of a dangling pointer.
ZBaseView* ZBaseView::FromSegment(long key) {
  if (key == -1) return nullptr;
  long value = 0;
  if (!ZC_PShow_One_Net_User_Index(1, &key, ViewIndexTag, &value)) return nullptr;
  return FromHandle(value);
}

long ZBaseView::GetModelKey() const { return m_pModel ? m_pModel->GetModelKey() : -1; }

// The owner of the include link is the SelectionConditionIncluder segment opened in Init. The
// result is -1 if the view had no model at that time.
long ZBaseView::GetShadowMapSegmentKey() const {
  ZC_KEY owner = -1;
  if (m_IncludeLinkKey != -1) ZC_Show_Owner_By_Key(m_IncludeLinkKey, &owner);
  return owner;
}

void ZBaseView::ResetKeyState() {
  std::memset(m_KeyTable, 0, sizeof m_KeyTable);
  m_KeyModifierFlags = 0;
}

// Null members are skipped, which leaves those options unset on the new driver segment. Must be
// called with that segment open.
void ZBaseView::setDriverWindowOptions() {
  if (m_WindowHandle) setPointerOption("disable input = all, use window id = (default = %s%p)", m_WindowHandle);
  if (m_Colormap) setPointerOption("use colormap id = %s%p", m_Colormap);
  if (m_ClipOverride) setPointerOption("use clip override = %s%p", m_ClipOverride);
  if (m_WindowHandle2) setPointerOption("use window id2 = %s%p", m_WindowHandle2);
}

// Applies to the segment currently open and depends on m_pDriverType, so RebindView stores the new
// type before calling it. Screen anti-aliasing is requested only for hardware types and only with
// a sample count above 0.
void ZBaseView::setDriverRenderingOptions() {
  if (IsHardwareDriver(m_pDriverType)) {
    ZC_Set_Rendering_Options("hsra = hardware z-buffer, technology = standard");
    ZC_Set_Driver_Options("double-buffering");
    if (m_HardwareAntialiasing > 0) {
      char text[64];
      std::snprintf(text, sizeof text, "anti-alias = %d", m_HardwareAntialiasing);
      ZC_Set_Driver_Options(text);
      ZC_Set_Rendering_Options("anti-alias = (screen)");
    }
  } else {
    ZC_Set_Rendering_Options("hsra = szb, technology = sfb");
    ZC_Set_Driver_Options("fixed colors = 216,double-buffering, no gamma correction");
  }
}

// Creates the whole segment tree first and styles it afterwards by key, because every later block
// needs a key from the first part. Each open must be matched by a close, or the following calls
// would land in the wrong segment. SetLightCount and the mode setters come last, when the scene
// and light segments exist.
void ZBaseView::Init() {
  if (m_pAlias) ZC_Define_Alias(m_pAlias, m_pDriverPath);

  m_ViewKey = ZC_Open_Segment(m_pDriverPath);
  ZC_Set_Selectability("everything = off");
  // This index is what FromSegment reads to get from a segment back to the view.
  ZC_Set_User_Index(ViewIndexTag, m_Handle);
  m_WindowspaceKey = ZC_Create_Segment("windowspace");
  setDriverWindowOptions();
  if (ZDB::GetIsolatedDrivers()) ZC_Set_Driver_Options("isolated=on");

  // Everything from here to the matching close lies under the scene, so it inherits the scene's
  // attributes unless it sets its own. The windowspace segment was created beside the scene and
  // does not.
  m_SceneKey = ZC_Open_Segment("scene");
  m_AxisKey = ZC_Create_Segment("axis");
  m_OverwriteKey = ZC_Open_Segment("overwrite");
  m_ConstructionKey = ZC_Create_Segment("construction");
  m_LightsKey = ZC_Create_Segment("lights");
  m_CuttingPlanesKey = ZC_Create_Segment("cutting planes");
  m_CuttingPlaneGeomKey = ZC_Create_Segment("cutting plane geometry");
  m_IntersectPolylinesKey = ZC_Create_Segment("intersection polylines");
  m_BBoxGeometryKey = ZC_Create_Segment("bbx geometry");
  m_ProgressBarKey = ZC_Create_Segment("progress bar geometry");
  ZC_Close_Segment();  // overwrite

  ZC_Open_Segment_By_Key(m_OverwriteKey);
  if (m_pModel) {
    // The model is included through a child of its own, so attributes for the model in this view
    // can be set there without touching the model, which other views may share, or the helper
    // segments next to it.
    ZC_Open_Segment("SelectionConditionIncluder");
    m_IncludeLinkKey = ZC_Include_Segment_By_Key(m_pModel->GetModelKey());
    ZC_Close_Segment();
  }
  ZC_Close_Segment();  // overwrite
  ZC_Close_Segment();  // scene
  ZC_Close_Segment();  // driver

  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Heuristics("hidden surfaces, related selection limit = 5");
  ZC_Set_Window_Frame("off");
  ZC_Close_Segment();
  SetDefaultSelectionProximity(0.1f);
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Rendering_Options("hlro = (face displacement = 5, visibility = off, pattern = 1, dim factor = 0.6)");
  ZC_Set_Driver_Options("marker drawing = fastest");
  setDriverRenderingOptions();
  ZC_Close_Segment();

  SetWindowColor(ZPoint(1, 1, 1), false);

  // These are the defaults for the included model and for the helper segments, which override them
  // below where they need something else.
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_Set_Visibility("markers=off, lights=(faces=on, edges=off, markers=off), cut geometry =(faces = on, edges = on)");
  // Render mode 8's faces without mesh edges, which would cover a dense model; lines, markers and
  // text keep their visibility (mode 8's whole text would hide them).
  ZC_Set_Visibility("edges = off");
  ZC_Set_Rendering_Options("color interpolation=(no faces, no edges, markers), no color index interpolation");
  ZC_Set_Rendering_Options("texture interpolation = (edges=off)");
  ZC_Set_Text_Alignment("v*");
  ZC_Set_Text_Font("transforms = off, size = 12 pts, name = sans serif");
  ZC_Set_Color_By_Value("lines, text, edges, markers", "RGB", 0, 0, 1);
  ZC_Set_Color("faces = green, cut edges = white");
  ZC_Set_Marker_Size(0.3f);
  ZC_Set_Marker_Symbol("(*)");
  // Undoes, for geometry under the scene, the selection ban that the driver segment sets for
  // everything.
  ZC_Set_Selectability("everything = off, geometry = on");
  ZC_Set_Rendering_Options("cut geometry options = (level = segment)");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_WindowspaceKey);
  ZC_Set_Handedness("left");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  // The camera spans -1 to 1 both ways and is stretched, so (-1, -1) and (1, 1) are opposite
  // window corners whatever the window's shape. Geometry here stays put when the scene camera
  // moves.
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Set_Heuristics("quick moves, no hidden surfaces");
  ZC_Set_Selectability("everything = off");
  ZC_Set_Visibility("cutting planes = off, faces = off, lights = off");
  ZC_Set_Visibility("edges = on, lines = on, text = on, markers = on");
  ZC_Set_Visibility("no shadows");
  ZC_Set_Color("lines = markers = text = light green");
  ZC_Set_Rendering_Options("no display lists");
  ZC_Set_Rendering_Options("no frame buffer effects");
  // Helper graphics must not count towards the extent of the scene; otherwise fitting the view
  // would include them. The construction, progress bar and bounding box segments do the same.
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_ConstructionKey);
  ZC_Set_Heuristics("quick moves, no backplane culling, no hidden surfaces");
  ZC_Set_Selectability("everything = off");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  ZC_Set_Visibility("lights = off, cutting planes = off, faces = off, edges = on, lines = on, text = on, markers = off");
  ZC_Set_Visibility("no shadows");
  ZC_Set_Color("lines = markers = text = light green");
  ZC_Set_Rendering_Options("nurbs curve = (budget = 10000, maximum angle = 10)");
  ZC_Set_Rendering_Options("no display lists");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();

  // The progress bar lies under the scene, so it needs its own camera to escape the scene's. The
  // depth range 0 to 0.1 keeps it at the front of the depth buffer.
  ZC_Open_Segment_By_Key(m_ProgressBarKey);
  ZC_Set_Handedness("left");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Set_Visibility("no shadows");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_BBoxGeometryKey);
  ZC_Set_Edge_Weight(2);
  ZC_Set_Line_Weight(2);
  ZC_Set_Color("geometry = blue");
  ZC_Set_Selectability("off");
  ZC_Set_Visibility("cutting planes = off, lights = off, markers = off, edges = on, faces = off");
  ZC_Set_Visibility("no shadows");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_CuttingPlanesKey);
  // Only edges can be picked, in keeping with the visibility below, which hides the faces and
  // shows the edges.
  ZC_Set_Selectability("edges=on");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  ZC_Set_Visibility("faces=off, markers=off, edges=on");
  ZC_Set_Visibility("no shadows");
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_CuttingPlaneGeomKey);
  ZC_Set_Selectability("everything = off");
  ZC_Set_Visibility("cutting planes = off, lines = on");
  ZC_Set_Visibility("no shadows");
  ZC_Set_Rendering_Options("face displacement = 2");
  ZC_Set_Rendering_Options("no lighting interpolation");
  ZC_Set_Rendering_Options("no display lists");
  ZC_Set_Heuristics("concave polygons");
  ZC_Set_Heuristics("no polygon handedness");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  ZC_Close_Segment();

  ZC_Open_Segment_By_Key(m_IntersectPolylinesKey);
  ZC_Set_Selectability("everything = off");
  ZC_Set_Visibility("lines = on");
  ZC_Set_Visibility("no shadows");
  ZC_Set_Line_Weight(1);
  ZC_Set_Edge_Weight(1);
  ZC_Set_Rendering_Options("no lighting interpolation");
  ZC_Set_Line_Weight(2);
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Close_Segment();

  SetLightCount(m_LightCount);
  m_ViewMode = 1;
  SetLodMode(false);
  SetDisplayListMode(true);
  m_AnnotationResizeCookie = 0;
  // Passes the view itself as callback data, so the signal must not be raised after the view is
  // gone.
  m_WindowAdjustCookie = SetSignalNotify(9, &ZBaseView::AdjustWindowCallback, this);
  SetViewSelectionLevel(0);
  SetViewUpdateMode(0, 0.01f);
}

// Moves the existing driver segment to a new path instead of building another. Keys stay valid
// across the rename, so the scene, the helper segments and the included model carry over; only the
// strings and driver options are replaced. Init must have run before.
void ZBaseView::RebindView(const char* alias, const char* driverType, const char* instanceName, void* windowHandle,
                           void* colormap, void* clipOverride, void* windowHandle2, int debug) {
  std::free(m_pDriverType);
  m_pDriverType = nullptr;
  std::free(m_pAlias);
  m_pAlias = nullptr;
  // Leaves out just 0, not created, and -1, no key; keys below -1 are accepted as well as positive
  // ones.
  if (m_ViewKey > 0 || m_ViewKey < -1) {
    ZC_Open_Segment_By_Key(m_ViewKey);
    // Done before the rename and the new window options, while the segment still describes the old
    // window.
    ZC_Flush_Contents(".", "drivers");
    ZC_Close_Segment();
  }
  m_pDriverType = copyText(driverType ? driverType : ZDB::GetDriverType());
  const char* instance = instanceName ? instanceName : ZDB::GetInstanceBase();
  // A fresh number makes this path differ from the old one even if type and instance are
  // unchanged, so the rename cannot collide with its own source.
  char* path = formatDriverPath(m_pDriverType, instance);
  ZC_Rename_Segment(m_pDriverPath, path);
  // Freed only now, because the rename above still needed the old path.
  std::free(m_pDriverPath);
  m_pDriverPath = path;
  if (alias) {
    // The alias has to be defined again, as it refers to a path that has just changed. With a null
    // alias the view has none from here on.
    m_pAlias = copyText(alias);
    ZC_Define_Alias(m_pAlias, m_pDriverPath);
  }
  m_WindowHandle = windowHandle;
  m_Colormap = colormap;
  m_ClipOverride = clipOverride;
  m_WindowHandle2 = windowHandle2;
  ZC_Open_Segment_By_Key(m_ViewKey);
  if (m_WindowHandle) ZC_Set_Driver_Options("disable input = all");
  setPointerOption("use window id = (default = %s%p)", m_WindowHandle);
  setPointerOption("use colormap id = %s%p", m_Colormap);
  setPointerOption("use clip override = %s%p", m_ClipOverride);
  setPointerOption("use window id2 = %s%p", m_WindowHandle2);
  char text[64];
  // Printed as unsigned, so -1 would appear as 4294967295.
  std::snprintf(text, sizeof text, "debug = %u", static_cast<unsigned>(debug));
  ZC_Set_Driver_Options(text);
  setDriverRenderingOptions();
  ZC_Close_Segment();
  Update();
}

// The former operator is taken out of the event chain but not deleted; whoever replaces it has to
// dispose of it. The operator that is current when the view dies is deleted by the view.
void ZBaseView::SetCurrentOperator(ZBaseOperator* op) {
  if (m_pOperator) GetEventManager()->UnRegisterHandler(m_pOperator, ZMouseListenerType);
  m_pOperator = op;
  if (op) GetEventManager()->RegisterHandler(op, ZMouseListenerType, 20);
}

void ZBaseView::SetAxisManipulateOperator(ZOpCameraManipulate* op) {
  // Passing in the operator already held keeps it alive; null deletes it and leaves none.
  if (op != m_pAxisManipulateOperator) delete m_pAxisManipulateOperator;  // the view owns it
  m_pAxisManipulateOperator = op;
}

// The order matters throughout. Objects that call back into the view or its event manager go while
// those still work, the event manager follows, and the segments are deleted near the end, since
// helpers may still use their keys.
ZBaseView::~ZBaseView() {
  ++m_SuppressUpdate;
  ++m_SuppressUpdateTick;
  // Cleared early, so nothing in the steps below can reach the owner through this callback.
  m_EmitMessage = nullptr;
  m_EmitMessageData = nullptr;
  if (m_AnnotationResizeCookie) {
    UnSetSignalNotify(m_AnnotationResizeCookie);
    m_AnnotationResizeCookie = 0;
  }
  EndShellSelection();
  SetViewUpdateMode(0, 0.01f);
  delete m_pUpdateClient;
  m_pUpdateClient = nullptr;

  ZBaseOperator* op = m_pOperator;
  // Cleared before the delete because the operator's destructor asks whether it is still the
  // current one; finding null, it does not call SetOperator on a view being destroyed. It also
  // unregisters itself, so the event manager must still exist.
  m_pOperator = nullptr;
  delete op;

  // Both selections are emptied before either is deleted, while the scene they marked is still
  // intact.
  if (m_pSelection) m_pSelection->DeSelectAll();
  if (m_pHighlightSelection) m_pHighlightSelection->DeSelectAll();
  delete m_pSelection;
  m_pSelection = nullptr;
  delete m_pHighlightSelection;
  m_pHighlightSelection = nullptr;

  delete m_pAntialiasing;
  m_pAntialiasing = nullptr;
  delete m_pCuttingGeometry;
  m_pCuttingGeometry = nullptr;
  delete m_pMarkupManager;
  m_pMarkupManager = nullptr;
  // The key has to be withdrawn from the model's toolkit before it is deleted, and without a model
  // there is no toolkit to withdraw it from.
  if (m_pSharedKey && m_pModel) m_pSharedKey->RemoveFromStreamToolkit(m_pModel->GetStreamFileTK());
  delete m_pSharedKey;
  m_pSharedKey = nullptr;
  delete m_pDebugZBuffer;
  m_pDebugZBuffer = nullptr;

  std::free(m_pDriverType);
  m_pDriverType = nullptr;
  std::free(m_pAlias);
  m_pAlias = nullptr;
  char* driverPath = m_pDriverPath;  // freed last: the driver segment is deleted by key below
  m_pDriverPath = nullptr;

  if (m_pSignals) {
    // Listeners get this last signal while their records still exist. The records are freed one by
    // one afterwards, because deleting the list does not free the items in it.
    Notify(1, nullptr);
    while (void* record = vlist_remove_first(m_pSignals)) std::free(record);
    vlist_delete(m_pSignals);
    m_pSignals = nullptr;
  }

  delete m_pObjectManager;
  m_pObjectManager = nullptr;
  ZDB::DecrementInstanceCount();

  if (m_pModel) {
    // The cast must name the same base as in the constructor: with several bases, the address of
    // the listener part can differ from that of the view.
    m_pModel->GetEventManager()->UnRegisterHandler(static_cast<ZUpdateListener*>(this), ZUpdateListenerType);
    // The behaviour manager outlives its views: it must not keep driving a deleted one.
    ZBhvBehaviorManager* behaviours = m_pModel->PeekBhvBehaviorManager();
    // Another view may have become the active one in the meantime, and that one is left in charge.
    if (behaviours && behaviours->GetActiveView() == this) behaviours->SetActiveView(nullptr);
  }
  cleanupSimpList();

  if (m_pEventManager) {
    auto* dispatcher = static_cast<ZUpdateListener*>(m_pEventManager->GetEventListenerManager(ZUpdateListenerType));
    // Tells the listeners on this view's own manager, which is only possible before the manager is
    // deleted below. They receive a view that is largely dismantled and should only drop their
    // reference to it.
    if (dispatcher) dispatcher->ViewDestroyedEvent(this);
  }

  // Goes before the event manager, because an operator's destructor unregisters itself there.
  delete m_pAxisManipulateOperator;
  m_pAxisManipulateOperator = nullptr;
  delete m_pEventManager;
  m_pEventManager = nullptr;
  delete m_pUndoManager;
  m_pUndoManager = nullptr;

  if (m_pConstantFrameRate) {
    // Shut down first: stopping an active controller redraws the view, which is half gone here.
    m_pConstantFrameRate->Shutdown();
    m_pConstantFrameRate->Stop();
    delete m_pConstantFrameRate;
    m_pConstantFrameRate = nullptr;
  }

  // A key of 0 means Init never ran. With a path supplied by the caller the segment is left
  // standing, since this view does not own it.
  if (m_ViewKey != 0 && m_bOwnsDriverPath) ZC_Delete_By_Key(m_ViewKey);
  // The style lives in the style library and not under the driver segment, so deleting that
  // segment does not remove it.
  if (m_FakeHLRStyleKey != -1) ZC_Delete_By_Key(m_FakeHLRStyleKey);
  std::free(driverPath);
  // Erased last, so FromHandle still finds the view during the steps above; from here on it
  // returns null for this number.
  liveViews().erase(m_Handle);
}
