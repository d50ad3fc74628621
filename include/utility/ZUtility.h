#pragma once
// ZUtility: the static toolbox over the graphics system's segment tree, by group (and the file that
// holds it):
//
//   - Camera and vector maths: ZUtilityCamera.cpp
//   - Segments, selection, attributes, user options, texts: ZUtilitySegments.cpp
//   - Picking under the cursor: ZUtilityPick.cpp
//   - Geometry insertion, scale-independent geometry, textures, file names: ZUtilityGeometry.cpp
//   - Shell data, merging, levels of detail, point insertion, polylines: ZUtilityShells.cpp
//   - Grids of shells: ZUtilityGrid.cpp
//   - Eased camera and matrix transitions: ZUtilityTransitions.cpp
//   - Two-pass printing: ZUtilityPrint.cpp (tiled rasters: TiledImageStore.h)
//
// Geometry goes into the open segment unless a segment is named. Text outputs take the caller's
// buffer size; longer results are cut and terminated.
#include "../foundation/ZExport.h"
#include "../foundation/ZCamera.h"
#include "../foundation/ZPixelRGB.h"
#include "../foundation/ZPlane.h"
#include "../foundation/ZPoint.h"

#include <cstddef>
#include <string>

class ZBaseView;
class ZBaseModel;
class ZShell;
class ZShellWrapper;
class ShellToRegionMapper;
class ZSmartSelItem;
class ZUserOptions;
class ZOutputHandlerOptions;
enum ZFileOutputResult : int;  // io/ZIOHandler.h

// A corner of the view's window. Only these two place an image; any other value puts the image's
// centre on the window's upper left pixel.
enum ZWindowCorner : int { ZWindowCornerLowerRight = 2, ZWindowCornerUpperRight = 3 };
struct vlist_s;

// One entity found by ZUtility::ShowContentsWithPath: keys from the start segment down to the entity
// (entity last), or the entity alone. Record and array come from malloc; the caller frees both.
struct ZContentPath {
  int count;
  long* keys;
};

class Z_API ZUtility {
 public:
  ZUtility() {}
  ZUtility& operator=(const ZUtility&) { return *this; }

  // ---- camera and vector maths ----
  static const float PI;          // 3.1415925
  static const float EH_Epsilon;  // 0.01

  // Seconds of a monotonic clock, counted from the first call in the process.
  static float GetTime();
  static void Order(ZPoint* a, ZPoint* b);
  static void ClampPointToWindow(ZPoint* p);
  static bool PointsEqual(const ZPoint* a, const ZPoint* b);
  static bool IsIdentityMatrix(const float* matrix);
  static void NormalizeDoublePrecisionVector(double* v);
  static double ComputeDoublePrecisionVectorLength(const double* v);
  static double ComputeDoublePrecisionDotProduct(const double* a, const double* b);
  static void ComputeDoublePrecisionCrossProduct(const double* a, const double* b, double* out);
  // Degrees between two directions.
  static float ComputeAngleBetweenVector(ZPoint a, ZPoint b);
  static void InterpolateNormalAlongEdge(const ZPoint& p1, const ZPoint& u1, const ZPoint& p2, const ZPoint& u2,
                                         const ZPoint& p, ZPoint& out);
  // False, out untouched, when the line is parallel to the plane (or the points coincide).
  static bool IntersectionLinePlane(const ZPoint* p1, const ZPoint* p2, const ZPlane* plane, ZPoint* out);
  static int ConstrainToVector(const float* matrix, ZPoint direction, float* out);
  // Part of the polygon on the positive side of the plane (a, b, c, d) into out, which holds at least
  // count + 1 points; whole is true only when nothing was cut away.
  static int ClipPolygonAgainstPlane(int count, const ZPoint* vertices, const float* plane, ZPoint* out,
                                     bool* whole);
  static bool IsPointInsideAllEdges(const float* point, const float* points, int count, const int* indices,
                                    const float* normal, float tolerance);
  static void CalculateBoundingInfo(long key, ZPoint& min, ZPoint& max, ZPoint& halfSize, ZPoint& centre);

