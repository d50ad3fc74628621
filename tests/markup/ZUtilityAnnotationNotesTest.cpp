// Making notes and measurements, their text, leaders and clipping, and the scene-wide font change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "support/DrawRecorder.h"
#include "support/SharedChain.h"
#include "support/WindowViewTest.h"
#include "zelvar/zc.h"

namespace {

using zvtest::DrawRecorder;

// Reads the note's text into a fixed buffer. The length that GetText also reports is dropped here.
std::string Text(ZUtilityAnnotation& note) {
  char out[256] = "";
  int length = 0;
  note.GetText(out, sizeof out, length);
  return out;
}

// Gives the key of the open segment. Taken before and after a call, it shows that the call closed
// every segment it opened.
long OpenKey() { return ZC_Create_Segment("."); }

class NotesTest : public zvtest::WindowViewTest {
 protected:
  long Host() { return view->GetModelKey(); }
  // Inserts a note below the model segment with the same settings each time, so a test names just
  // the target and the text position.
  long Note(ZUtilityAnnotation& note, ZPoint target, ZPoint position) {
    return note.Insert(target, position, Host(), view.get(), -1, 1, true, nullptr, 0);
  }
};

TEST_F(NotesTest, NewNoteReadsNoteAndTypingEditsIt) {
  ZUtilityAnnotation note;
  const long key = Note(note, ZPoint(0, 0, 0), ZPoint(1, 1, 0));
  ASSERT_NE(-1, key);
  EXPECT_EQ("Note", Text(note));
  // Four characters give 8, so the length counts two bytes for each unit, unlike the UTF-8 length
  // that GetText reports.
  EXPECT_EQ(8, note.GetTextLength());
  note.SetText("ab");
  // Character 8 is the backspace. It removes the last character, and on an empty text it does
  // nothing.
  note.AddChar(static_cast<unsigned short>(8));
  EXPECT_EQ("a", Text(note));
  note.AddChar('c');
  EXPECT_EQ("ac", Text(note));
  note.SetText("");
  note.AddChar(static_cast<unsigned short>(8));
  EXPECT_EQ("", Text(note));
  EXPECT_EQ(0, note.GetTextLength());

  // Three UTF-8 bytes for one unit: a short buffer is cut at a character, never overrun.
  note.SetText("a\xE2\x82\xAC");
  char small[4] = {'x', 'x', 'x', 'x'};
  int length = 0;
  // The buffer holds two bytes and the terminator. After "a" just one byte is free, too little for
  // the three-byte character, so that is left out whole. The length still reports the full 4
  // bytes.
  note.GetText(small, 3, length);
  EXPECT_STREQ("a", small);
  // The byte behind the stated size must keep its marker.
  EXPECT_EQ('x', small[3]);
  EXPECT_EQ(4, length);
  EXPECT_EQ("a\xE2\x82\xAC", Text(note));
}

TEST_F(NotesTest, KindsOnTopAndBinding) {
  ZUtilityAnnotation note;
  ZUtilityAnnotationMeasure measure;
  const long n = Note(note, ZPoint(0, 0, 0), ZPoint(1, 0, 0));
  const long m = measure.Insert(ZPoint(0, 0, 0), ZPoint(2, 0, 0), Host(), view.get(), -1, 1, true, nullptr, 0);
  EXPECT_TRUE(ZUtilityAnnotation::IsNote(n));
  EXPECT_FALSE(ZUtilityAnnotationMeasure::IsMeasurement(n));
  EXPECT_TRUE(ZUtilityAnnotationMeasure::IsMeasurement(m));
  EXPECT_FALSE(ZUtilityAnnotation::IsNote(m));
  // A measurement is an annotation but not a note, so code that means both kinds has to ask
  // IsAnnotation.
  EXPECT_TRUE(ZUtilityAnnotation::IsAnnotation(m));

  // A question about the state must leave the same segment open as before.
  const long before = OpenKey();
  EXPECT_FALSE(note.GetOnTop());
  EXPECT_EQ(before, OpenKey());
  note.SetOnTop(true);
  EXPECT_TRUE(note.GetOnTop());
  note.SetOnTop(false);
  EXPECT_FALSE(note.GetOnTop());

  // A pick on the background binds its note; a plain shell or segment binds nothing.
  ZUtilityAnnotation bound;
  long background = -1;
  // Looks up the polygon behind the text, the object a user would hit when picking the note.
  ZC_Open_Segment_By_Key(note.GetBackgroundSegmentKey());
  ZC_Begin_Contents_Search(".", "polygons");
  char type[64];
  ZC_KEY item = -1;
  if (ZC_Find_Contents(type, &item)) background = item;
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  bound.SetNote(background, view.get());
  EXPECT_EQ(n, bound.GetKey());

  ZC_Open_Segment_By_Key(Host());
  // The shell sits several levels deep with no annotation above it, so the search upwards has to
  // end without binding anything.
  ZC_Open_Segment("a/b/c/d/e");
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int faces[] = {3, 0, 1, 2};
  const long shell = ZC_Insert_Shell(3, tri, 4, faces);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZUtilityAnnotation none;
  none.SetNote(shell, view.get());
  EXPECT_EQ(-1, none.GetKey());
  none.SetNote(Host(), view.get());
  EXPECT_EQ(-1, none.GetKey());
  none.SetText("x");  // unbound: nothing happens
  EXPECT_EQ(0, none.GetTextLength());
}

// The face pattern lands on the note segment, so the background inherits it; an unbound handle or a
// null text changes nothing.
TEST_F(NotesTest, FacePatternReachesTheBackground) {
  ZUtilityAnnotation note;
  const long key = Note(note, ZPoint(0, 0, 0), ZPoint(1, 1, 0));
  ASSERT_NE(-1, key);
  // Asks for the net pattern as seen from the background, so a value inherited from the note
  // counts although the background has none of its own.
  auto net = [&] {
    const ZC_KEY path[] = {note.GetBackgroundSegmentKey(), -1};
    char out[256] = "?";
    ZC_PShow_Net_Face_Pattern(2, path, out);
    return std::string(out);
  };
  note.SetFacePattern("##");
  EXPECT_EQ("##", net());
  // Shows that the pattern is set on the note segment itself.
  EXPECT_EQ(1, ZC_Show_Existence_By_Key(key, "face pattern"));
  note.SetFacePattern(nullptr);
  EXPECT_EQ("##", net());

  // An unbound handle has no segment to open, so the call must leave both the open segment and the
  // other note's pattern alone.
  const long before = OpenKey();
  ZUtilityAnnotation unbound;
  unbound.SetFacePattern("::");
  EXPECT_EQ(before, OpenKey());
  EXPECT_EQ("##", net());
}

TEST_F(NotesTest, FacingAndUpComeFromTheCameraOfTheMove) {
  ZUtilityAnnotation note;
  Note(note, ZPoint(0, 0, 0), ZPoint(1, 0, 0));
  ZCamera camera;
  view->GetCamera(&camera);
  const ZPoint facing = note.GetFacing();
  // Facing is the unit vector from the camera's target towards its position, so the test divides
  // by the length before it compares.
  const ZPoint d(camera.position.x - camera.target.x, camera.position.y - camera.target.y,
                 camera.position.z - camera.target.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  EXPECT_NEAR(d.z / len, facing.z, 1e-4);
  EXPECT_NEAR(1.0f, std::sqrt(note.GetUp().x * note.GetUp().x + note.GetUp().y * note.GetUp().y +
                              note.GetUp().z * note.GetUp().z), 1e-4);
  float x = 0, y = 0, z = 0;
  note.ShowPosition(&x, &y, &z);
  EXPECT_FLOAT_EQ(1, x);
}

TEST_F(NotesTest, LeaderRunsToTheNearestBoxEdgeOrNowhere) {
  // The second note has its target where its text is, so the target lies inside its own box and no
  // leader should be drawn.
  ZUtilityAnnotation far, inside;
  Note(far, ZPoint(-0.8f, -0.8f, 0), ZPoint(0.5f, 0.5f, 0));
  Note(inside, ZPoint(0.3f, -0.5f, 0), ZPoint(0.3f, -0.5f, 0));
  DrawRecorder rec;
  view->ForceUpdate();
  std::vector<zvtest::DrawCall> leaders;
  // Leaders are picked out of the recording as polylines with two points. Of the two notes, one
  // may contribute.
  for (const zvtest::DrawCall& c : rec.calls("ZIC_Draw_DC_Polyline"))
    if (c.count() == 2) leaders.push_back(c);
  ASSERT_EQ(1u, leaders.size());
  // From the target (lower left) up and right to the box's lower-left corner region.
  const zvtest::DrawCall& l = leaders[0];
  // Points are stored flat as x, y, z, so indices 0 and 1 are the start and 3 and 4 the end.
  EXPECT_LT(l.points[0], l.points[3]);
  EXPECT_LT(l.points[1], l.points[4]);
  for (float v : l.points) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(NotesTest, MeasurementMovesAndClips) {
  ZUtilityAnnotationMeasure m;
  m.Insert(ZPoint(0, 0, 0), ZPoint(2, 0, 0), Host(), view.get(), -1, 1, true, nullptr, 0);
  // Moving the text shifts the dimension line to y = 1, from (0, 1) to (2, 1). The measured points
  // themselves stay at y = 0.
  m.MoveText(ZPoint(1, 1, 0));
  ZPoint start, end;
  m.ShowLineStart(start);
  m.ShowLineEnd(end);
  EXPECT_FLOAT_EQ(0, start.x);
  EXPECT_FLOAT_EQ(1, start.y);
  EXPECT_FLOAT_EQ(2, end.x);
  EXPECT_FLOAT_EQ(1, end.y);

  // Bound again: measured points and dimension line come back.
  ZUtilityAnnotationMeasure again;
  // A second handle has no values of its own, so what it reports must have been read back from the
  // segment.
  again.SetNote(m.GetKey(), view.get());
  ZPoint first, second;
  again.ShowFirstPoint(first);
  again.ShowSecondPoint(second);
  again.ShowLineEnd(end);
  EXPECT_FLOAT_EQ(2, second.x);
  EXPECT_FLOAT_EQ(1, end.y);

  // Dimension line through the box: two pieces, each from the box edge to an end.
  const zic_dc_point through[2] = {{0, 50, 0}, {100, 50, 0}};
  zic_dc_point out[4];
  // The result is the number of points, two for each piece. With the box from 40 to 60 the pieces
  // run from 40 to 0 and from 60 to 100.
  ASSERT_EQ(4, ZUtilityAnnotation::Clip_Line_Inverse(through, out, 40, 40, 60, 60));
  EXPECT_FLOAT_EQ(40, out[0].x);
  EXPECT_FLOAT_EQ(0, out[1].x);
  EXPECT_FLOAT_EQ(60, out[2].x);
  EXPECT_FLOAT_EQ(100, out[3].x);
  // A vertical line: no NaN from the side edges.
  const zic_dc_point vertical[2] = {{50, 0, 0}, {50, 100, 0}};
  ASSERT_EQ(4, ZUtilityAnnotation::Clip_Line_Inverse(vertical, out, 40, 40, 60, 60));
  for (const zic_dc_point& p : out) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // Both ends inside: nothing; a corner end whose line passes beside the box: nothing for it.
  const zic_dc_point insideLine[2] = {{45, 45, 0}, {55, 55, 0}};
  EXPECT_EQ(0, ZUtilityAnnotation::Clip_Line_Inverse(insideLine, out, 40, 40, 60, 60));
  const zic_dc_point beside[2] = {{0, 100, 0}, {30, 100, 0}};
  EXPECT_EQ(0, ZUtilityAnnotation::Clip_Line_Inverse(beside, out, 40, 40, 60, 60));

  const zic_dc_point touching[2] = {{0, 50, 0}, {40, 50, 0}};
  // The line ends exactly on the box edge at x = 40. A touch in one point is no visible piece, so
  // it counts as outside.
  EXPECT_EQ(0, ZUtilityAnnotation::Clip_Line(touching, out, 40, 40, 60, 60));
  // Clip_Line keeps the part inside the box and returns 1 when there is one, not a number of
  // points.
  ASSERT_EQ(1, ZUtilityAnnotation::Clip_Line(through, out, 40, 40, 60, 60));
  EXPECT_FLOAT_EQ(40, out[0].x);
  EXPECT_FLOAT_EQ(60, out[1].x);

  // Drawn with the text on the measured segment: the dimension line comes in two pieces.
  m.MoveText(ZPoint(1, 0, 0));
  DrawRecorder rec;
  view->ForceUpdate();
  int pieces = 0;
  // Indices 1 and 4 are the two y values, so this selects lines that are nearly level, as the
  // dimension line is here.
  for (const zvtest::DrawCall& c : rec.calls("ZIC_Draw_DC_Polyline"))
    if (c.count() == 2 && std::fabs(c.points[1] - c.points[4]) < 0.5f) ++pieces;
  EXPECT_GE(pieces, 2);
}

TEST_F(NotesTest, FontChangeReachesNotesThroughIncludes) {
  ZC_Open_Segment("?Include Library/part");
  // Takes the key of the library segment, which then hosts the note. The note can be reached from
  // the model only through the include below.
  const long part = ZC_Create_Segment(".");
  ZC_Close_Segment();
  ZUtilityAnnotation note;
  note.Insert(ZPoint(0, 0, 0), ZPoint(1, 0, 0), part, view.get(), -1, 1, true, nullptr, 0);
  ZC_Open_Segment_By_Key(Host());
  ZC_Include_Segment("?Include Library/part");
  ZC_Close_Segment();
  ZUtilityAnnotation::ChangeAllFonts(view.get(), "size = 0.05 oru", -1);
  char size[256] = "";
  ZC_Open_Segment_By_Key(note.GetKey());
  ZC_Open_Segment("conditions/matrix/text");
  ZC_Show_One_Text_Font("size", size);
  ZC_Close_Segment();
  // The mask follows the text's size, so the font change has to bring the mask transform up to
  // date as well.
  ZC_Open_Segment("conditions/matrix/mask transform");
  char mask[4096] = "";
  ZC_Show_One_Rendering_Option("mask transform", mask);
  ZC_Close_Segment();
  ZC_Close_Segment();
  EXPECT_NE(std::string::npos, std::string(size).find("oru")) << size;
  EXPECT_NE(std::string::npos, std::string(mask).find("camera")) << mask;
}

// A note in each level of a chain of segments each including the next twice: the font change and the
// resize that follows reach every note, each segment walked once (the chain has 2^24 uses).
TEST_F(NotesTest, FontChangeReachesEveryNoteOfASharedIncludeChain) {
  std::vector<long> notes;
  // The callback runs with the chain's segment open, so OpenKey gives the host for that level's
  // note.
  const std::vector<ZC_KEY> chain = zvtest::SharedChain(24, 2, "?Include Library/chain", [&](int) {
    ZUtilityAnnotation note;
    notes.push_back(note.Insert(ZPoint(0, 0, 0), ZPoint(1, 0, 0), OpenKey(), view.get(), -1, 1, true, nullptr, 0));
  });
  ZC_Open_Segment_By_Key(Host());
  // Just the head of the chain is included in the model. A walk that followed each use separately
  // would visit about 16.8 million paths.
  ZC_Include_Segment_By_Key(chain[0]);
  ZC_Close_Segment();
  ZUtilityAnnotation::ChangeAllFonts(view.get(), "size = 0.05 oru", -1);
  ASSERT_EQ(notes.size(), chain.size());
  for (long note : notes) {
    char size[256] = "";
    ZC_Open_Segment_By_Key(note);
    ZC_Open_Segment("conditions/matrix/text");
    ZC_Show_One_Text_Font("size", size);
    ZC_Close_Segment();
    ZC_Close_Segment();
    EXPECT_NE(std::string::npos, std::string(size).find("0.05")) << note << ": " << size;
    EXPECT_NE(std::string::npos, std::string(size).find("oru")) << note << ": " << size;
  }
}

// Notes as a file may hold them: broken parts leave them as they are.
TEST_F(NotesTest, BrokenStoredNotesAreLeftAlone) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing. Each one fills the
    // segment that is open when it is called.
    void (*build)();
  };
  const Case cases[] = {
      {"no subsegments", [] {}},
      {"no line or text", [] {
         ZC_Create_Segment("conditions/xarrow");
         ZC_Create_Segment("conditions/matrix/text");
       }},
      {"bad pixels and font", [] {
         ZC_Set_User_Options("xpixels = abc, ypixels = 3");
         ZC_Open_Segment("conditions/matrix/text");
         ZC_Set_Text_Font("size = abc");
         ZC_Insert_Text(0, 0, 0, "t");
         ZC_Close_Segment();
       }},
      {"bad vector", [] {
         ZC_Open_Segment("conditions/xarrow");
         ZC_Set_User_Options("vector to camera = (x, up direction = (1,2");
         ZC_Insert_Line(0, 0, 0, 1, 1, 1);
         ZC_Close_Segment();
       }},
  };
  for (const Case& c : cases) {
    ZC_Open_Segment_By_Key(Host());
    // The empty name makes a new unnamed segment for each case.
    const long key = ZC_Open_Segment("");
    // Marks the segment as a note so that SetNote binds to it despite the parts that are missing
    // or broken.
    ZObjectManager::SetZObjectSegment("Annotation");
    ZObjectManager::SetZObjectInfo("ZUtilityAnnotation");
    c.build();
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZUtilityAnnotation note;
    note.SetNote(key, view.get());
    EXPECT_EQ(key, note.GetKey()) << c.what;
    const ZPoint f = note.GetFacing();
    // None of the cases holds a readable vector, so the facing must stay zero and not take values
    // from half-read text.
    EXPECT_TRUE(f.x == 0 && f.y == 0 && f.z == 0) << c.what;
    // The font change and the drawing must get past such notes. Earlier cases stay in the model,
    // so later rounds meet several of them at once.
    ZUtilityAnnotation::ChangeAllFonts(view.get(), "size = 0.02 sru", -1);
    view->ForceUpdate();
  }
}

}  // namespace
