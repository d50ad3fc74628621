// The best offscreen driver, view snapshots and the compression helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "utility/ZBestImageDriver.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// Resets the ZC system before and after each test, so driver segments such as "/driver/opengl"
// made by one test cannot change the choice made in the next. The tests read ZDB::m_nextUID
// instead of assuming a start value for it.
class BestImageDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }
  // Returns the options set on the segment at path. The existence test comes first, so a segment
  // without options gives the empty text that the buffer starts with.
  static std::string driverOptions(const char* path) {
    char text[1024] = "";
    ZC_Open_Segment(path);
    if (ZC_Show_Existence("driver options") > 0) ZC_Show_Driver_Options(text);
    ZC_Close_Segment();
    return text;
  }
};

TEST_F(BestImageDriverTest, PrefersAnExistingHardwareDriver) {
  // Driver names end in the next unique id, so the id has to be read before the constructors run;
  // the two drivers then take n and n + 1.
  const int n = ZDB::m_nextUID;
  ZBestImageDriver first, second("opengl");
  EXPECT_EQ("/driver/image/image " + std::to_string(n), static_cast<const char*>(first));
  EXPECT_EQ("/driver/image/image " + std::to_string(n + 1), static_cast<const char*>(second));
  EXPECT_EQ(std::string::npos, driverOptions(second).find("debug"));

  // The two segments alone make these types available; before them even the request for "opengl"
  // ended at the image driver.
  ZC_Create_Segment("/driver/opengl");
  ZC_Create_Segment("/driver/dx9");
  const struct {
    const char* requested;
    // The type expected under "/driver". A requested type that exists is used, "image" included;
    // no request, "null" and the unknown "opengl2" all end at dx9, although opengl exists too.
    const char* type;
  } cases[] = {{"opengl", "opengl"}, {nullptr, "dx9"}, {"null", "dx9"}, {"opengl2", "dx9"}, {"image", "image"}};
  for (const auto& c : cases) {
    const int number = ZDB::m_nextUID;
    ZBestImageDriver driver(c.requested);
    EXPECT_EQ(std::string("/driver/") + c.type + "/image " + std::to_string(number),
              static_cast<const char*>(driver));
    // The hardware drivers must carry this debug option; the image driver was checked above to
    // have no debug option at all.
    if (std::strcmp(c.type, "image") != 0) {
      EXPECT_NE(std::string::npos, driverOptions(driver).find("debug=0x100000")) << driverOptions(driver);
    }
  }
  // Assignment has to copy the characters into the target's own storage: equal text at a different
  // address.
  ZBestImageDriver copy;
  copy = first;
  EXPECT_STREQ(first, copy);
  EXPECT_NE(static_cast<const char*>(first), static_cast<const char*>(copy));
}

