/*
 * Compares points axis by axis with strict bounds; a zero tolerance matches nothing.
 */
#include "foundation/ZPoint.h"

bool ZPoint::Equal(const ZPoint* o, float tolerance) const {
    float dx = x - o->x, dy = y - o->y, dz = z - o->z;
    return dx > -tolerance && dx < tolerance && dy > -tolerance && dy < tolerance && dz > -tolerance &&
           dz < tolerance;
}
