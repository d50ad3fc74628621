/*
 * Checks point arithmetic and two ways to compare: ZPoint equality allows a small difference per
 * coordinate, while the ordering of ZPointKey is exact, as a sorted container needs.
 */
#include "foundation/ZPoint.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/ZPointKey.h"

TEST(ZPoint, EqualityIsStrictlyWithinTolerance) {
    struct Case {
        ZPoint a, b;
        float tolerance;
        bool equal;
    } cases[] = {
        {{1, 2, 3}, {1.000009f, 2, 3}, 1e-5f, true},
        {{1, 2, 3}, {1.5f, 2, 3}, 0.5f, false},  // exactly the tolerance
        {{1, 2, 3}, {1, 2, 2.5f}, 0.5f, false},
        {{1, 2, 3}, {1, 2.25f, 3}, 0.5f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Equal(c.b, c.tolerance), c.equal) << c.b.x << " " << c.b.y << " " << c.b.z;
        // The pointer overload, with the operands swapped, must give the same answer.
        EXPECT_EQ(c.b.Equal(&c.a, c.tolerance), c.equal);
    }
    EXPECT_TRUE(ZPoint(1, 2, 3) == ZPoint(1.000009f, 2, 3));
    EXPECT_TRUE(ZPoint(1, 2, 3) != ZPoint(1.0001f, 2, 3));
}

TEST(ZPoint, Arithmetic) {
    ZPoint p(1, 2, 3);
    // (2, 3, 4) * 2 is (4, 6, 8), and taking 8 from z leaves (4, 6, 0).
    ZPoint q = (p + ZPoint(1, 1, 1)) * 2 - ZPoint(0, 0, 8);
    EXPECT_TRUE(q == ZPoint(4, 6, 0));
    q /= 2;
    q.Add(1, 0, 0);
    EXPECT_TRUE(q == ZPoint(3, 3, 0));
}

TEST(ZPointKey, OrdersExactlyAndComparesTolerantly) {
    ZPointKey a(1, 2, 3), b(1, 2, 3);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a > b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);
    // The difference of about 1e-6 is below the tolerance that == accepts for ZPoint, yet the
    // ordering still sees it.
    ZPointKey c(1, 2, 3.000001f);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(a <= c);
    EXPECT_TRUE(c > a);
    // The first coordinate that differs decides, so x settles this whatever y and z hold.
    EXPECT_TRUE(ZPointKey(0, 9, 9) < ZPointKey(1, 0, 0));
    EXPECT_TRUE(ZPointKey(1, 0, 9) < ZPointKey(1, 1, 0));
    std::set<ZPointKey> keys{ZPointKey(1, 2, 3), ZPointKey(1, 2, 3), ZPointKey(0, 5, 5)};
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.begin()->x, 0);
}
