// Collaboration between two peers: what one view sends, the other replays; hostile messages change
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "foundation/ZCamera.h"
#include "support/DecimalCommaLocale.h"
#include "support/PeerPair.h"
#include "zelvar/zc.h"

namespace {

// Each peer numbers its own objects, so a key from one side means nothing on the other. The tests
// go from a key to its shared ident and from there to the other side's key. B holds a counterpart
// only once a stream has been replayed there, so most tests start with buildA and EmitSegment.
class PeerTest : public zvtest::PeerPairTest {
 protected:
  // A's model: a segment "part" with a shell big enough for several stream pieces, and "lines".
  void buildA() {
    std::vector<float> pts;
    std::vector<int> faces;
    for (int i = 0; i < 2000; ++i) pts.insert(pts.end(), {float(i), float(i % 13), float(i % 5)});
    // Each face is its corner count followed by three point indices. The last start index is 1995,
    // which gives 666 triangles and 2664 entries; points 1998 and 1999 belong to no face.
    for (int i = 0; i + 2 < 2000; i += 3) faces.insert(faces.end(), {3, i, i + 1, i + 2});
    ZC_Open_Segment_By_Key(a.model->GetModelKey());
    part = ZC_Open_Segment("part");
    shell = ZC_Insert_Shell(2000, pts.data(), static_cast<int>(faces.size()), faces.data());
    ZC_Close_Segment();
    lines = ZC_Open_Segment("lines");
    line = ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Close_Segment();
    // Both child segments are closed by now, so the value lands on the model segment itself, where
    // the receiver's IsBRepGeometry is checked after the transfer.
    ZC_Set_User_Value(1);  // a boundary-representation model
    ZC_Close_Segment();
  }
  // Goes from A's key to the ident and on to B's key. An object missing from a table yields 0
  // there, as the deletion test shows, so look up B's key before deleting anything.
  long match(long keyOnA) const {
    return b.view->GetSharedKey()->GetKeyFromIdent(a.view->GetSharedKey()->GetIdentFromKey(keyOnA));
  }
  static std::string type(long key) { return typeOf(key); }
  static std::string path(long key) { return pathOf(key); }
  // The scene outside the drivers, by segment path and contents types, for before-and-after comparisons.
  static std::string dump() {
    std::string out;
    std::vector<std::string> tops;
    // The top-level segments are collected first, so that the deeper searches below run one after
    // another and not inside this one.
    ZC_Begin_Contents_Search("/", "segment");
    char t[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(t, &key))
      if (path(key) != "/driver") tops.push_back(path(key));
    ZC_End_Contents_Search();
    for (const std::string& top : tops) {
      // Segments add their path, other contents only their type. The text therefore shows objects
      // that were added, removed or moved between segments, but not changed coordinates,
      // attributes or cameras.
      ZC_Begin_Contents_Search((top + "/...").c_str(), "segment, geometry, include, style");
      while (ZC_Find_Contents(t, &key)) out += std::string(t) + (std::strcmp(t, "segment") ? "" : " " + path(key)) + "\n";
      ZC_End_Contents_Search();
    }
    return out;
  }
  // Keys on A's side, -1 until buildA has run; pass them through match before using them on B.
  long part = -1, shell = -1, lines = -1, line = -1;
};

TEST_F(PeerTest, EmitSegmentRebuildsTheModelWithTheSameIdents) {
  buildA();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  const auto sent = names(a);
  // At least two stream pieces and the closing camera message, which proves that the shell was
  // really split.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.back(), "Z_SET_CAMERA");
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], "Z_INSERT_ZSF_DATA");
  // The name and the dot with its blanks are 20 characters; the dot stands for the receiver's
  // model segment itself.
  EXPECT_EQ(a.sent[0].compare(0, 20, "Z_INSERT_ZSF_DATA . "), 0);
  EXPECT_TRUE(b.model->IsBRepGeometry());

  const auto onA = walk(a.model->GetModelKey()), onB = walk(b.model->GetModelKey());
  ASSERT_EQ(onA.size(), onB.size());
  // Entry 0 is the model segment, where the walk starts; the comparison covers what lies below it.
  for (std::size_t i = 1; i < onA.size(); ++i) {
    EXPECT_EQ(type(onA[i]), type(onB[i]));
    EXPECT_EQ(a.view->GetSharedKey()->GetIdentFromKey(onA[i]), b.view->GetSharedKey()->GetIdentFromKey(onB[i])) << i;
  }
  EXPECT_EQ(path(match(part)), path(b.model->GetModelKey()) + "/part");

  // Again without a reset: still named alike.
  a.view->EmitSegment(a.model->GetModelKey(), true);
  EXPECT_EQ(path(match(part)), path(b.model->GetModelKey()) + "/part");
  EXPECT_EQ(type(match(shell)), "shell");
  EXPECT_EQ(type(match(line)), "line");
  // Equal counters matter as much as equal idents: an object added later on both sides must get
  // the same number.
  EXPECT_EQ(a.view->GetSharedKey()->GetNextIdent(), b.view->GetSharedKey()->GetNextIdent());
}

