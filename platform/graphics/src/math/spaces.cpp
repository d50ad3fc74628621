/*
 * Builds the matrices between an item's coordinate spaces and converts points with them.
 * spaceTransform and convertPoint both go through world space: toWorld leads in from the source,
 * fromWorld leads out to the target, and beyond the viewpoint the camera frame is multiplied by
 * the chain in viewpointTo. Matrices work on row vectors, so products read left to right in the
 * order they apply. spaceTransform returns one matrix for the whole route, while convertPoint
 * stops at the viewpoint to clamp the depth before it projects. Pixel spaces are refused up front
 * when the context has no driver.
 */
#include "math/spaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace zelvar {

bool parseSpace(const char* text, Space& out) {
  if (!text) return false;
  std::string t;
  bool space = false;
  // A blank is only noted here and written before the next letter, so leading and trailing ones
  // vanish: "  Local   Window " becomes "local window".
  for (const char* p = text; *p; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      space = !t.empty();
      continue;
    }
    if (space) t += ' ';
    space = false;
    t += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  static const struct {
    const char* name;
    Space space;
  } names[] = {{"object", Space::Object},
               {"world", Space::World},
               {"viewpoint", Space::Viewpoint},
               {"projection", Space::Projection},
               {"local window", Space::LocalWindow},
               {"outer window", Space::OuterWindow},
               {"local pixels", Space::LocalPixels},
               {"outer pixels", Space::OuterPixels}};
  for (const auto& n : names)
    if (t == n.name) {
      out = n.space;
      return true;
    }
  return false;
}

double SpaceContext::localPixelWidth() const {
  double w = pixelWidth;
  // A window covers (right - left) / 2 of its owner's width: 800 pixels with a window from -1 to 0
  // give 400.
  for (const WindowRect& r : windows) w *= (r.right - r.left) / 2;
  return std::fabs(w);
}

double SpaceContext::localPixelHeight() const {
  double h = pixelHeight;
  for (const WindowRect& r : windows) h *= (r.top - r.bottom) / 2;
  return std::fabs(h);
}

Matrix worldToViewpoint(const ViewCamera& c) {
  CameraFrame fr = cameraFrame(c);
  Matrix m;
  const Vec3* axes[3] = {&fr.X, &fr.Y, &fr.F};
  for (int col = 0; col < 3; ++col) {
    const Vec3& a = *axes[col];
    m.m[0 * 4 + col] = a.x;
    m.m[1 * 4 + col] = a.y;
    m.m[2 * 4 + col] = a.z;
    m.m[3 * 4 + col] = -dot(c.position, a);
  }
  return m;
}

namespace {

Matrix viewpointToProjection(const SpaceContext& ctx) {
  const ViewCamera& c = ctx.camera;
  double d = cameraFrame(c).distance;
  // A distance that is zero, negative or not a number becomes 1, because the terms below scale or
  // divide by it.
  if (!(d > 0)) d = 1;
  double s = ctx.rightHanded ? -1 : 1;
  double fw = c.width > 0 ? c.width : 1, fh = c.height > 0 ? c.height : 1;
  Matrix m;
  if (c.projection == Projection::ObliquePerspective || c.projection == Projection::ObliqueOrthographic) {
    // Oblique: depth away from the target plane shifts x and y by the tangents of the two angles,
    // so the target plane itself stays in place.
    double ta = std::tan(c.obliqueA * kDegToRad), tb = std::tan(c.obliqueB * kDegToRad);
    if (std::isfinite(ta) && std::isfinite(tb)) {
      m.m[8] = ta;
      m.m[9] = tb;
      m.m[12] = -d * ta;
      m.m[13] = -d * tb;
    }
  }
  Matrix p;
  if (c.perspective()) {
    p.m[0] = s * 2 * d / fw;
    p.m[5] = 2 * d / fh;
    p.m[10] = 1;
    p.m[14] = -d;
    p.m[11] = 1;
    p.m[15] = 0;
  } else {
    p.m[0] = s * 2 / fw;
    p.m[5] = 2 / fh;
    p.m[10] = 1 / d;
    p.m[14] = -1;
  }
  return m * p;
}

Matrix projectionToLocalWindow(const SpaceContext& ctx) {
  Matrix m;
  const ViewCamera& c = ctx.camera;
  if (c.projection == Projection::Stretched) return m;
  double W = ctx.localPixelWidth(), H = ctx.localPixelHeight();
  if (!(W > 0) || !(H > 0)) return m;
  double a = W / H;
  double fw = c.width > 0 ? c.width : 1, fh = c.height > 0 ? c.height : 1;
  // At most one of the two grows, so the camera's field stays whole inside the window: a 2 by 2
  // field in 200 by 100 pixels gives fw2 = 4 and fh2 = 2, thus x is halved and y kept.
  double fw2 = std::max(fw, fh * a), fh2 = std::max(fh, fw / a);
  m.m[0] = fw / fw2;
  m.m[5] = fh / fh2;
  return m;
}

bool isPixels(Space s) { return s == Space::LocalPixels || s == Space::OuterPixels; }

// viewpoint → s, for the spaces beyond the viewpoint.
Matrix viewpointTo(const SpaceContext& ctx, Space s) {
  Matrix m = viewpointToProjection(ctx);
  if (s == Space::Projection) return m;
  m = m * projectionToLocalWindow(ctx);
  switch (s) {
    case Space::LocalWindow: return m;
    case Space::LocalPixels: return m * windowToPixels(ctx.localPixelWidth(), ctx.localPixelHeight());
    case Space::OuterWindow: return m * localWindowToOuterWindow(ctx);
    case Space::OuterPixels:
      return m * localWindowToOuterWindow(ctx) * windowToPixels(ctx.pixelWidth, ctx.pixelHeight);
    default: return m;
  }
}

bool fromWorld(const SpaceContext& ctx, Space s, Matrix& out) {
  switch (s) {
    case Space::Object: return inverse(ctx.objectToWorld, out);
    case Space::World: out = Matrix(); return true;
    case Space::Viewpoint: out = worldToViewpoint(ctx.camera); return true;
    default: out = worldToViewpoint(ctx.camera) * viewpointTo(ctx, s); return true;
  }
}

bool toWorld(const SpaceContext& ctx, Space s, Matrix& out) {
  if (s == Space::Object) {
    out = ctx.objectToWorld;
    return true;
  }
  if (s == Space::World) {
    out = Matrix();
    return true;
  }
  Matrix m;
  return fromWorld(ctx, s, m) && inverse(m, out);
}

bool available(const SpaceContext& ctx, Space s) { return ctx.hasDriver || !isPixels(s); }

}  // namespace

