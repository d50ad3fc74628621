#pragma once
// ZOpCameraZoomBox: the user drags a rubber-band rectangle (its centre marked); at the release the
// camera looks at the geometry inside it, its field fitted to the rectangle, in one undo step. A
// double click re-targets the camera at the clicked point.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"
#include "../operators/ZOpConstructRectangle.h"

class Z_API ZOpCameraZoomBox : public ZOpConstructRectangle {
 public:
  ZOpCameraZoomBox(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Zooms onto a completed rectangle: 3, also when nothing lies under it (the camera stays) and
  // whatever the scene's heuristics and selectability were, they are set back. 1 when no rectangle
  // was completed by this release (a click, or no press); 0 for a rectangle without area, or while
  // an animation moves the camera. The right-button release of the base leads here too.
  int OnLButtonUp(ZEventInfo& e) override;
  // The clicked point (at window depth 0) becomes the camera target, without an undo step; 1.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCameraZoomBox"; }

  void SetLightFollowsCamera(bool on) { m_bLightFollowsCamera = on; }
  bool GetLightFollowsCamera() const { return m_bLightFollowsCamera; }

 protected:
  // With the scene segment open: the geometry point under the rectangle's centre, else the window
  // centre moved to the mean depth of the hits of an 8 x 8 grid over the rectangle (true), else to the
  // depth of fallback (false).
  bool ComputeReasonableTarget(ZPoint& target, const ZPoint& corner1, const ZPoint& corner2,
                               const ZPoint& fallback);
  // The world width and height the rectangle spans at the depth of target.
  void ComputeNewField(float& width, float& height, ZPoint corner1, ZPoint corner2, const ZPoint& target);

  bool m_bLightFollowsCamera;
};
