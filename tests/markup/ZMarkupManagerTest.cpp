// The view's markup segments and hiding the current layer.
#include "markup/ZMarkupManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionSet.h"
#include "foundation/ZCamera.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "support/ModelTest.h"

namespace {

// Global because Record is a plain function and is registered without a data pointer. The fixture
// empties it before each test.
std::vector<std::string> g_messages;
// Reads the message up to its null byte and ignores the length, which is enough for the text
// commands these tests emit.
void Record(const char* message, unsigned int, void*) { g_messages.emplace_back(message); }

// Gives the full path of a segment, so that a key can be turned into a name to look below.
std::string Path(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// Returns the visibility set on the segment itself, or an empty string if there is none. The
// existence test comes first, so an empty result means "not set here" and the tests can read it as
// a layer that is shown.
std::string Visibility(long key) {
  char value[4096] = "";
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence("visibility")) ZC_Show_Visibility(value);
  ZC_Close_Segment();
  return value;
}

class MarkupTest : public zvtest::ModelTest {
 protected:
  // Messages left by an earlier test must be gone before the view is made, or the counts would
  // start too high.
  void SetUp() override {
    g_messages.clear();
    ModelTest::SetUp();
    makeView("markup");
  }
};

TEST_F(MarkupTest, ManagerBuildsTheMarkupSegmentsBelowTheOverwrite) {
  ZMarkupManager* markup = view->GetMarkupManager();
  char path[1024] = "", overwrite[1024] = "";
  ZC_Show_Segment(markup->GetMarkupLayerKey(), path);
  ZC_Show_Segment(view->GetOverwriteKey(), overwrite);
  // The markup hangs below the view's overwrite segment, not below the scene or the model.
  EXPECT_EQ(std::string(overwrite) + "/markup/layers", path);
  char value[256] = "";
  ZC_Open_Segment_By_Key(markup->GetMarkupKey());
  // Markup must not count towards bounding, or drawing a note far out would change what fitting
  // the view shows.
  EXPECT_NE(0, ZC_Show_Existence("heuristics=exclude bounding"));
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  ZC_Show_One_Rendering_Option("depth range", value);
  ZC_Close_Segment();
  EXPECT_STREQ("0.0,0.001", value);
  // A new manager has the layers segment but no current layer. Weight 4 and red are in place
  // before a setter is called.
  EXPECT_EQ(-1, markup->GetCurrentLayerKey());
  EXPECT_FLOAT_EQ(4.0f, markup->GetMarkupWeight());
  EXPECT_FLOAT_EQ(1.0f, markup->GetMarkupColor().x);
}

TEST_F(MarkupTest, DisablingHidesTheCurrentLayerAndTellsPeersWhenAsked) {
  ZMarkupManager* markup = view->GetMarkupManager();
  view->SetEmitMessageFunction(&Record, nullptr);
  markup->DisableCurrentLayer(true);  // none current: nothing
  EXPECT_TRUE(g_messages.empty());

  // The layer is made directly in the segment tree and switched off, as a stored layer might be.
  // Opening it by key has to accept it and lift the setting.
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  const long layer = ZC_Create_Segment("l1");
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(layer);
  ZC_Set_Visibility("everything = off");
  ZC_Close_Segment();
  EXPECT_EQ(layer, markup->OpenLayer(layer, false));
  EXPECT_EQ("", Visibility(layer));

  markup->DisableCurrentLayer(false);
  EXPECT_EQ(-1, markup->GetCurrentLayerKey());
  EXPECT_NE("", Visibility(layer));
  // Hiding with false changes the layer in the same way but sends nothing.
  EXPECT_TRUE(g_messages.empty());

  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(true);
  ASSERT_EQ(1u, g_messages.size());
  // The command stands alone, without a layer name, since it concerns whatever layer is current on
  // the peer.
  EXPECT_EQ("Z_DISABLE_CURRENT_MARKUP_LAYER", g_messages[0]);
  // No layer is current by now, so a message from a peer has nothing to hide, and the count stays
  // at 1.
  markup->DisableCurrentMarkupLayerFromMessage("", 0);
  EXPECT_EQ(1u, g_messages.size());
}

TEST_F(MarkupTest, OpeningWithRestoreMovesTheViewToTheLayersCamera) {
  ZMarkupManager* markup = view->GetMarkupManager();
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  const long saved = ZC_Open_Segment("saved");
  // Twelve values: position, target and up vector with three numbers each, the field's width and
  // height, and the projection.
  ZC_Set_User_Options("Z_SET_CAMERA = 1.5 2 3 0 0 0 0 1 0 4 4 perspective");
  ZC_Close_Segment();
  const long broken = ZC_Open_Segment("broken");
  // Two numbers are too few for a camera, so reading this one has to fail as a whole.
  ZC_Set_User_Options("Z_SET_CAMERA = 1 2");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZCamera camera;
  // The failed read must leave the caller's camera untouched. Position x stays 0 and does not
  // become the 1 that the broken option starts with.
  EXPECT_FALSE(markup->GetCamera(broken, camera));
  EXPECT_FLOAT_EQ(0, camera.position.x);
  ASSERT_TRUE(markup->GetCamera(saved, camera));
  EXPECT_FLOAT_EQ(1.5f, camera.position.x);
  EXPECT_STREQ("perspective", camera.projection);

  // The true asks for the view to move as well. With false the layer would become current and the
  // view would stay.
  markup->OpenLayer(saved, true);
  EXPECT_EQ(saved, markup->GetCurrentLayerKey());
  ZCamera now;
  // The camera sits on the scene segment, and Show reads it from the open segment.
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  now.Show();
  ZC_Close_Segment();
  EXPECT_FLOAT_EQ(1.5f, now.position.x);
  EXPECT_FLOAT_EQ(4.0f, now.field_width);
}

// A layer drawn from a camera looking down -z, with one line in a subsegment.
long DrawnLayer(ZMarkupManager* markup, long* line) {
  ZC_Open_Segment_By_Key(markup->GetMarkupLayerKey());
  const long layer = ZC_Open_Segment("drawn");
  // With a field of 4 the picture covers -2 to 2. A line from -1 to 1 then fills the middle half,
  // roughly pixels 64 to 191 of 255, so it is well inside the preview.
  ZC_Set_User_Options("Z_SET_CAMERA = 0 0 5 0 0 0 0 1 0 4 4 orthographic");
  ZC_Open_Segment("strokes");
  *line = ZC_Insert_Line(-1, -1, 0, 1, 1, 0);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  return layer;
}

// Finds the key of the picture stored with a layer, or gives -1.
long PreviewImage(long layer) {
  long image = -1;
  // Tested before opening, because opening a missing segment creates it, and that would add
  // content to the layer whose changes are being checked.
  if (!ZC_QShow_Existence((std::string(Path(layer)) + "/preview image").c_str(), "self")) return -1;
  ZC_Open_Segment_By_Key(layer);
  ZC_Open_Segment("preview image");
  ZC_Begin_Contents_Search(".", "images");
  char type[32];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(type, &key)) image = key;
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  ZC_Close_Segment();
  return image;
}