TEST_F(BestImageDriverTest, SnapshotsMatchThePlainPicture) {
  // Only the address matters: it identifies the window when registering it and when fetching its
  // pixels.
  static unsigned char window;
  const int w = 40, h = 30;
  ZCX_Register_Window(&window, w, h);
  {
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    const float points[] = {-1, -1, 0, 0.5f, -0.8f, 0, 0.2f, 0.9f, 0};
    // One face: the count 3, then three point indices, which makes the list length of 4 passed
    // below.
    const int faces[] = {3, 0, 1, 2};
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    ZBaseView view(&model, nullptr, "image", "snap", &window);
    view.Init();
    view.SetWindowColor(ZPoint(0.2f, 0.4f, 0.6f), false);
    // A contrast colour left behind by a gradient: the snapshot's window stays solid like the view's.
    ZC_Open_Segment_By_Key(view.GetViewKey());
    ZC_Set_Color("window contrast = black");
    ZC_Close_Segment();
    view.Update();
    const unsigned char* plain = ZCX_Window_Pixels(&window);
    ASSERT_NE(nullptr, plain);

    // The first overload allocates the pixels and hands them over; the caller frees them with
    // delete[].
    unsigned char* data = nullptr;
    ZUtility::MakeViewSnapshot(&view, w, h, &data);
    ASSERT_NE(nullptr, data);
    // The second overload draws into an image that already exists. It starts all black while the
    // window colour is not, so a call that drew nothing would show up in intoImage.
    std::vector<unsigned char> image(w * h * 3, 0);
    const long imageSegment = ZC_Open_Segment("/include library/snapshot");
    const long imageKey = ZC_Insert_Image(0, 0, 0, "rgb", w, h, image.data());
    ZC_Close_Segment();
    ZUtility::MakeViewSnapshot(&view, imageKey);
    float x, y, z;
    char format[64];
    int iw, ih;
    ZC_Show_Image(imageKey, &x, &y, &z, format, &iw, &ih, image.data());
    int differing = 0, intoImage = 0;
    for (int i = 0; i < w * h; ++i)
      for (int c = 0; c < 3; ++c) {
        // The snapshot has 3 bytes a pixel and the window 4, so channel 1 of pixel 10 is byte 31
        // in one and byte 41 in the other.
        differing += data[3 * i + c] != plain[4 * i + c];
        intoImage += image[3 * i + c] != plain[4 * i + c];
      }
    EXPECT_EQ(0, differing);
    EXPECT_EQ(0, intoImage);
    delete[] data;
    ZC_Delete_By_Key(imageSegment);

    // The offscreen drivers are gone again.
    std::vector<std::string> left;
    ZC_Begin_Segment_Search("/driver/image/image*");
    char path[1024];
    while (ZC_Find_Segment(path)) left.emplace_back(path);
    ZC_End_Segment_Search();
    // The message is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(left.empty()) << left.front();

    // Starts as a non-null pointer, so the null found afterwards proves that the call with width 0
    // reset it.
    unsigned char* none = reinterpret_cast<unsigned char*>(&window);
    ZUtility::MakeViewSnapshot(&view, 0, h, &none);
    EXPECT_EQ(nullptr, none);
  }
  // Done after the inner block has destroyed the view, model and database, so the view no longer
  // exists when its window shrinks to nothing.
  ZCX_Register_Window(&window, 0, 0);
}

// An image writer that looks at the offscreen drivers and the picture while it is called.
class PeekingImageWriter : public ZOutputHandler {
 public:
  const char* GetOutputName() override { return "PeekingImageWriter"; }
  void RegisterOutputHandlerTypes() override {}
  const char* GetOutputTypesString() override { return "peek"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleImage; }
  using ZOutputHandler::FileOutputByKey;
  // Runs in the middle of the export, the only time the temporary driver can be seen. It lists the
  // driver segments present and then reads the picture back.
  ZFileOutputResult FileOutputFromImageKey(const wchar_t*, long image, ZOutputHandlerOptions*) override {
    ZC_Begin_Segment_Search("/driver/image/image*");
    char path[1024];
    while (ZC_Find_Segment(path)) drivers.emplace_back(path);
    ZC_End_Segment_Search();
    float x, y, z;
    char format[64];
    int w = 0, h = 0;
    ZC_Show_Image_Size(image, &x, &y, &z, format, &w, &h);
    // Four bytes a pixel leave room for a three-channel format too. The zero fill keeps painted at
    // 0 if no pixels are delivered.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, pixels.data());
    for (unsigned char p : pixels) painted += p != 0;
    return OutputOK;
  }
  std::vector<std::string> drivers;
  // Counts non-zero bytes, not pixels, and adds up over calls.
  int painted = 0;
};

TEST_F(BestImageDriverTest, ImageExportRendersThroughTheBestDriver) {
  ZDB db;
  db.Init();
  ZBaseModel model;
  model.Init();
  ZBaseView view(&model, nullptr, "image", "export");
  view.Init();
  PeekingImageWriter writer;
  // Read after the view is set up, since the export's driver takes the next id from here.
  const int number = ZDB::m_nextUID;
  EXPECT_EQ(OutputOK, view.FileOutput("picture.peek", &writer, nullptr));
  EXPECT_EQ((std::vector<std::string>{"/driver/image/image " + std::to_string(number)}), writer.drivers);
  EXPECT_GT(writer.painted, 0);
  ZC_Begin_Segment_Search("/driver/image/image*");
  char path[1024];
  EXPECT_FALSE(ZC_Find_Segment(path)) << path;
  ZC_End_Segment_Search();
}

