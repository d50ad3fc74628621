/*
 * Measures the angle between two vectors in degrees and fits planes to polygons; polygonPlane
 * takes its unit normal from polygonNormal and its offset from the mean of the points.
 */
#include "math/polygon.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zelvar {

double vectorAngle(const Vec3& a, const Vec3& b) {
  double la = length(a), lb = length(b);
  if (la == 0 || lb == 0) return 0;
  double c = std::clamp(dot(a, b) / (la * lb), -1.0, 1.0);
  return std::acos(c) * 180.0 / 3.14159265358979323846;
}

namespace {

bool isLeft(const char* h) {
  if (!h) return false;
  while (*h == ' ') ++h;
  return std::tolower(static_cast<unsigned char>(*h)) == 'l';
}

}  // namespace

bool polygonNormal(int count, const float* p, const char* handedness, Vec3& out) {
  if (count < 3 || !p) return false;
  Vec3 n;
  // Sums over the edges, the last one wrapping to the first point, which gives twice the area
  // along the normal: the square (0,0) (1,0) (1,1) (0,1) at z = 0 yields (0, 0, 2). Collinear
  // points sum to zero.
  for (int i = 0; i < count; ++i) {
    Vec3 a = Vec3::from(p + 3 * i), b = Vec3::from(p + 3 * ((i + 1) % count));
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  double l = length(n);
  if (!(l > 0) || !std::isfinite(l)) return false;
  out = n / l;
  if (isLeft(handedness)) out = -out;
  return true;
}

bool polygonPlane(int count, const float* p, const char* handedness, double out[4]) {
  Vec3 n;
  if (!polygonNormal(count, p, handedness, n)) return false;
  Vec3 c;
  for (int i = 0; i < count; ++i) c += Vec3::from(p + 3 * i);
  c = c / count;
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
  out[3] = -dot(n, c);
  return true;
}

}  // namespace zelvar