// Asks for the size first, since the buffer must be large enough before the pixels are fetched.
// For a preview that is 255 * 255 * 4 = 260100 bytes. The cast comes before the multiplication, so
// the product is not formed in int.
std::vector<unsigned char> Pixels(long image) {
  float x, y, z;
  char format[64] = "";
  int width = 0, height = 0;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &width, &height);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  ZC_Show_Image(image, &x, &y, &z, format, &width, &height, pixels.data());
  return pixels;
}

TEST_F(MarkupTest, HidingALayerRefreshesItsPreviewOnlyWhenItsMarkupChanged) {
  ZMarkupManager* markup = view->GetMarkupManager();
  long line = -1;
  const long layer = DrawnLayer(markup, &line);
  // Showing and hiding once gives the hand-made layer its first picture.
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  const long image = PreviewImage(layer);
  ASSERT_NE(-1, image);
  int width = 0, height = 0, depth = 0;
  const unsigned char* data = nullptr;
  ASSERT_TRUE(markup->GetPreviewImage("drawn", &width, &height, &depth, &data));
  EXPECT_EQ(255, width);
  EXPECT_EQ(255, height);
  EXPECT_EQ(4, depth);
  std::vector<unsigned char> pixels = Pixels(image);
  // What the manager hands out must be the very pixels of the stored image. The all-zero
  // comparison after it shows that something was drawn.
  EXPECT_EQ(pixels, std::vector<unsigned char>(data, data + pixels.size()));
  EXPECT_NE(std::vector<unsigned char>(pixels.size(), 0), pixels);

  // Blanked by hand: without new markup the next hiding leaves the picture alone.
  const std::vector<unsigned char> blank(pixels.size(), 0);
  // Zeros serve as a marker. A refresh would draw over them, so finding them again proves that
  // none took place.
  ZC_Edit_Image(image, 0, 0, 255, 255, blank.data());
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  EXPECT_EQ(blank, Pixels(image));

  // Drawn into while hidden, the layer keeps its picture until it is shown and hidden again.
  ZC_Open_Segment_By_Key(layer);
  ZC_Insert_Line(0, 0, 0, 1, 0, 0);
  ZC_Close_Segment();
  // The caller may leave out any output it does not need. Even with new markup in the layer,
  // asking for the picture does not redraw it.
  ASSERT_TRUE(markup->GetPreviewImage("drawn", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(blank, Pixels(image));
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  // The refresh writes into the same image and does not insert a second one, so a key held from
  // before stays good.
  EXPECT_EQ(image, PreviewImage(layer));
  EXPECT_NE(blank, Pixels(image));
}

// The picture, made when the layer was hidden and asked for while another layer is current, is the view
// from the layer's camera with the layer shown alone; asking leaves the view as it was.
TEST_F(MarkupTest, APreviewShowsItsLayerAloneFromItsCamera) {
  ZMarkupManager* markup = view->GetMarkupManager();
  long line = -1;
  const long layer = DrawnLayer(markup, &line);
  // The picture is made here, before the other layer exists.
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  const long other = markup->OpenLayer("other", false, false);
  ZC_Open_Segment_By_Key(other);
  ZC_Insert_Line(-1, 1, 0, 1, -1, 0);  // in the picture too, were the layer shown
  ZC_Close_Segment();
  ZCamera before;
  view->GetCamera(&before);
  // The exact visibility text is kept, so the test can tell whether the request changed how the
  // layer is hidden.
  const std::string hidden = Visibility(layer);

  const unsigned char* data = nullptr;
  ASSERT_TRUE(markup->GetPreviewImage("drawn", nullptr, nullptr, nullptr, &data));
  // Copied, so that the comparison at the end does not depend on the pointer staying good while
  // the layer is opened and a snapshot is drawn.
  const std::vector<unsigned char> preview(data, data + 255 * 255 * 4);
  EXPECT_EQ(other, markup->GetCurrentLayerKey());
  EXPECT_EQ("", Visibility(other));
  EXPECT_EQ(hidden, Visibility(layer));
  ZCamera after;
  view->GetCamera(&after);
  // Compares the cameras byte for byte, so even a small rounding from moving the view away and
  // back would be caught.
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));

  // The same view drawn by hand: the layer current, from its camera.
  markup->OpenLayer(layer, true);
  ZC_Open_Segment("/include library/reference");
  // The image is put into the include library so that it is not part of the view it records. It
  // has the preview's size, so the pixels can be compared one to one.
  const long reference = ZC_Insert_Image(0, 0, 0, "rgba", 255, 255, nullptr);
  ZC_Close_Segment();
  ZUtility::MakeViewSnapshot(view.get(), reference);
  EXPECT_EQ(Pixels(reference), preview);
  ZC_Delete_Segment("/include library/reference");
}

