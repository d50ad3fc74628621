/*
 * Converts projection names to and from text, checks cameras, and turns, moves or builds them.
 * Each motion first asks cameraFrame for the axes X, Y and F, works out its change along or about
 * them, and writes the result back into the camera it was given. No state is kept between calls.
 * The motions call neither cameraValid nor cameraFitsFloat, so a result is not checked here.
 */
#include "math/camera.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

namespace zelvar {

namespace {

std::string lowerTrim(const std::string& s) {
  std::string out;
  bool space = false;
  for (char ch : s) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      // A gap is only noted here and written before the next visible character, so leading and
      // trailing blanks vanish and inner runs become one space.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

// Reads "(a, b)" after the '=' of an oblique text; numbers in the "C" convention.
bool readPair(const std::string& s, double& a, double& b) {
  size_t open = s.find('(');
  size_t close = s.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return false;
  std::istringstream in(s.substr(open + 1, close - open - 1));
  in.imbue(std::locale::classic());
  char comma = 0;
  if (!(in >> a)) return false;
  in >> comma;
  // If nothing follows the first number, comma keeps its 0 and the pair is refused.
  if (comma != ',' || !(in >> b)) return false;
  return std::isfinite(a) && std::isfinite(b);
}

// Default stream precision gives six significant digits, so 12.3456789 is written as 12.3457.
std::string fmt(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

}  // namespace

// The text is normalised first, so " Oblique  Perspective = (30, 15)" gives ObliquePerspective
// with a = 30 and b = 15. On failure out is untouched, but a and b have already been overwritten.
bool parseProjection(const std::string& text, Projection& out, double& a, double& b) {
  std::string t = lowerTrim(text);
  a = b = 0;
  if (t.empty() || t == "o" || t == "orthographic") {
    out = Projection::Orthographic;
    return true;
  }
  if (t == "p" || t == "perspective") {
    out = Projection::Perspective;
    return true;
  }
  if (t == "s" || t == "stretched") {
    out = Projection::Stretched;
    return true;
  }
  auto starts = [&](const char* w) { return t.compare(0, std::strlen(w), w) == 0; };
  if (starts("oblique perspective") || starts("oblique orthographic")) {
    bool persp = starts("oblique perspective");
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      // With no '=' just the bare name passes, and both angles stay 0.
      if (t != "oblique perspective" && t != "oblique orthographic") return false;
    } else if (!readPair(t.substr(eq + 1), a, b)) {
      return false;
    }
    out = persp ? Projection::ObliquePerspective : Projection::ObliqueOrthographic;
    return true;
  }
  return false;
}

std::string projectionText(const ViewCamera& c) {
  switch (c.projection) {
    case Projection::Perspective: return "perspective";
    case Projection::Orthographic: return "orthographic";
    case Projection::Stretched: return "stretched";
    case Projection::ObliquePerspective:
      return "oblique perspective = (" + fmt(c.obliqueA) + ", " + fmt(c.obliqueB) + ")";
    case Projection::ObliqueOrthographic:
      return "oblique orthographic = (" + fmt(c.obliqueA) + ", " + fmt(c.obliqueB) + ")";
  }
  // Reached when the stored value matches none of the enumerators.
  return "orthographic";
}

bool cameraValid(const ViewCamera& c) {
  if (!isFinite(c.position) || !isFinite(c.target) || !isFinite(c.up)) return false;
  if (!std::isfinite(c.width) || !std::isfinite(c.height) || !(c.width > 0) || !(c.height > 0)) return false;
  Vec3 f = c.target - c.position;
  if (!(length(f) > 0)) return false;
  // Both vectors are normalised, so this length is the sine of the angle between them, whatever
  // their own lengths. A NaN compares false and is refused too.
  return length(cross(normalize(c.up), normalize(f))) > 1e-9;
}

bool cameraFitsFloat(const ViewCamera& c) {
  const double most = std::numeric_limits<float>::max();
  // Written as a negated <= so that a NaN fails as well as a number that is too large.
  for (const Vec3* v : {&c.position, &c.target, &c.up})
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs((*v)[i]) <= most)) return false;
  return std::fabs(c.width) <= most && std::fabs(c.height) <= most;
}

