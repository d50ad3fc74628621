/*
 * Checks ZPlot2D through what it draws into the segments Axes, Grid, Frame and Points under the
 * host, and through its getters. Many expected counts follow from the defaults, axes from -4 to 4
 * with a spacing of 1. Tests that loop over whole plots reset the graphics system and open a new
 * host for each case, so nothing from the case before is counted. Several tests turn automatic
 * updates off to separate what is drawn at once from what waits for Update.
 */
#include "graphs/ZPlot2D.h"
#include "graphs/GraphTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using zvtest::GraphTest;

class Plot2D : public GraphTest {
 protected:
  // The labels are sorted as text, so comparisons do not depend on the order in which the search
  // finds them.
  std::vector<std::string> xLabels() { return sorted(textsIn(sub("Axes/X-Axis"))); }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Elements 0 and 5 of the matrix are the scales in x and y. A result of -1 means that the host
  // has no matrix of its own.
  float scaleOf(int element) {
    ZC_Open_Segment_By_Key(m_host);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const bool has = ZC_Show_Modelling_Matrix(m);
    ZC_Close_Segment();
    return has ? m[element] : -1;
  }
};

TEST_F(Plot2D, ANewPlotHasTicksAndLabelsOnEitherSideOfTheOrigin) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  // Zero gets no label, which leaves eight of the nine whole numbers from -4 to 4.
  const std::vector<std::string> expected = sorted({"1", "2", "3", "4", "-1", "-2", "-3", "-4"});
  EXPECT_EQ(xLabels(), expected);
  EXPECT_EQ(sorted(textsIn(sub("Axes/Y-Axis"))), expected);
  EXPECT_EQ(itemsIn(sub("Axes/X-Axis"), "lines").size(), 9u);  // the axis and eight ticks
  float x1, y1, z1, x2, y2, z2;
  // The axis is the first line the search returns, so front() is the axis and not a tick.
  ZC_Show_Line(itemsIn(sub("Axes/X-Axis"), "lines").front(), &x1, &y1, &z1, &x2, &y2, &z2);
  EXPECT_EQ(x1, -4);
  EXPECT_EQ(x2, 4);
}

TEST_F(Plot2D, TickLabelsFollowPrecisionAndScale) {
  struct Case {
    int precision;
    double frequency;
    ZGraphAxisScale scale;
    double base;
    std::vector<std::string> mustHave;
  };
  // Precision 2 gives two decimals throughout, while -1 prints whole numbers bare and others with
  // three decimals. On the logarithmic scale tick n is labelled 10 to the power n, and a negative
  // tick mirrors the positive one: -4 gives -10000, not 0.0001. On a linear scale the base is a
  // factor, so tick 4 with base 2 reads 8.
  const Case cases[] = {
      {2, 1, ZGraphAxisLinear, 1, {"1.00", "-4.00"}},
      {-1, 0.5, ZGraphAxisLinear, 1, {"0.500", "2", "-3.500"}},
      {-1, 1, ZGraphAxisLogarithmic, 10, {"10", "100", "1000", "10000", "-10", "-10000"}},
      {-1, 1, ZGraphAxisLinear, 2, {"2", "8", "-8"}},
  };
  for (const Case& c : cases) {
    // The plot of the previous round is already destroyed here, as it lives inside the loop body.
    // The reset also removes the host, so m_host must be opened again before the next plot uses
    // it.
    ZC_Reset_System();
    m_host = ZC_Open_Segment("/graph");
    ZC_Close_Segment();
    ZPlot2D plot(m_host, ZGraphPlotPoints);
    plot.SetAxisPrecision(ZGraphXAxis, c.precision);
    plot.SetAxisTickFrequency(ZGraphXAxis, c.frequency);
    plot.SetAxisScale(ZGraphXAxis, c.scale, c.base);
    const std::vector<std::string> labels = xLabels();
    for (const std::string& want : c.mustHave)
      EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
  }
}

