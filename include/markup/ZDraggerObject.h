#pragma once
// ZDraggerObject: the "dragger" scene object of a view. A dragger handle is a small marked segment at
// one keyframe of a position animation (and optionally a rotation animation): a sphere when it may
// move the position, three arrows when it may turn the rotation. The handle names its animations by
// serial number (user indices 999 and 998), never by address, so that a saved scene cannot choose
// an object the library would write through.
#include "../core/ZEventListener.h"
#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;
class ZBhvAnimation;

class Z_API ZDraggerObject : public ZObject, public ZObjectManipulationListener {
 public:
  // With a view, listens to its object manipulations (priority 10).
  explicit ZDraggerObject(ZBaseView* view = nullptr);
  ZDraggerObject(const ZDraggerObject&) = delete;
  ZDraggerObject& operator=(const ZDraggerObject&) = delete;
  ~ZDraggerObject() override;
  const char* GetName() override { return "dragger"; }

  // Makes sure the view has its dragger object, then builds a handle segment below the open segment
  // with the matrix (null: identity) followed by the translation to the position, and its
  // scale-independent geometry segment. Closes what it opened.
  static void SetupDraggerSegment(ZBaseView* view, ZPoint position, const float* matrix, long& handle,
                                  long& geometry);
  // A handle editing keyframe `keyframe` of the animations; returns the handle segment's key.
  static long Insert(ZBaseView* view, ZPoint position, const float* matrix, ZBhvAnimation* positionAnimation,
                     ZBhvAnimation* rotationAnimation, int keyframe, bool allowPosition);

  // A manipulator around a dragger handle: axis moves when it may move the position, axis turns when
  // it names a live rotation animation, and the view-plane move. 0 for other segments.
  int SetupHandlesEvent(ZBaseView* view, long key, bool complex) override;
  // Writes the moved handle back into its keyframes, resets the animations and redraws the path
  // (position handles). A handle naming no live animation, or a keyframe out of range, changes
  // nothing. 0 for other segments.
  int ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p) override;

 private:
  ZBaseView* m_pView;
};
