#pragma once
// Geometry that the view and the operators build in the scene: cutting-plane segments and their
// visibility.
#include "../foundation/ZExport.h"

class Z_API ZUtilityGeometryCreation {
 public:
  // Sets visibility on every cutting-plane segment ("cp") anywhere below key; a plane of a two- or
  // three-plane section takes it on its "temp" child.
  static void SetCuttingPlaneVisibilityForAll(long key, const char* visibility);
};
