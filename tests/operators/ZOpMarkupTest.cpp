// The markup operators driven through the view as a host drives them: shapes into the markup layer,
// notes and measurements made, typed into, moved and cleaned up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZObjectManager.h"
#include "markup/ZMarkupManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "operators/ZOpMarkupAnnotate.h"
#include "operators/ZOpMarkupCircle.h"
#include "operators/ZOpMarkupFreehand.h"
#include "operators/ZOpMarkupMeasure.h"
#include "operators/ZOpMarkupPostIt.h"
#include "operators/ZOpMarkupRectangle.h"
#include "rendering/ZImHideOverlappedText.h"
#include "support/DecimalCommaLocale.h"
#include "utility/ZUtility.h"

namespace {

// Tests for -1 first, so the key of a note that was never made counts as gone without being looked
// up.
bool alive(long key) { return key != -1 && ZC_Show_Original_Key(key) != -1; }

// Keys of the items of a type directly in the segment at path below key (nothing when it is missing).
std::vector<long> itemsIn(long key, const char* path, const char* type) {
  std::vector<long> keys;
  ZC_Open_Segment_By_Key(key);
  // Looks before searching, so a path that is missing yields an empty list and tests can count
  // zero items.
  if (ZC_QShow_Existence(path, "self")) {
    ZC_Begin_Contents_Search(path, type);
    char found[64];
    ZC_KEY k;
    while (ZC_Find_Contents(found, &k)) keys.push_back(k);
    ZC_End_Contents_Search();
  }
  ZC_Close_Segment();
  return keys;
}

// The note segments below a segment, measurements included.
std::vector<long> notesBelow(long key) {
  std::vector<long> notes;
  // A segment counts when the object lookup gives back that same segment. Segments inside a note
  // lead to the note instead, so it is not counted more than once.
  for (long s : itemsIn(key, "...", "segments"))
    if (ZUtilityAnnotation::IsAnnotation(s) && ZObjectManager::FindZObjectSegment(s) == s) notes.push_back(s);
  return notes;
}

std::string textOf(ZUtilityAnnotation& note) {
  char text[256] = "";
  int length = 0;
  note.GetText(text, sizeof text, length);
  return text;
}

// Opens the segment first, so the filter asks about what is set on that segment.
bool has(long key, const char* filter) {
  ZC_Open_Segment_By_Key(key);
  const bool there = ZC_Show_Existence(filter) > 0;
  ZC_Close_Segment();
  return there;
}

std::string colorOf(long key) {
  char color[4096] = "";
  ZC_Open_Segment_By_Key(key);
  // Asks whether a color is set before reading it; without one the text stays empty and a search
  // in it fails cleanly.
  if (ZC_Show_Existence("color")) ZC_Show_Color(color);
  ZC_Close_Segment();
  return color;
}

std::vector<ZPoint> polylinePoints(long key) {
  int count = 0;
  ZC_Show_Polyline_Count(key, &count);
  std::vector<ZPoint> points(static_cast<size_t>(count));
  // Skipped for an empty polyline, as points[0] would not exist.
  if (count > 0) ZC_Show_Polyline(key, &count, &points[0].x);
  return points;
}

// Holds one operator at a time in op and drives it through the view. The square in the middle
// gives the notes something to hit, while the space around it serves for clicks on nothing.
class MarkupTest : public zvtest::OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    insertSquare();  // -2..2 in z = 0: the middle of the window, with empty space round it
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 8, 8, "perspective");
  }
  void TearDown() override {
    // The view has a plain pointer to the operator, so it lets go before op is destroyed.
    view->SetCurrentOperator(nullptr);
    op.reset();
    // The filter's state is asked for without a view, so one left on could reach the next test. It
    // has to go off while the scene segment still exists, before the base class tears the view
    // down.
    if (ZImHideOverlappedText::IsFilterOn()) filter(false);
    OperatorTest::TearDown();
  }
  // Builds an operator from the view and the given arguments and makes it current. The reference
  // is good until the next call of use, or until op is reset.
  template <class Op, class... Args>
  Op& use(Args... args) {
    // Detached first, because the assignment to op destroys the previous operator.
    view->SetCurrentOperator(nullptr);
    op = std::make_unique<Op>(view.get(), args...);
    view->SetCurrentOperator(op.get());
    return static_cast<Op&>(*op);
  }
  ZMarkupManager& markup() { return *view->GetMarkupManager(); }
  // Gives -1 both when no layer is open and when the layer has no such child.
  long layerChild(const char* name) {
    const long layer = markup().GetCurrentLayerKey();
    if (layer == -1) return -1;
    ZC_Open_Segment_By_Key(layer);
    // The check comes first because opening a segment that does not exist would create it, and the
    // test would then find what it made itself.
    const long key = ZUtility::SegmentExists(name) ? ZC_Open_Segment(name) : -1;
    if (key != -1) ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  void filter(bool on) {
    // The filter is switched on the open segment, so the scene segment has to be open around the
    // call.
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    on ? ZImHideOverlappedText::FilterOn() : ZImHideOverlappedText::FilterOff();
    ZC_Close_Segment();
  }
  // A host event at window coordinates.
  void injectAt(int type, float x, float y, unsigned flags) {
    ZEventInfo e = at(type, x, y, flags);
    // Goes through the view, so the current operator receives it the way it would from a host.
    view->InjectEvent(e);
  }
  // Counts the messages that carry a finished shape to the peers.
  size_t shapesSent() { return sent("Z_INSERT_MARKUP_LAYER_ZSF_DATA").size(); }

  std::unique_ptr<ZBaseOperator> op;
};