TEST_F(PeerTest, ObjectMessagesReachTheMatchingObject) {
  buildA();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  a.sent.clear();

  a.selection->Select(shell, 0, nullptr, true);
  ASSERT_FALSE(a.sent.empty());
  // The key is read back from the selection instead of assuming that the selected item is the
  // shell.
  const long selected = a.selection->GetAt(0);
  EXPECT_EQ(a.sent.back(), "Z_SELECT_ENTITY 1 " + std::to_string(a.view->GetSharedKey()->GetIdentFromKey(selected)));
  EXPECT_TRUE(b.selection->IsSelected(match(selected)));
  a.selection->DeSelect(selected, 0, nullptr, true);
  EXPECT_FALSE(b.selection->IsSelected(match(selected)));

  {
    // Under this locale plain number formatting would write 1,5. The message is built inside the
    // block and must still carry 1.500000.
    zvtest::DecimalCommaLocale comma;
    ZC_Open_Segment_By_Key(part);
    ZC_Translate_Object(1.5f, 0, 0);
    ZC_Close_Segment();
    a.view->EmitSetModellingMatrixMessage(part);
  }
  EXPECT_NE(a.sent.back().find(" 1.500000 "), std::string::npos) << a.sent.back();
  float m[16] = {};
  ZC_Open_Segment_By_Key(match(part));
  ASSERT_TRUE(ZC_Show_Modelling_Matrix(m));
  ZC_Close_Segment();
  // Element 12 starts the fourth row of the matrix, which holds the translation in x.
  EXPECT_FLOAT_EQ(m[12], 1.5f);

  // Taken before the deletion, because afterwards the idents no longer lead to these keys.
  const long bPart = match(part), bShell = match(shell);
  const long shellIdent = a.view->GetSharedKey()->GetIdentFromKey(shell);
  // The message names the segment by its ident, so it goes out while the key still exists.
  // Deleting the segment also removes the shell inside it from both tables.
  a.view->EmitDeleteByKeyMessage(part);
  ZC_Delete_By_Key(part);
  EXPECT_EQ(a.sent.back().rfind("Z_DELETE_BY_KEY ", 0), 0u);
  EXPECT_EQ(a.view->GetSharedKey()->GetIdentFromKey(shell), 0);
  EXPECT_EQ(b.view->GetSharedKey()->GetKeyFromIdent(shellIdent), 0);
  char status[64] = "";
  ZC_Show_Key_Status(bPart, status);
  EXPECT_STREQ(status, "invalid");
  (void)bShell;

  a.view->Flush(true);
  EXPECT_EQ(names(a).back(), "Z_FLUSH_BASE_VIEW");
  EXPECT_EQ(walk(b.model->GetModelKey()).size(), walk(a.model->GetModelKey()).size());
  // The flush restarts the numbering on both sides; if only one restarted, later idents would name
  // different objects.
  EXPECT_EQ(a.view->GetSharedKey()->GetNextIdent(), 1);
  EXPECT_EQ(b.view->GetSharedKey()->GetNextIdent(), 1);
}

