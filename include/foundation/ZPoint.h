/*
 * Holds three public floats with inline component-wise arithmetic. The binary operators return new
 * points, while Set, Add and the compound operators change the point in place. Both equality
 * operators and the reference form of Equal go through the pointer form of Equal.
 */
#pragma once
// ZPoint: a point or 3D vector of three floats. == compares within 1e-5 per coordinate.
#include "../foundation/ZExport.h"

class Z_API ZPoint {
public:
    float x, y, z;

    ZPoint() : x(0), y(0), z(0) {}
    ZPoint(float px, float py, float pz) : x(px), y(py), z(pz) {}
    // Reads through p at once, so p must not be null.
    explicit ZPoint(const ZPoint* p) : x(p->x), y(p->y), z(p->z) {}
    ZPoint(const ZPoint&) = default;  // stays trivially copyable: arrays move points bitwise
    ZPoint& operator=(const ZPoint&) = default;

    void Set(float px, float py, float pz) { x = px; y = py; z = pz; }
    void Set(ZPoint* p) { *this = *p; }
    void Set(const ZPoint* p) { *this = *p; }
    void Set(ZPoint& p) { *this = p; }
    void Set(const ZPoint& p) { *this = p; }
    void Add(float dx, float dy, float dz) { x += dx; y += dy; z += dz; }

    ZPoint operator+(const ZPoint& o) const { return ZPoint(x + o.x, y + o.y, z + o.z); }
    ZPoint operator-(const ZPoint& o) const { return ZPoint(x - o.x, y - o.y, z - o.z); }
    ZPoint operator*(float s) const { return ZPoint(x * s, y * s, z * s); }
    // A zero s is not caught: the coordinates become infinite or NaN.
    ZPoint operator/(float s) const { return ZPoint(x / s, y / s, z / s); }
    const ZPoint& operator+=(const ZPoint& o) { x += o.x; y += o.y; z += o.z; return *this; }
    const ZPoint& operator-=(const ZPoint& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    const ZPoint& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    const ZPoint& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // True when every coordinate of this - other lies strictly inside (-tolerance, tolerance).
    bool Equal(const ZPoint* other, float tolerance) const;
    bool Equal(const ZPoint& other, float tolerance) const { return Equal(&other, tolerance); }
    // Not transitive, so unfit as a key for sorting or hashing: x values 0 and 0.000008 match, as
    // do 0.000008 and 0.000016, but 0 and 0.000016 do not.
    bool operator==(const ZPoint& other) const { return Equal(&other, 1e-5f); }
    bool operator!=(const ZPoint& other) const { return !Equal(&other, 1e-5f); }
};
