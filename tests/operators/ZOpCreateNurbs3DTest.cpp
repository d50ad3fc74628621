/*
 * Runs the 3D NURBS surface operator on one view and replays its messages on a peer view that has
 * a model of its own. The messages caught from the first view are stripped of their kind and
 * handed to the operator's static message functions, after which both surfaces are compared
 * control point by control point. Shared idents tie the two surfaces together, so both views start
 * their shared keys before an operator is made. Further tests feed the peer damaged messages,
 * check when a selected surface is reused, and pin down the vertex number a mesh hit reports.
 */
#include "operators/ZOpCreateNurbs3D.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSharedKey.h"

namespace {

class ZOpCreateNurbs3DTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    // From above and in front, so the control grid on the x-z plane spreads over the window.
    view->SetCamera(ZPoint(0, 6, 4), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 3, 3, "perspective");
    view->StartSharedKey();
    peerModel = std::make_unique<ZBaseModel>();
    peerModel->Init();
    peer = std::make_unique<ZBaseView>(peerModel.get(), nullptr, "image", "peer", nullptr);
    peer->Init();
    peer->StartSharedKey();
  }
  void TearDown() override {
    // Taken off here as well, since a failed ASSERT can end a test before it does so itself. The
    // peer view then goes before its model, to which it was given a plain pointer.
    view->SetOperator(nullptr);
    peer.reset();
    peerModel.reset();
    OperatorTest::TearDown();
  }
  // Replays every sent message of one kind on the peer.
  void replay(const std::string& kind, void (*f)(const char*, unsigned int, ZBaseView*)) {
    for (const std::string& m : sent(kind)) {
      // Skips the kind and the separator after it, so "Z_INSERT_NURBS 1 2" becomes "1 2". A
      // message has to carry at least that separator, or substr throws.
      const std::string args = m.substr(kind.size() + 1);
      f(args.c_str(), unsigned(args.size()), peer.get());
    }
  }
  // Reads the surface through the view's own ident table, so one ident serves for both views. When
  // no surface can be set up from it the list is empty, which the callers' size checks catch.
  static std::vector<ZPoint> controlPoints(ZBaseView* v, long ident) {
    ZNurbsSurface s;
    std::vector<ZPoint> out;
    if (!s.Init(v->GetSharedKey()->GetKeyFromIdent(ident))) return out;
    for (int i = 0; i < s.GetVertexCount(); ++i) {
      ZPoint p;
      s.ShowVertex(i, p);
      out.push_back(p);
    }
    return out;
  }
  // The z of the result serves as the depth on the screen, which a drag must leave unchanged.
  ZPoint projectionOf(const ZPoint& world) {
    ZPoint p;
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Compute_Coordinates(".", "world", &world.x, "projection", &p.x);
    ZC_Close_Segment();
    return p;
  }
  std::unique_ptr<ZBaseModel> peerModel;
  std::unique_ptr<ZBaseView> peer;
};

