#pragma once
// ZPixelRGB: an 8-bit RGB colour. Setf stores (int)(value * 255.99) per channel, low eight bits, unclamped.
#include "../foundation/ZExport.h"

class Z_API ZPixelRGB {
public:
    ZPixelRGB(unsigned char r = 0, unsigned char g = 0, unsigned char b = 0) : m_r(r), m_g(g), m_b(b) {}
    ZPixelRGB(const ZPixelRGB&) = default;
    ZPixelRGB& operator=(const ZPixelRGB&) = default;

    unsigned char r() const { return m_r; }
    unsigned char g() const { return m_g; }
    unsigned char b() const { return m_b; }
    void r(unsigned char v) { m_r = v; }
    void g(unsigned char v) { m_g = v; }
    void b(unsigned char v) { m_b = v; }
    void Set(unsigned char r, unsigned char g, unsigned char b) { m_r = r; m_g = g; m_b = b; }
    void Setf(float r, float g, float b);

protected:
    // The channel rule shared with ZPixelRGBA; a value far outside 0..1 (or NaN) gives 0.
    static unsigned char FloatToChannel(float v);

    unsigned char m_r, m_g, m_b;
};
