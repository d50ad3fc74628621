// Named layers, their cameras, and layers sent to a peer through the view's emit function.
#include "markup/ZMarkupManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/ZCamera.h"
#include "platform/stream/SceneDump.h"
#include "support/DecimalCommaLocale.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "utility/ZUserOptions.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Opens the segment so that ZUserOptions works on it, and hands the value back as its own string,
// which outlives both the options object and the open segment.
std::string Option(long key, const char* name) {
  ZC_Open_Segment_By_Key(key);
  ZUserOptions options;
  std::string value = options.Show_One_User_Option(name);
  ZC_Close_Segment();
  return value;
}

// Counts objects of one type in the segment and everything below it. The "..." pattern is what
// lets a layer's count take in its strokes and its preview picture, which sit in subsegments.
int Count(long segment, const char* type) {
  int n = 0;
  ZC_Open_Segment_By_Key(segment);
  ZC_Begin_Contents_Search("...", type);
  // Each find writes the type name here. The loop ignores it, as the search is already limited to
  // one type and just the number of hits matters.
  char found[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(found, &key)) ++n;
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return n;
}

// Fixture with one view and a shortcut to its markup manager. The view has no emit function here,
// so these tests look at segments and return values alone.
class LayersTest : public zvtest::ModelTest {
 protected:
  // The base set-up has to run before makeView, and the manager comes from the view, so the three
  // steps cannot change places.
  void SetUp() override {
    ModelTest::SetUp();
    makeView("layers");
    markup = view->GetMarkupManager();
  }
  ZMarkupManager* markup = nullptr;
};

TEST_F(LayersTest, UnnamedLayersAreNumberedOrReuseTheDefault) {
  // With no layer open the current name is a null pointer, while the list of names is an empty
  // string and can be printed or compared directly.
  EXPECT_EQ(nullptr, markup->GetCurrentLayerName());
  EXPECT_STREQ("", markup->GetLayerNames());
  // An empty name asks the manager to choose one. It numbers the layers l1, l2, and the one opened
  // last becomes current.
  const long l1 = markup->OpenLayer("", false, false);
  const long l2 = markup->OpenLayer("", false, false);
  EXPECT_NE(l1, l2);
  EXPECT_STREQ("l1;l2;", markup->GetLayerNames());
  EXPECT_STREQ("l2", markup->GetCurrentLayerName());
  EXPECT_EQ(l1, markup->FindLayer("l1"));
  // FindLayer answers -1 both for a name that does not exist and for the empty name, so looking up
  // an empty name does not invent a layer the way OpenLayer does.
  EXPECT_EQ(-1, markup->FindLayer("l3"));
  EXPECT_EQ(-1, markup->FindLayer(""));

  // A default layer is emptied and shown again, both times.
  markup->SetDefaultLayerKey(l1);
  // A line is put into l1 by hand so that the emptying below has something to remove.
  ZC_Open_Segment_By_Key(l1);
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  // The first round reuses a layer that holds a line, the second one that is already empty. Both
  // must give back l1, where a manager without a default layer would have made l3.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l1, markup->OpenLayer("", false, false));
    EXPECT_EQ(0, Count(l1, "lines"));
    ZC_Open_Segment_By_Key(l1);
    // Zero means the segment has no visibility setting of its own, so nothing set on the layer
    // itself keeps it hidden.
    EXPECT_EQ(0, ZC_Show_Existence("visibility"));
    ZC_Close_Segment();
  }
  EXPECT_STREQ("l1;l2;", markup->GetLayerNames());
  // A reused layer must still carry a camera, or it could not be restored to a viewpoint later.
  EXPECT_FALSE(Option(l1, "Z_SET_CAMERA").empty());
}

TEST_F(LayersTest, NamesThatAreNotOneSegmentNameOpenNothing) {
  // Each entry holds a path separator, a parent step, a leading marker or a wildcard. As the name
  // goes into a segment path, such text could reach a place other than one child of the layers
  // segment.
  for (const char* name : {"../x", "a/b", "?Picture", "/l1", "..", "@0000abcd", "l*"}) {
    EXPECT_EQ(-1, markup->OpenLayer(name, false, false)) << name;
    EXPECT_EQ(-1, markup->FindLayer(name)) << name;
  }
  EXPECT_STREQ("", markup->GetLayerNames());
  // A blank is allowed, so the check on names must not be narrowed to letters and digits.
  EXPECT_NE(-1, markup->OpenLayer("my layer", false, false));
  EXPECT_STREQ("my layer", markup->GetCurrentLayerName());
}