TEST(Compression, ZlibRoundTripAndFailures) {
  std::vector<unsigned char> text(20000);
  // Repeats nine letters and moves them up by one every 997 bytes: byte 0 is 'a', while byte 997
  // is "abcabcabd"[7] + 1, or 'c'. The data packs well without being a single repeated block.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<unsigned char>("abcabcabd"[i % 9] + i / 997);
  std::vector<unsigned char> packed(text.size() + 64);
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  int packedLength = static_cast<int>(packed.size());
  ASSERT_TRUE(ZUtility::ZlibCompress(static_cast<int>(text.size()), text.data(), packedLength, packed.data()));
  EXPECT_LT(packedLength, static_cast<int>(text.size()) / 4);
  std::vector<unsigned char> back(text.size());
  int backLength = static_cast<int>(back.size());
  ASSERT_TRUE(ZUtility::ZlibDecompress(packedLength, packed.data(), backLength, back.data()));
  EXPECT_EQ(text, back);
  EXPECT_EQ(static_cast<int>(text.size()), backLength);

  // In place, with room for the result.
  std::vector<unsigned char> inPlace = text;
  int length = static_cast<int>(inPlace.size());
  ASSERT_TRUE(ZUtility::ZlibCompress(length, inPlace.data(), length, inPlace.data()));
  // Packing in place must give the same bytes as packing into a separate buffer.
  EXPECT_EQ(packedLength, length);
  EXPECT_EQ(0, std::memcmp(packed.data(), inPlace.data(), length));

  // In place with too little room: false, length 0, the input untouched.
  inPlace = text;
  length = 16;
  EXPECT_FALSE(ZUtility::ZlibCompress(static_cast<int>(inPlace.size()), inPlace.data(), length, inPlace.data()));
  EXPECT_EQ(0, length);
  EXPECT_EQ(text, inPlace);

  const struct {
    int cut;
    bool corrupt;
  } bad[] = {{packedLength / 2, false}, {packedLength, true}};
  for (const auto& b : bad) {
    std::vector<unsigned char> damaged(packed.begin(), packed.begin() + b.cut);
    // XOR with a non-zero value always changes the byte, whatever it held.
    if (b.corrupt) damaged[damaged.size() / 2] ^= 0x5a;
    // The room is set again on each pass because a failed call leaves 0 here.
    length = static_cast<int>(back.size());
    EXPECT_FALSE(ZUtility::ZlibDecompress(b.cut, damaged.data(), length, back.data()));
    EXPECT_EQ(0, length);
  }
  length = 10;
  EXPECT_FALSE(ZUtility::ZlibCompress(3, nullptr, length, back.data()));
  EXPECT_EQ(0, length);
}

// The expected bytes show the format: n literal bytes follow a header of n - 1, a run of n equal
// bytes is 257 - n and the byte, and 128 ends the data. Five 7s thus become 252, 7, 128.
TEST(Compression, RunLengthCoding) {
  const struct {
    std::vector<unsigned char> in;
    // Size of the output buffer. When it is too small the call fails but keeps what fitted: "abc"
    // needs 5 bytes, and with room for 3 the end mark and the last letter are missing.
    int room;
    bool ok;
    std::vector<unsigned char> out;
  } cases[] = {
      {{'a', 'b', 'c'}, 16, true, {2, 'a', 'b', 'c', 128}},
      {{7, 7, 7, 7, 7}, 16, true, {252, 7, 128}},
      {{}, 16, true, {128}},
      {{1, 2, 2, 2, 3}, 16, true, {0, 1, 254, 2, 0, 3, 128}},
      {{'a', 'b', 'c'}, 3, false, {2, 'a', 'b'}},
      {{7, 7, 7}, 2, false, {254, 7}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> out(c.room, 0);
    int length = c.room;
    // data() of an empty vector may be null, so the empty case points at a dummy byte instead.
    const unsigned char none = 0;
    const unsigned char* in = c.in.empty() ? &none : c.in.data();
    EXPECT_EQ(c.ok, ZUtility::RLECompress(static_cast<int>(c.in.size()), in, &length, out.data()));
    out.resize(length);
    EXPECT_EQ(c.out, out);
  }
  // Runs longer than 128 are split.
  std::vector<unsigned char> long_run(300, 9), out(16);
  int length = 16;
  ASSERT_TRUE(ZUtility::RLECompress(300, long_run.data(), &length, out.data()));
  // 300 = 128 + 128 + 44, which gives the headers 257 - 128 = 129 twice and 257 - 44 = 213.
  EXPECT_EQ((std::vector<unsigned char>{129, 9, 129, 9, 213, 9, 128}), std::vector<unsigned char>(out.begin(), out.begin() + length));
}

}  // namespace
