#pragma once
// ZBaseView: one host window onto one model. It owns a driver segment and the fixed tree below it
// (window space, scene, axis, overwrite with construction geometry, lights, cutting planes,
// progress bar and the include of the model) and keeps the view's state and helper objects.
//
// Members, by group, and the file that holds them:
//
//   - construction, segment tree, rebinding, destruction, handles: ZBaseView.cpp
//   - update cycle, update modes, frame-rate modes, idle time: ZBaseViewUpdate.cpp
//   - signals, helpers made on first use, progress bar, event checker: ZBaseViewSignals.cpp
//   - window colour, display lists, level of detail, selection level: ZBaseViewOptions.cpp
//   - window colours read back, lights, shadows, reflection plane: ZBaseViewLights.cpp
//   - camera, fitting, view modes, axis triad, navigation cube: ZBaseViewModes.cpp
//   - input: events, mouse and wheel handlers, axis-triad clicks, keys: ZBaseViewInput.cpp
//   - selection options: ZBaseViewSelectionOptions.cpp
//   - highlighting under the cursor, handles on a double click, selection messages:
//     ZBaseViewSelection.cpp
//   - initial camera, projection, handedness, zoom helpers, recording: ZBaseViewCamera.cpp
//   - zoom to extents, exact, item and selection fits, focus on the selection, bounding volumes, the
//     fit of an image read as a model: ZBaseViewFit.cpp
//   - render modes, fake hidden line, backplane culling: ZBaseViewRenderModes.cpp
//   - cutting planes and cut geometry: ZBaseViewCuttingPlanes.cpp
//   - rendering options (culling, interpolation, transparency, antialiasing, depth of field, display
//     lists, marker splats, frame-buffer effects): ZBaseViewRenderOptions.cpp
//   - window gradients, text size, light scaling, shadow settings: ZBaseViewEnvironment.cpp
//   - file input and output through a handler: ZBaseViewFile.cpp
//   - collaboration messages: ZBaseViewMessages.cpp
//   - labels hidden where they overlap nearer ones: ZBaseViewTextFilter.cpp
//   - inline accessors of the fields: this header
#include <map>

#include "../core/ZEventListener.h"
#include "../foundation/ZCamera.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseModel;
class ZInputHandler;
class ZOutputHandler;
class ZInputHandlerOptions;
class ZOutputHandlerOptions;
enum ZFileInputResult : int;  // io/ZIOHandler.h
enum ZFileOutputResult : int;
class ZBaseOperator;
class ZSelectionSet;
class ZSharedKey;
class ZConstantFrameRate;
class ZConstFRSimpType;
class ZUtilityAntialiasing;
class ZImCuttingGeometry;
class ZMarkupManager;
class ZEventManager;
class ZUndoManager;
class ZObjectManager;
class ZDebugZBuffer;
class ZOpCameraManipulate;
class ZIntRectangle;
class ZTClient;
class ZShadow;
class ZPlane;
class ZEventInfo;
struct zic_rendition_s;
struct vlist_s;

// 0 on demand; 1 timer; 2 timer with deferred culling and resumption of unfinished updates.
typedef int ViewUpdateMode;
enum { ViewUpdateModeOnDemand = 0, ViewUpdateModeTimer = 1, ViewUpdateModeDefer = 2 };
// 0 off; 1 bounded update time; 2 target frame rate.
typedef int FramerateMode;
enum { FramerateOff = 0, FramerateFixed = 1, FramerateTarget = 2 };
typedef int ViewMode;
typedef int ZRenderMode;
typedef int ZSelectionHighlightMode;
typedef int DisplayListType;
typedef int AxisMode;
typedef int ZShadowMode;
typedef int SplatSymbol;
typedef int ZViewSelectionLevel;
// 0 none of the below, 1 perspective, 2 orthographic, 3 stretched.
typedef int ProjMode;
// 0 left, 1 right, 2 none (polygon handedness only).
typedef int HandednessMode;
// 0 unknown, 1 xor, 2 overlay, 3 spriting.
typedef int ZQuickMovesMethod;
// 0 "shadow preference = software", 1 hardware, 2 software opengl.
typedef int ZShadowRenderingMode;
// Bit value 2: cut edges shown; bit value 1: cut faces shown.
typedef int ZCutGeometryVisibility;

typedef bool (*ZSignalNotifyFunction)(int signal, void* signalData, void* userData);
typedef void (*ZEmitMessageFunction)(const char* message, unsigned int length, void* userData);
typedef void (*ZEventCheckerFunction)(const zic_rendition_s* rendition);
typedef bool (*ZKeyStateFunction)(unsigned int key, int& flags);

class Z_API ZBaseView : public ZUpdateListener, public ZMouseListener, public ZObjectManipulationListener {
 public:
  static const int MaxLights = 6;
  // The user index on the driver segment that names the view: the characters "vptr" as one number.
  static const long ViewIndexTag = 1987081330L;
  // The longest text message a view sends or replays.
  static const unsigned int MaxMessageText = 4095;
  typedef int ZAnimateMode;  // bit 1 orbits the camera

  ZBaseView(ZBaseModel* model, const char* alias = nullptr, const char* driverType = nullptr,
            const char* instanceName = nullptr, void* windowHandle = nullptr, void* colormap = nullptr,
            void* clipOverride = nullptr, void* windowHandle2 = nullptr, const char* driverPath = nullptr);
  ZBaseView(const ZBaseView&) = delete;
  ZBaseView& operator=(const ZBaseView&) = delete;
  ~ZBaseView() override;

  virtual void Init();
  void RebindView(const char* alias, const char* driverType, const char* instanceName, void* windowHandle,
                  void* colormap, void* clipOverride, void* windowHandle2, int debug);

  // The view a 'vptr' user index names, or null when that view no longer lives. The index holds a
  // handle, never an address, so a scene read from a file cannot make us use a stray pointer.
  static ZBaseView* FromHandle(long handle);
  // The view whose driver segment (or a segment below it) is key, or null.
  static ZBaseView* FromSegment(long key);
  long GetHandle() const { return m_Handle; }