TEST_F(LayersTest, CameraIsStoredWithDecimalPointsWhateverTheLocale) {
  ZCamera camera;
  // Starting from the view's own camera keeps the fields this test does not set at usable values.
  view->GetCamera(&camera);
  // These numbers are exact in binary floating point, so six decimals print them without rounding,
  // and the text can be compared literally.
  camera.position = ZPoint(1.5f, -2.25f, 10.75f);
  camera.field_width = 3.5f;
  view->SetCamera(camera);
  long layer;
  {
    // The comma locale covers just the writing. It ends with the block, before the stored text is
    // examined.
    zvtest::DecimalCommaLocale comma;
    layer = markup->OpenLayer("cam", false, false);
  }
  const std::string stored = Option(layer, "Z_SET_CAMERA");
  // A result of 0 means the option starts with this text. Formatting that followed the locale
  // would have written 1,500000 instead.
  EXPECT_EQ(0u, stored.find("1.500000 -2.250000 10.750000")) << stored;
  ZCamera read;
  {
    // Reading is tried under the comma locale as well. A parser that followed the locale would
    // stop at the point and take -2.250000 as -2.
    zvtest::DecimalCommaLocale comma;
    ASSERT_TRUE(markup->GetCamera(layer, read));
  }
  EXPECT_FLOAT_EQ(-2.25f, read.position.y);
  EXPECT_FLOAT_EQ(3.5f, read.field_width);
}

TEST_F(LayersTest, CopyRenameAndDeleteKeepCurrentAndDefault) {
  const long l1 = markup->OpenLayer("a", false, false);
  // Making the first layer the default lets the test see whether that role follows the layer
  // through the rename and the deletion.
  markup->SetDefaultLayerKey(l1);
  const long copy = markup->CopyLayer(l1, "b");
  ASSERT_NE(-1, copy);
  // Copying makes the copy current, so markup drawn next goes into b and leaves a as it was.
  EXPECT_EQ(copy, markup->GetCurrentLayerKey());
  EXPECT_STREQ("a;b;", markup->GetLayerNames());
  EXPECT_EQ(copy, markup->CopyLayer(copy, "b"));  // onto itself: kept
  EXPECT_STREQ("a;b;", markup->GetLayerNames());

  // The key returned by the rename is the one to use from here on. The default role moves with the
  // layer, and the renamed layer also becomes current, taking over from the copy b.
  const long renamed = markup->RenameLayer(l1, "c");
  ASSERT_NE(-1, renamed);
  EXPECT_EQ(renamed, markup->GetDefaultLayerKey());
  EXPECT_EQ(renamed, markup->GetCurrentLayerKey());
  EXPECT_STREQ("b;c;", markup->GetLayerNames());

  // Layer c is both current and default, so deleting it must clear both keys. The remaining layer
  // b is not put in its place.
  markup->DeleteLayer("c");
  EXPECT_EQ(-1, markup->GetCurrentLayerKey());
  EXPECT_EQ(-1, markup->GetDefaultLayerKey());
  markup->DeleteLayer(view->GetSceneKey());  // not a layer: left alone
  EXPECT_NE(0, ZC_Show_Existence_By_Key(view->GetSceneKey(), "self"));
  EXPECT_STREQ("b;", markup->GetLayerNames());
}

TEST_F(LayersTest, WeightAndColourGoToTheCurrentLayer) {
  const long layer = markup->OpenLayer("w", false, false);
  // Gives the colour as text read from the layer, so the test can compare two states without
  // knowing how a colour is spelled.
  auto color = [&] {
    char text[4096] = "";
    ZC_Open_Segment_By_Key(layer);
    ZC_Show_Color(text);
    ZC_Close_Segment();
    return std::string(text);
  };
  // Taken before a colour is set. The last check shows that this starting colour is the same as
  // (1, 0, 0).
  const std::string red = color();
  markup->SetMarkupWeight(2.5f);
  markup->SetMarkupColor(ZPoint(0, 1, 0));
  // The weight is read from the layer's own segment, which shows that the manager's setter wrote
  // to the current layer and did not just store the number.
  ZC_Open_Segment_By_Key(layer);
  float weight = 0;
  ZC_Show_Line_Weight(&weight);
  ZC_Close_Segment();
  EXPECT_FLOAT_EQ(2.5f, weight);
  EXPECT_NE(red, color());
  markup->SetMarkupColor(ZPoint(1, 0, 0));
  EXPECT_EQ(red, color());
}