TEST_F(Plot2D, AxisScaleRulesDifferBetweenXAndY) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  double base = 0;
  // Zero cannot serve as the base of a logarithm, so both axes fall back to 10.
  plot.SetAxisScale(ZGraphXAxis, ZGraphAxisLogarithmic, 0);
  EXPECT_EQ(plot.GetAxisScale(ZGraphXAxis, &base), ZGraphAxisLogarithmic);
  EXPECT_EQ(base, 10);
  plot.SetAxisScale(ZGraphYAxis, ZGraphAxisLogarithmic, 0);
  plot.GetAxisScale(ZGraphYAxis, &base);
  EXPECT_EQ(base, 10);
  plot.SetAxisScale(ZGraphYAxis, ZGraphAxisLogarithmic, 5);
  plot.GetAxisScale(ZGraphYAxis, &base);
  EXPECT_EQ(base, 10);  // same scale: the value is not taken
  // The x axis takes a new base even when the scale stays the same, unlike the y axis above.
  plot.SetAxisScale(ZGraphXAxis, ZGraphAxisLogarithmic, 5);
  plot.GetAxisScale(ZGraphXAxis, &base);
  EXPECT_EQ(base, 5);
  // For a linear scale x replaces a negative factor by 1, while y, whose scale does change in its
  // call, keeps -3.
  plot.SetAxisScale(ZGraphXAxis, ZGraphAxisLinear, -3);
  plot.GetAxisScale(ZGraphXAxis, &base);
  EXPECT_EQ(base, 1);
  plot.SetAxisScale(ZGraphYAxis, ZGraphAxisLinear, -3);
  plot.GetAxisScale(ZGraphYAxis, &base);
  EXPECT_EQ(base, -3);
  // The value 42 shows that an unknown axis leaves the output alone; the scale returned is then
  // linear.
  base = 42;
  EXPECT_EQ(plot.GetAxisScale(static_cast<ZGraphAxisSelection>(3), &base), ZGraphAxisLinear);
  EXPECT_EQ(base, 42);
  EXPECT_EQ(plot.GetAxisTickSize(static_cast<ZGraphAxisSelection>(0)), -1);
}

TEST_F(Plot2D, FrequenciesThatAreNotPositiveDrawNothingAndTinyOnesAreBounded) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  // NaN fails every ordering test, so a check for f <= 0 would let it through; it has to be
  // handled like 0 and -1.
  for (double f : {0.0, -1.0, std::nan("")}) {
    plot.SetAxisTickFrequency(ZGraphXAxis, f);
    EXPECT_EQ(itemsIn(sub("Axes/X-Axis"), "lines").size(), 1u) << f;  // the axis alone
    plot.SetGridType(ZGraphGridRectangular);
    // The frequencies are set after the grid type because a change of type also changes them, as
    // the polar grid test shows for y.
    plot.SetAxisGridFrequency(ZGraphXAxis, f);
    plot.SetAxisGridFrequency(ZGraphYAxis, f);
    EXPECT_TRUE(itemsIn(sub("Grid"), "lines").empty());
    plot.SetGridType(ZGraphGridPolar);
    plot.SetAxisGridFrequency(ZGraphYAxis, f);
    plot.SetAxisGridFrequency(ZGraphXAxis, f);
    EXPECT_TRUE(itemsIn(sub("Grid"), "geometry").empty());
    plot.SetGridType(ZGraphGridNone);
  }
  // A step of 1e-30 added to 4 does not change a double, so an unbounded loop would not end. The
  // limit is 10000 ticks, plus one line for the axis itself.
  plot.SetAxisTickFrequency(ZGraphXAxis, 1e-30);
  EXPECT_LE(itemsIn(sub("Axes/X-Axis"), "lines").size(), 10001u);
  plot.SetGridType(ZGraphGridPolar);
  plot.SetAxisGridFrequency(ZGraphYAxis, 1e-30);
  EXPECT_LE(itemsIn(sub("Grid"), "lines").size(), 10000u);
}