int geometryBelow(long key) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence("...", "geometry");
  ZC_Close_Segment();
  return n;
}

// ---- freehand, rectangle ----

TEST_F(MarkupTest, FreehandStrokesGoIntoOneSegmentOfANewLayerAndAreSentOnceEach) {
  use<ZOpMarkupFreehand>(0, 1);
  // No layer is open until a stroke needs one.
  ASSERT_EQ(-1, markup().GetCurrentLayerKey());
  drag({{100, 100}, {200, 120}, {300, 200}});
  const long layer = markup().GetCurrentLayerKey();
  ASSERT_NE(-1, layer);
  EXPECT_EQ(1u, sent("Z_SET_MARKUP_LAYER").size());  // opened as peers see it
  EXPECT_EQ(1u, shapesSent());
  // The line shown during the drag is cleared away once the stroke is in the layer.
  EXPECT_EQ(0, geometryBelow(view->GetWindowspaceKey()));
  const long freehand = layerChild("Freehand");
  ASSERT_NE(-1, freehand);
  std::vector<long> strokes = itemsIn(freehand, ".", "polylines");
  ASSERT_EQ(1u, strokes.size());
  EXPECT_TRUE(has(freehand, "line pattern"));
  char pattern[64] = "";
  ZC_Open_Segment_By_Key(freehand);
  ZC_Show_Line_Pattern(pattern);
  ZC_Close_Segment();
  EXPECT_STREQ("(----)", pattern);
  // World points that show where the stroke was drawn.
  const std::vector<ZPoint> points = polylinePoints(strokes[0]);
  ASSERT_EQ(4u, points.size());  // the press and three drag steps
  // The drag's first step repeats the pixel of the press, so that pixel appears twice.
  const int pixels[4][2] = {{100, 100}, {100, 100}, {200, 120}, {300, 200}};
  for (size_t i = 0; i < points.size(); ++i) {
    const ZPoint p = pixelOf(points[i]);
    EXPECT_NEAR(pixels[i][0], p.x, 0.01) << i;
    EXPECT_NEAR(pixels[i][1], p.y, 0.01) << i;
  }

  // A second stroke reuses the layer and the segment, and adds one polyline and one message.
  drag({{400, 300}, {420, 310}});
  EXPECT_EQ(layer, markup().GetCurrentLayerKey());
  EXPECT_EQ(2u, itemsIn(freehand, ".", "polylines").size());
  EXPECT_EQ(2u, shapesSent());

  // With no function to send through, the stroke still goes into the layer: three polylines, but
  // still two messages.
  view->SetEmitMessageFunction(nullptr, nullptr);
  drag({{10, 10}, {20, 20}});
  EXPECT_EQ(3u, itemsIn(freehand, ".", "polylines").size());
  EXPECT_EQ(2u, shapesSent());
}