Matrix viewpointToLocalWindow(const SpaceContext& ctx) {
  return viewpointToProjection(ctx) * projectionToLocalWindow(ctx);
}

Matrix localWindowToOuterWindow(const SpaceContext& ctx) {
  Matrix m;
  for (const WindowRect& r : ctx.windows) {
    Matrix w;
    w.m[0] = (r.right - r.left) / 2;
    w.m[5] = (r.top - r.bottom) / 2;
    w.m[12] = r.left + (r.right - r.left) / 2;
    w.m[13] = r.bottom + (r.top - r.bottom) / 2;
    // The rectangles run from the local window outwards, and a row vector meets the leftmost
    // factor first, so each new one is multiplied on the right.
    m = m * w;
  }
  return m;
}

Matrix windowToPixels(double width, double height) {
  Matrix m;
  // With a width of 101, x = -1 lands on pixel 0 and x = 1 on pixel 100; y has the opposite sign
  // because pixel rows count downwards.
  m.m[0] = (width - 1) / 2;
  m.m[12] = (width - 1) / 2;
  m.m[5] = -(height - 1) / 2;
  m.m[13] = (height - 1) / 2;
  return m;
}

bool worldToSpace(const SpaceContext& ctx, Space to, Matrix& out) {
  return available(ctx, to) && fromWorld(ctx, to, out);
}

bool spaceTransform(const SpaceContext& ctx, Space from, Space to, Matrix& out) {
  if (!available(ctx, from) || !available(ctx, to)) return false;
  Matrix a, b;
  if (!toWorld(ctx, from, a) || !fromWorld(ctx, to, b)) return false;
  out = a * b;
  return out.isFinite();
}

bool convertPoint(const SpaceContext& ctx, Space from, const Vec3& in, Space to, Vec3& out) {
  if (!available(ctx, from) || !available(ctx, to)) return false;
  Matrix a;
  if (!toWorld(ctx, from, a)) return false;
  Vec3 w = transformPoint(a, in);
  // Relies on the order of the Space enum: Object, World and Viewpoint come first and need no
  // projection.
  if (to <= Space::Viewpoint) {
    Matrix b;
    if (!fromWorld(ctx, to, b)) return false;
    out = transformPoint(b, w);
  } else {
    Vec3 v = transformPoint(worldToViewpoint(ctx.camera), w);
    if (ctx.camera.perspective()) {
      double d = cameraFrame(ctx.camera).distance;
      // At or behind the eye the w divide would blow up or mirror the point, so z is raised to a
      // millionth of the target distance.
      if (v.z < 1e-6 * d) v.z = 1e-6 * d;
    }
    out = transformPoint(viewpointTo(ctx, to), v);
  }
  return isFinite(out);
}

}  // namespace zelvar