  static void GetMatrixFromCamera(ZPoint position, ZPoint target, ZPoint up, ZPoint translation, float* out);
  static void GetCameraFromMatrix(const float* matrix, ZPoint* position, ZPoint* target, ZPoint* up,
                                  ZPoint* translation);
  static void QuaternionToMatrix(const float* q, float* matrix);
  static void MatrixToQuaternion(const float* matrix, float* q);
  static void TransitionQuaternion(const float* q1, const float* q2, float t, float* out);
  static void ComputeVectorToVectorRotationMatrix(float* out, ZPoint from, ZPoint to);
  static void GetViewplaneVectors(long key, double* a, double* b);
  static int CalculateMajorAxis(ZBaseView* view);
  // projection receives at most projectionSize - 1 characters and a terminator.
  static void GetCameraFromGLFrustum(double left, double right, double bottom, double top, double nearPlane,
                                     double farPlane, bool perspective, ZPoint& position, ZPoint& target,
                                     ZPoint& up, char* projection, double& width, double& height, double& scale,
                                     int projectionSize = ZCamera::ProjectionSize);
  static void Camera_To_Transform(const ZCamera* camera, float* view, float* projection, float* combined);
  static void LocalPixelsToWorld(const ZCamera* camera, bool leftHanded, float wx, float wy, float pixelWidth,
                                 float pixelHeight, float* out);
  static void ConvertLocalPixelsToLocalWindow(ZBaseView* view, const ZPoint* in, ZPoint* out = nullptr);
  static void RotateToVector(ZPoint start, ZPoint end, bool translate);
  static void ReadjustTarget(ZBaseView* view);
  static bool CamerasEqual(const ZCamera& a, const ZCamera& b);

  // ---- eased transitions (ZUtilityTransitions.cpp) ----
  // They run to the end inside the call on the graphics system's clock, redraw every frame through
  // the view, take the view's smooth-transition duration (0 or less: the final state at once) and
  // end exactly on the final state. Segments given by key are skipped when gone; a segment without
  // a matrix starts from the identity; a target matrix without scale is set at once.
  // Progress in [0, 1] of a motion that accelerates over a, runs steadily over c, slows over d.
  static float EaseInEaseOut(float t, float a, float c, float d);
  // Camera from old to new on the view's scene; announces its end to the update listeners.
  static void SmoothTransition(ZPoint oldPosition, ZPoint oldTarget, ZPoint oldUp, float oldWidth, float oldHeight,
                               ZPoint newPosition, ZPoint newTarget, ZPoint newUp, float newWidth, float newHeight,
                               ZBaseView* view);
  static void SmoothTransition(ZCamera oldCamera, ZCamera newCamera, ZBaseView* view);
  static void SmoothMatrixTransition(ZBaseView* view, long key, const float* matrix);
  // Several segments (16 floats each in matrices) and, when not null, the camera together.
  static void MultiSmoothTransitions(ZBaseView* view, int count, const long* keys, const float* matrices,
                                     const ZCamera* camera);
  // Turns segment a towards the orientation of segment b in steps of 1/20, steps times.
  static void SmoothQuaternionTransition(ZBaseView* view, const char* a, const char* b, int steps);
  // Marks the open segment "znoani"; GetAllowAnimation is false below such a mark.
  static void SuppressAnimation();
  static bool GetAllowAnimation(long key);

  // ---- shells ----
  // Face count, point count, face-index length (one per strip triangle) and triangle-strip count of
  // a shell; each output may be null.
  static void CountShellData(long key, int* faces, int* points, int* faceIndices, int* tristrips);