TEST_F(MarkupTest, RectangleIsAClosedOutlineInTheTargetPlane) {
  auto& rect = use<ZOpMarkupRectangle>(0, 1);
  press(100, 80);
  move(300, 200, kLeft);
  EXPECT_EQ(0, itemsIn(view->GetWindowspaceKey(), "...", "markers").size());  // no centre marker
  release(300, 200);
  EXPECT_FALSE(rect.OperatorStarted());
  const long shape = layerChild("rectangle");
  ASSERT_NE(-1, shape);
  const std::vector<long> outlines = itemsIn(shape, ".", "polylines");
  ASSERT_EQ(1u, outlines.size());
  const std::vector<ZPoint> points = polylinePoints(outlines[0]);
  ASSERT_EQ(5u, points.size());
  // The outline is an open polyline by type, so it is closed by repeating the first point as the
  // fifth.
  EXPECT_TRUE(points[0] == points[4]);
  // From the press the outline runs down to the release's row, across to its column, and back up.
  const int corners[4][2] = {{100, 80}, {100, 200}, {300, 200}, {300, 80}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(0, points[i].z, 1e-4) << i;  // the camera looks at the origin along z
    const ZPoint p = pixelOf(points[i]);
    EXPECT_NEAR(corners[i][0], p.x, 0.01) << i;
    EXPECT_NEAR(corners[i][1], p.y, 0.01) << i;
  }
  EXPECT_EQ(1u, shapesSent());
  EXPECT_EQ(0, geometryBelow(view->GetWindowspaceKey()));
}