TEST_F(PeerTest, AttributeMessages) {
  a.view->SetWindowColor(ZPoint(1, 0, 0));
  // One colour fills both top and bottom, followed by the percentage of 100.
  EXPECT_EQ(a.sent.back(), "Z_SET_WINDOW_COLOR 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 100");
  ZPoint top, bottom;
  b.view->GetWindowColor(top, bottom);
  EXPECT_TRUE(top == ZPoint(1, 0, 0) && bottom == ZPoint(1, 0, 0));

  b.view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 2, 2, "orthographic");
  carrying = true;
  // The last field decides about the projection: 1 keeps the receiver's own, 0 takes the one in
  // the message. The length of 35 counts the text without a terminator.
  b.view->SetCameraFromMessage("0 0 9 0 0 0 0 1 0 3 3 perspective 1", 35);
  ZCamera c;
  b.view->GetCamera(&c);
  EXPECT_TRUE(c.position == ZPoint(0, 0, 9));
  EXPECT_EQ(std::string(c.projection).substr(0, 1), "o");  // the receiver's projection stays
  b.view->SetCameraFromMessage("0 0 7 0 0 0 0 1 0 3 3 perspective 0", 35);
  b.view->GetCamera(&c);
  EXPECT_TRUE(c.position == ZPoint(0, 0, 7));
  EXPECT_EQ(std::string(c.projection).substr(0, 1), "p");

  const int mode = b.view->GetRenderMode();
  b.view->SetRenderModeFromMessage("NoSuchMode", 10);
  EXPECT_EQ(b.view->GetRenderMode(), mode);
  b.view->SetRenderModeFromMessage("Wireframe", 9);
  EXPECT_EQ(b.view->GetRenderMode(), 1);
  EXPECT_TRUE(b.sent.empty());  // nothing replayed is sent back
}

// Messages that must leave B's tree as it was.
TEST_F(PeerTest, HostileMessagesChangeNothing) {
  buildA();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  b.sent.clear();
  ZCamera before;
  b.view->GetCamera(&before);
  const std::string tree = dump();
  const std::string longWord(200, 'p');
  const std::string big(10240, '1');
  // A valid stream, so that the messages using it can only be refused for their segment name.
  const std::string shellStream = a.sent[0].substr(std::strlen("Z_INSERT_ZSF_DATA . "));
  // In the names %2F is a slash, %3F a question mark, %27 a quote and + a blank, so +..%2Fx reads
  // as a blank followed by ../x. The second matrix has 15 numbers after its ident instead of 16.
  const std::vector<std::string> messages = {
      "Z_SET_CAMERA 0 0 9 0 0 0 0 1 0 3 3 " + longWord + " 0",
      "Z_SET_CAMERA 0 0 9 0 0 0 0 1 0 3 3 " + longWord.substr(0, 127) + "12 0",
      "Z_SET_CAMERA nan 0 9 0 0 0 0 1 0 3 3 perspective 0",
      "Z_SET_CAMERA 0 0 inf 0 0 0 0 1 0 3 3 perspective 0",
      "Z_SET_FONT_SIZE " + big,
      "Z_SET_FONT_SIZE 10, name = roman",
      "Z_SET_MODELLING_MATRIX 2 nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
      "Z_SET_MODELLING_MATRIX 2 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0",
      "Z_INSERT_ZSF_DATA %2Fdriver%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA .. " + shellStream,
      "Z_INSERT_ZSF_DATA ...",
      "Z_INSERT_ZSF_DATA %3Fstyle+library%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA a%2F..%2F..%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA a%2F%2Fb " + shellStream,
      "Z_INSERT_ZSF_DATA a%2Fb%2F " + shellStream,
      "Z_INSERT_ZSF_DATA a%2F...",
      "Z_INSERT_ZSF_DATA a%2F%27b%27 " + shellStream,
      "Z_INSERT_ZSF_DATA +.. " + shellStream,
      "Z_INSERT_ZSF_DATA +..%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA a%2F+..+%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA +%2Fdriver%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA +%3FInclude+Library%2Fx " + shellStream,
      "Z_INSERT_ZSF_DATA nosegment",
      "Z_DELETE_BY_KEY 999999",
      "Z_DELETE_BY_KEY -1",
  };
  for (const std::string& m : messages) {
    zvtest::ReplayPeerMessage(*b.view, m.data(), static_cast<unsigned int>(m.size()));
    EXPECT_EQ(dump(), tree) << m.substr(0, 60);
  }
  ZCamera after;
  b.view->GetCamera(&after);
  // The dump holds no camera, so the refused camera messages are checked here.
  EXPECT_TRUE(after.position == before.position);
  EXPECT_TRUE(b.sent.empty());
}