CameraFrame cameraFrame(const ViewCamera& c) {
  CameraFrame fr;
  Vec3 d = c.target - c.position;
  fr.distance = length(d);
  // When position and target coincide there is no direction to take, so +z stands in and distance
  // stays 0.
  fr.F = fr.distance > 0 ? d / fr.distance : Vec3{0, 0, 1};
  fr.X = normalize(cross(c.up, fr.F));
  if (length(fr.X) == 0) {
    // Up along the view: any perpendicular keeps the frame usable.
    Vec3 alt = std::fabs(fr.F.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    // The chosen axis is far enough from F for a sound cross product: if |F.y| is 0.9 or more, F.x
    // is at most about 0.44.
    fr.X = normalize(cross(alt, fr.F));
  }
  fr.Y = cross(fr.F, fr.X);
  return fr;
}

// Swings the position round a fixed target at an unchanged distance, first about Y, then about the
// X axis as already turned.
void orbitCamera(ViewCamera& c, double theta, double phi) {
  CameraFrame fr = cameraFrame(c);
  // Turning the offset by θ about Y moves it towards +X for θ > 0 (X = U × F, offset = −F·d).
  Matrix r1 = offaxisRotationMatrix(fr.Y, -theta);
  Vec3 off = transformVector(r1, c.position - c.target);
  Vec3 up = transformVector(r1, fr.Y);
  Vec3 x = transformVector(r1, fr.X);
  // φ > 0 moves the position up (towards +Y).
  Matrix r2 = offaxisRotationMatrix(x, phi);
  off = transformVector(r2, off);
  up = transformVector(r2, up);
  c.position = c.target + off;
  // Up comes from the frame's Y, so it leaves perpendicular to the view even if it arrived
  // slanted.
  c.up = normalize(up);
}

// The counterpart of orbitCamera: the position stays and the target swings round it.
void panCamera(ViewCamera& c, double theta, double phi, bool rightHanded) {
  CameraFrame fr = cameraFrame(c);
  // Screen-left is −X in a left-handed world, +X in a right-handed one; a positive turn about Y
  // takes F towards +X.
  double t = rightHanded ? theta : -theta;
  Matrix r1 = offaxisRotationMatrix(fr.Y, t);
  Vec3 view = transformVector(r1, c.target - c.position);
  Vec3 x = transformVector(r1, fr.X);
  Vec3 up = fr.Y;
  // The sign is opposite to orbitCamera's because the vector turned here points from position to
  // target; phi > 0 raises the view towards +Y.
  Matrix r2 = offaxisRotationMatrix(x, -phi);
  view = transformVector(r2, view);
  up = transformVector(r2, up);
  c.target = c.position + view;
  c.up = normalize(up);
}

void rollCamera(ViewCamera& c, double theta) {
  CameraFrame fr = cameraFrame(c);
  // θ > 0 turns the up vector from +Y towards −X.
  Matrix r = offaxisRotationMatrix(fr.F, theta);
  c.up = normalize(transformVector(r, fr.Y));
}

// Position and target shift by the same vector, so direction, distance and up are kept.
void dollyCamera(ViewCamera& c, double x, double y, double z) {
  CameraFrame fr = cameraFrame(c);
  Vec3 d = fr.X * x + fr.Y * y + fr.F * z;
  c.position += d;
  c.target += d;
}

ViewCamera cameraByVolume(Projection p, double x0, double x1, double y0, double y1) {
  ViewCamera c;
  double w = x1 - x0, h = y1 - y0;
  c.target = {(x0 + x1) / 2, (y0 + y1) / 2, 0};
  bool persp = p == Projection::Perspective || p == Projection::ObliquePerspective;
  // Perspective views stand back 2.5 times the longer side: a 4 by 2 box puts the position 10
  // before the target.
  double back = persp ? 2.5 * std::max(std::fabs(w), std::fabs(h)) : 1.0;
  // A box of no size would otherwise put position on target and leave no view direction.
  if (!(back > 0)) back = 1.0;
  c.position = c.target - Vec3{0, 0, back};
  c.up = {0, 1, 0};
  // Corners may come in either order; the field is positive unless a side is zero.
  c.width = std::fabs(w);
  c.height = std::fabs(h);
  c.projection = p;
  return c;
}

}  // namespace zelvar
