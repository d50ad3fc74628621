#include "foundation/ZPixelRGB.h"

unsigned char ZPixelRGB::FloatToChannel(float v) {
    float scaled = v * 255.99f;
    // Truncation toward zero and the low eight bits; a value the conversion cannot hold gives 0.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    return static_cast<unsigned char>(static_cast<unsigned int>(static_cast<int>(scaled)) & 0xFFu);
}

void ZPixelRGB::Setf(float r, float g, float b) {
    m_r = FloatToChannel(r);
    m_g = FloatToChannel(g);
    m_b = FloatToChannel(b);
}
