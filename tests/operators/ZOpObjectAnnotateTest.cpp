/*
 * Drives the annotation operator with pointer and key events, then checks the label it leaves
 * under the picked box, the message it sends, and what a second view with a model of its own makes
 * of that message. Both sides register one box with their shared keys, so the ident in a message
 * from one finds the matching box on the other. A label takes a pick, a leader move and a second
 * click to fix the text point; typed characters follow until Return (13) stores it. The tests read
 * labels back from the segment database, and replay feeds a sent message to the peer.
 */
#include "operators/ZOpObjectAnnotate.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSharedKey.h"
#include "rendering/ZImManager.h"
#include "utility/ZUtility.h"

namespace {

// One text found under a segment. The line count and callback belong to the whole "text"
// subsegment, so labels that share it report the same values.
struct Label {
  std::string text;
  ZPoint at;
  int lines = 0;
  std::string callback;
};

class ZOpObjectAnnotateTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    view->StartSharedKey();
    box = insertBox(model->GetModelKey(), "box", 0);
    // This is the first association after StartSharedKey, and the peer below does the same with
    // its own box. The two boxes therefore get equal idents, which the first test expects to be 1.
    view->GetSharedKey()->AssociateKey(box);
    peerModel = std::make_unique<ZBaseModel>();
    peerModel->Init();
    peer = std::make_unique<ZBaseView>(peerModel.get(), nullptr, "image", "peer", nullptr);
    peer->Init();
    peer->StartSharedKey();
    peerBox = insertBox(peerModel->GetModelKey(), "box", 0);
    peer->GetSharedKey()->AssociateKey(peerBox);
  }
  // The view lets go of the operator before it is destroyed, and the peer view goes before the
  // model it was built on.
  void TearDown() override {
    view->SetOperator(nullptr);
    op.reset();
    peer.reset();
    peerModel.reset();
    OperatorTest::TearDown();
  }
  // A unit box in its own segment, moved along x so that object and world coordinates differ.
  static long insertBox(long modelKey, const char* name, float x) {
    ZC_Open_Segment_By_Key(modelKey);
    const long key = ZC_Open_Segment(name);
    // The fixed 0.25 in y keeps object and world coordinates apart even for the fixture's box,
    // whose x is 0.
    ZC_Translate_Object(x, 0.25f, 0);
    const ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
    ZUtility::InsertBox(&a, &b);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  static std::vector<Label> labels(long segment) {
    std::vector<Label> out;
    ZC_Open_Segment_By_Key(segment);
    // Opening a segment that does not exist creates it, as insertBox relies on, so the query comes
    // first and a box without labels stays unchanged.
    if (ZC_QShow_Existence("text", "self") > 0) {
      ZC_Open_Segment("text");
      char type[64];
      long key;
      int lines = 0;
      ZC_Begin_Contents_Search(".", "lines");
      while (ZC_Find_Contents(type, &key)) ++lines;
      ZC_End_Contents_Search();
      char callback[4096] = "";
      ZImManager::GetCurrentZImManager()->ShowCallback("draw 3d polyline", callback);
      ZC_Begin_Contents_Search(".", "text");
      while (ZC_Find_Contents(type, &key)) {
        Label l;
        char text[4096] = "";
        ZC_Show_Text(key, &l.at.x, &l.at.y, &l.at.z, text);
        l.text = text;
        l.lines = lines;
        l.callback = callback;
        out.push_back(l);
      }
      ZC_End_Contents_Search();
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
    return out;
  }
  // Where the view puts a pointer event at a pixel.
  static ZPoint worldAt(ZBaseView* v, int x, int y) {
    ZEventInfo e(v);
    e.SetPoint(10, x, y, 0);
    return e.GetMouseWorldPos();
  }
  void type(const char* text) {
    // The cast keeps characters above 127 from turning into negative key codes.
    for (const char* c = text; *c; ++c) key(static_cast<unsigned char>(*c));
  }
  // Pick at the box's middle, leader to (400, 180), fix the text there.
  void placeLabel() {
    // The box is raised by 0.25 and reaches 0.5 towards the viewer, so this is the middle of its
    // front face. Adding 0.5 before the cut to int rounds to the nearest pixel.
    const ZPoint middle = pixelOf(ZPoint(0, 0.25f, 0.5f));
    click(int(middle.x + 0.5f), int(middle.y + 0.5f));
    move(400, 180);
    click(400, 180);
  }
  void install() {
    op = std::make_unique<ZOpObjectAnnotate>(view.get());
    view->SetOperator(op.get());
  }
  void replay(const std::string& message) {
    // The entry point takes only the arguments, so the message name and the space after it are cut
    // off.
    const std::string args = message.substr(std::strlen("Z_ANNOTATE_OBJECT "));
    ZOpObjectAnnotate::AnnotateObjectFromMessage(peer.get(), args.c_str(), unsigned(args.size()));
  }

  long box = -1, peerBox = -1;
  std::unique_ptr<ZOpObjectAnnotate> op;
  std::unique_ptr<ZBaseModel> peerModel;
  std::unique_ptr<ZBaseView> peer;
};

TEST_F(ZOpObjectAnnotateTest, TypedLabelIsStoredSentAndReplayed) {
  install();
  placeLabel();
  EXPECT_TRUE(op->AwaitingText());
  type("a b");
  EXPECT_STREQ(op->GetText(), "a b");
  key(13);
  EXPECT_FALSE(op->AwaitingText());

  const std::vector<Label> mine = labels(box);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].text, "a b");
  EXPECT_EQ(mine[0].lines, 1);
  EXPECT_EQ(mine[0].callback, "ZImUtility_draw_annotation_lines");
  // Object coordinates of the box's segment, at the anchor's depth (the box's front face).
  EXPECT_NEAR(mine[0].at.z, 0.5f, 1e-3f);
  const ZPoint w = worldAt(view.get(), 400, 180);
  EXPECT_NEAR(mine[0].at.x, w.x, 1e-3f);
  // The box's segment is raised by 0.25, so that much is added to the object y to get world y. Its
  // x is 0, so x compares directly.
  EXPECT_NEAR(mine[0].at.y + 0.25f, w.y, 1e-3f);

  const std::vector<std::string> sentLabels = sent("Z_ANNOTATE_OBJECT");
  ASSERT_EQ(sentLabels.size(), 1u);
  char ident[16] = "", text[64] = "";
  // %s stops at white space, so the typed "a b" arrives as one field only because its space
  // travels as a plus sign. The widths 15 and 63 leave room for the terminator.
  ASSERT_EQ(std::sscanf(sentLabels[0].c_str(), "Z_ANNOTATE_OBJECT %15s %63s", ident, text), 2);
  EXPECT_STREQ(ident, "1");
  EXPECT_STREQ(text, "a+b");
  replay(sentLabels[0]);
  const std::vector<Label> theirs = labels(peerBox);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].text, "a b");
  EXPECT_EQ(theirs[0].callback, "ZImUtility_draw_annotation_lines");
  EXPECT_TRUE(theirs[0].at.Equal(mine[0].at, 1e-4f));

  // Return with nothing typed, or with the typing taken back, stores and sends nothing.
  messages.clear();
  placeLabel();
  key(13);
  placeLabel();
  type("x");
  key(8);
  // The second backspace meets an already empty text, which must be harmless.
  key(8);
  key(13);
  EXPECT_EQ(labels(box).size(), 1u);
  EXPECT_TRUE(sent("Z_ANNOTATE_OBJECT").empty());
}