  // Merges of the open segment's shells (with recurse: its whole tree and what it includes, included
  // segments first; with flush the merged shells are removed, included ones too, even where an include
  // is shared). Points are merged as stored: modelling matrices are not applied. A shared shell is
  // merged once per use, within the bound the graphics system keeps for walks: past it the merge
  // holds the shells the walk reached first (its shell count, and its regions, say how many), one
  // warning says the rest is left out, and a flush removes only what was merged.
  // Sizes of every shell a merge with the same flag appends: totals into total (and its shell count),
  // the largest single sizes into largest.
  static void Shell_Search(ZShell* total, ZShell* largest, bool recurse);
  // Allocates the merged arrays once (and the region table, one pair per shell); counts set back to 0.
  static bool Segment_Shell_Allocate(ZShell* total, ZShell* scratch, bool recurse);
  // Appends each shell (points, net vertex normals, faces shifted, a region-table pair); with emptyLod
  // each merged shell gets an empty level of detail 1.
  static void Recursive_Merge_Shells(ZShell* total, ZShell* scratch, bool recurse, bool flush, bool emptyLod);
  // One new shell in the open segment; with optimise welded ("fix handedness"), its faces keeping
  // their shell's region and its vertices a source normal; with regions shell g is region g + 1.
  static long Merge_Shells(bool recurse, bool flush, bool optimise, bool regions);
  // One optimised shell of the given shells, shell v being region v; -1 when count is below 1 or
  // the shells hold no points or no faces.
  static long Merge_Shells_Generate_Regions(int count, const long* keys, bool deleteShells);
  // The merged shell with up to `levels` levels of detail, each reducing the previous one to `ratio`
  // of its points; stops at 100 points or fewer, or when a reduction removes nothing.
  static void Generate_LODs(bool recurse, bool flush, bool unused, int levels, float ratio);
  // Rebuilds the tree under root grouped by net face colour (children named by the colour) with
  // modelling matrices applied; with merge each group's shells are merged.
  static void OptimizeSegmentTree(long root, long* newRoot, bool unused, bool merge, bool unused2);
  static long MergeShells(long first, long second);
  // Applies the owner's net modelling matrix to the shell's points (the matrix stays).
  static void ProjectShell(long key);
  // Mean face normal of a shell, normalised; zero for other keys or when the normals cancel. Faces
  // of more than 1000 corners are left out.
  static void ComputeShellNormal(long key, ZPoint& normal);
  static void ShowNormals(long key, float length);
  // Face-list offset of face n (holes step like faces); -1 past the end.
  static int FindFaceByIndex(int face, const int* faceList, int faceListLength);
  // A new shell in the open segment where every new point that lies on a face (within tolerance,
  // along its vector) splits that face into triangles around it, and with split each of those once
  // more at an edge midpoint. Indices of the points added go to added (at most addedCapacity; may be
  // null). The input shell is checked first: bad counts or indices insert nothing and give -1.
  static long MergePointsIntoShell(int pointCount, const ZPoint* points, int faceListLength, const int* faceList,
                                   int newCount, const ZPoint* newPoints, const ZPoint* vectors, float tolerance,
                                   bool split, int* added, int* addedCount, int addedCapacity = 0);
  // Joins the open segment's polylines whose ends meet within 0.001 and marks each end.
  static void MergePolylines();

  // ---- grids of shells (ZUtilityGrid.cpp) ----
  // Distributes the shells of the source tree into nx × ny × nz cells of the bounds segment's box under
  // target: with merge face by face into one optimised shell per cell (region = the shell's number in
  // search order, recorded in the mapper), else whole shells moved into per-cell segments.
  static void SubdivideShells(long bounds, long source, long target, int nx, int ny, int nz,
                              ShellToRegionMapper* mapper, bool unused, bool deleteShells, bool merge);
  // Grid-merges every child segment of the view's model into "putinhere"; each child is deleted,
  // whatever else it held. Children made by an earlier call are passed over.
  static void OptimizeModelByGrid(ZBaseView* view, ShellToRegionMapper* mapper);

