/*
 * Checks ZPieChart by reading back the wedges, labels and colours it draws, with one subsegment of
 * "Pie" for each slice. An id stays with its slice, while the index in slices() shifts when an
 * earlier slice is removed; the tests use both, so keep them apart. With automatic updates off, a
 * new slice has its segment at once but gets a wedge only at Update.
 */
#include "graphs/ZPieChart.h"
#include "graphs/GraphTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zvtest::GraphTest;

class PieChart : public GraphTest {
 protected:
  std::vector<long> slices() { return itemsIn(sub("Pie"), "segments"); }
  // Returns the start, middle and end points of a slice's arc. The function is void because
  // ASSERT_EQ needs that; if it fails, only this helper returns and the caller's arrays are not
  // filled.
  static void wedge(long slice, float* s, float* m, float* e) {
    const std::vector<long> w = itemsIn(slice, "circular wedges");
    ASSERT_EQ(w.size(), 1u);
    ZC_Show_Circular_Wedge(w[0], s, m, e);
  }
};

TEST_F(PieChart, SlicesShareTheCircleByValue) {
  ZPieChart pie(m_host);
  pie.SetPieColorMap("red, green, blue");
  // The values 1 and 3 add up to 4, so the first slice covers a quarter, from 0 to pi/2, and the
  // second the rest, from pi/2 to 2 pi.
  EXPECT_EQ(pie.AddPieSlice(1), 1);
  EXPECT_EQ(pie.AddPieSlice(3), 2);
  pie.AddPieSliceLabel(1, "one");
  pie.AddPieSliceLabel(2, "three");
  const std::vector<long> s = slices();
  ASSERT_EQ(s.size(), 2u);
  float a[3], m[3], b[3];
  wedge(s[0], a, m, b);
  EXPECT_NEAR(a[0], 1, 1e-6);
  EXPECT_NEAR(b[0], 0, 1e-6);
  EXPECT_NEAR(b[1], 1, 1e-6);  // pi/2
  wedge(s[1], a, m, b);
  EXPECT_NEAR(a[1], 1, 1e-6);
  EXPECT_NEAR(b[0], 1, 1e-6);  // 2 pi
  EXPECT_NEAR(b[1], 0, 1e-5);
  // Labels at 1.1 radii on the middle lines: pi/4 and 5 pi/4.
  const double r = 1.1 / std::sqrt(2.0);
  const std::vector<long> label1 = itemsIn(s[0], "text"), label2 = itemsIn(s[1], "text");
  float x, y, z;
  char text[32];
  ZC_Show_Text(label1.at(0), &x, &y, &z, text);
  // Sine and cosine of pi/4 are both 1/sqrt(2), so x and y are equal, about 0.778. The second
  // label lies opposite, with both signs turned.
  EXPECT_NEAR(x, r, 1e-5);
  EXPECT_NEAR(y, r, 1e-5);
  ZC_Show_Text(label2.at(0), &x, &y, &z, text);
  EXPECT_NEAR(x, -r, 1e-5);
  EXPECT_NEAR(y, -r, 1e-5);
  EXPECT_EQ(colorIndexOf(s[0]), 0);
  EXPECT_EQ(colorIndexOf(s[1]), 1);

  // The remaining slice now holds 3 of 3. Its arc starts at angle 0 and has its middle at pi,
  // where x is -1.
  pie.RemovePieSlice(1);
  pie.Update();
  ASSERT_EQ(slices().size(), 1u);
  wedge(slices()[0], a, m, b);
  EXPECT_NEAR(a[0], 1, 1e-6);
  EXPECT_NEAR(m[0], -1, 1e-6);  // the whole circle
  // The colour follows the position and not the id: the slice had index 1 and now takes 0.
  EXPECT_EQ(colorIndexOf(slices()[0]), 0);
  pie.GetPieSliceLabelContents(2, text);
  EXPECT_STREQ(text, "three");
}

TEST_F(PieChart, RadiusMovesTitleAndFrame) {
  ZPieChart pie(m_host);
  pie.SetPlotTitle("Share");
  pie.SetFrameVisibility(true);
  pie.SetPieRadius(2);
  EXPECT_NEAR(pie.GetPlotTitleLocation().y, 2.7, 1e-6);
  const std::vector<long> circles = itemsIn(sub("Frame"), "circles");
  ASSERT_EQ(circles.size(), 1u);
  float p1[3], p2[3], p3[3];
  // The circle is given by three points on it; the first has x equal to the new radius.
  ZC_Show_Circle(circles[0], p1, p2, p3);
  EXPECT_FLOAT_EQ(p1[0], 2);
}

TEST_F(PieChart, EmptyColourMapsAndZeroTotalsDrawWithoutWedgesOrColours) {
  ZPieChart pie(m_host);
  pie.SetPieColorMap("");
  // With a total of 0 a slice's share would be 0/0, so no wedge is drawn, but the label still is.
  const int a = pie.AddPieSlice(0);
  const int b = pie.AddPieSlice(0);
  pie.AddPieSliceLabel(a, "a");
  pie.Update();
  for (long s : slices()) EXPECT_TRUE(itemsIn(s, "circular wedges").empty());
  EXPECT_EQ(itemsIn(slices()[0], "text").size(), 1u);
  pie.RemovePieSlice(b);
  // The total is now 5 and belongs to the new slice alone, so this one gets a wedge while the zero
  // slice stays at index 0.
  pie.AddPieSlice(5);
  pie.Update();
  EXPECT_EQ(itemsIn(slices()[1], "circular wedges").size(), 1u);
  EXPECT_EQ(colorIndexOf(slices()[1]), -1);  // no map entries, no index
}

TEST_F(PieChart, MissingSlicesWarnAndAutomaticUpdatesOffWaitForUpdate) {
  ZPieChart pie(m_host);
  pie.SetAutomaticUpdates(false);
  pie.AddPieSlice(1);
  EXPECT_EQ(slices().size(), 1u);
  EXPECT_TRUE(itemsIn(slices()[0], "circular wedges").empty());
  pie.Update();
  EXPECT_EQ(itemsIn(slices()[0], "circular wedges").size(), 1u);
  pie.AddPieSlice(1);
  EXPECT_TRUE(itemsIn(slices()[1], "circular wedges").empty());
  m_errors->clear();
  pie.AddPieSliceLabel(0, "x");
  // Removing slice 1 is silent. The two warnings come from id 0, as ids start at 1, and from id 1
  // once it is gone.
  pie.RemovePieSlice(1);
  pie.AddPieSliceLabel(1, "y");
  EXPECT_EQ(messages(), std::vector<std::string>(2, "Warning: Specified pie slice does not exist."));
  // The slice now at index 0 has id 2, and the refused label must not land on it.
  EXPECT_TRUE(itemsIn(slices()[0], "text").empty());
  pie.SetPieEdgeVisibility(true);
  EXPECT_TRUE(pie.GetPieEdgeVisibility());
  pie.SetPieEdgeVisibility(false);
  EXPECT_FALSE(pie.GetPieEdgeVisibility());
}

}  // namespace