TEST_F(MarkupTest, CircleLiesInTheScreenPlaneAroundThePress) {
  use<ZOpMarkupCircle>(0, 1);
  press(320, 240);
  move(360, 240, kLeft);
  EXPECT_EQ(1, geometryBelow(view->GetConstructionKey()));  // the preview
  move(380, 240, kLeft);
  release(380, 240);
  const long shape = layerChild("circle");
  ASSERT_NE(-1, shape);
  const std::vector<long> circles = itemsIn(shape, ".", "circles");
  ASSERT_EQ(1u, circles.size());
  float points[9];
  // The circle comes back as three points on its rim, nine floats in all.
  ZC_Show_Circle(circles[0], points, points + 3, points + 6);
  for (int i = 0; i < 3; ++i) {
    const ZPoint p(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    EXPECT_NEAR(0, p.z, 1e-4) << i;
    const ZPoint pixel = pixelOf(p);
    // The press is at column 320 and the release at 380, so the rim lies 60 pixels from the centre
    // in whichever direction it is measured.
    EXPECT_NEAR(60, std::hypot(pixel.x - 320, pixel.y - 240), 0.05) << i;
  }
  EXPECT_EQ(0, geometryBelow(view->GetConstructionKey()));
  EXPECT_EQ(1u, shapesSent());
}

TEST_F(MarkupTest, ShapeClickWithoutDragAddsNothing) {
  ZOpMarkupRectangle rectangle(view.get(), 0, 1);
  ZOpMarkupCircle circle(view.get(), 0, 1);
  for (ZBaseOperator* shape : {static_cast<ZBaseOperator*>(&rectangle), static_cast<ZBaseOperator*>(&circle)}) {
    SCOPED_TRACE(shape->GetName());
    view->SetCurrentOperator(shape);
    // The pointer moves away and returns, so a preview has been drawn although press and release
    // coincide. The shape must judge by the release, and still remove that preview.
    ZEventInfo p = at(1, 0.2f, 0.2f, kLeft), m = at(10, 0.4f, 0.2f, kLeft), back = at(10, 0.2f, 0.2f, kLeft),
               r = at(2, 0.2f, 0.2f, 0);
    EXPECT_EQ(0, shape->OnLButtonDown(p));
    shape->OnLButtonDownAndMove(m);
    shape->OnLButtonDownAndMove(back);
    // 2 stands for a press without a resulting shape, and 1 for a release without a press.
    EXPECT_EQ(2, shape->OnLButtonUp(r));
    EXPECT_EQ(1, shape->OnLButtonUp(r));  // no press
    // Not even an empty layer is opened for a shape that came to nothing.
    EXPECT_EQ(-1, markup().GetCurrentLayerKey());
    EXPECT_EQ(0u, shapesSent());
    EXPECT_EQ(0, geometryBelow(view->GetConstructionKey()));  // no rubber band left over
    EXPECT_EQ(0, geometryBelow(view->GetWindowspaceKey()));
    view->SetCurrentOperator(nullptr);
  }
}

// ---- notes ----

TEST_F(MarkupTest, ClickOnGeometryMakesANoteThatTypingEdits) {
  auto& annotate = use<ZOpMarkupAnnotate>(false, 0, 1, true);
  click(320, 240);
  ZUtilityAnnotation& note = annotate.GetAnnotation();
  ASSERT_NE(-1, note.GetKey());
  EXPECT_TRUE(annotate.OperatorStarted());
  EXPECT_EQ("Note", textOf(note));
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(note.GetKey(), &owner);
  EXPECT_EQ(model->GetModelKey(), owner);  // beside the geometry picked
  ZPoint target;
  note.ShowTarget(target);
  EXPECT_NEAR(0, target.z, 1e-4);  // the leader reaches the square
  EXPECT_TRUE(view->GetAnnotationResize());

  key('H');
  key('i');
  EXPECT_EQ("Hi", textOf(note));  // the first key replaced the text
  // Code 13 is stored as a line break, and code 8 removes the last character.
  key(13);
  key('!');
  EXPECT_EQ("Hi\n!", textOf(note));
  key(8);
  EXPECT_EQ("Hi\n", textOf(note));
  // A letter with Control held and a code beyond ASCII leave the text as it was.
  key('x', kControl);
  key(200);
  EXPECT_EQ("Hi\n", textOf(note));  // neither counts

  // Control and space step through the background types, wrapping from 3 to 0. The cycle ends on
  // type 1, for which one polygon is expected as the box.
  const int cycle[] = {2, 3, 0, 1};
  for (int type : cycle) {
    key(' ', kControl);
    EXPECT_EQ(type, annotate.GetBackgroundType());
  }
  EXPECT_EQ(1u, itemsIn(note.GetBackgroundSegmentKey(), ".", "polygons").size());

  const long key1 = note.GetKey();
  // The text is "Hi" and a line break, three characters, so three steps back empty it. The note
  // itself survives until one more step back on the empty text.
  for (int i = 0; i < 3; ++i) key(8);
  EXPECT_EQ(0, note.GetTextLength());
  EXPECT_TRUE(alive(key1));
  key(8);  // on the empty note
  EXPECT_FALSE(alive(key1));
  EXPECT_FALSE(annotate.OperatorStarted());
}

TEST_F(MarkupTest, ClickOnANotePicksItAndAClickBesideEndsTheEditing) {
  auto& annotate = use<ZOpMarkupAnnotate>(false, 0, 1, true);
  click(320, 240);
  const long first = annotate.GetAnnotation().GetKey();
  key('A');
  // Both settings belong to the editing: they are on the note while it is edited and must be gone
  // afterwards.
  EXPECT_TRUE(has(first, "heuristics = quick moves"));
  EXPECT_TRUE(has(first, "rendering options = depth range"));

  ZEventInfo beside = at(1, 0.95f, 0.95f, kLeft);
  // While a note is being edited, a press beside it ends the editing and returns 2 instead of
  // making another note.
  EXPECT_EQ(2, annotate.OnLButtonDown(beside));
  EXPECT_FALSE(annotate.OperatorStarted());
  EXPECT_FALSE(has(first, "heuristics = quick moves"));
  EXPECT_FALSE(has(first, "rendering options = depth range"));

  click(320, 240);  // on the note's box
  EXPECT_EQ(first, annotate.GetAnnotation().GetKey());
  // Still one note, so the click picked the existing one and did not place a second on top of it.
  EXPECT_EQ(1u, notesBelow(model->GetModelKey()).size());
  key('B');
  EXPECT_EQ("B", textOf(annotate.GetAnnotation()));  // picked afresh: the first key replaces

  // Dragged, the text follows the cursor at its depth.
  ZPoint before;
  annotate.GetAnnotation().ShowPosition(before);
  move(400, 200, kLeft);
  ZPoint after;
  annotate.GetAnnotation().ShowPosition(after);
  // The depth stays the same while the position moves to the pixel under the pointer.
  EXPECT_NEAR(before.z, after.z, 1e-4);
  const ZPoint p = pixelOf(after);
  EXPECT_NEAR(400, p.x, 0.01);
  EXPECT_NEAR(200, p.y, 0.01);
}

TEST_F(MarkupTest, NotesOnlyPickedWithoutCreateNewNotes) {
  auto& annotate = use<ZOpMarkupAnnotate>(false, 0, 1, false);
  ZEventInfo p = at(1, 0, 0, kLeft);
  // The press lands on the square, where a note would otherwise be made; with the last argument
  // false nothing is created and no editing begins.
  EXPECT_EQ(0, annotate.OnLButtonDown(p));
  EXPECT_TRUE(notesBelow(model->GetModelKey()).empty());
  EXPECT_FALSE(annotate.OperatorStarted());
}

TEST_F(MarkupTest, EditingTurnsTheOverlappedTextFilterOffMeanwhile) {
  filter(true);
  auto& annotate = use<ZOpMarkupAnnotate>(false, 0, 1, true);
  click(320, 240);
  // The editing switches the filter off and remembers that it was on. The right click ends the
  // editing and brings the filter back.
  EXPECT_FALSE(ZImHideOverlappedText::IsFilterOn());
  EXPECT_TRUE(annotate.GetHideOverlappedText());
  click(320, 240, 0, Right);
  EXPECT_TRUE(ZImHideOverlappedText::IsFilterOn());
  // The other way round: a filter that was off beforehand must not be switched on when the editing
  // ends.
  filter(false);
  click(320, 240);
  click(320, 240, 0, Right);
  EXPECT_FALSE(ZImHideOverlappedText::IsFilterOn());
}

TEST_F(MarkupTest, AnEmptyNoteDoesNotOutliveItsEditing) {
  auto& annotate = use<ZOpMarkupAnnotate>(false, 0, 1, true);
  click(320, 240);
  const long first = annotate.GetAnnotation().GetKey();
  key(13);
  key(8);  // the line break typed, then removed
  // The break replaced the default text and was then removed, so the note is empty but still
  // there. Ending the operator has to delete it.
  ASSERT_EQ(0, annotate.GetAnnotation().GetTextLength());
  view->SetCurrentOperator(nullptr);
  op.reset();
  EXPECT_FALSE(alive(first));

  auto& again = use<ZOpMarkupAnnotate>(false, 0, 1, true);
  click(320, 240);
  key('k');
  const long kept = again.GetAnnotation().GetKey();
  view->SetCurrentOperator(nullptr);
  op.reset();
  EXPECT_TRUE(alive(kept));  // a note with a text stays after the operator
  EXPECT_TRUE(view->GetAnnotationResize());
}

TEST_F(MarkupTest, PostItGoesOnTopIntoTheLayerWithoutALeader) {
  auto& postIt = use<ZOpMarkupPostIt>(0, 1);
  // Pixel (20, 20) is outside the square, so unlike the plain note this one needs no geometry
  // under it.
  click(20, 20);  // over nothing
  ZUtilityAnnotation& note = postIt.GetAnnotation();
  ASSERT_NE(-1, note.GetKey());
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(note.GetKey(), &owner);
  EXPECT_EQ(markup().GetCurrentLayerKey(), owner);
  EXPECT_EQ("Note", textOf(note));
  char visibility[256] = "";
  ZC_Open_Segment_By_Key(note.GetKey());
  ZC_Open_Segment("conditions/xarrow");
  ZC_Show_Visibility(visibility);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The leader is hidden through the visibility of this inner segment.
  EXPECT_STREQ("off", visibility);
  ZPoint position;
  note.ShowPosition(position);
  const ZPoint p = pixelOf(position);
  EXPECT_NEAR(20, p.x, 0.01);
  EXPECT_NEAR(20, p.y, 0.01);
  key('P');
  click(20, 20, 0, Right);
  // Still on top after its editing.
  EXPECT_TRUE(note.GetOnTop());
  // A note on top keeps its depth range after the editing, whereas the quick moves setting goes as
  // it does for other notes.
  EXPECT_TRUE(has(note.GetKey(), "rendering options = depth range"));
  EXPECT_FALSE(has(note.GetKey(), "heuristics = quick moves"));
  EXPECT_TRUE(notesBelow(model->GetModelKey()).empty());

  std::unique_ptr<ZBaseOperator> clone(postIt.Clone());
  // The clone is a plain annotate operator, set up to put notes into the layer and to create new
  // ones.
  auto* annotate = dynamic_cast<ZOpMarkupAnnotate*>(clone.get());
  ASSERT_NE(nullptr, annotate);
  EXPECT_STREQ("ZOpMarkupAnnotate", clone->GetName());
  EXPECT_TRUE(annotate->GetAddToLayer());
  EXPECT_TRUE(annotate->GetCreateNewNotes());
  EXPECT_EQ(0, clone->Repeat());
}

// ---- measurements ----

class MeasureTest : public MarkupTest {
 protected:
  void SetUp() override {
    MarkupTest::SetUp();
    // A wide square under an orthographic camera: the window's edges are 12.5 apart on it.
    const float points[] = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
    // One face with four corners, followed by the indices of its points.
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Open_Segment("wide");
    ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    // The ratio 12.5 to 9.375 is 4 to 3, as for a window of 640 x 480, so nothing is stretched.
    // The square is 20 wide and reaches past both edges of the window.
    view->SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 12.5f, 9.375f, "orthographic");
  }
  // Measures from the left edge of the window to the right one, window x from -1 to 1, which makes
  // 12.5. The operator is left in the state after the release, ready for typing.
  ZOpMarkupMeasure& measureAcross() {
    auto& measure = use<ZOpMarkupMeasure>(false, 0, 1);
    injectAt(1, -1, 0, kLeft);
    injectAt(10, 0.5f, 0, kLeft);
    injectAt(2, 1, 0, 0);
    return measure;
  }
};