TEST_F(Plot2D, PolarThenRectangularGrid) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  plot.SetGridType(ZGraphGridPolar);
  // For a polar grid the y frequency is an angle. The default is pi/8, or 22.5 degrees.
  EXPECT_NEAR(plot.GetAxisGridFrequency(ZGraphYAxis), 0.39269908169872414, 1e-15);
  const long grid = sub("Grid");
  // Radii 1 to 4 fit in the square as whole circles. Radius 5 leaves it at the sides but still
  // crosses the corners, which are 4 x sqrt(2) = 5.66 away, so it appears as four arcs. A radius
  // of 6 would lie outside.
  EXPECT_EQ(itemsIn(grid, "circles").size(), 4u);
  const std::vector<long> arcs = itemsIn(grid, "circular arcs");
  ASSERT_EQ(arcs.size(), 4u);
  for (long arc : arcs) {
    float s[3], m[3], e[3];
    ZC_Show_Circular_Arc(arc, s, m, e);
    EXPECT_NEAR(std::hypot(m[0], m[1]), 5, 1e-4);
    // Each arc lies in one corner region, outside the square's inscribed circle.
    EXPECT_GT(std::fabs(m[0]), 3);
    EXPECT_GT(std::fabs(m[1]), 3);
    // An arc starts on the square's border, where the larger coordinate is 4, for example at (4,
    // 3), which is 5 from the origin.
    EXPECT_NEAR(std::max(std::fabs(s[0]), std::fabs(s[1])), 4, 1e-4);
  }
  EXPECT_EQ(itemsIn(grid, "lines").size(), 15u);
  plot.SetGridType(ZGraphGridRectangular);
  // Nine lines in each direction, at -4 to 4.
  EXPECT_EQ(itemsIn(grid, "lines").size(), 18u);
  EXPECT_EQ(plot.GetAxisGridFrequency(ZGraphYAxis), 1.0);
  EXPECT_TRUE(plot.GetGridVisibility());
  plot.SetGridVisibility(false);
  EXPECT_FALSE(plot.GetGridVisibility());
  plot.SetGridVisibility(true);
  EXPECT_TRUE(plot.GetGridVisibility());
}

TEST_F(Plot2D, AspectRatioScalesTheGraphSegment) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  plot.SetAspectRatio(2);
  EXPECT_FLOAT_EQ(scaleOf(0), 2);
  EXPECT_FLOAT_EQ(scaleOf(5), 1);
  // Below 1 the ratio stretches y by 1/0.5 = 2 instead of shrinking x, so neither factor drops
  // under 1.
  plot.SetAspectRatio(0.5);
  EXPECT_FLOAT_EQ(scaleOf(0), 1);
  EXPECT_FLOAT_EQ(scaleOf(5), 2);
  // A negative ratio is ignored and the earlier 0.5 stays in force.
  plot.SetAspectRatio(-1);
  EXPECT_EQ(plot.GetAspectRatio(), 0.5);
  ZC_Open_Segment_By_Key(m_host);
  // The host takes the matrix away behind the plot's back; Update has to restore it from the
  // stored ratio.
  ZC_UnSet_Modelling_Matrix();
  ZC_Close_Segment();
  plot.Update();
  EXPECT_FLOAT_EQ(scaleOf(5), 2);  // applied again
  plot.UnSetAspectRatio();
  EXPECT_EQ(scaleOf(0), -1);

  // Both the axis and the grid range are reduced to a single value, which leaves the graph without
  // a width to scale. The plot then warns and sets no matrix.
  plot.SetAxisRange(ZGraphXAxis, 3, 3);
  plot.SetAxisGridRange(ZGraphXAxis, 3, 3);
  m_errors->clear();
  plot.SetAspectRatio(1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Warning: Cannot set aspect ratio: graph has width of zero"});
  EXPECT_EQ(scaleOf(0), -1);
}

TEST_F(Plot2D, DataSetsShowAsMarkersLinesOrBars) {
  const ZPoint pts[] = {ZPoint(1, 1, 0), ZPoint(2, 3, 0), ZPoint(3, 2, 0)};
  for (ZGraphPlotType type : {ZGraphPlotPoints, ZGraphPlotLines, ZGraphPlotBars}) {
    ZC_Reset_System();
    m_host = ZC_Open_Segment("/graph");
    ZC_Close_Segment();
    ZPlot2D plot(m_host, type);
    const int id = plot.AddDataSet(3, pts, ZGraphPointCartesian, nullptr);
    EXPECT_EQ(id, 1);
    const long set = itemsIn(sub("Points"), "segments").at(0);
    // The plot type decides which one of the three forms a new data set shows.
    EXPECT_EQ(plot.GetPointVisibility(id), type == ZGraphPlotPoints);
    EXPECT_EQ(itemsIn(set, "polylines").size(), type == ZGraphPlotLines ? 1u : 0u);
    EXPECT_EQ(plot.GetLineVisibility(id), type == ZGraphPlotLines);
    const std::vector<long> bars = itemsIn(set, "segments");
    EXPECT_EQ(bars.size(), type == ZGraphPlotBars ? 3u : 0u);
    if (type == ZGraphPlotBars) {
      int rows, cols;
      float mesh[12];
      ZC_Show_Mesh(itemsIn(bars[1], "meshes").at(0), &rows, &cols, mesh);
      // The mesh holds points as x, y, z triples: elements 3 and 0 are the x values of the first
      // two points, and element 7 is the y of the third. bars[1] belongs to the point (2, 3, 0),
      // so its top is at 3.
      EXPECT_FLOAT_EQ(mesh[3] - mesh[0], 1);  // width 1
      EXPECT_FLOAT_EQ(mesh[7], 3);            // up to the point's y
    }
  }
}

