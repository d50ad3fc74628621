#include "traverse/local_attributes.h"

namespace zelvar {

uint32_t kindBitsOf(const Item& item) {
  switch (item.kind) {
    case Kind::Shell:
    case Kind::Mesh:
    case Kind::NurbsSurface:
    case Kind::Sphere:
    case Kind::Cylinder:
    case Kind::PolyCylinder:
    case Kind::Polygon:
    case Kind::Circle:
    case Kind::Ellipse:
    case Kind::CircularChord:
    case Kind::CircularWedge:
    case Kind::Grid:
      return kBitFaces | kBitEdges | kBitVertices;
    case Kind::Polyline:
    case Kind::Line:
    case Kind::CircularArc:
    case Kind::EllipticalArc:
    case Kind::NurbsCurve:
      return kBitLines;
    case Kind::Marker: return kBitMarkers;
    case Kind::Text: return kBitText;
    case Kind::Image: return kBitImages;
    case Kind::CuttingPlane:
    case Kind::CuttingSection: return kBitCuttingPlanes;
    case Kind::DistantLight:
    case Kind::LocalLight:
    case Kind::SpotLight:
    case Kind::AreaLight: return kBitLights;
    default: return 0;
  }
}

void applyLocalAttributes(NetState&, const Item&) {}

}  // namespace zelvar
