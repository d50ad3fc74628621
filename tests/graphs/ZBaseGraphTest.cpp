/*
 * Tests what ZBaseGraph offers to its charts, with ZPlot2D as the concrete class: point
 * conversion, labels, legend, frame, title and the fate of the host segment. A typical test calls
 * a setter, then reads the result through the getter or from the segments drawn under the host.
 * Warnings pile up in the recorder, so a test clears it before a step whose messages it compares
 * as a whole.
 */
#include "graphs/ZPlot2D.h"
#include "graphs/GraphTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zvtest::GraphTest;

class BaseGraph : public GraphTest {};

TEST_F(BaseGraph, ConvertPointsBetweenEveryPairOfFormats) {
  // In the polar formats x is the radius and y the angle, while z passes through unchanged. For
  // (3, 4, 5) the radius is sqrt(9 + 16) = 5 and the angle atan2(4, 3) = 0.927 radians or 53.13
  // degrees. The row with format 9 shows that an unknown format copies the point as it is.
  struct Case {
    ZPoint in;
    ZGraphPointFormat from, to;
    ZPoint out;
  };
  const double pi = 3.141592653589793;
  const Case cases[] = {
      {ZPoint(3, 4, 5), ZGraphPointCartesian, ZGraphPointPolarRadians, ZPoint(5, 0.9272952f, 5)},
      {ZPoint(3, 4, 5), ZGraphPointCartesian, ZGraphPointPolarDegrees, ZPoint(5, 53.130102f, 5)},
      {ZPoint(2, 90, 1), ZGraphPointPolarDegrees, ZGraphPointCartesian, ZPoint(0, 2, 1)},
      {ZPoint(1, static_cast<float>(pi), 0), ZGraphPointPolarRadians, ZGraphPointPolarDegrees, ZPoint(1, 180, 0)},
      {ZPoint(1, 180, 0), ZGraphPointPolarDegrees, ZGraphPointPolarRadians, ZPoint(1, static_cast<float>(pi), 0)},
      {ZPoint(2, static_cast<float>(pi / 2), 7), ZGraphPointPolarRadians, ZGraphPointCartesian, ZPoint(0, 2, 7)},
      {ZPoint(1, 2, 3), ZGraphPointCartesian, ZGraphPointCartesian, ZPoint(1, 2, 3)},
      {ZPoint(1, 2, 3), static_cast<ZGraphPointFormat>(9), ZGraphPointCartesian, ZPoint(1, 2, 3)},
  };
  for (const Case& c : cases) {
    ZPoint out;
    ZBaseGraph::ConvertPoints(1, &c.in, c.from, &out, c.to);
    // The tolerance is needed because, for example, the cosine of 90 degrees does not come out as
    // exactly 0 in floating point.
    EXPECT_TRUE(out.Equal(c.out, 1e-4f)) << c.from << "->" << c.to << ": " << out.x << " " << out.y << " " << out.z;
  }
  // In place.
  ZPoint p(2, 90, 1);
  // Source and target are the same point, so both results must be computed from the old radius and
  // angle before either is overwritten.
  ZBaseGraph::ConvertPoints(1, &p, ZGraphPointPolarDegrees, &p, ZGraphPointCartesian);
  EXPECT_TRUE(p.Equal(ZPoint(0, 2, 1), 1e-5f));
}

TEST_F(BaseGraph, LabelIdsStartAtOneAndAreNeverReused) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  EXPECT_EQ(plot.AddLabel("first", ZPoint(1, 2, 0), ZGraphPointCartesian, 1, 0, 0), 1);
  char text[64] = "";
  plot.GetLabelContents(1, text);
  EXPECT_STREQ(text, "first");
  for (int bad : {0, -1, 7}) {
    m_errors->clear();
    // A known text in the buffer shows that an unknown id leaves the caller's memory alone and
    // only warns.
    strcpy(text, "untouched");
    plot.GetLabelContents(bad, text);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(messages(), std::vector<std::string>{"Warning: Specified label does not exist!"}) << bad;
  }
  plot.RemoveLabel(1);
  m_errors->clear();
  plot.RemoveLabel(1);  // silent
  EXPECT_TRUE(m_errors->empty());
  // The new label gets 2 although 1 is free again, so an old id held by a caller cannot come to
  // mean another label. Its place is given as radius 2 at 90 degrees and read back as Cartesian
  // (0, 2, 0).
  EXPECT_EQ(plot.AddLabel("second", ZPoint(2, 90, 0), ZGraphPointPolarDegrees, 1, 0, 0), 2);
  const ZPoint at = plot.GetLabelLocation(2);
  EXPECT_TRUE(at.Equal(ZPoint(0, 2, 0), 1e-5f));
  plot.SetLabelContents(2, "renamed");
  plot.GetLabelContents(2, text);
  EXPECT_STREQ(text, "renamed");
  // Changing the text must not move the label.
  EXPECT_TRUE(plot.GetLabelLocation(2).Equal(at, 1e-4f));
  plot.SetLabelLocation(2, ZPoint(1, 1, 0), ZGraphPointCartesian);
  EXPECT_TRUE(plot.GetLabelLocation(2).Equal(ZPoint(1, 1, 0), 1e-5f));
  float x = 0, y = 0, z = 0;
  plot.SetLabelTextPath(2, 0, 1, 0);
  plot.GetLabelTextPath(2, &x, &y, &z);
  EXPECT_EQ(y, 1);
}

