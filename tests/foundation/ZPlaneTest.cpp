/*
 * Checks plane arithmetic and the ordering that lets planes serve as map keys. ClassifyPoint gives
 * a*x + b*y + c*z + d, and the key comparisons scale the normal to unit length first.
 */
#include "foundation/ZPlane.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/ZPlaneKey.h"

TEST(ZPlane, DefaultIsTheXZPlane) {
    ZPlane p;
    EXPECT_EQ(p.a(), 0);
    EXPECT_EQ(p.b(), 1);
    EXPECT_EQ(p.c(), 0);
    EXPECT_EQ(p.d(), 0);
    EXPECT_DOUBLE_EQ(p.ClassifyPoint(ZPoint(0, 2, 0)), 2.0);
    // -1 * 1 + 3 = 2; x and y have zero coefficients.
    EXPECT_DOUBLE_EQ(ZPlane(0, 0, -1, 3).ClassifyPoint(ZPoint(5, 5, 1)), 2.0);

    ZPoint n;
    ZPlane(3, 0, 4, 1).CalculateNormal(n);
    // The normal (3, 0, 4) has length 5, and d plays no part.
    EXPECT_TRUE(n == ZPoint(0.6f, 0, 0.8f));
    ZPlane(0, 0, 0, 1).CalculateNormal(n);
    // A zero normal has no direction and comes back as zero.
    EXPECT_TRUE(n == ZPoint(0, 0, 0));

    ZPlane q(0, 1.05f, 0, 1.5f);
    EXPECT_TRUE(ZPlane(0, 1, 0, 1).Equal(&q, 0.1f, 0.6f));
    EXPECT_FALSE(ZPlane(0, 1, 0, 1).Equal(&q, 0.1f, 0.5f));  // d differs by exactly the tolerance
}

TEST(ZPlaneKey, ComparesNormalisedNormalThenStoredD) {
    ZPlaneKey k(0, 2, 0, 1);
    EXPECT_TRUE(k == ZPlane(0, 1, 0, 1));
    EXPECT_FALSE(k != ZPlane(0, 1, 0, 1));
    // d is not scaled with the normal, so 2 and 1 differ although both describe the plane y = -1.
    EXPECT_FALSE(ZPlaneKey(0, 2, 0, 2) == ZPlane(0, 1, 0, 1));
    EXPECT_TRUE(ZPlaneKey(0, 1, 0, 1) < ZPlane(0, 1, 0, 2));
    EXPECT_TRUE(ZPlaneKey(0, 1, 0, 1) <= ZPlane(0, 3, 0, 1));
    EXPECT_TRUE(ZPlaneKey(1, 0, 0, 0) > ZPlane(0, 1, 0, 0));
    EXPECT_TRUE(ZPlaneKey(1, 0, 0, 0) >= ZPlane(2, 0, 0, 0));
    EXPECT_EQ(k.b(), 2);  // comparing changes neither plane

    std::map<ZPlaneKey, int, bool (*)(const ZPlaneKey&, const ZPlaneKey&)> planes(
        [](const ZPlaneKey& x, const ZPlaneKey& y) { return x < y; });
    planes[ZPlaneKey(0, 2, 0, 1)] = 1;
    planes[ZPlaneKey(0, 1, 0, 1)] = 2;
    planes[ZPlaneKey(0, 1, 0, 5)] = 3;
    // The first two keys are equivalent, so the second assignment overwrites the first.
    EXPECT_EQ(planes.size(), 2u);
}