  static bool IsHardwareDriver(const char* driverType);
  // The timer, signal and stream callbacks the view registers with itself as the user data.
  static bool UpdateTick(float request, float actual, void* view);
  static void StaticForceUpdateRequest(void* view);
  static bool StreamProgressCallback(unsigned long soFar, unsigned long expected, void* view);
  static bool AdjustWindowCallback(int signal, void* data, void* view);
  static bool AdjustAxisWindowCallback(int signal, void* data, void* view);

  // ---- update cycle ----
  virtual void Update();
  virtual void ForceUpdate();
  int UpdateEvent(bool antialias, bool immediate) override;
  virtual void UpdateInternal(bool antialias, bool immediate);
  virtual void InternalUpdate();
  void RefreshViewSize();
  void QueryDeviceCapabilities();
  void ExhaustiveUpdate();
  void SetViewUpdateMode(ViewUpdateMode mode, float interval = 0.01f);
  ViewUpdateMode GetViewUpdateMode() const { return m_ViewUpdateMode; }
  void SetFramerateMode(FramerateMode mode, float rate, int extentCutoff, bool extentFlag, int levels,
                        int hardExtent);
  FramerateMode GetFramerateMode() const { return m_FramerateMode; }
  void EnableTargetFrameRate(bool on, int rate, int extentCutoff, int levels);
  bool IsFrameRateEnabled();
  void cleanupSimpList();
  void InitAntialiasing();
  // Show(4), a display update, Hide; true when the supersampled picture was shown.
  bool RenderAntialiasing();
  void ResetIdleTime();
  float GetIdleTime();
  virtual void SetGeometryChanged();
  virtual void ClearGeometryChanged() { m_bGeometryChanged = false; }
  virtual bool GeometryChanged() { return m_bGeometryChanged; }
  virtual void SetCameraChanged(bool changed = true);
  virtual bool GetCameraChanged() { return m_bCameraChanged; }
  virtual void SetShadowRegenerationMode(bool on) { m_bShadowRegenerationMode = on; }
  bool GetAllowInteractiveShadows() const { return m_bAllowInteractiveShadows; }
  virtual void SetShadowRegenerationToggle();
  virtual void SetCuttingPlaneRegenerationMode(bool on) { m_bCutGeometryRegenerationMode = on; }
  bool GetShadowRegenerationMode() const { return m_bShadowRegenerationMode; }
  bool GetCuttingPlaneRegenerationMode() const { return m_bCutGeometryRegenerationMode; }
  // Culling threshold and hard extent of the scene's heuristics ("culling = (maximum extent = n,
  // hard extent = n)"); -1 when not set.
  int GetCullingThreshold();
  void SetCullingThreshold(int threshold);
  int GetHardExtent();
  void SetHardExtent(int extent);

  // ---- render modes and cut geometry ----
  // Writes the mode's visibility and options onto the driver, scene and overwrite segments, sends
  // "Z_SET_RENDERMODE <name>" when emit is set and raises signal 8. Does not redraw.
  virtual void SetRenderMode(ZRenderMode mode, bool emit = true);
  void RenderWireframe();
  void RenderSilhouette();
  void RenderHiddenLine();
  void RenderHiddenLineFast();
  void RenderFlat();
  void RenderGouraud();
  void RenderPhong();
  void RenderShaded();
  void RenderShadedWithLines();
  void RenderWireframeWithSilhouette();
  void RenderShadedWireframe();
  void RenderVertices();
  void RenderShadedVertices();
  void RenderGouraudWithLines();
  void RenderLOD1();
  void RenderLOD2();
  void RenderBRepHiddenLine();
  void RenderBRepHiddenLineFast();
  void RenderBRepWireframe();
  void RenderGooch();
  void RenderFakeHiddenLine();
  void SetForceFastHiddenLine(bool on) { m_bForceFastHiddenLine = on; }
  bool GetForceFastHiddenLine() const { return m_bForceFastHiddenLine; }
  // The default hidden-surface algorithm of the driver, on the open segment.
  void SetDefaultHSRA();
  ZPoint GetFakeHLRColor() const { return m_FakeHLRColor; }
  // Components are clamped to [0, 1].
  void SetFakeHLRColor(const ZPoint& color);
  void UpdateFakeHLRColor(const ZPoint& color);
  void SetBackplaneCulling(bool on);
  bool GetBackplaneCulling();
  // Whether anything below the cutting-planes segment (or its subsegment) holds geometry.
  bool GetCuttingPlanesExist(const char* subsegment = nullptr);
  void SetCPGeomVisibility(bool edges, bool faces);
  bool GetCPLineVisibility() const { return m_bCPLineVisibility; }
  bool GetCPFaceVisibility() const { return m_bCPFaceVisibility; }
  // Stores the flag; with planes and cut faces hidden backplane culling goes off, and comes back on
  // with the planes only when the view turned it off.
  void SetCuttingPlanesExist(bool exist);
  void SetCutGeometryVisibility(ZCutGeometryVisibility visibility);
  ZCutGeometryVisibility GetCutGeometryVisibility() const {
    return (m_bCPLineVisibility ? 2 : 0) | (m_bCPFaceVisibility ? 1 : 0);
  }
  // Hidden planes are locked off; with no planes only the flag is stored.
  void SetCuttingPlanesVisibility(bool visible);
  bool GetCuttingPlanesVisibility() const { return m_bCuttingPlanesVisibility; }
  void SetAllowInteractiveCutGeometry(bool on) { m_bAllowInteractiveCutGeometry = on; }
  bool GetAllowInteractiveCutGeometry() const { return m_bAllowInteractiveCutGeometry; }