TEST_F(BaseGraph, LegendEntriesStackBelowTheTitleAndRestartAtZeroAfterRemoval) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  // Without a legend there is nothing to add to, and the call returns -1.
  EXPECT_EQ(plot.AddLegendEntry("none", "red", ZGraphLegendLine), -1);
  plot.AddLegend(ZPoint(5, 3, 0), ZGraphPointCartesian);
  EXPECT_TRUE(plot.GetLegendLocation().Equal(ZPoint(5, 3, 0), 1e-5f));
  plot.SetLegendTitle("Series");
  // The first legend numbers its entries from 1. After RemoveLegend the next one starts at 0, as
  // checked further down.
  EXPECT_EQ(plot.AddLegendEntry("a", "red", ZGraphLegendLine), 1);
  EXPECT_EQ(plot.AddLegendEntry("b", "blue", ZGraphLegendSquare), 2);

  // Index 0 is the title's segment, so entry n of this legend is found at index n. Element 13 of
  // the 4x4 matrix is the translation in y.
  auto offsetOf = [&](int entryPath) {
    const std::vector<long> entries = itemsIn(sub("Legend"), "segments");
    ZC_Open_Segment_By_Key(entries.at(entryPath));
    float m[16];
    ZC_Show_Modelling_Matrix(m);
    ZC_Close_Segment();
    return m[13];
  };
  // "Title" is the legend's first subsegment.
  EXPECT_NEAR(offsetOf(1), -0.3, 1e-6);
  // The second entry lies 0.4875 - 0.3 = 0.1875 below the first.
  EXPECT_NEAR(offsetOf(2), -0.4875, 1e-6);

  char text[64] = "", color[64] = "";
  ZGraphLegendEntryType type = ZGraphLegendSquare;
  plot.GetLegendEntry(1, text, color, &type);
  EXPECT_STREQ(text, "a");
  EXPECT_STREQ(color, "red");
  EXPECT_EQ(type, ZGraphLegendLine);
  plot.GetLegendEntry(2, text, color, &type);
  EXPECT_EQ(type, ZGraphLegendSquare);

  // A line entry: 0.125 long, its text at 0.25.
  const long entry1 = itemsIn(sub("Legend"), "segments").at(1);
  const std::vector<long> lines = itemsIn(entry1, "lines");
  ASSERT_EQ(lines.size(), 1u);
  float x1, y1, z1, x2, y2, z2;
  ZC_Show_Line(lines[0], &x1, &y1, &z1, &x2, &y2, &z2);
  EXPECT_FLOAT_EQ(x2, 0.125f);

  plot.RemoveLegend();
  plot.AddLegend(ZPoint(), ZGraphPointCartesian);
  EXPECT_EQ(plot.AddLegendEntry("again", "green", ZGraphLegendLine), 0);
  m_errors->clear();
  // A caller that does not need the entry type may pass null for it.
  plot.GetLegendEntry(0, text, color, nullptr);
  EXPECT_STREQ(text, "again");
  EXPECT_TRUE(m_errors->empty());
  plot.GetLegendEntry(5, text, color, nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Warning: Specified legend entry does not exist!"});
  // The recorder still holds the warning about entry 5, so only the newest message is compared.
  plot.AddLegend(ZPoint(), ZGraphPointCartesian);
  EXPECT_EQ(messages().back(), "Warning: Legend already initialized!");
}