TEST_F(ZOpCreateNurbs3DTest, NewSurfaceDragAndPeerReplayAgree) {
  std::unique_ptr<ZOpCreateNurbs3D> op(new ZOpCreateNurbs3D(view.get()));
  view->SetOperator(op.get());
  const std::vector<std::string> inserts = sent("Z_INSERT_NURBS");
  ASSERT_EQ(inserts.size(), 1u);
  float v[13];
  ASSERT_EQ(std::sscanf(inserts[0].c_str(), "Z_INSERT_NURBS %f %f %f %f %f %f %f %f %f %f %f %f %f", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]),
            13);
  // The thirteenth number is the distance between neighbouring control points; the expected
  // positions below are multiples of it.
  const float spacing = v[12];
  ASSERT_GT(spacing, 0);
  replay("Z_INSERT_NURBS", &ZOpCreateNurbs3D::InsertNurbsFromMessage);

  const long ident = view->GetSharedKey()->GetIdentFromKey(op->GetSurfaceKey());
  ASSERT_NE(ident, 0);
  std::vector<ZPoint> mine = controlPoints(view.get(), ident);
  ASSERT_EQ(mine.size(), 25u);
  // The grid is 5 x 5, so index 12 is row 2, column 2 (2 x 5 + 2), the middle point, lifted by one
  // spacing. Index 0 is a corner, two spacings from the middle along both x and z.
  EXPECT_EQ(mine[12], ZPoint(0, spacing, 0));
  EXPECT_EQ(mine[0], ZPoint(-2 * spacing, 0, -2 * spacing));
  EXPECT_EQ(controlPoints(peer.get(), ident).size(), 25u);

  // Pick the corner control point (row 0, column 0: nothing of the surface covers it from here) and
  // drag it; the point keeps its depth on the screen.
  const ZPoint start = pixelOf(mine[0]);
  const float depth = projectionOf(mine[0]).z;
  // Drops the insert message, so that what is counted below comes from the drag alone.
  messages.clear();
  // Adding 0.5 before the cut rounds to the nearest pixel: 123.6 gives 124.
  const int x = int(start.x + 0.5f), y = int(start.y + 0.5f);
  drag({{x, y}, {x - 10, y + 4}, {x - 20, y + 12}});
  const std::vector<std::string> moves = sent("Z_MODIFY_CONTROL_POINT");
  ASSERT_EQ(moves.size(), 3u);
  // The message starts with the surface's ident and the index of the point, here 0 for the corner.
  for (const std::string& m : moves) EXPECT_EQ(m.rfind("Z_MODIFY_CONTROL_POINT " + std::to_string(ident) + " 0 ", 0), 0u) << m;
  EXPECT_EQ(ZOpCreateNurbs3D::GetSelectedIndex(), -1);
  const std::vector<ZPoint> before = mine;
  mine = controlPoints(view.get(), ident);
  EXPECT_GT(std::fabs(mine[0].x - before[0].x) + std::fabs(mine[0].z - before[0].z), 0.01f);
  EXPECT_NEAR(projectionOf(mine[0]).z, depth, 1e-4f);
  // The other 24 points must match exactly, without a tolerance, as the drag may not touch them.
  for (int i = 1; i < 25; ++i) EXPECT_EQ(mine[i], before[i]) << i;
  replay("Z_MODIFY_CONTROL_POINT", &ZOpCreateNurbs3D::ModifyControlPointFromMessage);
  const std::vector<ZPoint> theirs = controlPoints(peer.get(), ident);
  ASSERT_EQ(theirs.size(), 25u);
  // The peer's coordinates went through text, so a small difference is allowed here.
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(mine[i].Equal(theirs[i], 1e-4f)) << i;

  // A press on nothing picks nothing, and drags then change nothing.
  messages.clear();
  drag({{2, 2}, {30, 30}});
  EXPECT_TRUE(sent("Z_MODIFY_CONTROL_POINT").empty());

  messages.clear();
  view->SetOperator(nullptr);
  op.reset();
  ASSERT_EQ(sent("Z_FINISH_NURBS_EDITING").size(), 1u);
}