// ---- peers ----

// Two views on two models; what one view emits is replayed by the other's manager.
class PeerTest : public zvtest::ModelTest {
 public:
  // Counts the updates and still passes them on, so the receiver draws as an ordinary view would
  // while a test can check how often a transfer triggers drawing.
  struct CountingView : ZBaseView {
    using ZBaseView::ZBaseView;
    void Update() override {
      ++updates;
      ZBaseView::Update();
    }
    int updates = 0;
  };

 protected:
  // Builds the receiving side after the sending one. The receiver needs its model initialised
  // first, and its layer must be open before a message arrives, because inserted segments land
  // below the current layer.
  void SetUp() override {
    ModelTest::SetUp();
    makeView("sender");
    otherModel = std::make_unique<ZBaseModel>();
    otherModel->Init();
    receiver = std::make_unique<CountingView>(otherModel.get(), nullptr, "image", "receiver", nullptr);
    receiver->Init();
    // The fixture passes itself as the data pointer, which Deliver casts back. The tests read the
    // messages straight after an emit, so they rely on delivery taking place inside that call.
    view->SetEmitMessageFunction(&Deliver, this);
    target = receiver->GetMarkupManager()->OpenLayer("inbox", false, false);
    // Drawn once, as a shown view is: a view's first draw also fits it to its window.
    receiver->Update();
  }
  // The receiver goes before the model it was built on, and both go before the base class takes
  // down the sender.
  void TearDown() override {
    receiver.reset();
    otherModel.reset();
    ModelTest::TearDown();
  }

  // Stores each message and then replays it on the receiver. The receiver has no emit function of
  // its own here, so the replay adds nothing to the vector while a reference to its last element
  // is in use.
  static void Deliver(const char* message, unsigned int length, void* data) {
    auto* self = static_cast<PeerTest*>(data);
    // A length of 0 means the message is text ending in a null byte. A given length is used as it
    // stands, so stream data may hold null bytes.
    const unsigned int n = length ? length : static_cast<unsigned int>(std::strlen(message));
    self->messages.emplace_back(message, n);
    self->Replay(self->messages.back());
  }
  // Strips the command word and passes the rest to the matching handler. For "Z_SET_MARKUP_LAYER
  // shared+name" the handler gets "shared+name" with length 0. A message with any other command is
  // ignored.
  void Replay(const std::string& m) {
    ZMarkupManager* r = receiver->GetMarkupManager();
    // The blank at the end belongs to the prefix, so what remains starts directly with the layer
    // name.
    const std::string insert = "Z_INSERT_MARKUP_LAYER_ZSF_DATA ";
    const std::string set = "Z_SET_MARKUP_LAYER ";
    if (m.compare(0, insert.size(), insert) == 0)
      r->InsertMarkupSegmentFromMessage(m.data() + insert.size(), static_cast<unsigned int>(m.size() - insert.size()));
    else if (m.compare(0, set.size(), set) == 0)
      r->SetMarkupLayerFromMessage(m.c_str() + set.size(), 0);
  }
  // Feeds data to the receiver without the sender, in the form left once the command word is gone:
  // name, blank, stream. The tests use it to send pieces that a real sender would not produce.
  void Insert(const std::string& data) {
    receiver->GetMarkupManager()->InsertMarkupSegmentFromMessage(data.data(), static_cast<unsigned int>(data.size()));
  }

  // Opens the layer through the manager, so it gets a camera and becomes current on the sender,
  // then draws into a subsegment so that a transfer has more than one level to carry.
  long MakeLayer(const char* name, int polylines) {
    const long layer = view->GetMarkupManager()->OpenLayer(name, false, false);
    ZC_Open_Segment_By_Key(layer);
    ZC_Open_Segment("strokes");
    for (int i = 0; i < polylines; ++i) {
      // Polylines differ by their index. For i = 2 the points are (2, 0, 0), (2, 1, 0) and (2.5,
      // 1, 0.25), so a lost or swapped one shows in the dump.
      const float p[9] = {float(i), 0, 0, float(i), 1, 0, float(i) + 0.5f, 1, 0.25f};
      ZC_Insert_Polyline(3, p);
    }
    ZC_Close_Segment();
    ZC_Close_Segment();
    return layer;
  }
  // Gives the key of a segment directly below the receiver's inbox layer, or -1.
  long Arrived(const char* name) {
    long key = -1;
    ZC_Open_Segment_By_Key(target);
    // The existence test comes first because creating a segment that is missing would make it, and
    // the check would then report an arrival that did not happen.
    if (ZC_QShow_Existence(name, "self")) key = ZC_Create_Segment(name);
    ZC_Close_Segment();
    return key;
  }

