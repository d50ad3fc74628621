#ifndef ZELVAR_MATH_CAMERA_H
#define ZELVAR_MATH_CAMERA_H
// Camera maths: the viewpoint frame, projection texts and the camera motions. The stored camera value
// lives in the attribute set; these functions work on this plain form of it.
//
// Frame: F = (T - P)/|T - P|, X = normalise(U × F), Y = F × X, the same for both handednesses, so
// world → viewpoint is a rotation plus a translation. Angles are degrees.
#include "math/matrix.h"
#include "math/vec.h"

#include <string>

namespace zelvar {

enum class Projection : unsigned char { Perspective, Orthographic, Stretched, ObliquePerspective, ObliqueOrthographic };

struct ViewCamera {
  Vec3 position{0, 0, -5};
  Vec3 target{0, 0, 0};
  Vec3 up{0, 1, 0};
  double width = 2, height = 2;
  Projection projection = Projection::Orthographic;
  double obliqueA = 0, obliqueB = 0;  // degrees, for the oblique projections

  bool perspective() const {
    return projection == Projection::Perspective || projection == Projection::ObliquePerspective;
  }
};

// Reads "perspective", "orthographic", "stretched", "oblique perspective = (a, b)",
// "oblique orthographic = (a, b)", the one-letter forms "p", "o", "s" and "" (orthographic); any case.
// False for anything else.
bool parseProjection(const std::string& text, Projection& out, double& a, double& b);
// The canonical full form, as stored and shown.
std::string projectionText(const ViewCamera& c);

// A usable camera: finite numbers, position apart from target, up not parallel to the view, positive
// field. The stored camera is never made unusable by a setter.
bool cameraValid(const ViewCamera& c);
// Every number within what a float holds: the camera is stored in floats, and a motion or a volume
// worked out in double may reach past them.
bool cameraFitsFloat(const ViewCamera& c);

struct CameraFrame {
  Vec3 X, Y, F;
  double distance = 1;
};
CameraFrame cameraFrame(const ViewCamera& c);

// The motions of the open segment's camera.
void orbitCamera(ViewCamera& c, double theta, double phi);
// theta > 0 turns the view towards the left of the screen in both handednesses.
void panCamera(ViewCamera& c, double theta, double phi, bool rightHanded);
void rollCamera(ViewCamera& c, double theta);
void dollyCamera(ViewCamera& c, double x, double y, double z);
// A camera looking down +z at the centre of the box, field (x1 - x0, y1 - y0).
ViewCamera cameraByVolume(Projection p, double x0, double x1, double y0, double y1);

}  // namespace zelvar

#endif