  // ---- segment tree ----
  static bool SegmentExists(const char* path);
  // False for keys of nothing, quietly.
  static bool IsSegmentKey(long key);
  static long GrabSegment(long key);
  static bool IsModelKey(long modelKey, long key);
  // Owner steps from key up to parent; 0 when parent is not met. chain (may be null) holds at least
  // chainSize keys; steps beyond it are counted but not written.
  static int IsChildOf(long parent, long key, long* chain, int chainSize = 4096);
  static long OpenSegmentFromKey(long key, const char* name);
  static void RenameSegment(long key, const char* name);
  static void CloseAllSegments(long key);
  static bool FindContents(long& key);
  static long FindOneObject(const char* type, bool thisSegmentOnly);
  // A new list (malloc/free) of ZContentPath records of every entity of the type below the open
  // segment; include paths deeper than 4095 keys are not followed. Through includes an entity is
  // listed once per use, within the bound the graphics system keeps for walks: past it the list
  // holds what the walk reached first, in walk order, and one warning says the rest is left out.
  static void ShowContentsWithPath(const char* type, vlist_s** list, bool withPath, bool throughIncludes,
                                   bool skipIncludeKeys);
  // One more than the largest global key among the segments below the view's model; at least 1.
  static long GetNextRenumberedKey(ZBaseView* view);
  static void NameSegments(long& key, ZBaseView* view);
  // Moves the segment under target's "tempdata" scratch tree, keeping its net colour and matrix.
  static void MoveToTemp(long key, long target);
  // Relative path from one segment to another into out (size bytes, terminated).
  static void Find_Relative_Path(long from, long to, char* out, int size);

  // ---- attributes and user options of the open segment ----
  static bool PushAttribute(const char* name);
  static bool PushAttribute(const char* name, const char* value);
  static bool PopAttribute(const char* name);
  static bool ModifyPushedAttribute(const char* name, const char* value);
  // The saved value into out (size bytes); the saved option is removed.
  static bool ShowPushedAttribute(const char* name, char* out, int size);
  static void UnsetAttributes();
  static bool ShowOneHeuristic(const char* name, char* out = nullptr, int size = 4096);
  static bool ShowOneRenderingOption(const char* name, char* out = nullptr, int size = 4096);
  static bool ShowOneUserOption(const char* name, char* out = nullptr, int size = 4096);
  // The open segment's own matrix, the identity when it has none.
  static void ShowModellingMatrix(float* matrix);
  static long UserOptionExists(long key, const char* name, char* out = nullptr, int size = 4096);
  static bool SafeSetUserOption(const char* text);
  // False when the segment has none, or when the text (backquotes removed) does not fit in size.
  static bool SafeShowUserOption(char* out, int size);

  // ---- picking under the cursor (ZUtilityPick.cpp) ----
  // Picks at window point (x, y) of the view, with the view's selection level at entity level for
  // the query. Returns the own key of what was hit, or -1. With select, the hit (or the reference
  // that shows it) is selected in the view's selection set with the includes it was reached through
  // (outermost first), or, with deselect too, deselected when it is selected.
  static long SelectUnderCursor(ZBaseView* view, float x, float y, bool select, bool deselect);
  // The same, comparing include paths in the selection set; an annotation note is neither selected
  // nor returned (-1).
  static long SmartSelectUnderCursor(ZBaseView* view, float x, float y, bool select, bool deselect);
  // BuildIncludePath from the item's key through its includes taken innermost first, up to the root;
  // path (may be null) holds at least pathSize keys.
  static bool BuildIncludePathFromSelection(ZSmartSelItem* item, int* count, long* path, int pathSize = 4096);

  // ---- include paths ----
  static long UnwindIncludes(long& key, const long* keys, int count);
  static long UnwindIncludes(long& key);
  // path (may be null) holds at least pathSize keys; a walk longer than that gives false.
  static bool BuildIncludePath(long key, const long* includes, int count, long* path, int* pathCount, long stop,
                               int pathSize = 4096);

