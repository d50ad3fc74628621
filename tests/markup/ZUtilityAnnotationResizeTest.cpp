// Notes with a size in pixels: one note's resize, the walk over a scene and through includes, and
// the view's window-resize callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "support/WindowViewTest.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// A note as the markup operators build it (the parts a resize reads), below the open segment.
long BuildNote(const char* text, const char* font, int xpixels, int ypixels, bool onTop) {
  // An empty name opens a fresh segment on each call, so several notes can lie side by side under
  // one parent. The key outlives the closing calls and is what the tests hold on to.
  const long note = ZC_Open_Segment("");
  ZObjectManager::SetZObjectSegment("Annotation");
  ZObjectManager::SetZObjectInfo("ZUtilityAnnotation");
  // A negative xpixels means no pixel size: the options are then left out altogether, not written
  // as -1.
  if (xpixels >= 0) {
    char options[64];
    std::snprintf(options, sizeof options, "xpixels=%d,ypixels=%d", xpixels, ypixels);
    ZC_Set_User_Options(options);
  }
  if (onTop) ZC_Set_Rendering_Options("depth range = (0.0,0.1)");
  ZC_Open_Segment("conditions/xarrow");
  // The line runs from (0,0,0) to (1,2,3). HandleAttachesThroughTheBackgroundShape reads these
  // ends back as target x 0 and position z 3, so the numbers must change together.
  ZC_Insert_Line(0, 0, 0, 1, 2, 3);
  ZC_Close_Segment();
  ZC_Open_Segment("conditions/matrix/text");
  ZC_Set_Text_Font(font);
  ZC_Insert_Text(0, 0, 0, text);
  ZC_Close_Segment();
  ZC_Open_Segment("conditions/matrix/mask transform/background");
  // The square has equal sides, 2 by 2, so the ratio of its x and y scales after a resize is the
  // ratio of the box it was fitted to.
  const float box[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  ZC_Insert_Polygon(4, box);
  ZC_Close_Segment();
  ZC_Close_Segment();
  return note;
}

// Returns the size with its unit as one string, such as "0.05 oru", so callers that want the
// number have to parse it.
std::string FontSize(long note) {
  char value[256] = "";
  ZC_Open_Segment_By_Key(note);
  ZC_Open_Segment("conditions/matrix/text");
  ZC_Show_One_Text_Font("size", value);
  ZC_Close_Segment();
  ZC_Close_Segment();
  return value;
}

// Reads one option of the subsegment as text. A user option is looked for first, so one that was
// not set gives an empty string; rendering options are asked for directly.
std::string Option(long note, const char* sub, const char* kind, const char* name) {
  char value[256] = "";
  ZC_Open_Segment_By_Key(note);
  ZC_Open_Segment(sub);
  if (std::strcmp(kind, "user") == 0) {
    if (ZC_Show_Existence((std::string("user options = ") + name).c_str())) ZC_Show_One_User_Option(name, value);
  } else {
    ZC_Show_One_Rendering_Option(name, value);
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
  return value;
}

// Gives the background's x and y scale from the diagonal of its 4x4 matrix, entries 0 and 5. The
// array starts zeroed, so without a matrix the result is false and both scales are 0.
bool BackgroundScaled(long note, float* sx, float* sy) {
  float m[16] = {};
  ZC_Open_Segment_By_Key(note);
  ZC_Open_Segment("conditions/matrix/mask transform/background");
  const bool has = ZC_Show_Existence("modelling matrix") != 0;
  if (has) ZC_Show_Modelling_Matrix(m);
  ZC_Close_Segment();
  ZC_Close_Segment();
  *sx = m[0];
  *sy = m[5];
  return has;
}

// Fixture with a model and a view in a window. The object segment count is static and outlives a
// test, so the increment in SetUp must be matched by the decrement in TearDown.
class NoteResize : public zvtest::WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    ++ZObjectManager::object_segment_count;
  }
  void TearDown() override {
    --ZObjectManager::object_segment_count;
    WindowViewTest::TearDown();
  }
  // Reads the link key anew and returns a reference to the member, not a copy, so that &link() can
  // serve as a key path of length 1 that stays valid for the length of the call.
  const long& link() {
    m_link = view->GetIncludeLinkKey();
    return m_link;
  }
  // BuildNote works below whichever segment is open, so the model's segment is opened around it.
  // The size 0.05 oru is the starting value the font checks compare with.
  long noteInModel(const char* text, int xp, int yp, bool onTop = false) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long note = BuildNote(text, "size = 0.05 oru", xp, yp, onTop);
    ZC_Close_Segment();
    return note;
  }
  long m_link = -1;
};

