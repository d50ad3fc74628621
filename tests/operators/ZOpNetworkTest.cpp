/*
 * Drives the network operator with mouse input and reads the result back from the segments it
 * builds. Clicks place nodes, right drags join two nodes with a labelled line, and left drags move
 * a node together with its lines. Positions are given in pixels and compared in world space
 * through the same event mapping the operator's input uses. Several tests start from a star of
 * four nodes, then move its centre, damage its stored connection records, or write it to a file
 * and carry on after reading it.
 */
#include "operators/ZOpNetwork.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "io/ZIOHandler.h"
#include "support/DecimalCommaLocale.h"
#include "support/TempDir.h"

namespace {

struct Line {
  long key;
  ZPoint a, b;
  std::string label;
};

class ZOpNetworkTest : public zvtest::OperatorTest {
 protected:
  // The view drops its pointer before the operator is freed, and the operator goes before the base
  // class tears down the view it was built on.
  void TearDown() override {
    view->SetOperator(nullptr);
    op.reset();
    OperatorTest::TearDown();
  }
  void install() {
    op = std::make_unique<ZOpNetwork>(view.get());
    view->SetOperator(op.get());
  }
  void rightDrag(ZPoint from, ZPoint to) {
    press(int(from.x), int(from.y), 0, Right);
    move(int(to.x), int(to.y), kRight);
    release(int(to.x), int(to.y), 0, Right);
  }
  ZPoint worldAt(int x, int y) {
    ZEventInfo e(view.get());
    e.SetPoint(10, x, y, 0);
    return e.GetMouseWorldPos();
  }
  // The node's position, or nothing when the key names no node.
  bool nodeAt(long node, ZPoint& p) {
    float m[16];
    // Node keys are small numbers such as 1 that are looked up within the nodes segment, so it has
    // to be open for the call.
    ZC_Open_Segment_By_Key(op->GetNodesKey());
    const int found = ZC_Show_Modelling_Matrix_By_Key(node, m);
    ZC_Close_Segment();
    p = ZPoint(m[12], m[13], m[14]);
    return found == 1;
  }
  // Lines with the label text found at their middle.
  std::vector<Line> lines() {
    std::vector<Line> out;
    ZC_Open_Segment_By_Key(op->GetNetworkKey());
    char type[64];
    long key;
    std::vector<std::pair<ZPoint, std::string>> texts;
    ZC_Begin_Contents_Search(".", "text");
    while (ZC_Find_Contents(type, &key)) {
      ZPoint p;
      char text[256] = "";
      ZC_Show_Text(key, &p.x, &p.y, &p.z, text);
      texts.emplace_back(p, text);
    }
    ZC_End_Contents_Search();
    ZC_Begin_Contents_Search(".", "lines");
    while (ZC_Find_Contents(type, &key)) {
      Line l{key, {}, {}, ""};
      ZC_Show_Line(key, &l.a.x, &l.a.y, &l.a.z, &l.b.x, &l.b.y, &l.b.z);
      // A label is matched to its line by place alone: a line from (0, 0, 0) to (2, 0, 0) takes
      // the text found at (1, 0, 0). Without such a text the label stays empty.
      const ZPoint mid((l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2, (l.a.z + l.b.z) / 2);
      for (const auto& t : texts)
        if (t.first.Equal(mid, 1e-4f)) l.label = t.second;
      out.push_back(l);
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return out;
  }
  static std::string lengthLabel(const ZPoint& a, const ZPoint& b) {
    char text[64];
    ZOpNetwork::FormatLength(length(ZPoint(b.x - a.x, b.y - a.y, b.z - a.z)), text, int(sizeof text));
    return text;
  }
  // The order of a line's ends does not matter, so both are tried.
  static bool ends(const Line& l, const ZPoint& p, const ZPoint& q) {
    return (l.a.Equal(p, 1e-4f) && l.b.Equal(q, 1e-4f)) || (l.a.Equal(q, 1e-4f) && l.b.Equal(p, 1e-4f));
  }
  // A star: node 1 in the middle, joined by right drags to three nodes around it.
  void buildStar() {
    install();
    // Keys follow the order of the clicks: kStar[0] becomes node 1 and kStar[3] node 4. The tests
    // rely on these numbers.
    for (const auto& p : kStar) click(int(p.x), int(p.y));
    for (int i = 1; i < 4; ++i) rightDrag(kStar[0], kStar[i]);
  }
  static const ZPoint kStar[4];

  std::unique_ptr<ZOpNetwork> op;
};

const ZPoint ZOpNetworkTest::kStar[4] = {ZPoint(320, 240, 0), ZPoint(120, 240, 0), ZPoint(320, 60, 0),
                                         ZPoint(520, 400, 0)};

TEST_F(ZOpNetworkTest, LengthsAreLabelledInFeetAndInches) {
  // Under a locale that writes decimals with a comma, the labels must still come out with a point.
  zvtest::DecimalCommaLocale comma;
  const struct {
    // Whole feet are split off and the rest is turned into inches: 3.25 gives 3 feet and 0.25 * 12
    // = 3.0 inches.
    float length;
    const char* label;
  } cases[] = {{3.25f, "3' 3.0\""}, {0.5f, "0' 6.0\""}, {12, "12' 0.0\""}};
  for (const auto& c : cases) {
    char text[64];
    ZOpNetwork::FormatLength(c.length, text, int(sizeof text));
    EXPECT_STREQ(text, c.label);
  }
}

TEST_F(ZOpNetworkTest, ClicksMakeNodesAndRightDragsJoinThem) {
  install();
  click(100, 100);
  ZPoint first;
  ASSERT_TRUE(nodeAt(1, first));
  EXPECT_TRUE(first.Equal(worldAt(100, 100), 1e-4f));
  click(500, 300);
  ZPoint second;
  ASSERT_TRUE(nodeAt(2, second));
  // A click on a node makes none.
  click(500, 300);
  ZPoint none;
  EXPECT_FALSE(nodeAt(3, none));

  rightDrag(ZPoint(100, 100, 0), ZPoint(500, 300, 0));
  std::vector<Line> made = lines();
  ASSERT_EQ(made.size(), 1u);
  // Nodes and lines draw on the same run of keys: after nodes 1 and 2 the first line gets 3.
  EXPECT_EQ(made[0].key, 3);
  EXPECT_TRUE(ends(made[0], first, second));
  EXPECT_EQ(made[0].label, lengthLabel(first, second));

  // Released on nothing, or started on nothing: no line, no label.
  rightDrag(ZPoint(100, 100, 0), ZPoint(300, 450, 0));
  rightDrag(ZPoint(300, 450, 0), ZPoint(500, 300, 0));
  made = lines();
  ASSERT_EQ(made.size(), 1u);
  ZC_Open_Segment_By_Key(op->GetNetworkKey());
  // One text is left, the label of the first line, so the two failed drags added none.
  EXPECT_EQ(ZC_QShow_Existence(".", "text"), 1);
  ZC_Close_Segment();
}

TEST_F(ZOpNetworkTest, DraggingANodeRelaysEveryLine) {
  buildStar();
  ASSERT_EQ(lines().size(), 3u);
  drag({{320, 240}, {300, 200}, {280, 180}});
  ZPoint centre, other;
  ASSERT_TRUE(nodeAt(1, centre));
  EXPECT_TRUE(centre.Equal(worldAt(280, 180), 1e-3f));
  const std::vector<Line> after = lines();
  ASSERT_EQ(after.size(), 3u);
  for (long node = 2; node <= 4; ++node) {
    ASSERT_TRUE(nodeAt(node, other));
    // Each outer node must be joined to the moved centre by exactly one line, with its label
    // rewritten for the new length.
    int found = 0;
    for (const Line& l : after)
      if (ends(l, centre, other)) {
        ++found;
        EXPECT_EQ(l.label, lengthLabel(centre, other));
      }
    EXPECT_EQ(found, 1) << node;
  }
}

TEST_F(ZOpNetworkTest, DamagedConnectionRecordsAreSkipped) {
  buildStar();
  std::vector<Line> before = lines();
  ASSERT_EQ(before.size(), 3u);
  // The count says 1,000 over three records, one record is short, one names a deleted line.
  ZC_Open_Segment_By_Key(op->GetNodesKey());
  ZC_Open_Segment_By_Key(1);
  // The count is stored with its highest byte first: 0x03 * 256 + 0xe8 is 768 + 232 = 1000.
  unsigned char count[8] = {0, 0, 0, 0, 0, 0, 0x03, 0xe8};
  ZC_Set_User_Data(-103, count, 8);
  // Record 1 belongs to the second line and is cut to five bytes; the first is left whole, and the
  // third will name the line deleted below.
  ZC_Set_User_Data(1, count, 5);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(op->GetNetworkKey());
  ZC_Delete_By_Key(before[2].key);
  ZC_Close_Segment();
  drag({{320, 240}, {330, 250}});
  ZPoint centre, other;
  ASSERT_TRUE(nodeAt(1, centre));
  const std::vector<Line> after = lines();
  ASSERT_EQ(after.size(), 2u);
  // Only the first record is whole: its line follows, the line of the short record stays put.
  ASSERT_TRUE(nodeAt(2, other));
  EXPECT_TRUE(ends(after[0], centre, other));
  EXPECT_TRUE(after[1].a.Equal(before[1].a, 1e-5f) && after[1].b.Equal(before[1].b, 1e-5f));
}

TEST_F(ZOpNetworkTest, ReadBackNetworkContinuesItsKeys) {
  buildStar();
  unsigned char counter[8] = {};
  ZC_Open_Segment_By_Key(op->GetNetworkKey());
  ASSERT_EQ(ZC_Show_One_User_Data(-100, counter, 8), 8);
  ZC_Close_Segment();
  long next = 0;
  // The highest byte comes first, so bytes ending in 1, 2 give 1 * 256 + 2 = 258.
  for (unsigned char b : counter) next = next * 256 + b;
  // The stored value is one above the key handed out next, which is the one the click after
  // reading must receive.
  --next;
  // Four nodes, three lines and three labels make ten items, so the next key has to lie above 10.
  ASSERT_GT(next, 10);
  zvtest::TempDir dir;
  const std::string file = dir.file("network.zsf");
  ASSERT_EQ(OutputOK, model->WriteWithOptions(file.c_str(), view.get(), nullptr));
  // The operator is taken away before the model is emptied, so none is installed while its
  // segments vanish.
  view->SetOperator(nullptr);
  op.reset();

  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  ASSERT_EQ(InputOK, model->Read(file.c_str(), view.get()));
  // The camera is set again after the read because the pixel positions below must map to the same
  // world points as before.
  view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
  // The new operator has to take up the network it finds in the model and go on from its counter
  // instead of starting at 1.
  install();
  click(600, 60);
  ZPoint p;
  EXPECT_TRUE(nodeAt(next, p));
  EXPECT_TRUE(p.Equal(worldAt(600, 60), 1e-4f));
  // The read-back star is edited as before.
  drag({{320, 240}, {300, 220}});
  ZPoint centre, other;
  ASSERT_TRUE(nodeAt(1, centre));
  ASSERT_TRUE(nodeAt(2, other));
  int found = 0;
  for (const Line& l : lines()) found += ends(l, centre, other);
  EXPECT_EQ(found, 1);
}

}  // namespace
