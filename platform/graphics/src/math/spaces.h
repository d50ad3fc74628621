#ifndef ZELVAR_MATH_SPACES_H
#define ZELVAR_MATH_SPACES_H
// The coordinate spaces of an item and the maps between them.
//
//   object → world        the net modelling matrix
//   world → viewpoint     the camera frame (camera.h), origin at the eye, z = distance along the view
//   viewpoint → projection the camera's own field to −1..1, z 0 on the target plane; projective for
//                         perspective (homogeneous (s·2d·vx/fw, 2d·vy/fh, vz − d, vz)), s = −1 right-handed
//   projection → local window  the field fitted into the window's pixel aspect (not for "stretched")
//   local window → outer window  each window rectangle out to the driver's whole window
//   local/outer pixels    origin top left, y down: px = (x + 1)/2·(W − 1), py = (1 − y)/2·(H − 1), z kept
#include "math/camera.h"
#include "math/matrix.h"

#include <string>
#include <vector>

namespace zelvar {

enum class Space : unsigned char {
  Object, World, Viewpoint, Projection, LocalWindow, OuterWindow, LocalPixels, OuterPixels
};
// "object", "world", "viewpoint", "projection", "local window", "outer window", "local pixels",
// "outer pixels" (any case, blanks collapsed). False for anything else.
bool parseSpace(const char* text, Space& out);

struct WindowRect {
  double left = -1, right = 1, bottom = -1, top = 1;
};

// Everything the maps need, gathered along an item's chain of segments.
struct SpaceContext {
  Matrix objectToWorld;
  ViewCamera camera;
  bool rightHanded = false;
  // Window rectangles from the local window outwards, each in its owner's window; empty when the
  // local window is the driver's whole window.
  std::vector<WindowRect> windows;
  double pixelWidth = 512, pixelHeight = 512;  // the driver's whole window
  bool hasDriver = false;                        // without one, pixel spaces are unavailable

  // Pixel size of the local window.
  double localPixelWidth() const;
  double localPixelHeight() const;
};

// The map from one space to another as a 4x4 matrix (projective through perspective). False when a
// space is unavailable (pixels without a driver) or a map is singular (a flat modelling matrix).
bool spaceTransform(const SpaceContext& ctx, Space from, Space to, Matrix& out);
// The map from world space to `to`: spaceTransform from Space::Object is objectToWorld times this one,
// for walks that keep it while the view stays.
bool worldToSpace(const SpaceContext& ctx, Space to, Matrix& out);
// Converts one point; perspective input behind the eye is clamped just in front of it.
bool convertPoint(const SpaceContext& ctx, Space from, const Vec3& in, Space to, Vec3& out);

// Pieces of the chain, for consumers that project many points (selection, drawing).
Matrix worldToViewpoint(const ViewCamera& c);
// Viewpoint → local window in one matrix (projection and aspect fit).
Matrix viewpointToLocalWindow(const SpaceContext& ctx);
Matrix localWindowToOuterWindow(const SpaceContext& ctx);
Matrix windowToPixels(double width, double height);

}  // namespace zelvar

#endif
