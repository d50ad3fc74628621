/*
 * Checks how float colour components become bytes, in the pixel types with and without alpha.
 */
#include "foundation/ZPixelRGB.h"

#include <gtest/gtest.h>

#include "foundation/ZPixelRGBA.h"

TEST(ZPixelRGB, SetfScalesBy255_99AndTruncates) {
    ZPixelRGB p;
    p.Setf(1, 0.5f, 0);
    EXPECT_EQ(p.r(), 255);
    // 0.5 * 255.99 is 127.995, cut to 127.
    EXPECT_EQ(p.g(), 127);
    EXPECT_EQ(p.b(), 0);
    p.Setf(2.0f, -1.0f, 1e30f);  // unclamped: the low eight bits; unrepresentable gives 0
    EXPECT_EQ(p.r(), 511 & 0xFF);
    // -255.99 is cut to -255, whose low eight bits are 1.
    EXPECT_EQ(p.g(), static_cast<unsigned char>(-255));
    EXPECT_EQ(p.b(), 0);

    ZPixelRGBA q;
    q.Setf(0, 0, 1, 0.25f);
    EXPECT_EQ(q.b(), 255);
    EXPECT_EQ(q.a(), 63);
}