TEST_F(ZOpObjectAnnotateTest, LabelsOfTwoViewsLandOnTheirOwnObjects) {
  const long left = insertBox(model->GetModelKey(), "left", -1.5f);
  const long right = insertBox(model->GetModelKey(), "right", 1.5f);
  unsigned char window2 = 0;
  // The window is registered before the view is built on it, and the call with size 0 by 0 comes
  // only after the block has destroyed that view.
  ZCX_Register_Window(&window2, kWidth, kHeight);
  {
    ZBaseView second(model.get(), nullptr, "image", "second", &window2);
    second.Init();
    second.SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "perspective");
    // A non-zero character makes a key event and the type, pixel and flags are ignored; otherwise
    // a pointer event of the given type is sent: 1 press, 2 release, 10 move.
    auto send = [&](ZBaseView* v, int type, const ZPoint& pixel, unsigned flags, unsigned character = 0) {
      ZEventInfo e(v);
      if (character)
        e.SetKey(15, character, 1, 0);
      else
        e.SetPoint(type, int(pixel.x + 0.5f), int(pixel.y + 0.5f), flags);
      v->InjectEvent(e);
    };
    auto label = [&](ZBaseView* v, const ZPoint& object, const ZPoint& textAt) {
      send(v, 1, pixelOf(object), kLeft);
      send(v, 2, pixelOf(object), 0);
      send(v, 10, pixelOf(textAt), 0);
      send(v, 1, pixelOf(textAt), kLeft);
      send(v, 2, pixelOf(textAt), 0);
    };
    install();
    ZOpObjectAnnotate other(&second);
    second.SetOperator(&other);
    label(view.get(), ZPoint(-1.5f, 0.25f, 0.5f), ZPoint(-1.5f, 1.0f, 0));
    label(&second, ZPoint(1.5f, 0.25f, 0.5f), ZPoint(1.5f, 1.0f, 0));
    // Both operators are waiting for text by now, and the keys arrive in the opposite order to the
    // clicks. Text or anchors shared between them would show up as swapped or missing letters.
    send(&second, 15, ZPoint(), 0, 'R');
    send(&second, 15, ZPoint(), 0, 13);
    send(view.get(), 15, ZPoint(), 0, 'L');
    send(view.get(), 15, ZPoint(), 0, 13);
    // The operator is declared after the view, so it is destroyed first at the end of the block;
    // the view must drop its pointer before that.
    second.SetOperator(nullptr);
  }
  ZCX_Register_Window(&window2, 0, 0);
  const std::vector<Label> l = labels(left), r = labels(right);
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(l[0].text, "L");
  EXPECT_EQ(r[0].text, "R");
  // Each in its own box's coordinates, at the depth of its own anchor.
  const ZPoint pl = pixelOf(ZPoint(-1.5f, 1.0f, 0)), pr = pixelOf(ZPoint(1.5f, 1.0f, 0));
  const ZPoint wl = worldAt(view.get(), int(pl.x + 0.5f), int(pl.y + 0.5f));
  const ZPoint wr = worldAt(view.get(), int(pr.x + 0.5f), int(pr.y + 0.5f));
  // The left box sits at (-1.5, 0.25), so object x is world x + 1.5 and object y is world y -
  // 0.25; z is the 0.5 of the front face. For the right box the x offset changes sign.
  EXPECT_TRUE(l[0].at.Equal(ZPoint(wl.x + 1.5f, wl.y - 0.25f, 0.5f), 1e-3f)) << l[0].at.x << " " << l[0].at.y;
  EXPECT_TRUE(r[0].at.Equal(ZPoint(wr.x - 1.5f, wr.y - 0.25f, 0.5f), 1e-3f)) << r[0].at.x << " " << r[0].at.y;
}

