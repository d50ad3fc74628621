#pragma once
// ZUtilityGeomHandle: geometry handles, small grab points that move, turn or scale the segment they
// control. Each handle is an unnamed segment holding one marker, marked with the user options
// "GeomHandle = true", "Z_HANDLE_C_TYPE" (constraint), "Z_HANDLE_C_PARAM" (its points, in the
// handle's object coordinates) and "Z_HANDLE_C_MMLEVEL" (owner steps up to the segment it moves,
// which carries "hashandles"); handle sets live in a child "cpbox". The object itself is a scratch
// buffer holding the constraint of the handle read last.
//   creating and constraining   Insert, SetupGeomHandleSegment, ConstrainTo...
//   reading                     GetConstraintParameters, GetConstraintType, GetRotationAxis, GetMMSegment,
//                               IsGeomHandle, ContainsGeomHandles, ShowBasePosition, GetCenterPoint,
//                               CalculateTransformedPosition, CalculatePlaneZ
//   fitting and dragging        ClosestPointsOfLines, AdjustPointToRay, AdjustPositionToRay,
//                               CalculatePositionOnPlane, AdjustPositionToPlane, Move, Rotate, Scale
//   visibility and removal      SetVisibilityForAll, TurnOff, ResetHandle, ClearAllHandles
//   selection                   SelectHandle, SelectObject
//   look and set-ups            ShowHandle, SetupObject, SetupTextObject, SetupCuttingPlane,
//                               SetupManipulator, SetupCuttingPlaneManipulator
//   draw-time callback          RegisterCallbacks
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZUtilityGeomHandle {
 public:
  // 0 none, 1 ray, 2 rotation about an axis, 3 plane, 4 view plane, 5 scale, 6 on/off.
  enum { NoConstraint = 0, Ray = 1, RotationVector = 2, Plane = 3, Viewplane = 4, Scaling = 5, OnOff = 6 };
  // Deepest owner walk a stored matrix level may ask for.
  static constexpr int kMaxMMLevel = 64;

  ZUtilityGeomHandle() = default;
  ZUtilityGeomHandle(const ZUtilityGeomHandle&) = default;
  ZUtilityGeomHandle& operator=(const ZUtilityGeomHandle&) = default;
  virtual ~ZUtilityGeomHandle() {}

  // ---- creating and constraining ----
  // A new handle below the open segment with a marker at position; level owner steps up is the
  // segment it moves. The handle segment's key.
  virtual long Insert(ZPoint position, bool edges, int level);
  virtual void SetupGeomHandleSegment(bool edges);
  virtual void ConstrainToPlane(long key, ZPoint p1, ZPoint p2, ZPoint p3, ZBaseView* view);
  virtual void ConstrainToViewplane(long key, ZBaseView* view);
  virtual void ConstrainToRay(long key, ZPoint p1, ZPoint p2, ZBaseView* view);
  // Turning about the axis from p1 towards p2.
  virtual void ConstrainToRotationVector(long key, ZPoint p1, ZPoint p2, ZBaseView* view);
  // Scaling about p1 along the axes whose p2 component is at least 1.
  virtual void ConstrainToScale(long key, ZPoint p1, ZPoint p2, ZBaseView* view);
  virtual void ConstrainToOnOff(long key, ZBaseView* view);

  // ---- dragging: target and points are world positions ----
  // Translates the handle's matrix segment so that the handle follows target under its constraint.
  virtual void Move(long key, ZPoint target, long cameraSegment, ZBaseView* view);
  // The first marker of the handle segment; (0, 0, 0) when it has none.
  virtual void ShowBasePosition(long key, ZPoint& out);
  // Reads the handle's constraint into this object. A parameter text with fewer numbers than its
  // type needs makes the handle unconstrained (type 0); it is reported once per handle.
  virtual void GetConstraintParameters(long key);
  // The projection-space z of a world point, in the open segment.
  virtual float CalculatePlaneZ(long key, ZPoint point);
  // The perpendicular foot of point on the line p1-p2 (unchanged for coinciding points).
  virtual void AdjustPositionToRay(long key, ZPoint& point, ZPoint p1, ZPoint p2);
  // Projects point onto the plane ax + by + cz + d = 0 along its normal.
  virtual void CalculatePositionOnPlane(long key, ZPoint& point, float a, float b, float c, float d);
  // Where the eye ray through point meets the plane; the perpendicular projection when the ray
  // misses it or meets it behind the eye.
  virtual void AdjustPositionToPlane(long key, ZPoint& point, float a, float b, float c, float d,
                                     long cameraSegment);
  // Handle object coordinates to world coordinates through the view.
  virtual void CalculateTransformedPosition(long key, ZPoint& point, ZBaseView* view);
  // (Re)builds the handle's visible geometry in its "zobjects" child, sized by s; ray and rotation
  // handles built once are only rescaled.
  virtual void ShowHandle(long key, float s, ZBaseView* view);
  virtual void ResetHandle(long key, float size, ZBaseView* view);
  // Scales the matrix segment about the constraint centre along the switched-on axes; a step that
  // would scale any axis by 0.001 or less is refused.
  virtual void Scale(long key, float sx, float sy, float sz);
  // Deletes the handle and every other handle beside it.
  virtual void TurnOff(long key);
  // The first point of the constraint (of the handle read last).
  virtual const float* GetRotationAxis(long key);
  // Turns the matrix segment by degrees about the constraint axis.
  void Rotate(long key, float degrees);
  // Moves a world point onto the handle's ray where the user sees it; unchanged when the eye ray and
  // the handle's ray are parallel or degenerate.
  void AdjustPointToRay(long key, ZPoint& point, long cameraSegment, ZBaseView* view);
  int GetConstraintType(long key);
  const ZPoint& GetP1() const { return m_P1; }
  const ZPoint& GetP2() const { return m_P2; }
  const ZPoint& GetP3() const { return m_P3; }

  // Closest points of the line q1-q2 (on1) and the line q3-q4 (on2); false, outputs untouched, for
  // a degenerate or parallel pair.
  static bool ClosestPointsOfLines(const ZPoint& q1, const ZPoint& q2, const ZPoint& q3, const ZPoint& q4,
                                   ZPoint& on1, ZPoint& on2);

  // ---- reading ----
  // The segment a handle moves: its level (at most kMaxMMLevel, non-numeric 0) of owners up, stopping
  // at the root.
  static long GetMMSegment(long key);
  // The handle segment at or above key (a marker or shell counts as its owner), else -1.
  static long IsGeomHandle(long key);
  static bool ContainsGeomHandles(long key);
  // The position of the manipulator "cpbox" below key (made when missing).
  static void GetCenterPoint(long key, ZPoint& out);

  // ---- visibility and removal ----
  // Sets visibility on every handle segment below key.
  static void SetVisibilityForAll(long key, const char* visibility);
  // Removes the "hashandles" marks and the handle and "cpbox" segments below the view's scene and
  // model segments, or, with no view, below the open segment.
  static void ClearAllHandles(ZBaseView* view);

  // ---- selection at a window point (x, y in -1..1) ----
  // The handle under the point, or -1.
  static long SelectHandle(ZBaseView* view, ZPoint point);
  // The scene object under the point, handles and manipulator boxes passed over; with skipCurrent a
  // hit on current gives the next object hit instead. A proximity below 0 selects without one.
  static long SelectObject(ZBaseView* view, ZPoint point, long current, bool skipCurrent, float proximity);

  // ---- handle sets ----
  // Nine handles and a translucent "cpbox" around the object's box scaled about its centre by factor
  // (six handles on each plane of the view's cutting planes instead).
  static void SetupObject(long key, ZBaseView* view, float factor);
  // The same around a text object of the given size about the origin; its scale handle scales nothing.
  static void SetupTextObject(long key, ZBaseView* view, float size, float handleSize);
  // The cutting-plane handle set in every child (plane) of key.
  static void SetupCuttingPlane(long key, ZBaseView* view);
  // A manipulator around the scene object at or above key: "cpbox" with a constant screen size at
  // centre (or the object's bounding centre) holding the handles the flags ask for. Its geometry
  // segment's key, or -1 when the key lies in no scene object.
  static long SetupManipulator(long key, ZBaseView* view, ZPoint* centre, bool scaleAxes, bool uniformScale,
                               bool planes, bool moveAxes, bool rotations, bool viewPlane);
  // The manipulator of a cutting plane: turn about z and x, move along y; a slice plane only moves.
  static void SetupCuttingPlaneManipulator(long key, ZBaseView* view, ZPoint* centre, bool slice);

  // Registers "ZUtilityGeomHandle_draw_triangle" with the draw-time callback manager.
  static void RegisterCallbacks();

 private:
  static int GetMMLevel(long key);
  // The position of the constant-size segment a deep handle lives in, (0, 0, 0) for shallow ones.
  static void FindTranslation(long key, ZPoint& out);
  void storeConstraint(long key, int type, int points, const char* marker);

  int m_Copied = 0;
  int m_Type = 0;
  ZPoint m_P1, m_P2, m_P3;
};