TEST_F(MeasureTest, DistanceReadsAsAPlainNumberUnderADecimalCommaLocale) {
  // Number formatting that follows this locale would write 12,5, so the text has to be made
  // independently of it.
  zvtest::DecimalCommaLocale comma;
  ZOpMarkupMeasure& measure = measureAcross();
  ZUtilityAnnotationMeasure& m = measure.GetMeasurement();
  ASSERT_NE(-1, m.GetKey());
  EXPECT_EQ("12.5", textOf(m));
  EXPECT_TRUE(measure.OperatorStarted());  // stays for typing
  ZPoint first, second;
  m.ShowFirstPoint(first);
  m.ShowSecondPoint(second);
  EXPECT_NEAR(0, pixelOf(first).x, 0.01);
  // The last of 640 columns is 639, so the two ends span the whole window.
  EXPECT_NEAR(639, pixelOf(second).x, 0.01);
  EXPECT_EQ(0u, sent("Z_INSERT_MARKUP_LAYER_ZSF_DATA").size());  // not sent to peers

  // Yellow and heavier while edited, red again after.
  EXPECT_NE(std::string::npos, colorOf(m.GetKey()).find("yellow"));
  key('m');
  // As with a note, the first key replaces the text that was there, here the measured value.
  EXPECT_EQ("m", textOf(m));
  click(0, 0, 0, Right);
  EXPECT_NE(std::string::npos, colorOf(m.GetKey()).find("red"));
  EXPECT_FALSE(has(m.GetKey(), "heuristics = quick moves"));
  EXPECT_FALSE(has(m.GetKey(), "rendering options = depth range"));
  float weight = 0;
  ZC_Open_Segment_By_Key(m.GetKey());
  ZC_Show_Line_Weight(&weight);
  ZC_Close_Segment();
  // The weight is back to 1 after being raised for the editing.
  EXPECT_EQ(1.0f, weight);
}

