#pragma once
// ZPlane: the plane a*x + b*y + c*z + d = 0; (a, b, c) is its normal, not necessarily of unit length.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZPlane {
public:
    ZPlane(float a = 0, float b = 1, float c = 0, float d = 0) : m_a(a), m_b(b), m_c(c), m_d(d) {}
    ZPlane(const ZPoint& normal, float d) : m_a(normal.x), m_b(normal.y), m_c(normal.z), m_d(d) {}
    ZPlane(const ZPlane&) = default;
    ZPlane& operator=(const ZPlane&) = default;

    float a() const { return m_a; }
    float b() const { return m_b; }
    float c() const { return m_c; }
    float d() const { return m_d; }
    void a(float v) { m_a = v; }
    void b(float v) { m_b = v; }
    void c(float v) { m_c = v; }
    void d(float v) { m_d = v; }
    void Set(float a, float b, float c, float d) { m_a = a; m_b = b; m_c = c; m_d = d; }

    // Normal components each strictly within normal_tolerance, d strictly within d_tolerance.
    bool Equal(const ZPlane* other, float normal_tolerance, float d_tolerance) const;
    // a*x + b*y + c*z + d in extended precision: positive on the side the normal points to.
    double ClassifyPoint(const ZPoint& p) const;
    // The normal scaled to unit length by the graphics system; a zero normal stays zero.
    void CalculateNormal(ZPoint& out) const;

protected:
    float m_a, m_b, m_c, m_d;
};
