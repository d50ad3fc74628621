#include "foundation/ZPlaneKey.h"

namespace {

// (normalised a, b, c, d as stored); neither plane is changed.
struct Ordered {
    float v[4];
    explicit Ordered(const ZPlane& p) {
        ZPoint n;
        p.CalculateNormal(n);
        v[0] = n.x, v[1] = n.y, v[2] = n.z, v[3] = p.d();
    }
};

}  // namespace

bool ZPlaneKey::operator<(const ZPlane& o) const {
    Ordered a(*this), b(o);
    for (int i = 0; i < 4; ++i)
        if (a.v[i] != b.v[i]) return a.v[i] < b.v[i];
    return false;
}

bool ZPlaneKey::operator==(const ZPlane& o) const {
    Ordered a(*this), b(o);
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
}