  std::unique_ptr<ZBaseModel> otherModel;
  std::unique_ptr<CountingView> receiver;
  std::vector<std::string> messages;
  long target = -1;
};

TEST_F(PeerTest, LargeLayerArrivesWholeInSeveralMessagesAndUpdatesOnce) {
  const long layer = MakeLayer("big", 5000);
  // The set-up has already updated the receiver once, so the count starts again here.
  receiver->updates = 0;
  view->GetMarkupManager()->EmitMarkupSegment(layer);
  // More than two messages means there is at least one piece in the middle, besides the first and
  // the last.
  ASSERT_GT(messages.size(), 2u);
  // The command and the layer name are repeated in each piece, so the receiver can tell which
  // transfer a piece belongs to.
  for (const std::string& m : messages) EXPECT_EQ(0u, m.find("Z_INSERT_MARKUP_LAYER_ZSF_DATA big "));
  const long arrived = Arrived("big");
  ASSERT_NE(-1, arrived);
  ZC_Open_Segment_By_Key(layer);
  ZC_Open_Segment("preview image");  // the sender's picture travels too
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The dumps compare the whole content. The fixed number below also rules out that both sides are
  // equal but short.
  EXPECT_EQ(zsftest::SceneDump(layer).text(), zsftest::SceneDump(arrived).text());
  EXPECT_EQ(5000, Count(arrived, "polylines"));
  // The pieces before the end must not redraw the view. One update covers the whole transfer,
  // however many messages it took.
  EXPECT_EQ(1, receiver->updates);

  // Sent again: the older copy is replaced, not added to.
  messages.clear();
  view->GetMarkupManager()->EmitMarkupSegment(layer);
  // Adding to the older copy would give 10000 polylines.
  EXPECT_EQ(5000, Count(Arrived("big"), "polylines"));
}

