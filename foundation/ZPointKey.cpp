/*
 * Orders points by x, then y, then z, without tolerance.
 */
#include "foundation/ZPointKey.h"

bool ZPointKey::operator<(const ZPointKey& o) const {
    if (x != o.x) return x < o.x;
    if (y != o.y) return y < o.y;
    return z < o.z;
}