TEST_F(ZOpObjectAnnotateTest, LabelGoesToTheGeometrysOwnSegmentThroughReferences) {
  ZC_Open_Segment_By_Key(box);
  // With its own geometry gone, the only thing to pick in the box's segment is the reference added
  // below, which the segment's matrix puts in the same place.
  ZC_Flush_Contents(".", "geometry");
  ZC_Close_Segment();
  ZC_Open_Segment("?Include Library/parts");
  const long part = ZC_Open_Segment("cube");
  const ZPoint a(-0.5f, -0.5f, -0.5f), b(0.5f, 0.5f, 0.5f);
  const long cube = ZUtility::InsertBox(&a, &b);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(box);
  ZC_Reference_Geometry_By_Key(cube);
  ZC_Close_Segment();
  install();
  placeLabel();
  type("r");
  key(13);
  EXPECT_EQ(labels(part).size(), 1u);
}

TEST_F(ZOpObjectAnnotateTest, HostilePeerMessagesChangeNothing) {
  const std::string valid = "1 a%20b 0.5 0.25 0.5 1 1 0.5";
  // In turn: an ident the peer has not associated, a nan, one number too few, an infinity, an
  // ident that is no number, nothing at all, one endless number, and a text too long to accept.
  const std::string cases[] = {"2 a 0 0 0 1 1 1",   "1 a nan 0 0 1 1 1", "1 a 0 0 0 1 1",     "1 a 0 0 0 1 1 inf",
                               "x a 0 0 0 1 1 1",   "",                  std::string(5000, '1'),
                               "1 " + std::string(4090, 'a') + " 0 0 0 1 1 1"};
  for (const std::string& c : cases) {
    ZOpObjectAnnotate::AnnotateObjectFromMessage(peer.get(), c.c_str(), unsigned(c.size()));
    EXPECT_TRUE(labels(peerBox).empty()) << c.substr(0, 40);
  }
  // A long text that fits is taken whole.
  const std::string longText = "1 " + std::string(3000, 'a') + " 0 0 0 1 1 1";
  ZOpObjectAnnotate::AnnotateObjectFromMessage(peer.get(), longText.c_str(), unsigned(longText.size()));
  ASSERT_EQ(labels(peerBox).size(), 1u);
  EXPECT_EQ(labels(peerBox)[0].text.size(), 3000u);
  // Every cut of a valid message stores the whole text or nothing; only cuts inside the last number
  // still hold every field.
  for (size_t n = 1; n <= valid.size(); ++n)
    ZOpObjectAnnotate::AnnotateObjectFromMessage(peer.get(), valid.c_str(), unsigned(n));
  const std::vector<Label> after = labels(peerBox);
  // One long label from above, plus the cuts that end in "0", "0." and "0.5". The long one has
  // index 0, so the loop starts at 1.
  ASSERT_EQ(after.size(), 4u);
  for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i].text, "a b");
}

}  // namespace
