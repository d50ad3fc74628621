#ifndef ZELVAR_MATH_POLYGON_H
#define ZELVAR_MATH_POLYGON_H
// Vector angles and polygon normals and planes.
#include "math/vec.h"

namespace zelvar {

// Degrees in 0..180; 0 when either vector is zero.
double vectorAngle(const Vec3& a, const Vec3& b);

// Newell's normal of `count` xyz points, unit length; counter-clockwise is the front for "right" (and a
// null or unknown text), clockwise for "left". False for a degenerate polygon.
bool polygonNormal(int count, const float* xyz, const char* handedness, Vec3& out);
// The plane (a, b, c, d) with that normal through the centroid.
bool polygonPlane(int count, const float* xyz, const char* handedness, double out[4]);

}  // namespace zelvar

#endif