  // ---- geometry insertion ----
  static void GenerateCuboidPoints(const ZPoint* a, const ZPoint* b, ZPoint* out);
  static long InsertBox(const ZPoint* a, const ZPoint* b);
  static long InsertWireframeBox(const ZPoint* min, const ZPoint* max);
  static long InsertRectangle(const char* segment, float x0, float y0, float x1, float y1, float z, bool filled);
  static long CreateScaleIndependentSegment(const char* segment, bool mask);
  static long GetScaleIndependentGeomSegmentKey(long key);
  static void SetScaleIndependentGeomPosition(long key, float x, float y, float z);
  static bool GetScaleIndependentGeomPosition(long key, float& x, float& y, float& z);
  // False, nothing inserted, for an axis other than 0 (x-y), 1 (x-z) or 2 (y-z).
  static bool CreateAxisCircle(ZPoint centre, float radius, int axis, bool viewpoint);
  // Straight arrow along y from the apex at the origin; colours may be null.
  static void InsertArrow(float stemLength, float stemOffset, float stemRadius, float tipRadius, const char* label,
                          const char* stemColor, const char* tipColor, int facets, float taper, bool flip);
  static ZPoint GetCentroid(long key);
  static ZPoint GetTransformedCentroid(long key, const float* matrix);
  static const char* extra_pointer_format();
  static void InsertRotatedArrow(float unused, float tipHeight, float tubeRadius, float tipRadius,
                                 float bendRadius, int rings, float step, const char* stemColor,
                                 const char* tipColor, int facets, float unused2 = 0, bool unused3 = false);
  // Reads every file of the directory tree whose name ends in the extension into the model.
  static void BatchRead(ZBaseModel* model, const char* directory, const char* extension);
  // Splits a texture definition; every output may be null, texts get at most size - 1 characters.
  static void DecipherTextureString(const char* definition, char* source, bool* downSample, bool* downSampleGiven,
                                    char* parameterizationSource, char* interpolation, char* decimation,
                                    char* layout, char* tiling, bool* valueScaleGiven, bool* notWritten,
                                    float* scaleMin, float* scaleMax, char* modulation, int size = 4096);
  // Window position of the centre of a w x h image touching the corner.
  static void CalculateCornerImagePosition(ZBaseView* view, int width, int height, ZWindowCorner corner, float* x,
                                           float* y);
  // The corner by its number (2 lower right, 3 upper right), as callers wrote it before it had a type.
  static void CalculateCornerImagePosition(ZBaseView* view, int width, int height, int corner, float* x, float* y) {
    CalculateCornerImagePosition(view, width, height, static_cast<ZWindowCorner>(corner), x, y);
  }
  static void AdjustPositionToPlane(ZBaseView* view, ZPoint& point, const ZPoint& reference);
  // Registers the scale-independent draw-time callbacks ("ZUtility_scale_segment",
  // "ZUtility_activity_change") with the graphics system.
  static void RegisterCallbacks();
  // Key path from key up to the view's scene into path (capacity keys); its length, 0 when it does not fit.
  static int CalculateKeyPath(long key, ZBaseView* view, long* path, int capacity);
  // Stripes k + 1 pixels wide, the first in colour two; vertical stripes run down the columns,
  // horizontal ones along the rows, for any width and height.
  static void CreateZebraStripeTexture(int width, int height, int stripe, bool vertical, ZPixelRGB one,
                                       ZPixelRGB two);

  // ---- file names and URI texts; outputs take the buffer size and are cut and terminated ----
  static int FindFileNameExtension(const char* name, char* out, int size);
  static void FindFileNameAndDirectory(const char* path, char* directory, int directorySize, char* name,
                                       int nameSize);
  static void URIencode(const char* bytes, int length, char* out, int size);
  // Count of bytes written to out (at most size); stops at a malformed escape.
  static void URIdecode(const char* text, char* out, int size, int* count);

