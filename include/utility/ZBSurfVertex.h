#pragma once
// ZBSurfVertex: a control point of a NURBS surface in homogeneous form (x, y, z and the weight w).
#include "../foundation/ZExport.h"

class Z_API ZBSurfVertex {
 public:
  ZBSurfVertex() : x(0), y(0), z(0), w(0) {}
  ZBSurfVertex(double px, double py, double pz, double pw) : x(px), y(py), z(pz), w(pw) {}
  void Set(double px, double py, double pz, double pw) {
    x = px;
    y = py;
    z = pz;
    w = pw;
  }

  double x, y, z, w;
};
