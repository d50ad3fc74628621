#pragma once
// What the creation operators share: where their geometry goes (a child of the model segment) and
// the conversions from the view's spaces into that segment's object coordinates.
#include "core/ZBaseView.h"
#include "foundation/ZPoint.h"
#include "zelvar/zc.h"

namespace zoperators {

// Opens the model segment and its child of that name (made when missing) for the scope.
class OpenModelChild {
 public:
  OpenModelChild(ZBaseView* view, const char* name) {
    ZC_Open_Segment_By_Key(view->GetModelKey());
    m_key = ZC_Open_Segment(name);
  }
  ~OpenModelChild() {
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  OpenModelChild(const OpenModelChild&) = delete;
  OpenModelChild& operator=(const OpenModelChild&) = delete;
  long key() const { return m_key; }

 private:
  long m_key;
};

// The matrix from world to the open segment's object coordinates.
inline void WorldToObject(float* matrix) { ZC_Compute_Transform(".", "world", "object", matrix); }

inline ZPoint Transformed(const float* matrix, const ZPoint& p) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, matrix, &out.x);
  return out;
}

inline ZPoint Normalized(const ZPoint& v) {
  ZPoint out;
  ZC_Compute_Normalized_Vector(&v.x, &out.x);
  return out;
}

// The scene camera: the axis towards the viewer and the up vector, both normalised, and the distance
// from the camera to its target.
struct CameraFrame {
  ZPoint axis, reference;
  float distance = 0;
};
inline CameraFrame SceneCamera(ZBaseView* view) {
  const ZC_KEY scene = view->GetSceneKey();
  ZPoint position, target, up;
  ZC_PShow_Net_Camera_Position(1, &scene, &position.x);
  ZC_PShow_Net_Camera_Target(1, &scene, &target.x);
  ZC_PShow_Net_Camera_Up_Vector(1, &scene, &up.x);
  CameraFrame frame;
  const ZPoint axis = position - target;
  frame.distance = ZC_Compute_Vector_Length(&axis.x);
  frame.axis = Normalized(axis);
  frame.reference = Normalized(up);
  return frame;
}

// A viewpoint point of the view in the model segment's object coordinates.
inline ZPoint ViewpointToModel(ZBaseView* view, const ZPoint& p) {
  const ZC_KEY path[2] = {view->GetModelKey(), view->GetSceneKey()};
  ZPoint out = p;
  ZC_Compute_Coordinates_By_Path(2, path, "viewpoint", &p.x, "object", &out.x);
  return out;
}

// A cone or cylinder of the view (centre in viewpoint coordinates, radius and height in viewpoint
// units) in the model segment's object coordinates, with the scene camera's frame.
struct RoundSolid {
  ZPoint centre;
  float radius = 0, height = 0;
  ZPoint axis, reference;
};
inline RoundSolid ModelRoundSolid(ZBaseView* view, const ZPoint& centre, float radius, float height) {
  const CameraFrame camera = SceneCamera(view);
  RoundSolid solid;
  solid.axis = camera.axis;
  solid.reference = camera.reference;
  solid.centre = ViewpointToModel(view, centre);
  const ZPoint origin = ViewpointToModel(view, ZPoint(0, 0, 0));
  const ZPoint r = ViewpointToModel(view, ZPoint(radius, 0, 0)) - origin;
  const ZPoint h = ViewpointToModel(view, ZPoint(height, 0, 0)) - origin;
  solid.radius = ZC_Compute_Vector_Length(&r.x);
  solid.height = ZC_Compute_Vector_Length(&h.x);
  if (height < 0) solid.height = -solid.height;
  return solid;
}

}  // namespace zoperators