  // 16-bit texts: real UTF-16 units.
  static int ustrlen(const unsigned short* text);
  static int strlen16(const unsigned short* text) { return ustrlen(text); }
  // New copy owned by the caller (delete[]).
  static unsigned short* uconvert(const char* text);
  static void ascii_to_unicode(const char* text, unsigned short* out, int size);
  static void unicode_to_ascii(const unsigned short* text, char* out, int size);
  static int FindFileNameExtension(const wchar_t* name, wchar_t* out, int size);
  // The wide form for 16-bit names: out gets at most size - 1 units (-1: unlimited) and a terminator;
  // a character outside the 16-bit range is never cut in half.
  static int FindFileNameExtension(const unsigned short* name, unsigned short* out, int size);
  static int FindUnicodeFileNameExtension(const unsigned short* name, char* out, int size);

  // ---- texts ----
  static bool ExtractRGB(char* text, float& r, float& g, float& b);

  // ---- view snapshots and compression (ZBestImageDriver.cpp) ----
  // The view's scene rendered offscreen: width x height RGB pixels (3 bytes each, rows top down) in a
  // new array the caller frees with delete[]; *data is null when the size is not positive.
  static void MakeViewSnapshot(ZBaseView* view, int width, int height, unsigned char** data);
  // The same into an existing image of the graphics system.
  static void MakeViewSnapshot(ZBaseView* view, long image);
  // One-shot deflate and inflate. length: on entry the room at out, on exit the bytes produced (0 on
  // failure). out may be in itself; a failure then leaves in as it was.
  static bool ZlibCompress(int inLength, const unsigned char* in, int& length, unsigned char* out);
  static bool ZlibDecompress(int inLength, const unsigned char* in, int& length, unsigned char* out);
  // PackBits run-length coding ending with the marker 128; false when the room runs out (*length
  // then counts the bytes written so far).
  static bool RLECompress(int inLength, const unsigned char* in, int* length, unsigned char* out);

  // ---- two-pass printing (ZUtilityPrint.cpp) ----
  // Prints the options' view into the hardcopy driver segment at driverPath and updates it once:
  // shaded faces from an offscreen raster at the paper resolution (skipped when a 24 dpi probe finds
  // none, and for output types 4 and 5) under the view's lines, edges, markers and text. The view's
  // camera, shadow mode and grey scale are restored on every path. A window height of 0 is replaced
  // by the view's device size (cm), written back into the options. 1 printed, 3 the raster pass
  // failed (nothing printed), 6 no initialised view or no path.
  static ZFileOutputResult TwoPassPrint(const char* driverPath, ZOutputHandlerOptions* options);

 private:
  static void SubdivideOneShell(ZShellWrapper* shell, int nx, int ny, int nz, const ZPoint& min,
                                const ZPoint& cellSize, ZShellWrapper* cells, ZShellWrapper* rest, int unused,
                                bool unused2, int region, ShellToRegionMapper* mapper, long target);
  static bool SetAttribute(const char* name, const char* value);
  static bool ShowAttribute(const char* name, char* out, int size);
  static bool RestoreAttributeFromOption(const char* name, std::string& value);
  static void ReplaceCharacter(char* text, char from, char to);
};

// A key with its include path; hash key = key + the sum of the include keys (wrapping).
class Z_API ZQualifiedKey {
 public:
  ZQualifiedKey(long key = -1, int count = 0, const long* includes = nullptr);
  ZQualifiedKey(const ZQualifiedKey& other);
  ZQualifiedKey& operator=(const ZQualifiedKey& other);
  ~ZQualifiedKey();
  static long MakeHashKey(long key, int count, const long* includes);
  long MakeHashKey() const { return MakeHashKey(m_Key, m_Count, m_pIncludes); }

  long m_Key;
  long* m_pIncludes;
  int m_Count;
};