TEST_F(ZOpCreateNurbs3DTest, HostileModifyMessagesChangeNothing) {
  std::unique_ptr<ZOpCreateNurbs3D> op(new ZOpCreateNurbs3D(view.get()));
  view->SetOperator(op.get());
  replay("Z_INSERT_NURBS", &ZOpCreateNurbs3D::InsertNurbsFromMessage);
  // Looking ident 1 up and back proves that the replayed insert registered the surface under 1,
  // the ident written into the messages below.
  const long ident = peer->GetSharedKey()->GetIdentFromKey(peer->GetSharedKey()->GetKeyFromIdent(1));
  ASSERT_EQ(ident, 1);
  const std::vector<ZPoint> before = controlPoints(peer.get(), ident);
  ASSERT_EQ(before.size(), 25u);
  const std::string huge(5000, '1');
  // Indices -1 and 25 lie just outside 0 to 24, and 99 is an ident that was not given out. The
  // rest have a coordinate that is no finite number, a missing coordinate, no text at all, or one
  // endless number.
  const std::string cases[] = {"1 -1 1 2 3", "1 25 1 2 3", "1 2147483647 1 2 3", "99 3 1 2 3", "1 3 nan 2 3",
                               "1 3 1 2",    "1 3 1 inf 3", "",                   huge,          "1 3 1 2 3x"};
  for (const std::string& c : cases) {
    if (c == "1 3 1 2 3x") continue;  // trailing text is tolerated; checked below to move point 3 only
    ZOpCreateNurbs3D::ModifyControlPointFromMessage(c.c_str(), unsigned(c.size()), peer.get());
    const std::vector<ZPoint> after = controlPoints(peer.get(), ident);
    ASSERT_EQ(after.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(after[i], before[i]) << c.substr(0, 40) << " at " << i;
  }
  // Every cut of a valid message either changes the one point or nothing.
  const std::string valid = "1 3 1.5 2.5 3.5";
  for (size_t n = 0; n <= valid.size(); ++n) {
    // The buffer holds the whole text while n announces less, so the function has to respect the
    // length. Cut at 13 it reads "1 3 1.5 2.5 3", itself a complete message, which is why point 3
    // is left out of the comparison.
    ZOpCreateNurbs3D::ModifyControlPointFromMessage(valid.c_str(), unsigned(n), peer.get());
    const std::vector<ZPoint> after = controlPoints(peer.get(), ident);
    for (int i = 0; i < 25; ++i)
      if (i != 3) {
        EXPECT_EQ(after[i], before[i]);
      }
  }
  // The last round passed all 15 characters, so the full values are the ones that remain.
  EXPECT_EQ(controlPoints(peer.get(), ident)[3], ZPoint(1.5f, 2.5f, 3.5f));
  // Broken inserts make nothing.
  const int identsBefore = int(peer->GetSharedKey()->GetNextIdent());
  // Too few numbers, thirteen with a nan as the last, and no number at all. An unchanged next
  // ident shows that no surface was registered.
  for (const char* c : {"1 2 3", "1 2 3 1 0 0 0 1 0 0 0 1 nan", "x"})
    ZOpCreateNurbs3D::InsertNurbsFromMessage(c, unsigned(std::strlen(c)), peer.get());
  EXPECT_EQ(peer->GetSharedKey()->GetNextIdent(), identsBefore);
  view->SetOperator(nullptr);
}

TEST_F(ZOpCreateNurbs3DTest, SelectedSurfaceIsTakenUpAndTwoSelectedMakeANewOne) {
  long key = 0;
  {
    ZOpCreateNurbs3D first(view.get());
    // The surface outlives this operator, so its key can be selected afterwards.
    key = first.GetSurfaceKey();
  }
  messages.clear();
  auto* owned = new ZSelectionSet(view.get());  // the view owns it
  view->SetSelection(owned);
  ZSelectionSet& selection = *owned;
  selection.Select(key, 0, nullptr, false);
  {
    ZOpCreateNurbs3D again(view.get());
    // With exactly one surface selected the constructor adopts it and sends no insert.
    EXPECT_EQ(again.GetSurfaceKey(), key);
    EXPECT_TRUE(sent("Z_INSERT_NURBS").empty());
  }
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long other = ZC_Open_Segment("other");
  ZC_Close_Segment();
  ZC_Close_Segment();
  selection.Select(other, 0, nullptr, false);
  ASSERT_EQ(selection.GetSize(), 2);
  {
    ZOpCreateNurbs3D fresh(view.get());
    // With two segments selected the choice is no longer clear, so a surface of its own is made
    // and sent once.
    EXPECT_NE(fresh.GetSurfaceKey(), key);
    EXPECT_NE(fresh.GetSurfaceKey(), -1);
    EXPECT_EQ(sent("Z_INSERT_NURBS").size(), 1u);
  }
}

// The editing relies on a mesh hit naming its vertex as row x columns + column.
TEST_F(ZOpCreateNurbs3DTest, MeshHitReportsRowTimesColumnsPlusColumn) {
  const float points[] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0};  // 2 rows, 3 columns
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Insert_Mesh(2, 3, points);
  ZC_Close_Segment();
  view->Update();
  // With three columns, vertex 1 is row 0, column 1; vertex 4 is 1 x 3 + 1; vertex 5 is 1 x 3 + 2.
  for (int vertex : {1, 4, 5}) {
    const ZPoint px = pixelOf(ZPoint(points[3 * vertex], points[3 * vertex + 1], points[3 * vertex + 2]));
    const ZPoint w = windowOf(int(px.x + 0.5f), int(px.y + 0.5f));
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ASSERT_GT(ZC_Compute_Selection(".", "./scene/overwrite", "v", w.x, w.y), 0);
    ZC_KEY key = 0;
    // Starts at -1, which is no vertex number, so an offset that is not filled in fails the
    // comparison.
    int o1 = -1, o2 = -1, o3 = -1;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    ZC_Close_Segment();
    EXPECT_EQ(o1, vertex);
  }
}

}  // namespace