// Takes the first text found in the segment itself, and starts from -1 as the key for no text. The
// search is ended before the segment is closed.
long FirstText(long segment) {
  ZC_KEY key = -1;
  ZC_Open_Segment_By_Key(segment);
  ZC_Begin_Contents_Search(".", "text");
  char type[32];
  ZC_Find_Contents(type, &key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return key;
}

// Extent of the note's text as a resize measures it.
void TextExtent(long note, ZBaseView* view, float* ex, float* ey) {
  ZC_Open_Segment_By_Key(note);
  const long text = ZC_Open_Segment("conditions/matrix/text");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The path goes from the innermost segment outwards: text, include link, view. The same text can
  // be seen through several views, and this path picks the one whose extent is wanted.
  const ZC_KEY path[] = {text, view->GetIncludeLinkKey(), view->GetViewKey()};
  char value[64] = "";
  ZC_Show_Text(FirstText(text), nullptr, nullptr, nullptr, value);
  ZC_Compute_Text_Extent_By_Path(3, path, value, ex, ey);
}

// With the font unchanged, a longer text widens the background but keeps its height. The "text
// scale" option is written by the resize, and later tests use it as the mark that a note was
// reached.
TEST_F(NoteResize, WithoutPixelSizeTheFontStaysAndTheBackgroundFitsTheText) {
  const long shortNote = noteInModel("Hi", -1, -1);
  const long longNote = noteInModel("A much longer note", -1, -1);
  ZUtilityAnnotation::recursive_resize(model->GetModelKey(), 1, &link(), view->GetViewKey());
  float shortX, shortY, longX, longY;
  ASSERT_TRUE(BackgroundScaled(shortNote, &shortX, &shortY));
  ASSERT_TRUE(BackgroundScaled(longNote, &longX, &longY));
  EXPECT_EQ("0.05 oru", FontSize(shortNote));
  EXPECT_EQ("0.05 oru", FontSize(longNote));
  EXPECT_GT(shortX, 0);
  EXPECT_GT(longX, shortX);
  EXPECT_FLOAT_EQ(shortY, longY);
  EXPECT_FALSE(Option(shortNote, "conditions/matrix/text", "user", "text scale").empty());
}

// An unsized probe note gives the text's natural extent, and the pixel boxes are derived from it,
// so the cases do not depend on the metrics of the font in use.
TEST_F(NoteResize, PixelBoxSetsFontOnlyWhenTheTextMissesIt) {
  const long probe = noteInModel("Sized", -1, -1);
  float ex = 0, ey = 0;
  TextExtent(probe, view.get(), &ex, &ey);
  ASSERT_GT(ey, 0);
  // Adding 0.5 before the cast rounds to the nearest pixel: 41.7 gives 42, where the bare cast
  // would give 41.
  const int fitX = static_cast<int>(ex * kWidth + 0.5f), fitY = static_cast<int>(ey * kHeight + 0.5f);
  const struct {
    const char* name;
    int xp, yp;
    const char* font;
  } cases[] = {
      {"box fits the text", fitX, fitY, "0.05 oru"},
      // Height right, width far off: the size follows the height, halved.
      {"too wide", fitX + 200, fitY, "0.025 oru"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new note, as a resize may change the font and the next case must start from
    // 0.05 oru again.
    const long note = noteInModel("Sized", c.xp, c.yp);
    ZUtilityAnnotation handle;
    handle.SetNote(note, view.get());
    handle.Resize(link(), view->GetViewKey());
    float size = 0;
    char units[16] = "";
    // The width 15 leaves room for the terminator in units. Size and unit are checked apart so
    // that the number can have a tolerance.
    std::sscanf(FontSize(note).c_str(), "%f %15s", &size, units);
    float expected = 0;
    std::sscanf(c.font, "%f", &expected);
    EXPECT_NEAR(expected, size, 1e-4);
    EXPECT_STREQ("oru", units);
    float sx, sy;
    ASSERT_TRUE(BackgroundScaled(note, &sx, &sy));
    // The background takes the wanted box whatever the text.
    ASSERT_GT(sy, 0);
    EXPECT_NEAR(static_cast<float>(c.xp) / c.yp, sx / sy, 1e-3);  // the shape of the pixel box
  }
}

// The note does have a pixel size, so the font would be open to change here; only the window key
// differs from a normal resize.
TEST_F(NoteResize, UnreadableWindowSizeLeavesTheFont) {
  const long note = noteInModel("Sized", 10, 10);
  // A "window" below no driver has no size to read.
  const long nowhere = ZC_Create_Segment("/nowhere");
  ZUtilityAnnotation handle;
  handle.SetNote(note, view.get());
  handle.Resize(link(), nowhere);
  EXPECT_EQ("0.05 oru", FontSize(note));
}

// BuildNote's depth range is what makes a note count as on top. In both kinds the text gets a more
// negative displacement than the segment around it: -64 against -8, and -2 is followed by -8.
TEST_F(NoteResize, DisplacementsFollowOnTop) {
  const long plain = noteInModel("a", -1, -1, false);
  const long top = noteInModel("b", -1, -1, true);
  ZUtilityAnnotation::recursive_resize(model->GetModelKey(), 1, &link(), view->GetViewKey());
  EXPECT_EQ("-8", Option(plain, "conditions/matrix", "rendering", "general displacement"));
  EXPECT_EQ("-64", Option(plain, "conditions/matrix/text", "rendering", "general displacement"));
  EXPECT_EQ("-2", Option(top, "conditions/matrix", "rendering", "general displacement"));
  EXPECT_EQ("-8", Option(top, "conditions/matrix/text", "rendering", "general displacement"));
}

TEST_F(NoteResize, WalkFollowsIncludesAndTheViewsMarkup) {
  ZC_Open_Segment("?Include Library/parts");
  // This note lives in the include library, not below the model, so the walk can reach it only by
  // following the include made in "instance".
  const long included = BuildNote("inside", "size = 0.05 oru", -1, -1, false);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("instance");
  ZC_Include_Segment("?Include Library/parts");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(view->GetOverwriteKey());
  ZC_Open_Segment("markup");
  const long markupNote = BuildNote("markup", "size = 0.05 oru", -1, -1, false);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // A missing segment is passed over.
  ZUtilityAnnotation::recursive_resize(-1, 0, nullptr, view->GetViewKey());

  // The view is the last argument, and from it the callback must reach both the model's scene and
  // the markup below the overwrite segment; the other two arguments carry nothing useful here.
  EXPECT_TRUE(ZUtilityAnnotation::WindowResizeCallback(9, nullptr, view.get()));
  EXPECT_FALSE(Option(included, "conditions/matrix/text", "user", "text scale").empty());
  EXPECT_FALSE(Option(markupNote, "conditions/matrix/text", "user", "text scale").empty());
}

// Turning the resize on twice and off once must leave it off, so the calls do not nest. The first
// Update checks that no mark appears while it is off, the second that one appears after a new
// window size.
TEST_F(NoteResize, ViewResizesNotesOnWindowResizeOnceTurnedOn) {
  const long note = noteInModel("later", -1, -1);
  view->SetAnnotationResize(true);
  view->SetAnnotationResize(true);
  EXPECT_TRUE(view->GetAnnotationResize());
  view->SetAnnotationResize(false);
  EXPECT_FALSE(view->GetAnnotationResize());
  view->Update();
  EXPECT_TRUE(Option(note, "conditions/matrix/text", "user", "text scale").empty());

  view->SetAnnotationResize(true);
  ZCX_Register_Window(&window, 500, 300);
  view->Update();
  EXPECT_FALSE(Option(note, "conditions/matrix/text", "user", "text scale").empty());
}

// SetNote is given the key of the background polygon, as a pick would yield it, and must climb
// from that geometry to the segment of the note.
TEST_F(NoteResize, HandleAttachesThroughTheBackgroundShape) {
  const long note = noteInModel("pick", -1, -1);
  long shape = -1;
  ZC_Open_Segment_By_Key(note);
  ZC_Open_Segment("conditions/matrix/mask transform/background");
  ZC_Begin_Contents_Search(".", "polygons");
  char type[32];
  ZC_Find_Contents(type, &shape);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZUtilityAnnotation handle;
  handle.SetNote(shape, view.get());
  EXPECT_EQ(note, handle.GetKey());
  ZPoint target, position;
  handle.ShowTarget(target);
  handle.ShowPosition(position);
  EXPECT_FLOAT_EQ(0, target.x);
  EXPECT_FLOAT_EQ(3, position.z);
  EXPECT_EQ(note, ZUtilityAnnotation::GetKey(shape));
  EXPECT_TRUE(ZUtilityAnnotation::IsAnnotation(shape));
}

}  // namespace