  // ---- signals and helpers ----
  unsigned long SetSignalNotify(int signal, ZSignalNotifyFunction callback, void* userData);
  void UnSetSignalNotify(unsigned long cookie);
  void Notify(int signal, void* data = nullptr);
  ZEventManager* GetEventManager();
  ZUndoManager* GetUndoManager();
  ZObjectManager* GetZObjectManager();
  ZMarkupManager* GetMarkupManager();
  void SetMarkupManager(ZMarkupManager* manager) { m_pMarkupManager = manager; }
  void FlushProgressBar();
  virtual void SetHasObjects(bool on);
  virtual bool GetHasObjects() { return m_bHasObjectsDone; }
  void SetEventCheckerCallback(ZEventCheckerFunction callback);
  ZEventCheckerFunction GetEventCheckerCallback() const { return m_EventChecker; }

  // ---- camera, fitting, view modes, axis triad and navigation cube ----
  // The camera is the scene segment's own; the view keeps no copy. SetCamera updates the display
  // but records no undo and notifies nobody: bracket undoable changes with PrepareForCameraChange
  // and CameraPositionChanged.
  virtual void SetCamera(ZPoint position, ZPoint target, ZPoint up, float width, float height,
                         const char* projection);
  virtual void SetCamera(ZCamera camera);
  // projection receives at most 127 characters and a terminator.
  virtual void GetCamera(ZPoint* position, ZPoint* target, ZPoint* up, float& width, float& height,
                         char* projection);
  virtual void GetCamera(ZCamera* camera);
  // Pushes a camera undo item unless the newest camera item already holds this camera.
  virtual void PrepareForCameraChange();
  // Marks the camera changed, sends "Z_SET_CAMERA" when asked, tells the update listeners and
  // raises signal 2. Does not redraw.
  virtual void CameraPositionChanged(bool emitMessage = true, bool smoothTransition = false);
  // 1 when the scene's net handedness is right, else 0.
  int GetHandedness();
  // Points the camera at the whole scene (the navigation cube left out), keeping its line of sight;
  // no undo, no notification. A view whose camera nobody set (no camera on the scene or the driver
  // segment, no initial camera) looks at a right-handed model from +z, with +y up.
  virtual void FitWorld(ZPoint* centre = nullptr);
  virtual void SmartFilterCircumcuboid(const char* segment, const char* options, ZPoint* min, ZPoint* max);
  void SetSceneBounding(const ZPoint& min, const ZPoint& max);
  void GetSceneExtents(ZPoint& min, ZPoint& max);
  void SetFastFitWorld(bool on) { m_bFastFitWorld = on; }
  // Turns the camera to a standard direction around its target; 7 stands for the iso default and
  // 26 only records a free orientation.
  virtual void SetViewMode(ViewMode mode, bool toggle = false, bool fitWorld = false);
  ViewMode GetIsoDefault() const { return m_IsoDefault; }
  void SetIsoDefault(ViewMode mode) { m_IsoDefault = mode; }
  // Rebuilds the axis triad: 0 none, 1 arrows, 2 and 3 arrows with plane wedges (2 shifted).
  virtual void SetAxisMode(AxisMode mode);
  virtual void OnSetAxisMode(AxisMode mode);
  void UpdateAxisTriad();
  // A size above 0 becomes the triad's side in pixels; the placement is recomputed either way.
  virtual void AdjustAxisWindow(int size = -1, ZIntRectangle* rectangle = nullptr);
  int GetAxisWindowSize() const { return m_AxisWindowSize; }
  // Keeps the overlay child name of the scene looking at its origin as the scene camera looks.
  void RotateOnUpdate(const char* name);
  bool GetNavCube() const { return m_bNavCube; }
  // Sends "Z_DESELECT_ALL" to the peer when an emit-message function is set.
  void EmitDeSelectAllMessage();

  // ---- selection, fitting and focusing on it ----
  // Off deselects what the highlight set holds.
  void SetDynamicHighlighting(bool on);
  // Rebuilds the references of the user selection and the highlight set (after attribute changes).
  virtual void UpdateHighlighting();
  // The highlight set follows the mode.
  virtual void SetHighlightMode(ZSelectionHighlightMode mode);
  virtual ZSelectionHighlightMode GetHighlightMode() { return m_HighlightMode; }
  // On both sets: the mode, then everything deselected.
  virtual void SetReferenceSelection(bool on);
  // Frames the user selection (key -1) or the one key; with useShellNormal the camera looks down the
  // normal of the (last) selected shell, its up vector turned with the line of sight. Undoable.
  virtual void FitSelection(long key = -1, bool useShellNormal = false);
  // Depth of field around the selection's bounding sphere (off: none).
  virtual void FocusOnSelection(bool on);
  bool GetFocusOnSelection() const { return m_bFocusOnSelection; }
  // "Z_SELECT_ENTITY <1|0> <ident>" for a key the peer knows by a shared-key ident (ZBaseViewMessages.cpp).
  virtual void EmitSelectMessage(long key, bool select);
  // "Z_DELETE_SELECTION_LIST" when an emit-message function is set.
  virtual void EmitDeleteSelectionListMessage();

