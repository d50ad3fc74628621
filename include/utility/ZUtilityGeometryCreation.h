#pragma once
// Geometry that the view and the operators build in the scene: cutting-plane segments and their
// visibility.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZUtilityGeometryCreation {
 public:
  // Sets visibility on every cutting-plane segment ("cp") anywhere below key; a plane of a two- or
  // three-plane section takes it on its "temp" child.
  static void SetCuttingPlaneVisibilityForAll(long key, const char* visibility);

  // Point at the angle (radians) on a circle in plane 0 (x-y), 1 (x-z) or 2 (y-z); with convert the
  // point is taken as viewpoint coordinates of the open segment and turned into world coordinates.
  // False, out untouched, for another plane.
  static bool GeneratePointOnCircle(ZPoint& out, ZPoint centre, float radius, int plane, float angle,
                                    bool convert);
  // count points spaced evenly around the circle; false for count <= 0 or a bad plane.
  static bool GeneratePointsOnCircle(ZPoint* out, ZPoint centre, float radius, int plane, int count, bool convert);
  // The open segment's matrix with the rows (a, 0), (b, 0), (c, 0), (translation, 1).
  static void SetupModellingMatrix(ZPoint a, ZPoint b, ZPoint c, ZPoint translation);
  // A sphere shell about the origin in a new unnamed child of the open segment, whose matrix maps +y
  // to axis and places it at centre; sides / 2 rings of sides points, each point with texture
  // parameters. The shell key, or -1 for fewer than 3 sides or a radius that is not finite.
  static long CreateSphere(ZPoint centre, float radius, int sides, ZPoint axis, ZPoint reference);
};