TEST_F(MarkupTest, HidingALayerDeselectsWhatWasSelectedInIt) {
  ZMarkupManager* markup = view->GetMarkupManager();
  // The selection is handed to the view and not deleted here.
  auto* selection = new ZSelectionSet(view.get());
  selection->Init();
  view->SetSelection(selection);
  long line = -1;
  const long layer = DrawnLayer(markup, &line);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long outside = ZC_Insert_Line(0, 0, 0, 0, 1, 0);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(layer);
  // One line lies directly in the layer and one in its strokes subsegment, so the deselecting has
  // to work at both depths.
  const long direct = ZC_Insert_Line(0, 0, 0, 1, 0, 0);
  ZC_Close_Segment();
  selection->Select(line, 0, nullptr, false);
  selection->Select(direct, 0, nullptr, false);
  selection->Select(outside, 0, nullptr, false);
  // The layer's own segment is selected too, next to its contents and a line in the model.
  selection->Select(layer, 0, nullptr, false);
  // Checked before hiding. Without this, a selection that never took place would pass the checks
  // below.
  for (long key : {line, direct, outside, layer}) ASSERT_TRUE(selection->IsSelected(key)) << key;
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  EXPECT_FALSE(selection->IsSelected(line));
  EXPECT_FALSE(selection->IsSelected(direct));
  EXPECT_FALSE(selection->IsSelected(layer));
  // The line in the model stays selected, so hiding must not simply clear the whole selection.
  EXPECT_TRUE(selection->IsSelected(outside));
}

}  // namespace
