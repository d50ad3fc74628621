#pragma once
// ZUtilityGeomHandle: geometry handles, small grab points that move, turn or scale the segment they
// control. Each handle is an unnamed segment holding one marker, marked with the user options
// "GeomHandle = true", "Z_HANDLE_C_TYPE" (constraint), "Z_HANDLE_C_PARAM" (its points, in the
// handle's object coordinates) and "Z_HANDLE_C_MMLEVEL" (owner steps up to the segment it moves,
// which carries "hashandles"); handle sets live in a child "cpbox". The object itself is a scratch
// buffer holding the constraint of the handle read last.
//   Creating and constraining; reading; visibility and removal; manipulator set-ups.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZUtilityGeomHandle {
 public:
  // 0 none, 1 ray, 2 rotation about an axis, 3 plane, 4 view plane, 5 scale, 6 on/off.
  enum { NoConstraint = 0, Ray = 1, RotationVector = 2, Plane = 3, Viewplane = 4, Scale = 5, OnOff = 6 };

  ZUtilityGeomHandle() = default;
  ZUtilityGeomHandle(const ZUtilityGeomHandle&) = default;
  ZUtilityGeomHandle& operator=(const ZUtilityGeomHandle&) = default;
  virtual ~ZUtilityGeomHandle() {}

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
  // Reads the handle's constraint into this object; counts beyond the stored numbers are refused
  // and leave the parameters as they were.
  virtual void GetConstraintParameters(long key);
  int GetConstraintType(long key);
  // The first point of the constraint (of the handle read last).
  const float* GetRotationAxis(long key);
  // The first marker of the handle segment; (0, 0, 0) when it has none.
  virtual void ShowBasePosition(long key, ZPoint& out);
  // (Re)builds the handle's visible geometry in its "zobjects" child, sized by s.
  virtual void ShowHandle(long key, float s, ZBaseView* view);
  const ZPoint& GetP1() const { return m_P1; }
  const ZPoint& GetP2() const { return m_P2; }
  const ZPoint& GetP3() const { return m_P3; }

  // The segment a handle moves: its level of owners up (bounded by the root).
  static long GetMMSegment(long key);
  // The handle segment at or above key (a marker or shell counts as its owner), else -1.
  static long IsGeomHandle(long key);
  static bool ContainsGeomHandles(long key);
  // Removes the "hashandles" marks and the handle and "cpbox" segments below the view's scene and
  // model segments, or, with no view, below the open segment.
  static void ClearAllHandles(ZBaseView* view);
  // A manipulator around the scene object at or above key: "cpbox" with a constant screen size at
  // centre (or the object's bounding centre) holding the handles the flags ask for. Its geometry
  // segment's key, or -1 when the key lies in no scene object.
  static long SetupManipulator(long key, ZBaseView* view, ZPoint* centre, bool scaleAxes, bool uniformScale,
                               bool planes, bool moveAxes, bool rotations, bool viewPlane);

 private:
  static int GetMMLevel(long key);
  void storeConstraint(long key, int type, int points, const char* marker);

  int m_Copied = 0;
  int m_Type = 0;
  ZPoint m_P1, m_P2, m_P3;
};