TEST_F(Plot2D, PointsKeepTheirFormatAndReplaceRedraws) {
  ZPlot2D plot(m_host, ZGraphPlotLines);
  const ZPoint polar(1, 90, 0);
  const int id = plot.AddDataSet(1, &polar, ZGraphPointPolarDegrees, nullptr);
  ZPoint back;
  // GetDataSet returns Cartesian points, so radius 1 at 90 degrees comes back as (0, 1, 0). The
  // format of the input is remembered separately.
  plot.GetDataSet(id, &back);
  EXPECT_TRUE(back.Equal(ZPoint(0, 1, 0), 1e-5f));
  EXPECT_EQ(plot.GetDataSetFormat(id), ZGraphPointPolarDegrees);

  const ZPoint five[] = {ZPoint(0, 0, 0), ZPoint(1, 1, 0), ZPoint(2, 0, 0), ZPoint(3, 1, 0), ZPoint(4, 0, 0)};
  plot.ReplaceDataSet(id, 5, five, ZGraphPointCartesian, nullptr);
  plot.SetPolygonVisibility(id, true);
  // Going from five points to three must redraw the line and the polygon alike; a leftover of the
  // old set would show in the counts below.
  plot.ReplaceDataSet(id, 3, five, ZGraphPointCartesian, nullptr);
  EXPECT_EQ(plot.GetDataSetSize(id), 3);
  const long set = itemsIn(sub("Points"), "segments").at(0);
  int count = 0;
  // With null for the points, only their number is asked for.
  ZC_Show_Polyline(itemsIn(set, "polylines").at(0), &count, nullptr);
  EXPECT_EQ(count, 3);
  const std::vector<long> polygon = itemsIn(set, "segments");
  ASSERT_EQ(polygon.size(), 1u);
  int points = 0, faces = 0;
  ZC_Show_Shell_Size(itemsIn(polygon[0], "shells").at(0), &points, &faces);
  // This is the length of the face list, not a number of faces: the count 3 followed by three
  // point indices.
  EXPECT_EQ(points, 3);
  EXPECT_EQ(faces, 4);
}

TEST_F(Plot2D, BarColoursCycleThroughTheMapAndBarsGoAtOnce) {
  ZPlot2D plot(m_host, ZGraphPlotBars);
  plot.SetAutomaticUpdates(false);
  std::vector<ZPoint> pts;
  for (int i = 0; i < 12; ++i) pts.emplace_back(static_cast<float>(i), 1.0f + i, 0.0f);
  const int id = plot.AddDataSet(12, pts.data(), ZGraphPointCartesian, nullptr);
  std::vector<ZPoint> map;
  for (int i = 0; i < 10; ++i) map.emplace_back(i / 10.0f, 0.0f, 0.0f);
  // No colour space is named here, and the getter below reports it as "RGB".
  plot.SetBarColorMapByValue(id, 10, map.data(), nullptr);
  const long set = itemsIn(sub("Points"), "segments").at(0);
  std::vector<int> indices;
  for (long bar : itemsIn(set, "segments")) indices.push_back(colorIndexOf(bar));
  // Twelve bars share ten entries, so the index wraps: bar 10 takes 10 - 10 = 0 and bar 11 takes
  // 1. No Update was called, so the bars and their colours are drawn at once.
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  int entries = 0;
  char space[16] = "";
  std::vector<ZPoint> got(10);
  plot.GetBarColorMapByValue(id, &entries, got.data(), space);
  EXPECT_EQ(entries, 10);
  EXPECT_STREQ(space, "RGB");
  plot.SetBarVisibility(id, false);
  // Hiding the bars deletes their segments, also without an Update.
  EXPECT_TRUE(itemsIn(set, "segments").empty());
}

