/*
 * Tests what the entity kinds have in common: leader lines, frames and string lists, written below
 * a segment key and read back into fresh objects. A read can go in two steps, first with null
 * arrays for the count and then with arrays of that size. The lists live in the scene and not in
 * the handle, so two handles on one key see the same content. Keys that name no segment must read
 * as empty and leave the scene as it was.
 */
#include "markup/pmi/PMIEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "markup/pmi/PMIEntities.h"
#include "support/GraphicsTest.h"
#include "zelvar/zc.h"

namespace {

class PMIEntityTest : public zvtest::GraphicsTest {
 protected:
  // Builds a two-point line from (x,0,0) to (x,1,0), so x identifies it on reading back. A
  // negative r makes all three components -1, which stands for no colour.
  static PMI::Polyline line(float x, float r, const char* pattern) {
    PMI::Polyline l;
    const float xyz[6] = {x, 0, 0, x, 1, 0};
    l.SetPoints(2, xyz);
    l.SetRGBColor(r, r < 0 ? -1.0f : 0.5f, r < 0 ? -1.0f : 0.25f);
    l.SetLinePattern(pattern);
    return l;
  }
  // Every segment and every user option, to tell that nothing was written.
  static std::string snapshot() {
    std::string out;
    for (const std::string& path : allSegments()) {
      ZC_Open_Segment(path.c_str());
      int length = 0;
      ZC_Show_User_Options_Length(&length);
      // The reported length does not count the terminator, hence the extra character.
      std::vector<char> text(length + 1);
      ZC_Show_User_Options(text.data());
      ZC_Close_Segment();
      out += path + "{" + text.data() + "}\n";
    }
    return out;
  }
};

TEST_F(PMIEntityTest, UnboundOrNonSegmentKeysReadEmptyAndWriteNothing) {
  const ZC_KEY owner = ZC_Create_Segment("/part");
  ZC_Open_Segment_By_Key(owner);
  const ZC_KEY text = ZC_Insert_Text(0, 0, 0, "geometry, not a segment");
  ZC_Close_Segment();
  ZC_Delete_Segment("/gone");
  const ZC_KEY dead = ZC_Create_Segment("/gone");
  // Deleting the segment at once leaves a key that was valid and no longer is.
  ZC_Delete_By_Key(dead);
  const std::string before = snapshot();
  // The last key is 2 to the power 32: cut to 32 bits it would become 0, so a narrowing conversion
  // would turn it into a different key.
  for (long key : {-1L, long(text), long(dead), 0x7FFFFFFFL, long(0x100000000LL)}) {
    PMI::NoteEntity note(key);
    const PMI::Polyline l = line(1, 1, "dashed");
    note.SetLeaderLines(1, &l);
    PMI::Frame frame;
    frame.SetPolylines(1, &l);
    note.SetFrame(frame);
    const PMI::String s("text");
    note.SetStrings(1, &s, nullptr);
    EXPECT_EQ(note.GetLeaderLineCount(), 0u) << key;
    PMI::Frame back;
    // The frame is filled beforehand, as is the count of 99 below, so that a getter which returns
    // early without clearing its output is caught.
    back.SetPolylines(1, &l);
    note.GetFrame(back);
    EXPECT_EQ(back.GetPolylineCount(), 0u);
    unsigned int count = 99;
    note.GetStrings(count, nullptr, nullptr);
    EXPECT_EQ(count, 0u);
  }
  ZC_Open_Segment_By_Key(owner);
  EXPECT_EQ(ZC_Show_Existence("segments"), 0);
  ZC_Close_Segment();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PMIEntityTest, LeaderLinesReadBackInTheOrderWritten) {
  PMI::Entity entity(ZC_Create_Segment("/part/pmi"));
  // The third line has r 0, which is a real colour because only negative values mean none. So two
  // of the three lines have a colour.
  const PMI::Polyline lines[3] = {line(0, 1, "dashed"), line(1, -1, ""), line(2, 0, "dotted")};
  entity.SetLeaderLines(3, lines);
  unsigned int count = 0;
  entity.GetLeaderLines(count, nullptr);
  ASSERT_EQ(count, 3u);
  PMI::Polyline back[3];
  entity.GetLeaderLines(count, back);
  const char* patterns[3] = {"dashed", "", "dotted"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    float xyz[6];
    unsigned int n = 0;
    back[i].GetPoints(n, xyz);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(xyz[0], float(i));
    EXPECT_EQ(xyz[4], 1.0f);
    float r, g, b, wr, wg, wb;
    back[i].GetRGBColor(r, g, b);
    lines[i].GetRGBColor(wr, wg, wb);
    EXPECT_FLOAT_EQ(r, wr);
    EXPECT_FLOAT_EQ(g, wg);
    EXPECT_FLOAT_EQ(b, wb);
    char pattern[PMI::Polyline::LinePatternSize];
    back[i].GetLinePattern(pattern);
    EXPECT_STREQ(pattern, patterns[i]);
  }
  // No colour is written for a negative component.
  EXPECT_EQ(ZC_QShow_Existence("/part/pmi/leader/...", "color"), 2);

  // Writing no lines empties the list but keeps its "leader" segment.
  entity.SetLeaderLines(0, nullptr);
  EXPECT_EQ(entity.GetLeaderLineCount(), 0u);
  EXPECT_EQ(ZC_QShow_Existence("/part/pmi/leader", "self"), 1);
  EXPECT_EQ(ZC_QShow_Existence("/part/pmi/leader", "segments"), 0);
}

TEST_F(PMIEntityTest, TextListsKeepAttributesAndAreReplacedWhole) {
  const ZC_KEY key = ZC_Create_Segment("/part/note");
  PMI::NoteEntity note(key);
  PMI::String first[3] = {PMI::String("one"), PMI::String("two"), PMI::String("three")};
  // Three strings go in first, so that any of them surviving the second, shorter list would change
  // the count.
  note.SetStrings(3, first, nullptr);

  // The empty string is an entry like any other: it must count and come back in its place.
  PMI::String second[2] = {PMI::String(L"\u00D8 12"), PMI::String("")};
  PMI::TextAttributes a[2];
  a[0].SetInsertionPoint(1, 2, 3);
  a[0].SetFontName("stroked");
  a[0].SetFontSize(2.5f);
  a[0].SetRGBColor(1, 0.5f, 0);
  PMI::Orientation o;
  o.SetXComponent(0, 1, 0);
  o.SetYComponent(-1, 0, 0);
  o.SetOriginComponent(4, 5, 6);
  a[0].SetOrientation(o);
  a[1].SetFontSize(9);  // no name: no font at all
  note.SetStrings(2, second, a);

  unsigned int count = 0;
  PMI::String s[2];
  PMI::TextAttributes back[2];
  note.GetStrings(count, s, back);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(s[0], second[0]);
  EXPECT_EQ(s[1], second[1]);
  ZPoint p;
  back[0].GetInsertionPoint(p);
  EXPECT_TRUE(p.Equal(ZPoint(1, 2, 3), 1e-6f));
  char name[PMI::TextAttributes::FontNameSize];
  back[0].GetFontName(name);
  EXPECT_STREQ(name, "stroked");
  EXPECT_FLOAT_EQ(back[0].GetFontSize(), 2.5f);
  float r, g, b;
  back[0].GetRGBColor(r, g, b);
  EXPECT_FLOAT_EQ(g, 0.5f);
  PMI::Orientation ob;
  back[0].GetOrientation(ob);
  float m[16], mb[16];
  o.GetMatrix(m);
  ob.GetMatrix(mb);
  // A comparison of bytes, so the matrix must come back exactly, down to the sign of a zero.
  EXPECT_EQ(0, std::memcmp(m, mb, sizeof m));
  back[1].GetFontName(name);
  EXPECT_STREQ(name, "");
  // The size of 9 given without a font name was not stored, so the default 0 is read, just as the
  // colour that was never set reads as -1.
  EXPECT_EQ(back[1].GetFontSize(), 0.0f);
  back[1].GetRGBColor(r, g, b);
  EXPECT_EQ(r, -1.0f);

  // A second handle on the segment sees the same list.
  PMI::Entity plain(key);
  PMI::NoteEntity copy(note);
  // The type belongs to the handle: a plain Entity stays one even on a segment that a NoteEntity
  // has used.
  EXPECT_EQ(plain.GetType(), PMI::Type::Entity);
  EXPECT_EQ(copy.GetType(), PMI::Type::Note);
  EXPECT_EQ(copy.GetStringCount(), 2u);
}

// Opening a segment by name creates it when it is missing, so a getter has to test for a list
// before opening it, or reading would alter the scene.
TEST_F(PMIEntityTest, GettersDoNotAddSegmentsToTheScene) {
  PMI::NoteEntity note(ZC_Create_Segment("/part/note"));
  note.GetLeaderLineCount();
  PMI::Frame frame;
  note.GetFrame(frame);
  unsigned int count = 0;
  note.GetStrings(count, nullptr, nullptr);
  EXPECT_EQ(ZC_QShow_Existence("/part/note", "segments"), 0);
}

}  // namespace