TEST_F(MeasureTest, ReleasedAtItsStartOrOverNothingItIsDeleted) {
  auto& measure = use<ZOpMarkupMeasure>(false, 0, 1);
  // The press already creates the measurement, so a release that gives no distance has something
  // to delete.
  injectAt(1, 0.1f, 0.1f, kLeft);
  const long atStart = measure.GetMeasurement().GetKey();
  ASSERT_TRUE(alive(atStart));
  injectAt(2, 0.1f, 0.1f, 0);
  EXPECT_FALSE(alive(atStart));
  EXPECT_FALSE(measure.OperatorStarted());

  // Over nothing: the camera turned away from the square for the release.
  injectAt(1, 0.1f, 0.1f, kLeft);
  const long away = measure.GetMeasurement().GetKey();
  // From z = -5 the camera looks towards z = -10, which leaves the square at z = 0 behind it. The
  // release therefore finds no second point.
  view->SetCamera(ZPoint(0, 0, -5), ZPoint(0, 0, -10), ZPoint(0, 1, 0), 12.5f, 9.375f, "orthographic");
  injectAt(2, 0.3f, 0.1f, 0);
  EXPECT_FALSE(alive(away));
  EXPECT_TRUE(notesBelow(model->GetModelKey()).empty());
}

TEST_F(MeasureTest, ClickOnAMeasurementPicksItForMovingWithoutMeasuring) {
  ZOpMarkupMeasure& measure = measureAcross();
  const long key = measure.GetMeasurement().GetKey();
  // Ends the editing, so that the next press has to pick the measurement anew.
  click(0, 0, 0, Right);

  ZPoint textPoint;
  measure.GetMeasurement().ShowTextPoint(textPoint);  // the middle of the measured span
  const ZPoint box = pixelOf(textPoint);
  press(static_cast<int>(box.x + 0.5f), static_cast<int>(box.y + 0.5f));
  EXPECT_EQ(key, measure.GetMeasurement().GetKey());
  // The press landed on the text of an existing measurement, so the moves that follow shift the
  // text and set no end point.
  EXPECT_FALSE(measure.GetMeasuring());
  move(320, 100, kLeft);
  release(320, 100);
  EXPECT_TRUE(alive(key));
  ZUtilityAnnotationMeasure& m = measure.GetMeasurement();
  EXPECT_EQ("12.5", textOf(m));
  ZPoint first, second, moved;
  m.ShowFirstPoint(first);
  m.ShowSecondPoint(second);
  m.ShowTextPoint(moved);
  // The ends are still at columns 0 and 639 and the value is still 12.5, while the text went to
  // row 100.
  EXPECT_NEAR(0, pixelOf(first).x, 0.01);
  EXPECT_NEAR(639, pixelOf(second).x, 0.01);
  EXPECT_NEAR(100, pixelOf(moved).y, 0.01);
  EXPECT_EQ(1u, notesBelow(model->GetModelKey()).size());
}

TEST_F(MeasureTest, AnUnfinishedMeasurementGoesWhenTheEditingEnds) {
  auto& measure = use<ZOpMarkupMeasure>(false, 0, 1);
  injectAt(1, 0.1f, 0.1f, kLeft);
  const long unfinished = measure.GetMeasurement().GetKey();
  // The right click comes before a release, so the measurement has no second point yet and is
  // removed.
  click(0, 0, 0, Right);
  EXPECT_FALSE(alive(unfinished));
  EXPECT_TRUE(notesBelow(model->GetModelKey()).empty());
}

}  // namespace
