#pragma once
// ZShadow: what a ground-plane shadow needs (the casting segment, the receiving segment, the ground
// plane, the light and the model's extents) and the matrices that flatten geometry onto the plane.
// Matrices are 16 floats, row by row, points as rows (translation in the last row).
#include "../foundation/ZExport.h"
#include "../foundation/ZPlane.h"
#include "../foundation/ZPoint.h"

#include <string>
#include <utility>
#include <vector>

// Which plane Create(type) puts under the model: 0 below it in y, 1 in z, 2 in x; others keep the set one.
typedef int ShadowPlaneType;

class Z_API ZShadow {
 public:
  // Includes may nest deeply in a loaded scene; deeper than this is not worth a shadow.
  static const int kMaxDepth = 64;
  // matrix: 16 floats the model's own matrices are combined with while measuring; null for identity.
  ZShadow(long modelKey, long shadowKey, const float* matrix);
  ZShadow(const ZShadow&) = default;
  ZShadow& operator=(const ZShadow&) = default;

  void GetModelExtents(ZPoint& min, ZPoint& max) const { min = m_ExtentMin; max = m_ExtentMax; }
  void GetShadowLightPos(ZPoint& light) const { light = m_LightPos; }
  void SetShadowLightPos(ZPoint light) { m_LightPos = light; }
  void GetShadowGroundPlane(ZPlane& plane) const { plane = m_GroundPlane; }
  void SetShadowGroundPlane(ZPlane plane) { m_GroundPlane = plane; }
  long GetShadowKey() const { return m_ShadowKey; }
  void SetShadowBrightness(int brightness) { m_Brightness = brightness; }
  int GetShadowBrightness() const { return m_Brightness; }

  // Extents of every shell below the model segment, through subsegments and includes, with their
  // modelling matrices; both corners stay as they were when there is no shell.
  void CalculateTotalModelExtents();

  // The projection onto plane along the light taken as a direction (see the class comment).
  static void ShadowMatrix2(float* out, ZPlane plane, ZPoint light);
  // The projection onto plane from the light taken as a point.
  static void ShadowMatrix(float* out, ZPlane plane, ZPoint light);
  // The rotation that turns (1e-7, 1e-7, -1), a view looking down, onto the plane's normal.
  static void RotateToGroundPlane(ZPlane plane, float* matrix);

 protected:
  // in combined with the segment's own modelling matrix, that one first; a copy when it has none.
  static void ShowModellingMatrix(long key, const float* in, float* out);
  void ComputeObjectExtents(ZPoint& min, ZPoint& max, const ZPoint* points, int count);
  // Whether the segment (or one it reaches) holds a shell, cylinder, NURBS surface or mesh.
  static bool HasShell(long key);
  // A shell as the model is moved into a new subsegment "temp" of its owner, whose key is returned;
  // any other model key comes back as it is. RestoreShell moves it back and deletes "temp".
  long IsolateShell();
  void RestoreShell();
  // Plane and light by type from the model extents (see ShadowPlaneType).
  void PlaceByType(ShadowPlaneType type);
  // Every (type, key) directly in the segment, and the segment an include brings in (-1 when none).
  static std::vector<std::pair<std::string, long>> ContentsOf(long key, const char* filter);
  static long IncludedSegment(long include);

  bool m_bFirstExtent;
  long m_ModelKey;
  long m_ShadowKey;
  int m_Brightness;
  ZPoint m_LightPos;
  ZPlane m_GroundPlane;
  ZPoint m_ExtentMin, m_ExtentMax;
  float m_Matrix[16];

 private:
  void CalculateModelExtents(long key, const float* matrix, int depth);
  static void SetIdentityMatrix(float* matrix);
};

// A hard shadow: the model included once more below the receiving segment, flattened, unlit and in
// one locked colour.
class Z_API ZHardShadow : public ZShadow {
 public:
  ZHardShadow(long modelKey, long shadowKey) : ZShadow(modelKey, shadowKey, nullptr) {}
  ZHardShadow(const ZHardShadow&) = default;
  ZHardShadow& operator=(const ZHardShadow&) = default;
  virtual ~ZHardShadow() = default;

  // Builds the flattened model in the shadow segment with the plane and light as they are set;
  // nothing when the model has no surface geometry.
  virtual void Create();
  // The same after measuring the model and placing plane and light by type.
  void Create(ShadowPlaneType type);

 protected:
  // In the open shadow segment. False (and nothing built) when the light runs parallel to the plane.
  bool CreateHardShadow();
};