// A hidden layer goes to a file or a peer with its picture and the count that picture was made for, so
// the copy, hidden and shown again, is not drawn anew.
TEST_F(PeerTest, AHiddenLayerCarriesItsPreviewToAFileAndToAPeer) {
  ZCamera camera;
  view->GetCamera(&camera);
  // Set before the layer is opened, since opening stores the view's camera in the layer. A field
  // of 4 around (1, 0.5) covers x from -1 to 3 and y from -1.5 to 2.5, while the strokes span x
  // from 0 to 2.5 and y from 0 to 1.
  camera.position = ZPoint(1, 0.5f, 5);
  camera.target = ZPoint(1, 0.5f, 0);
  camera.up_vector = ZPoint(0, 1, 0);
  camera.field_width = camera.field_height = 4;
  view->SetCamera(camera);
  ZMarkupManager* markup = view->GetMarkupManager();
  const long layer = MakeLayer("hidden", 3);
  // Hiding the layer makes the picture. The false keeps the peer from being told.
  markup->DisableCurrentLayer(false);
  ASSERT_EQ(1, Count(layer, "images"));
  // The stored number must equal the count of the layer as it is now, picture included. Otherwise
  // the next hiding would take the layer for changed and draw it again.
  EXPECT_EQ(std::to_string(Count(layer, "everything")), Option(layer, "contents count"));
  int width = 0, height = 0;
  const unsigned char* pixels = nullptr;
  ASSERT_TRUE(markup->GetPreviewImage("hidden", &width, &height, nullptr, &pixels));
  // The strokes in the markup colour, on the view's background.
  int red = 0, other = 0;
  // Four bytes a pixel. A pixel counts as red only if it is clearly red, so blended edge pixels
  // fall under other, and the background must still outnumber the strokes.
  for (int i = 0; i < width * height; ++i) {
    const unsigned char* p = pixels + 4 * i;
    (p[0] > 200 && p[1] < 60 && p[2] < 60 ? red : other)++;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(other, red);

  // A second refresh changes nothing.
  const std::string hidden = zsftest::SceneDump(layer).text();
  // This form of OpenLayer takes a key and shows an existing layer again. Nothing is drawn between
  // showing and hiding.
  markup->OpenLayer(layer, false);
  markup->DisableCurrentLayer(false);
  EXPECT_EQ(hidden, zsftest::SceneDump(layer).text());

  zvtest::TempDir dir;
  const std::string file = dir.file("layer.zsf");
  ZStreamFileToolkit writer, reader;
  // The stream functions work on the open segment, so the layer is opened for writing and a fresh
  // segment outside the view for reading.
  ZC_Open_Segment_By_Key(layer);
  const TK_Status written = ZTK_Write_Stream_File(file.c_str(), &writer);
  ZC_Close_Segment();
  ASSERT_EQ(TK_Complete, written);
  const long read = ZC_Open_Segment("/read layer");
  const TK_Status status = ZTK_Read_Stream_File(file.c_str(), 0, &reader);
  ZC_Close_Segment();
  EXPECT_EQ(TK_Complete, status);
  // The dump taken before writing is the yardstick for the file and for the peer, so picture,
  // stored count and hidden state all have to survive both ways.
  EXPECT_EQ(hidden, zsftest::SceneDump(read).text());
  ZC_Delete_By_Key(read);

  markup->EmitMarkupSegment(layer);
  const long arrived = Arrived("hidden");
  ASSERT_NE(-1, arrived);
  EXPECT_EQ(hidden, zsftest::SceneDump(arrived).text());
}

TEST_F(PeerTest, SetLayerMessageOpensTheNamedLayerOnThePeer) {
  // The last argument asks for the peers to be told, which gives exactly one message.
  view->GetMarkupManager()->OpenLayer("shared name", false, true);
  ASSERT_EQ(1u, messages.size());
  // The blank travels as a plus sign, and the receiver turns it back, as the next check shows.
  EXPECT_EQ("Z_SET_MARKUP_LAYER shared+name", messages[0]);
  EXPECT_STREQ("shared name", receiver->GetMarkupManager()->GetCurrentLayerName());
  // An empty name from a peer acts like an empty name given to OpenLayer. The receiver has no
  // default layer and no numbered one yet, so it opens l1.
  receiver->GetMarkupManager()->SetMarkupLayerFromMessage("", 0);
  EXPECT_STREQ("l1", receiver->GetMarkupManager()->GetCurrentLayerName());
  const long before = receiver->GetMarkupManager()->GetCurrentLayerKey();
  // Decoded, the first three become ../x, a/b and ?Picture, so names must be checked after
  // decoding and not before. The last is not a valid escape at all.
  for (const char* bad : {"..%2Fx", "a%2Fb", "%3FPicture", "%zz"}) {
    receiver->GetMarkupManager()->SetMarkupLayerFromMessage(bad, static_cast<unsigned int>(std::strlen(bad)));
    EXPECT_EQ(before, receiver->GetMarkupManager()->GetCurrentLayerKey()) << bad;
  }
}

TEST_F(PeerTest, HostileNamesAndDataChangeNothingOutsideTheCurrentLayer) {
  const long layer = MakeLayer("ok", 3);
  view->GetMarkupManager()->EmitMarkupSegment(layer);
  ASSERT_FALSE(messages.empty());
  // The stream is a good one, so a refusal below can come only from the name in front of it.
  const std::string payload = messages[0].substr(std::strlen("Z_INSERT_MARKUP_LAYER_ZSF_DATA ok "));
  // The copy that arrived is removed before the dump is taken, so a segment created by one of the
  // names below would show up as a difference.
  ZC_Delete_By_Key(Arrived("ok"));
  // The dump covers the receiver's whole view and not just its inbox, so a name that led out of
  // the current layer into another part of the view would be noticed.
  const std::string before = zsftest::SceneDump(receiver->GetViewKey()).text();
  const std::string longName(5000, 'n');
  for (const std::string& name : {std::string("..%2Fx"), std::string("a%2Fb"), std::string("%3FPicture"),
                                  std::string(".."), longName}) {
    Insert(name + " " + payload);
    EXPECT_EQ(before, zsftest::SceneDump(receiver->GetViewKey()).text()) << name.substr(0, 20);
  }
  // Without a blank there is no border between name and data. That and an empty message must both
  // be dropped without a trace.
  Insert("noblank");
  Insert("");
  EXPECT_EQ(before, zsftest::SceneDump(receiver->GetViewKey()).text());
}

TEST_F(PeerTest, DataNamingAnAbsoluteSegmentIsRefusedAndTheNextTransferArrives) {
  // The library segment lies outside both views, and sender and receiver share it in this process.
  // If the peer's data were allowed to write there, its line count would go from 1 to 2.
  ZC_Open_Segment("?Include Library/peer_target");
  ZC_Insert_Line(0, 0, 0, 1, 0, 0);
  ZC_Close_Segment();
  const long layer = MakeLayer("inc", 1);
  ZC_Open_Segment_By_Key(layer);
  ZC_Include_Segment("?Include Library/peer_target");
  ZC_Close_Segment();
  view->GetMarkupManager()->EmitMarkupSegment(layer);
  ZC_Open_Segment("?Include Library/peer_target");
  // Creating "." gives the key of the segment that is open.
  const long libraryTarget = ZC_Create_Segment(".");
  ZC_Close_Segment();
  EXPECT_EQ(1, Count(libraryTarget, "lines"));  // not written into by the peer's data

  // A refused transfer must leave no half-finished state behind, so an ordinary layer sent next
  // has to come through complete.
  const long next = MakeLayer("next", 10);
  messages.clear();
  view->GetMarkupManager()->EmitMarkupSegment(next);
  ASSERT_NE(-1, Arrived("next"));
  EXPECT_EQ(10, Count(Arrived("next"), "polylines"));
}

TEST_F(PeerTest, AnyCutOrCorruptTransferLeavesTheNextOneWhole) {
  // Made without a preview picture, so that it travels in one small piece.
  ZC_Open_Segment_By_Key(view->GetMarkupManager()->GetMarkupLayerKey());
  const long small = ZC_Open_Segment("small");
  const float p[6] = {0, 0, 0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) ZC_Insert_Polyline(2, p);
  ZC_Close_Segment();
  ZC_Close_Segment();
  view->GetMarkupManager()->EmitMarkupSegment(small);
  // The loop below cuts a single stream at every byte, which works only if the whole transfer is
  // in one message.
  ASSERT_EQ(1u, messages.size());
  const std::string prefix = "Z_INSERT_MARKUP_LAYER_ZSF_DATA ";
  const std::string whole = messages[0].substr(prefix.size());
  // Length of the name and its blank. Cutting starts behind them, so each piece keeps a valid
  // name.
  const std::size_t head = std::strlen("small ");
  const std::string stream = whole.substr(head);
  // The first, undisturbed arrival is the yardstick for every later one.
  const std::string expected = zsftest::SceneDump(Arrived("small")).text();
  // Removes what the damaged transfer left and sends the complete one, so a match cannot come from
  // an older copy. An ASSERT in a lambda leaves just the lambda, and the test goes on with the
  // next cut.
  auto arrivesWhole = [&](const std::string& what) {
    ZC_Delete_By_Key(Arrived("small"));
    Insert(whole);
    const long got = Arrived("small");
    ASSERT_NE(-1, got) << what;
    EXPECT_EQ(expected, zsftest::SceneDump(got).text()) << what;
  };
  // The cut stays below the full size, so each piece is incomplete. Cut 0 sends the name with no
  // data.
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    // Cut short, in one piece and split in two before the cut.
    Insert("small " + stream.substr(0, cut));
    arrivesWhole("cut " + std::to_string(cut));
    // Split in two as well, at a few places of every eighth cut (the fuzz target goes further).
    for (std::size_t split : {std::size_t(1), cut / 2, cut - 1}) {
      // For cut 16 the splits are 1, 8 and 15. At cut 0 the value cut - 1 wraps round to the
      // largest size, and split >= cut skips it.
      if (cut % 8 != 0 || split == 0 || split >= cut) continue;
      Insert("small " + stream.substr(0, split));
      Insert("small " + stream.substr(split, cut - split));
      arrivesWhole("cut " + std::to_string(cut) + " split " + std::to_string(split));
    }
  }
  std::string corrupt = stream;
  // The first eight bytes stay as they are, so the damage begins inside the stream and not at its
  // start. After that every third byte is overwritten.
  for (std::size_t i = 8; i < corrupt.size(); i += 3) corrupt[i] = static_cast<char>(0xA5);
  Insert("small " + corrupt);
  arrivesWhole("corrupt");

  // A piece arriving while no layer is current ends the transfer too.
  Insert("small " + stream.substr(0, stream.size() / 2));
  // Hiding the inbox between the halves takes away the place the transfer was writing to.
  receiver->GetMarkupManager()->DisableCurrentLayer(false);
  Insert("small " + stream.substr(stream.size() / 2));
  // The inbox must be current again before the check, because Insert writes below the current
  // layer and Arrived looks below the inbox.
  receiver->GetMarkupManager()->OpenLayer(target, false);
  arrivesWhole("no layer");
}

}  // namespace
