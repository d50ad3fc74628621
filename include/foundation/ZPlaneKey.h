#pragma once
// ZPlaneKey: a plane ordered by its normalised normal, then by d as stored, for sorted containers. Planes
// whose normals differ by a positive scale and that share d compare equal.
#include "../foundation/ZExport.h"
#include "../foundation/ZPlane.h"

class Z_API ZPlaneKey : public ZPlane {
public:
    ZPlaneKey(float a = 0, float b = 1, float c = 0, float d = 0) : ZPlane(a, b, c, d) {}
    ZPlaneKey(const ZPoint& normal, float d) : ZPlane(normal, d) {}
    ZPlaneKey(const ZPlane& p) : ZPlane(p) {}
    ZPlaneKey(const ZPlaneKey&) = default;
    ZPlaneKey& operator=(const ZPlaneKey&) = default;

    bool operator<(const ZPlane& o) const;
    bool operator==(const ZPlane& o) const;
    bool operator!=(const ZPlane& o) const { return !(*this == o); }
    bool operator<=(const ZPlane& o) const { return *this < o || *this == o; }
    bool operator>(const ZPlane& o) const { return !(*this < o) && !(*this == o); }
    bool operator>=(const ZPlane& o) const { return !(*this < o); }
};