// A name with slashes travels encoded and lands at the same place below the receiver's model.
TEST_F(PeerTest, NestedSegmentNamesLandBelowTheModel) {
  ZC_Open_Segment_By_Key(a.model->GetModelKey());
  ZC_Open_Segment("lines");
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Delivery is off while the stream is recorded; otherwise B would already have the line directly
  // in its model before the nested name is tried.
  carrying = false;
  a.view->EmitSegment(a.model->GetModelKey(), true);
  ASSERT_EQ(names(a).front(), "Z_INSERT_ZSF_DATA");
  const std::string stream = a.sent[0].substr(std::strlen("Z_INSERT_ZSF_DATA . "));
  a.sent.clear();
  carrying = true;
  a.view->EmitZSFData("grp/part", stream.data(), static_cast<unsigned int>(stream.size()));
  ASSERT_EQ(a.sent.size(), 1u);
  EXPECT_EQ(a.sent[0].compare(0, 29, "Z_INSERT_ZSF_DATA grp%2Fpart "), 0);
  const std::string lines = path(b.model->GetModelKey()) + "/grp/part/lines";
  EXPECT_EQ(ZC_QShow_Existence(lines.c_str(), "geometry"), 1);
}

// Streams that would reach outside the receiving model end with an error and add nothing.
TEST_F(PeerTest, PeerStreamsStayInTheModel) {
  for (const char* outside : {"/other", "?Include Library/model_99", "/driver/image/x"}) {
    ZC_Open_Segment_By_Key(a.model->GetModelKey());
    // Drops the include of the previous round, so that each round tests one target.
    ZC_Flush_Contents(".", "includes");
    ZC_Include_Segment(outside);
    ZC_Close_Segment();
    // Taken after A's own include went in, since the dump covers both models; any difference then
    // comes from the replay.
    const std::string tree = dump();
    a.view->EmitSegment(a.model->GetModelKey(), true);
    EXPECT_EQ(dump(), tree) << outside;
  }
  // The include library itself (not another model) is a fair target.
  ZC_Open_Segment_By_Key(a.model->GetModelKey());
  ZC_Flush_Contents(".", "includes");
  ZC_Include_Segment("?Include Library/shared parts");
  ZC_Close_Segment();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  // The model segment and the include in it.
  EXPECT_EQ(walk(b.model->GetModelKey()).size(), 2u);
}

TEST_F(PeerTest, EveryCutOfARecordedMessageRunsClean) {
  buildA();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  a.selection->Select(shell, 0, nullptr, true);
  a.view->EmitSetModellingMatrixMessage(part);
  a.view->SetWindowColor(ZPoint(0, 1, 0));
  a.view->SetRenderMode(1);
  a.view->SetFontSize("12pt");
  carrying = false;
  const std::vector<std::string> recorded = a.sent;
  for (const std::string& m : recorded) {
    // Messages up to 600 bytes are cut at every length, longer ones at about 32 places: 6200 bytes
    // give a step of 200 and cuts at 0, 200 and so on to 6200.
    const std::size_t step = m.size() > 600 ? m.size() / 31 : 1;
    for (std::size_t n = 0; n <= m.size(); n += step) {
      const std::string cut = m.substr(0, n);
      zvtest::ReplayPeerMessage(*b.view, cut.data(), static_cast<unsigned int>(cut.size()));
    }
  }
  EXPECT_TRUE(b.sent.empty());
}

TEST_F(PeerTest, OverlongTextIsNotSentAndStreamNameIsFoundInsideTheData) {
  const std::size_t before = a.sent.size();
  a.view->SetFontSize(std::string(5000, '1').c_str());
  // The unchanged count also makes "before" the index of the first stream message further down.
  EXPECT_EQ(a.sent.size(), before);

  ZC_Open_Segment_By_Key(a.model->GetModelKey());
  ZC_Insert_Marker(1, 2, 3);
  ZC_Close_Segment();
  carrying = false;
  a.view->EmitSegment(a.model->GetModelKey(), true);
  const std::string stream = a.sent[before].substr(std::strlen("Z_INSERT_ZSF_DATA . "));
  const std::string data = "  nosegment " + stream;  // leading blanks before the name
  b.view->InsertZSFDataFromMessage(data.data(), static_cast<unsigned int>(data.size()));
  // The model segment and the marker: the name was found behind the blanks and the data after it
  // was read as a stream.
  EXPECT_EQ(walk(b.model->GetModelKey()).size(), 2u);
}

TEST_F(PeerTest, TableLeavesTheToolkitWithItsView) {
  buildA();
  a.view->EmitSegment(a.model->GetModelKey(), true);
  b.view->StartSharedKey();  // the old table goes; the model's toolkit must not number into it
  carrying = false;
  // Skips the 18 characters of the message name and its blank, leaving the dot and the stream.
  b.view->InsertZSFDataFromMessage(a.sent[0].data() + 18, static_cast<unsigned int>(a.sent[0].size() - 18));
  // There is no value to compare; the test passes by getting through the replay with the new
  // table.
  SUCCEED();
}

}  // namespace
