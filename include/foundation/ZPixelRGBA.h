/*
 * Adds an alpha channel to the RGB colour, reusing the base class for the three colour channels.
 */
#pragma once
// ZPixelRGBA: an 8-bit RGBA colour: ZPixelRGB followed by alpha.
#include "../foundation/ZExport.h"
#include "../foundation/ZPixelRGB.h"

class Z_API ZPixelRGBA : public ZPixelRGB {
public:
    // Alpha defaults to 0, so a colour built from three channels has alpha 0, not 255.
    ZPixelRGBA(unsigned char r = 0, unsigned char g = 0, unsigned char b = 0, unsigned char a = 0)
        : ZPixelRGB(r, g, b), m_a(a) {}
    ZPixelRGBA(const ZPixelRGBA&) = default;
    ZPixelRGBA& operator=(const ZPixelRGBA&) = default;

    unsigned char a() const { return m_a; }
    void a(unsigned char v) { m_a = v; }
    using ZPixelRGB::Set;
    // The three-argument Set stays callable beside this one and leaves alpha unchanged.
    void Set(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        ZPixelRGB::Set(r, g, b);
        m_a = a;
    }
    using ZPixelRGB::Setf;
    void Setf(float r, float g, float b, float a);

protected:
    unsigned char m_a;
};
