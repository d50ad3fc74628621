/*
 * Checks that a camera written to a segment reads back with the same fields, and what a record
 * holds when the segment has no camera. Set and Show work on the open segment, so both are called
 * between ZC_Open_Segment and ZC_Close_Segment.
 */
#include "foundation/ZCamera.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/GraphicsTest.h"

class ZCameraTest : public zvtest::GraphicsTest {};

TEST_F(ZCameraTest, RoundTripsThroughTheOpenSegment) {
    ZCamera cam;
    cam.position.Set(0, 0, -5);
    cam.target.Set(0, 0, 0);
    cam.up_vector.Set(0, 1, 0);
    cam.field_width = 2.5f;
    cam.field_height = 1.5f;
    std::strcpy(cam.projection, "orthographic");

    ZC_Open_Segment("/cam");
    cam.Set();
    ZCamera back;
    back.Show();
    ZC_Close_Segment();

    EXPECT_TRUE(back.valid);
    EXPECT_TRUE(back.position == cam.position);
    EXPECT_TRUE(back.target == cam.target);
    EXPECT_TRUE(back.up_vector == cam.up_vector);
    EXPECT_FLOAT_EQ(back.field_width, 2.5f);
    EXPECT_FLOAT_EQ(back.field_height, 1.5f);
    EXPECT_STREQ(back.projection, "orthographic");

    // Invalidating clears the flag and the projection name but leaves position and field width as
    // they were, so a caller must test valid before using them.
    back.InvalidateCamera();
    EXPECT_FALSE(back.valid);
    EXPECT_STREQ(back.projection, "");
    EXPECT_TRUE(back.position == cam.position);
    EXPECT_FLOAT_EQ(back.field_width, 2.5f);
}

TEST_F(ZCameraTest, SegmentWithoutCameraGivesInvalidRecord) {
    ZC_Open_Segment("/plain");
    ZCamera cam;
    cam.Show();
    ZC_Close_Segment();
    EXPECT_FALSE(cam.valid);
    EXPECT_STREQ(cam.projection, "");
}