  // ---- file input and output through a handler ----
  // An image read by an image handler is scaled on this view to fill its window, keeping its aspect,
  // and again whenever the window's size changes; the model keeps the image as read.
  virtual ZFileInputResult FileInput(const unsigned short* name, ZInputHandler* handler,
                                     ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInput(const char* name, ZInputHandler* handler, ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInput(const wchar_t* name, ZInputHandler* handler, ZInputHandlerOptions* options);
  virtual ZFileOutputResult FileOutput(const char* name, ZOutputHandler* handler, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult FileOutput(const wchar_t* name, ZOutputHandler* handler,
                                       ZOutputHandlerOptions* options);

  // ---- options used while building the tree ----
  virtual void SetWindowColor(const ZPoint& color, bool emitMessage = true);
  // A material (a texture name such as "cubemap") as the window's background, in place of colours.
  virtual void SetWindowMaterial(const char* material, bool emitMessage = true);
  void SetLodMode(bool on);
  bool GetLodMode();
  void SetDisplayListMode(bool on);
  bool GetDisplayListMode();
  void SetViewSelectionLevel(ZViewSelectionLevel level);
  ZViewSelectionLevel GetViewSelectionLevel();
  void EndShellSelection();
  virtual void DeleteSelectionList(bool emitMessage = true);

  // ---- window colours, lights, shadows and reflection plane ----
  // The view segment's "windows" (and "window contrast") colour: its own when it has one, else the net one.
  void GetWindowColor(ZPoint& top);
  void GetWindowColor(ZPoint& top, ZPoint& bottom);
  void GetWindowColor(ZPoint& top, ZPoint& bottom, int& percentage);
  // Stores count within 0..MaxLights and rebuilds the default lights.
  void SetLightCount(int count);
  void SetLightFollowsCamera(bool follows);
  bool IsLightFollowCamera() const { return m_bLightFollowCamera; }
  // One distant light per direction of the light count in "lights"; unused default keys become -1.
  virtual void SetupLights();
  // 1 none, 2 simple shadow, 3 hard shadow. The graphics system draws no shadow of its own, so modes
  // 2 and 3 both leave the flattened model in the scene's "shadows" segment; 1 empties it.
  virtual void SetShadowMode(ZShadowMode mode, bool store = true);
  virtual void SetShadowLightDirection(bool set, const ZPoint* direction);
  virtual bool GetShadowLightDirection(ZPoint* direction);
  // Ground plane under the model as the camera sees it, and the light opposite its normal (or the
  // stored shadow light direction).
  void ComputeShadowParams(ZPlane& plane, ZPoint& light);
  // Ground plane under the model's visible faces for a light direction.
  void AdjustShadowPlane(ZPlane& plane, const ZPoint& light);
  // Plane and light of the simple shadow and the reflection plane on the scene; colour and blurring optional.
  void SetShadowParams(const ZPlane& plane, const ZPoint& light, const ZPoint* color, const char* blurring);
  // Plane through the model's lowest corner on screen, normal along the camera's up vector.
  virtual void SetShadowParams(ZShadow* shadow);
  virtual void SetReflectionPlane(bool on, float opacity = 0.5f, bool fading = true, bool attenuation = false,
                                  float hither = 0.0f, float yon = 0.0f, bool blur = false, int blurLevel = 1);

  // ---- rendering options ----
  // Each writes one option on the scene or driver segment; the getters read the net value back.
  void SetLodThreshold(int threshold);
  int GetLodThreshold();
  void SetOcclusionCullingMode(bool on, bool useOctree = true, int pixelThreshold = 0);
  void SetColorInterpolation(bool on);
  void SetColorIndexInterpolation(bool on, bool isolines = false);
  // Whether the scene has its own color index interpolation; its value goes to out (outSize bytes,
  // cut and terminated; out may be null).
  bool GetColorIndexInterpolation(char* out = nullptr, int outSize = 0);
  // 0 "no display lists", 1 geometry, 2 segment; other values are stored and write nothing.
  void SetDisplayListType(DisplayListType type);
  DisplayListType GetDisplayListType() const { return m_DisplayListType; }
  // A null or empty text is reported and changes nothing.
  void SetTransparency(const char* options, bool fast = true);
  void SetLineAntialiasing(bool on);
  bool GetLineAntialiasing() const { return m_bLineAntialiasing; }
  void SetTextAntialiasing(bool on);
  bool GetTextAntialiasing() const { return m_bTextAntialiasing; }
  void SetDepthOfField(bool on, float strength = 1.0f);
  // Both 0: the range is derived from the model's bounding; without one nothing is set.
  void SetDepthOfFieldRange(float nearLimit, float farLimit);
  void SetDoubleBuffering(bool on);
  void SetFastMarkerDrawing(bool on);
  bool GetFastMarkerDrawing();
  ZQuickMovesMethod GetQuickMovesMethod();
  // The frame-buffer effects on at the open segment as "name = (value)," texts (last comma removed)
  // into out (outSize bytes, cut and terminated; may be null), and their level (2, 8 or 64, 0 for
  // none) into level (may be null). True when any effect is on.
  bool GetFrameBufferEffectsOptions(char* out, int outSize, int* level);
  // Markers as sized symbols: size 1 is the smallest, each step above 100 grows 10 % of the scene extent.
  void SetSplatRendering(bool on);
  bool GetSplatRendering() const { return m_bSplatRendering; }
  void SetSplatSize(int size);
  int GetSplatSize() const { return m_SplatSize; }
  // 1 square ("[*]"), anything else round ("(*)").
  void SetSplatSymbol(SplatSymbol symbol);
  SplatSymbol GetSplatSymbol() const { return m_SplatSymbol; }

  // ---- window gradients, text size, light scaling, shadow settings ----
  // A "Down" gradient from top to bottom over the whole window.
  virtual void SetWindowColor(const ZPoint& top, const ZPoint& bottom, bool emitMessage = true);
  // Top and bottom colours with a gradient over the lower percentage of the window, painted by the
  // "draw window" callback when the colours differ; equal colours leave the callback as it was.
  virtual void SetWindowColorRange(const ZPoint& top, const ZPoint& bottom, int percentage, bool emitMessage = true);
  virtual void SetFontSize(const char* size, bool emitMessage = true);
  // 0 switches light scaling off.
  void SetLightScaling(float scale);
  virtual void SetShadowColor(const ZPoint& color);
  virtual void SetShadowResolution(int resolution);
  virtual void SetShadowBlurring(int blurring);
  virtual void SetShadowIgnoresTransparency(bool ignore);
  virtual bool GetShadowIgnoresTransparency();
  // Other values change nothing.
  void SetShadowRenderingMode(ZShadowRenderingMode mode);
  ZShadowRenderingMode GetShadowRenderingMode();
  void SetAllowInteractiveShadows(bool on) { m_bAllowInteractiveShadows = on; }

  // ---- operators and selection ----
  // The previous operator is unregistered, not deleted; the new one listens to the mouse at 20.
  void SetCurrentOperator(ZBaseOperator* op);
  ZBaseOperator* GetCurrentOperator() const { return m_pOperator; }
  ZBaseOperator* GetOperator() const { return m_pOperator; }
  // The same as SetCurrentOperator.
  void SetOperator(ZBaseOperator* op) { SetCurrentOperator(op); }
  ZSelectionSet* GetSelection() const { return m_pSelection; }
  void SetSelection(ZSelectionSet* selection) { m_pSelection = selection; }
  ZSelectionSet* GetHighlightSelection() const { return m_pHighlightSelection; }
  virtual void SetHandleOperator(ZBaseOperator* op) { m_pHandleOperator = op; }
  virtual ZBaseOperator* GetHandleOperator() { return m_pHandleOperator; }
  virtual void SetAxisManipulateOperator(ZOpCameraManipulate* op);
  ZOpCameraManipulate* GetAxisManipulateOperator() const { return m_pAxisManipulateOperator; }
  virtual float GetDefaultSelectionProximity() { return m_DefaultSelectionProximity; }
  virtual void SetDefaultSelectionProximity(float proximity);

  // ---- input ----
  // Hands a copy of the event to the mouse listeners of the view's event manager by its type.
  void InjectEvent(const ZEventInfo& event);
  // The view's own handlers (priority 110): axis-triad presses, drags and clicks, wheel zoom, keys.
  int OnLButtonDown(ZEventInfo& e) override;
  int OnMouseMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  // Zooms about the point under the cursor (Control: along the line of sight; Shift: field only).
  // A step that would leave the camera degenerate or below the zoom limit changes nothing; 999.
  int OnMouseWheel(ZEventInfo& e) override;
  // With handles on double click and an idle operator that agrees: the handles of what lies under
  // the cursor are asked of the object-manipulation listeners; 999.
  int OnLButtonDblClk(ZEventInfo& e) override;
  // Key codes above 255 are ignored.
  int OnKeyDown(ZEventInfo& e) override;
  int OnKeyUp(ZEventInfo& e) override;
  virtual int OnNoButtonDownAndMove(ZEventInfo& e);
  virtual int OnLButtonDownAndMove(ZEventInfo& e);
  virtual int OnRButtonDownAndMove(ZEventInfo& e);
  virtual int OnMButtonDownAndMove(ZEventInfo& e);
  virtual int OnLRButtonDownAndMove(ZEventInfo& e);
  // The key's state (looked up in lower case) and the modifier flags of the last key event, or the
  // key-state callback's answer when one is set; false for keys above 255.
  bool GetKeyState(unsigned int key, int& flags);
  // Highlights what lies under the window position while dynamic highlighting is on.
  virtual void DoDynamicHighlighting(ZPoint windowPosition);
  int SetupHandlesEvent(ZBaseView* view, long key, bool complex) override;
  int ObjectMovedEvent(ZBaseView* view, long key, ZPoint* position) override;
  bool GetDynamicHighlighting() const { return m_bDynamicHighlighting; }
  bool GetInvertMouseWheelZoom() const { return m_bInvertMouseWheelZoom; }
  void SetInvertMouseWheelZoom(bool on) { m_bInvertMouseWheelZoom = on; }
  void SetDisplayHandlesOnDblClk(bool on) { m_bDisplayHandlesOnDblClk = on; }

  // ---- selection options, all on the driver segment ----
  virtual void SetVisibilitySelectionMode(bool on);
  virtual bool GetVisibilitySelectionMode();
  // -1: no limit.
  virtual void SetRelatedSelectionLimit(int limit);
  virtual int GetRelatedSelectionLimit();
  virtual void SetDetailSelection(bool on);
  virtual bool GetDetailSelectionMode();
  // Opens the graphics system's shell-selection bracket once; EndShellSelection closes it.
  void BeginShellSelection();
  bool GetTransparentSelectionBoxMode() const { return m_bTransparentSelectionBox; }
  void SetTransparentSelectionBoxMode(bool on) { m_bTransparentSelectionBox = on; }

  // ---- initial camera, projection, handedness, zoom helpers, recording ----
  // Stores the camera for ZoomToInitialCamera; a projection is kept to 127 characters.
  virtual void SetInitialCamera(ZPoint position, ZPoint target, ZPoint up, float width, float height,
                                const char* projection);
  bool GetInitialCameraSet() const { return m_bInitialCameraSet; }
  // Undoable; without an initial camera it zooms to the extents.
  virtual void ZoomToInitialCamera();
  // 1 to 3; other values (0, the empty projection, included) change nothing.
  void SetProjMode(ProjMode mode);
  ProjMode GetProjMode();
  // 0 left, 1 right on the scene and the axis triad; other values are reported and change nothing.
  virtual void SetHandedness(HandednessMode mode, bool emitMessage = true);
  void SetPolygonHandednessMode(HandednessMode mode);
  HandednessMode GetPolygonHandednessMode();
  // The reference point moved to the depth of what lies under the window point, selected in the
  // open segment; false, out untouched, when nothing is there.
  virtual bool ComputeReasonableTarget(ZPoint& out, const ZPoint& windowPoint, const ZPoint& reference);
  // The field that keeps the view angle when the target moves along the line of sight.
  void ComputeNewField(float& width, float& height, const ZPoint& target, const ZCamera& camera);
  // 0.002 of the model's diagonal.
  void SetZoomLimit();
  void SetRecordCamera(bool on);
  // Orbits by degrees in steps (when bit 1 of mode is set), drawing every step; no undo, no notice.
  virtual void Animate(int steps, ZAnimateMode mode, int degrees);

  // ---- fitting ----
  // FitWorld, then the projected extent centred and fitted to the window; no undo, no notice. A
  // window without at least 2 pixels either way stops after FitWorld (centre then untouched).
  virtual void FitWorldExact(ZPoint* centre = nullptr);
  // FitWorld as one undoable, announced, possibly eased camera change.
  virtual void ZoomToExtents();
  // A perspective camera by volume around the segment's box widened by 10 %; no undo, no notice.
  void FitSegment(long key);
  // Frames the item (segment, reference, shell or mesh) reached through the key path; undoable.
  void FitItemByPath(long key, int count, long* path);
  // Draws the item's bounding sphere or cuboid in the overwrite segment's "bounding" (off: clears it).
  void VisualizeBounding(bool on, long key, int count, long* path);
  void RemoveTransforms();

  // ---- inline accessors ----
  ZBaseModel* GetModel() const { return m_pModel; }
  long GetModelKey() const;
  long GetViewKey() const { return m_ViewKey; }
  void SetViewKey(long key) { m_ViewKey = key; }
  long GetSceneKey() const { return m_SceneKey; }
  void SetSceneKey(long key) { m_SceneKey = key; }
  long GetOverwriteKey() const { return m_OverwriteKey; }
  long GetBBoxGeometryKey() const { return m_BBoxGeometryKey; }
  void SetBBoxGeometryKey(long key) { m_BBoxGeometryKey = key; }
  long GetWindowspaceKey() const { return m_WindowspaceKey; }
  void SetWindowspaceKey(long key) { m_WindowspaceKey = key; }
  long GetConstructionKey() const { return m_ConstructionKey; }
  void SetConstructionKey(long key) { m_ConstructionKey = key; }
  long GetCuttingPlanesKey() const { return m_CuttingPlanesKey; }
  void SetCuttingPlanesKey(long key) { m_CuttingPlanesKey = key; }
  long GetCuttingPlaneGeomKey() const { return m_CuttingPlaneGeomKey; }
  void SetCuttingPlaneGeomKey(long key) { m_CuttingPlaneGeomKey = key; }
  long GetIntersectPolylinesKey() const { return m_IntersectPolylinesKey; }
  void SetIntersectPolylinesKey(long key) { m_IntersectPolylinesKey = key; }
  long GetAxisTriadKey() const { return m_AxisKey; }
  long GetProgressBarKey() const { return m_ProgressBarKey; }
  void SetProgressBarKey(long key) { m_ProgressBarKey = key; }
  long GetIncludeLinkKey() const { return m_IncludeLinkKey; }
  void SetIncludeLinkKey(long key) { m_IncludeLinkKey = key; }
  long GetShadowMapSegmentKey() const;
  bool GetViewActive() const { return m_IncludeLinkKey != -1; }
  long GetLightsKey() const { return m_LightsKey; }
  void SetLightsKey(long key) { m_LightsKey = key; }
  long GetDefaultLightKey(int i) const { return i >= 0 && i < MaxLights ? m_DefaultLightKeys[i] : -1; }
  long GetFakeHLRStyleKey() const { return m_FakeHLRStyleKey; }
  const char* GetDriverPath() const { return m_pDriverPath; }
  const char* GetDriverType() const { return m_pDriverType; }
  const char* GetAlias() const { return m_pAlias; }
  void* GetWindowHandle() const { return m_WindowHandle; }
  bool OwnsDriverPath() const { return m_bOwnsDriverPath; }
  ZRenderMode GetRenderMode() const { return m_RenderMode; }
  ViewMode GetViewMode() const { return m_ViewMode; }
  AxisMode GetAxisMode() const { return m_AxisMode; }
  ZShadowMode GetShadowMode() const { return m_ShadowMode; }
  int GetLightCount() const { return m_LightCount; }
  bool GetSpritingMode() const { return m_bSpritingMode; }
  void SetSpritingMode(bool on) { m_bSpritingMode = on; }
  int GetHardwareAntialiasing() const { return m_HardwareAntialiasing; }
  void SetHardwareAntialiasing(int level) { m_HardwareAntialiasing = level; }
  bool GetSceneBoundingSet() const { return m_bSceneBoundingSet; }
  void InvalidateSceneBounding() { m_bSceneBoundingSet = false; }
  ZUtilityAntialiasing* GetAntialiasing() const { return m_pAntialiasing; }
  // A capture helper the host may hand over; the view deletes it.
  ZImCuttingGeometry* GetCuttingGeometry() const { return m_pCuttingGeometry; }
  void SetCuttingGeometry(ZImCuttingGeometry* c) { m_pCuttingGeometry = c; }
  ZConstantFrameRate* GetConstantFrameRateObject() const { return m_pConstantFrameRate; }
  void SetConstantFrameRateObject(ZConstantFrameRate* c) { m_pConstantFrameRate = c; }
  ZDebugZBuffer* GetDebugZBuffer() const { return m_pDebugZBuffer; }
  void SetDebugZBuffer(ZDebugZBuffer* z) { m_pDebugZBuffer = z; }
  int GetUpdateInterrupted() const { return m_UpdateInterrupted; }
  void SetUpdateInterrupted(int v) { m_UpdateInterrupted = v; }
  bool GetUpdateNotFinished() const { return m_bUpdateNotFinished; }
  void SetUpdateNotFinished(bool v) { m_bUpdateNotFinished = v; }
  bool GetUpdateRequested() const { return m_bUpdateRequested; }
  void RequestUpdate() { m_bUpdateRequested = true; }
  void ClearUpdateRequest() { m_bUpdateRequested = false; }
  float GetMaximumUpdateTime() const { return m_MaximumUpdateTime; }
  void SetMaximumUpdateTime(float t) { m_MaximumUpdateTime = t; }
  bool GetFirstUpdate() const { return m_bFirstUpdate; }
  // Counts: true adds one, false takes one away (never below 0).
  void SetSuppressUpdate(bool on);
  bool GetSuppressUpdate() const { return m_SuppressUpdate > 0; }
  void SetSuppressUpdateTick(bool on);
  bool GetSuppressUpdateTick() const { return m_SuppressUpdateTick > 0; }
  int GetXSize() const { return m_XSize; }
  int GetYSize() const { return m_YSize; }
  void SetXYSizeOverride(int x, int y) { m_XSizeOverride = x; m_YSizeOverride = y; }
  bool GetRecordMode() const { return m_bRecordMode; }
  void SetEmitMessageFunction(ZEmitMessageFunction f, void* userData) { m_EmitMessage = f; m_EmitMessageData = userData; }
  ZEmitMessageFunction GetEmitMessageFunction() const { return m_EmitMessage; }
  void* GetEmitMessageFunctionUserData() const { return m_EmitMessageData; }
  bool EmittingMessages() const { return m_EmitMessage != nullptr; }

  // ---- collaboration messages ----
  // A replay applies what a peer sent as it arrives, with emission off, so nothing is echoed back. The
  // host carries the messages and must authenticate its peers: the library cannot tell who sent one.
  // Replays check what they read: a malformed or oversized message changes nothing. Objects are named
  // by idents of the shared-key table; a text message never exceeds MaxMessageText bytes.
  // Makes the view's table of idents (the view owns and deletes it). Numbering starts once it is reset.
  void StartSharedKey();
  ZSharedKey* GetSharedKey() const { return m_pSharedKey; }
  // Stream data into the model segment ("nosegment") or one named segment below it.
  virtual void InsertZSFData(const char* segment, const char* data, unsigned int length, bool emitMessage = true);
  virtual void EmitZSFData(const char* segment, const char* data, unsigned int length);
  // Sends the segment (or only its contents) as numbered stream pieces, then the camera.
  virtual void EmitSegment(long key, bool contentsOnly);
  virtual void InsertZSFDataFromMessage(const char* data, unsigned int length);
  virtual void SetCameraFromMessage(const char* data, unsigned int length);
  virtual void SetWindowColorFromMessage(const char* data, unsigned int length);
  virtual void SetHandednessFromMessage(const char* data, unsigned int length);
  virtual void SetFontSizeFromMessage(const char* data, unsigned int length);
  virtual void SetRenderModeFromMessage(const char* data, unsigned int length);
  virtual void SelectFromMessage(const char* data, unsigned int length);
  virtual void DeSelectAllFromMessage(const char* data = nullptr, unsigned int length = 0);
  virtual void DeleteSelectionListFromMessage(const char* data = nullptr, unsigned int length = 0);
  // Sends the ident, then drops the idents of the object (and of everything below a segment); the
  // caller deletes the object.
  virtual void EmitDeleteByKeyMessage(long key);
  virtual void DeleteByKeyFromMessage(const char* data, unsigned int length);
  // The segment's modelling matrix; without a key, that of every selected segment.
  virtual void EmitSetModellingMatrixMessage(long key);
  virtual void EmitSetModellingMatrixMessage();
  virtual void SetModellingMatrixFromMessage(const char* data, unsigned int length);
  virtual void EmitFlushMessage();
  // Empties the view and its model and restarts the idents at 1.
  virtual void Flush(bool emitMessage = true);
  virtual void FlushFromMessage(const char* data = nullptr, unsigned int length = 0);

  // ---- further settings ----
  ZKeyStateFunction GetKeyStateCallback() const { return m_KeyStateCallback; }
  void SetKeyStateCallback(ZKeyStateFunction f) { m_KeyStateCallback = f; }
  float GetZoomLimit() const { return m_ZoomLimit; }
  void SetZoomLimit(float l) { m_ZoomLimit = l; }
  float GetMouseWheelSensitivity() const { return m_MouseWheelSensitivity; }
  void SetMouseWheelSensitivity(float s) { if (s > 0) m_MouseWheelSensitivity = s; }
  void ResetKeyState();
  bool GetSmoothTransition() const { return m_bSmoothTransition; }
  void SetSmoothTransition(bool on) { m_bSmoothTransition = on; }
  float GetSmoothTransitionDuration() const { return m_SmoothTransitionDuration; }
  void SetSmoothTransitionDuration(float d) { m_SmoothTransitionDuration = d; }
  // Hides labels that overlap nearer ones (the text filter on the scene).
  void SetHideOverlappedText(bool hide);
  bool GetHideOverlappedText() const { return m_bHideOverlappedText; }
  void SetNavCube(bool on) { m_bNavCube = on; }
  void SetViewAxis(const ZPoint& a1, const ZPoint& a2) { m_ViewAxis1 = a1; m_ViewAxis2 = a2; }
  void GetViewAxis(ZPoint& a1, ZPoint& a2) const { a1 = m_ViewAxis1; a2 = m_ViewAxis2; }
  bool GetAnnotationResize() const { return m_AnnotationResizeCookie != 0; }
  // On: notes with a size in pixels are resized after every window resize (signal 9).
  void SetAnnotationResize(bool on);
  // Whether a camera came with the loaded scene (a file's "default" camera record).
  bool HasInitialView() const { return m_bHasInitialView; }
  void HasInitialView(bool on) { m_bHasInitialView = on; }
  unsigned long GetWindowAdjustCookie() const { return m_WindowAdjustCookie; }

 protected:
  void buildFakeHLRStyle();
  void applyRenderMode(ZRenderMode mode);
  void enterFakeHiddenLine();
  void leaveFakeHiddenLine();
  void setDriverWindowOptions();
  void setDriverRenderingOptions();
  void applyResize(int width, int height);
  // The driver's window size in pixels (0, 0 when it has none).
  void windowPixels(int& width, int& height);
  // An image read as a model is scaled to fill a window of this size, keeping its aspect.
  void fitImage(int width, int height);
  // The update's shadow step: re-fits the ground plane to changed geometry.
  void updateShadowPlane();
  // The flattened model in "shadows" for the plane and light, in place of the graphics system's shadow.
  void buildShadowGeometry(const ZPlane& plane, const ZPoint& light);
  // An eased transition from old to the scene's camera now, which it ends on.
  void easeCameraFrom(const ZCamera& old);
  // "Z_SET_WINDOW_COLOR" with both colours and the percentage, when an emit function is set.
  void emitWindowColors(const ZPoint& top, const ZPoint& bottom, int percentage);
  // Hands a text message to the host, unless it is longer than a peer accepts (then reported).
  void emitMessageText(const char* text);
  // Drops the idents of the object and, for a segment, of everything below it.
  void dropIdents(long key);

  // One registration of SetSignalNotify: the signal, the callback with its data, and the cookie that
  // removes it.
  struct SignalRecord {
    int signal;
    ZSignalNotifyFunction callback;
    void* userData;
    unsigned long cookie;
  };

  long m_FakeHLRStyleRefKey;
  long m_FakeHLRStyleKey;
  bool m_bCPLineVisibility, m_bCPFaceVisibility, m_bCuttingPlanesExist, m_bCuttingPlanesVisibility;
  bool m_bSpritingMode, m_bTransparentAxisPlanes;
  int m_AxisWindowSize;
  bool m_bForceFastHiddenLine, m_bLineAntialiasing, m_bTextAntialiasing, m_bShellSelectionActive;
  bool m_bDisplayHandlesOnDblClk, m_bHasInitialView;
  int m_HardwareAntialiasing;
  ViewMode m_IsoDefault;
  ZSelectionHighlightMode m_HighlightMode;
  DisplayListType m_DisplayListType;
  bool m_bGeometryChanged;
  ZPoint m_SceneBBoxMin, m_SceneBBoxMax;
  bool m_bSceneBoundingSet, m_bFastFitWorld;
  ZUtilityAntialiasing* m_pAntialiasing;
  ZImCuttingGeometry* m_pCuttingGeometry = nullptr;
  ZMarkupManager* m_pMarkupManager;
  AxisMode m_AxisMode;
  bool m_bHideOverlappedText, m_bNavCube, m_bSmoothTransition;
  float m_SmoothTransitionDuration;
  bool m_bLightFollowCamera;
  int m_WindowColorPercentage;
  ZPoint m_ViewAxis1, m_ViewAxis2;
  ZBaseModel* m_pModel;
  long m_ViewKey, m_SceneKey, m_OverwriteKey;
  long m_BBoxGeometryKey, m_WindowspaceKey, m_ConstructionKey, m_CuttingPlanesKey, m_CuttingPlaneGeomKey,
      m_IntersectPolylinesKey, m_AxisKey, m_ProgressBarKey;
  long m_IncludeLinkKey, m_LightsKey;
  long m_DefaultLightKeys[MaxLights];
  ZRenderMode m_RenderMode;
  ViewMode m_ViewMode;
  ZBaseOperator* m_pOperator;
  ZSelectionSet* m_pSelection;
  ZSelectionSet* m_pHighlightSelection;
  ZConstantFrameRate* m_pConstantFrameRate;
  ZShadowMode m_ShadowMode;
  int m_UpdateInterrupted, m_InUpdate;
  ZEventCheckerFunction m_EventChecker;
  ZKeyStateFunction m_KeyStateCallback;
  ViewUpdateMode m_ViewUpdateMode;
  bool m_bUpdateRequested;
  ZEventManager* m_pEventManager;
  ZUndoManager* m_pUndoManager;
  ZObjectManager* m_pObjectManager;
  ZDebugZBuffer* m_pDebugZBuffer;
  bool m_bAxisTriadPressed, m_bAxisTriadDragStarted;
  ZOpCameraManipulate* m_pAxisManipulateOperator;
  bool m_bShadowRegenerationMode, m_bShadowRegenerationToggle, m_bCutGeometryRegenerationMode, m_bCameraChanged;
  float m_IdleTimeStamp;
  bool m_bFirstUpdate;
  ZBaseOperator* m_pHandleOperator;
  bool m_bAllowInteractiveShadows, m_bAllowInteractiveCutGeometry;
  float m_DefaultSelectionProximity;
  float m_MaximumUpdateTime;
  ZCamera m_InitialCamera;
  bool m_bInitialCameraSet, m_bRecordMode, m_bTransparentSelectionBox, m_bInvertMouseWheelZoom;
  unsigned long m_AnnotationResizeCookie, m_WindowAdjustCookie;
  FramerateMode m_FramerateMode;
  bool m_bSplatRendering;
  int m_SplatSize;
  SplatSymbol m_SplatSymbol;
  bool m_bFocusOnSelection;
  float m_LastKeyframeTime;
  char* m_pDriverPath;
  char* m_pDriverType;
  char* m_pAlias;
  void* m_WindowHandle;
  void* m_Colormap;
  void* m_ClipOverride;
  void* m_WindowHandle2;
  vlist_s* m_pSignals;
  ZEmitMessageFunction m_EmitMessage;
  void* m_EmitMessageData;
  ZSharedKey* m_pSharedKey = nullptr;
  ZTClient* m_pUpdateClient;
  bool m_bCutGeometryState;
  bool m_bHasObjectsDone;
  float m_ZoomLimit;
  int m_SuppressUpdate, m_SuppressUpdateTick;
  bool m_bDynamicHighlighting;
  int m_XSize, m_YSize;
  int m_XSizeOverride, m_YSizeOverride;
  float m_MouseWheelSensitivity;
  unsigned char m_KeyTable[256];
  int m_KeyModifierFlags;
  bool m_bOwnsDriverPath;
  bool m_bUpdateNotFinished;
  int m_ResumeTickCount;
  ZPoint m_FakeHLRColor;
  ZConstFRSimpType** m_SimpList;
  int m_SimpListLength;
  // The update state before a frame-rate mode, put back when mode 0 returns.
  bool m_bFramerateStateSaved;
  int m_SavedCullingThreshold;
  ViewUpdateMode m_SavedViewUpdateMode;
  float m_SavedMaximumUpdateTime;
  bool m_bShadowLightDirectionSet;
  ZPoint m_ShadowLightDirection;
  int m_LightCount;
  long m_Handle;
  // The image the last image read made, -1 for none: fitted to the window as its size changes.
  long m_FittedImageKey = -1;
};
