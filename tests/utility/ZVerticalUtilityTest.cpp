/*
 * Checks that colouring a segment's point cloud stores a colour index derived from each point's
 * distance to the surface, and that clouds or surfaces on their own stay untouched. The fixture
 * inserts a flat square and a two-point cloud, then reads back the marker indices and the user
 * option that the assertions look at.
 */
#include "utility/ZVerticalUtility.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ZVerticalUtilityTest : public zvtest::GraphicsTest {
 protected:
  static long InsertPlane() {
    const float p[] = {-1000, -1000, 0, 1000, -1000, 0, 1000, 1000, 0, -1000, 1000, 0};
    const int f[] = {4, 0, 1, 2, 3};
    return ZC_Insert_Shell(4, p, 5, f);
  }
  // A shell without faces serves as the cloud; its points lie 100 and 600 above the plane z = 0,
  // both inside the square's outline.
  static long InsertCloud() {
    const float p[] = {0, 0, 100, 5, 5, 600};
    return ZC_Insert_Shell(2, p, 0, nullptr);
  }
  static std::vector<float> indices(long cloud) {
    // Starts at -1, a value no assertion expects, so an entry left unwritten fails the test.
    std::vector<float> out(2, -1);
    ZC_MShow_Vertex_Colors_By_FInd(cloud, "markers", 0, 2, out.data());
    return out;
  }
  static bool colored(long cloud) {
    ZC_Open_Geometry(cloud);
    const bool has = ZC_Show_Existence("user options = colorized") != 0;
    ZC_Close_Geometry();
    return has;
  }
};

TEST_F(ZVerticalUtilityTest, CloudPointsGetTheirDistanceAsAnIndex) {
  const long segment = ZC_Open_Segment("/scan");
  InsertPlane();
  const long cloud = InsertCloud();
  ZC_Close_Segment();
  ZVerticalUtility::ColorizePointCloud(segment);
  const std::vector<float> v = indices(cloud);
  EXPECT_NEAR(v[0], 2.4f, 1e-4);
  EXPECT_FLOAT_EQ(v[1], 13);
  EXPECT_TRUE(colored(cloud));
  // A second call leaves the marked cloud alone.
  ZC_MSet_Vertex_Colors_By_FIndex(cloud, "markers", 0, 1, std::vector<float>{1}.data());
  ZVerticalUtility::ColorizePointCloud(segment);
  EXPECT_FLOAT_EQ(indices(cloud)[0], 1);
}

TEST_F(ZVerticalUtilityTest, CloudsOrSurfacesAloneChangeNothing) {
  const long clouds = ZC_Open_Segment("/clouds");
  const long cloud = InsertCloud();
  ZC_Close_Segment();
  const long surfaces = ZC_Open_Segment("/surfaces");
  InsertPlane();
  ZC_Close_Segment();
  ZVerticalUtility::ColorizePointCloud(clouds);
  ZVerticalUtility::ColorizePointCloud(surfaces);
  EXPECT_FALSE(colored(cloud));
}

}  // namespace
