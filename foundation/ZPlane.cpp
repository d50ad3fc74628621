/*
 * Compares planes coefficient by coefficient, evaluates the plane equation at a point and
 * normalizes (a, b, c).
 */
#include "foundation/ZPlane.h"

#include "zelvar/zc_math.h"

bool ZPlane::Equal(const ZPlane* o, float nt, float dt) const {
    float da = m_a - o->m_a, db = m_b - o->m_b, dc = m_c - o->m_c, dd = m_d - o->m_d;
    // Strict bounds: a difference equal to its tolerance fails, so zero tolerances match nothing.
    return da > -nt && da < nt && db > -nt && db < nt && dc > -nt && dc < nt && dd > -dt && dd < dt;
}

double ZPlane::ClassifyPoint(const ZPoint& p) const {
    return static_cast<long double>(m_a) * p.x + static_cast<long double>(m_b) * p.y +
           static_cast<long double>(m_c) * p.z + m_d;
}

void ZPlane::CalculateNormal(ZPoint& out) const {
    out.Set(m_a, m_b, m_c);
    ZC_Compute_Normalized_Vector(&out.x, &out.x);
}
