#pragma once
// Static toolbox over the graphics system's segment tree.
//   Camera and vector maths     ZUtilityCamera.cpp
//   Segments, selection, attributes, user options, texts   ZUtilitySegments.cpp
//   Geometry insertion, scale-independent geometry, textures, file names   ZUtilityGeometry.cpp
// Geometry goes into the open segment unless a segment is named. Text outputs take the caller's
// buffer size; longer results are cut and terminated.
#include "foundation/ZExport.h"
#include "foundation/ZCamera.h"
#include "foundation/ZPixelRGB.h"
#include "foundation/ZPlane.h"
#include "foundation/ZPoint.h"

#include <cstddef>

class ZBaseView;
class ZBaseModel;
class ZSmartSelItem;
class ZUserOptions;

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
};