TEST_F(BaseGraph, AUnitlessLegendFontWarnsAtEveryDrawAndIsStillUsed) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  plot.AddLegend(ZPoint(), ZGraphPointCartesian);
  plot.SetLegendTextFont("size=0.2");
  const std::string warning = "Warning: Legend font should be specified in oru text size.";
  EXPECT_EQ(messages(), std::vector<std::string>{warning});
  m_errors->clear();
  // The font is checked again for each entry drawn, so two entries give two warnings on top of the
  // one from the setter, which was cleared.
  plot.AddLegendEntry("a", "red", ZGraphLegendLine);
  plot.AddLegendEntry("b", "red", ZGraphLegendLine);
  EXPECT_EQ(messages(), (std::vector<std::string>{warning, warning}));
  const long entry2 = itemsIn(sub("Legend"), "segments").at(2);
  ZC_Open_Segment_By_Key(entry2);
  float m[16];
  ZC_Show_Modelling_Matrix(m);
  ZC_Close_Segment();
  EXPECT_NEAR(m[13], -0.3, 1e-6);  // 1.5 x 0.2, no title
}

TEST_F(BaseGraph, TheDestructorDeletesTheHostSegmentUnlessDataIsPreserved) {
  {
    // The inner scope ends the plot's life before the checks, since it is the destructor that is
    // tested.
    ZPlot2D plot(m_host, ZGraphPlotLines);
    plot.AddLabel("x", ZPoint(), ZGraphPointCartesian, 1, 0, 0);
    const ZPoint pts[] = {ZPoint(0, 0, 0), ZPoint(1, 1, 0)};
    plot.AddDataSet(2, pts, ZGraphPointCartesian, nullptr);
    plot.PreserveData(true);
  }
  // PreserveData(true) was set, so the host and the data set drawn in it outlive the plot.
  EXPECT_EQ(statusOf(m_host), "original");
  EXPECT_EQ(itemsIn(sub("Points"), "segments").size(), 1u);
  { ZPlot2D plot(m_host, ZGraphPlotLines); }
  // The second plot used the same host without asking to keep its data, so its destructor deleted
  // the segment and the key is no longer valid.
  EXPECT_EQ(statusOf(m_host), "invalid");
}

TEST_F(BaseGraph, FrameAttributesWaitForUpdateWithAutomaticUpdatesOff) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  plot.SetAutomaticUpdates(false);
  plot.SetFrameVisibility(true);
  plot.SetFrameColor("red");
  char color[64] = "";
  // The setting is stored and readable at once; only the drawing waits for Update.
  plot.GetFrameColor(color);
  EXPECT_STREQ(color, "red");
  EXPECT_TRUE(itemsIn(sub("Frame"), "lines").empty());
  plot.Update();
  // One line for each side of the rectangular frame.
  EXPECT_EQ(itemsIn(sub("Frame"), "lines").size(), 4u);
  plot.SetFrameWeight(2);
  EXPECT_FLOAT_EQ(plot.GetFrameWeight(), 2);
}

TEST_F(BaseGraph, TitleTextsMoveAndKeepTheirEncoding) {
  ZPlot2D plot(m_host, ZGraphPlotPoints);
  // The buffer starts as "x" so that the check proves the getter writes an empty string when no
  // title is set.
  char title[64] = "x";
  plot.GetPlotTitle(title);
  EXPECT_STREQ(title, "");
  plot.SetPlotTitle("Größe");
  plot.GetPlotTitle(title);
  EXPECT_STREQ(title, "Größe");
  // The default place is half a unit above the top of the y axis: 4 + 0.5 = 4.5.
  EXPECT_TRUE(plot.GetPlotTitleLocation().Equal(ZPoint(0, 4.5f, 0), 1e-5f));
  // Moving the title must keep its text. The non-ASCII letters would reveal a change of encoding
  // on the way.
  plot.SetPlotTitleLocation(ZPoint(1, 2, 0));
  plot.GetPlotTitle(title);
  EXPECT_STREQ(title, "Größe");
  // A zero-terminated string of 16-bit units. 0x3a9 does not fit in one byte, so it survives the
  // move only if the title is kept as Unicode.
  unsigned short omega[] = {0x3a9, 0};
  plot.SetPlotUnicodeTitle(omega);
  plot.SetPlotTitleLocation(ZPoint(3, 2, 0));
  unsigned short back[8] = {};
  plot.GetPlotUnicodeTitle(back);
  EXPECT_EQ(back[0], 0x3a9);
  EXPECT_EQ(back[1], 0);
  EXPECT_TRUE(plot.GetPlotTitleLocation().Equal(ZPoint(3, 2, 0), 1e-5f));
}

}  // namespace
