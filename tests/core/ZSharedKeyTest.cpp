// The table of shared-key idents and its numbering stream handlers.
#include "core/ZSharedKey.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/GraphicsTest.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

class SharedKeyTest : public zvtest::GraphicsTest {};

TEST_F(SharedKeyTest, AssociationsCountFromOneAndNeverReuseAnIdent) {
  ZSharedKey table;  // usable before any reset
  EXPECT_EQ(table.GetIdentFromKey(5), 0);
  table.Reset();
  EXPECT_EQ(table.AssociateKey(100), 1);
  EXPECT_EQ(table.AssociateKey(200), 2);
  // A key already in the table and a negative key both get 0 and use up no number: after 1 and 2
  // the next success is still 3.
  EXPECT_EQ(table.AssociateKey(100), 0);
  EXPECT_EQ(table.AssociateKey(-1), 0);
  EXPECT_EQ(table.GetKeyFromIdent(2), 200);
  EXPECT_TRUE(table.DisAssociateKey(100));
  EXPECT_FALSE(table.DisAssociateKey(100));
  EXPECT_EQ(table.GetKeyFromIdent(1), 0);
  // 100 held ident 1 before, yet it comes back as 3, so an ident noted down earlier cannot come to
  // mean a different object until Reset restarts the count at 1.
  EXPECT_EQ(table.AssociateKey(100), 3);
  table.Reset();
  EXPECT_EQ(table.GetIdentFromKey(100), 0);
  EXPECT_EQ(table.AssociateKey(200), 1);
}

// Where AssociateKey refuses a mapped key with 0, TakeIdent moves the count on with each call: -1,
// 7, 7 give 1, 2, 3. Skipping a number for a record without a usable key would shift the idents of
// the records after it.
TEST_F(SharedKeyTest, TakeIdentConsumesOneIdentPerRecord) {
  ZSharedKey table;
  EXPECT_EQ(table.TakeIdent(-1), 1);  // no single key: counted, not mapped
  EXPECT_EQ(table.GetKeyFromIdent(1), 0);
  EXPECT_EQ(table.TakeIdent(7), 2);
  EXPECT_EQ(table.TakeIdent(7), 3);  // renumbered: the old ident goes
  EXPECT_EQ(table.GetKeyFromIdent(2), 0);
  EXPECT_EQ(table.GetKeyFromIdent(3), 7);
}

TEST_F(SharedKeyTest, OpenSegmentIsNumberedFirstThenItsContentsInSearchOrder) {
  const long top = ZC_Open_Segment("/top");
  const long child = ZC_Open_Segment("child");
  const float pts[] = {0, 0, 0, 1, 0, 0};
  const long line = ZC_Insert_Line(pts[0], pts[1], pts[2], pts[3], pts[4], pts[5]);
  ZC_Close_Segment();
  ZSharedKey table;
  // With nullptr the call works on the segment that is open, so /top must still be open here. It
  // takes 1 before its contents are searched.
  table.AssociateKeysInSegment(nullptr);
  ZC_Close_Segment();
  EXPECT_EQ(table.GetIdentFromKey(top), 1);
  EXPECT_NE(table.GetIdentFromKey(child), 0);
  EXPECT_NE(table.GetIdentFromKey(line), 0);
  EXPECT_LT(table.GetIdentFromKey(child), table.GetIdentFromKey(line));
  ZC_Open_Segment_By_Key(child);
  table.DisAssociateKeysInSegment(nullptr);
  ZC_Close_Segment();
  EXPECT_EQ(table.GetIdentFromKey(top), 1);
  EXPECT_EQ(table.GetIdentFromKey(child), 0);
  EXPECT_EQ(table.GetIdentFromKey(line), 0);
}

// Writes the segment in pieces of the given size through a toolkit numbered by the table.
std::vector<char> writeNumbered(long segment, ZSharedKey& table, int piece) {
  ZStreamFileToolkit tk;
  table.SetupStreamToolkit(&tk);
  std::vector<char> out, buf(static_cast<std::size_t>(piece));
  // The segment stays open until the last piece is out. A failing status also ends the loop, and
  // the close is still reached before the status is checked.
  ZC_Open_Segment_By_Key(segment);
  TK_Status s;
  do {
    int n = 0;
    s = tk.GenerateBuffer(buf.data(), piece, n, nullptr);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  } while (s == TK_Pending);
  ZC_Close_Segment();
  EXPECT_EQ(s, TK_Complete);
  return out;
}

TEST_F(SharedKeyTest, WriterAndReaderNumberTheSameObjectsAlike) {
  std::vector<float> pts;
  for (int i = 0; i < 3000; ++i) pts.insert(pts.end(), {float(i), float(i % 7), 0.f});
  std::vector<int> faces;
  // Each face is its corner count followed by its point indices: i = 3 gives 3, 3, 4, 5. The 3000
  // points make 1000 triangles, so faces holds 4000 ints.
  for (int i = 0; i + 2 < 3000; i += 3) faces.insert(faces.end(), {3, i, i + 1, i + 2});
  const long source = ZC_Open_Segment("/source");
  const long sub = ZC_Open_Segment("part");
  const long shell = ZC_Insert_Shell(3000, pts.data(), static_cast<int>(faces.size()), faces.data());
  ZC_Close_Segment();
  const long marker = ZC_Insert_Marker(1, 2, 3);
  ZC_Close_Segment();

  ZSharedKey sender;
  const std::vector<char> bytes = writeNumbered(source, sender, 512);  // the shell takes many writes
  const long identShell = sender.GetIdentFromKey(shell);
  EXPECT_NE(sender.GetIdentFromKey(sub), 0);
  EXPECT_NE(identShell, 0);
  EXPECT_NE(sender.GetIdentFromKey(marker), 0);
  EXPECT_EQ(sender.GetNextIdent(), 4);  // one ident each for segment, shell and marker

  ZSharedKey receiver;
  ZStreamFileToolkit tk;
  receiver.SetupStreamToolkit(&tk);
  ZC_Open_Segment("/target");
  EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  char type[64] = "";
  // The objects under /target have keys of their own; the sender's ident, looked up in the
  // receiver's table, leads to the matching one.
  ZC_Show_Key_Type(receiver.GetKeyFromIdent(identShell), type);
  EXPECT_STREQ(type, "shell");
  ZC_Show_Key_Type(receiver.GetKeyFromIdent(sender.GetIdentFromKey(marker)), type);
  EXPECT_STREQ(type, "marker");
  EXPECT_EQ(pathOf(receiver.GetKeyFromIdent(sender.GetIdentFromKey(sub))), "/target/part");

  // Written again without a reset: every object takes a new ident, on both sides alike.
  const std::vector<char> again = writeNumbered(source, sender, 8192);
  ZC_Open_Segment("/target");
  // The toolkit starts over for a second stream, but the receiver's table keeps counting.
  // Resetting just one of the two tables would give the same record different idents on the two
  // sides.
  tk.Restart();
  EXPECT_EQ(tk.ParseBuffer(again.data(), static_cast<int>(again.size())), TK_Complete);
  ZC_Close_Segment();
  EXPECT_EQ(pathOf(receiver.GetKeyFromIdent(sender.GetIdentFromKey(sub))), "/target/part");
  ZC_Show_Key_Type(receiver.GetKeyFromIdent(sender.GetIdentFromKey(marker)), type);
  EXPECT_STREQ(type, "marker");
  EXPECT_EQ(sender.GetNextIdent(), receiver.GetNextIdent());
}

}  // namespace
