/*
 * Sets colour through the base class; alpha converts the same way.
 */
#include "foundation/ZPixelRGBA.h"

void ZPixelRGBA::Setf(float r, float g, float b, float a) {
    ZPixelRGB::Setf(r, g, b);
    m_a = FloatToChannel(a);
}