TEST_F(Plot2D, AxisRangeMovesTheTitleAndRedrawsDataEvenWithoutAutomaticUpdates) {
  ZPlot2D plot(m_host, ZGraphPlotLines);
  plot.SetPlotTitle("T");
  const ZPoint pts[] = {ZPoint(0, 0, 0), ZPoint(1, 1, 0)};
  const int id = plot.AddDataSet(2, pts, ZGraphPointCartesian, nullptr);
  plot.SetAutomaticUpdates(false);
  plot.SetFrameVisibility(true);
  plot.SetAxisRange(ZGraphYAxis, -2, 6);
  // The title keeps its half unit above the axis, 6 + 0.5 = 6.5, and moves although automatic
  // updates are off. The frame, in contrast, is still not drawn.
  EXPECT_TRUE(plot.GetPlotTitleLocation().Equal(ZPoint(0, 6.5f, 0), 1e-5f));
  EXPECT_TRUE(itemsIn(sub("Frame"), "lines").empty());
  const long set = itemsIn(sub("Points"), "segments").at(0);
  // Exactly one line means that the old one was replaced and not drawn a second time beside it.
  EXPECT_EQ(itemsIn(set, "polylines").size(), 1u);
  plot.Update();
  EXPECT_EQ(itemsIn(sub("Frame"), "lines").size(), 4u);
  double lo = 0, hi = 0;
  plot.GetAxisRange(ZGraphYAxis, &lo, &hi);
  EXPECT_EQ(hi, 6);
  EXPECT_EQ(plot.GetDataSetSize(id), 2);
}

// A host, or a file the scene came from, may have changed what the graph drew.
TEST_F(Plot2D, HostChangedSegmentsNeverOverrunTheCallersArray) {
  ZPlot2D plot(m_host, ZGraphPlotBars);
  const ZPoint five[] = {ZPoint(0, 1, 0), ZPoint(1, 2, 0), ZPoint(2, 3, 0), ZPoint(3, 4, 0), ZPoint(4, 5, 0)};
  const int id = plot.AddDataSet(5, five, ZGraphPointPolarRadians, nullptr);
  const long set = itemsIn(sub("Points"), "segments").at(0);
  ZC_Open_Segment_By_Key(set);
  // The segment now holds 50 more markers than the five points of the set, so the number found
  // there can no longer be used as the number to copy.
  for (int i = 0; i < 50; ++i) ZC_Insert_Marker(static_cast<float>(i), 0, 0);
  ZC_Set_Color_Map("");
  ZC_Set_Text_Font("size=");
  ZC_Close_Segment();
  // The array has room for the five points the set was created with and no more; the mismatch has
  // to be reported, not copied.
  std::vector<ZPoint> out(5);
  m_errors->clear();
  plot.GetDataSet(id, out.data());
  EXPECT_EQ(messages().at(0), "Warning: Data set size mismatch.  Data set may have improperly modified.");
  plot.SetBarWidth(id, 2);  // redraws from the markers
  plot.Update();

  // No markers and no shell: nothing is read, points stay at the origin.
  ZC_Open_Segment_By_Key(set);
  ZC_Flush_Contents(".", "geometry");
  ZC_Close_Segment();
  // A new width makes the plot draw its bars again, this time with no geometry left to read points
  // from.
  plot.SetBarWidth(id, 1);
  // A NaN point draws without trouble.
  const ZPoint nan(std::nanf(""), 1, 0);
  plot.ReplaceDataSet(id, 1, &nan, ZGraphPointCartesian, nullptr);
  // The contents are not compared; the getters only have to cope with a segment that was altered
  // from outside.
  char text[4096] = "";
  plot.GetPointColor(id, text);
  plot.GetBarColorMap(id, text);
  // Unknown ids give -1. Data set ids start at 1, so 0 is unknown too.
  EXPECT_EQ(plot.GetPointSize(99), -1);
  EXPECT_EQ(plot.GetDataSetSize(0), -1);
}

}  // namespace
