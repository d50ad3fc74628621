// Text in both encodings and images in their formats, owned or by reference.
#include "support/GraphicsTest.h"
#include "support/JpegEncode.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class TextImage : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/ti");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
};

TEST_F(TextImage, TextLengthsAreBytesAndEncodingsConvertBothWays) {
  // "Aé€😀": 1 + 2 + 3 + 4 UTF-8 bytes; 1 + 1 + 1 + 2 UTF-16 units.
  const char* utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const unsigned short utf16[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
  ZC_KEY narrow = ZC_Insert_Text(1, 2, 3, utf8);
  ZC_KEY wide = ZC_Insert_Unicode_Text(4, 5, 6, utf16);
  int n = 0, w = 0;
  ZC_Show_Text_Length(narrow, &n);
  ZC_Show_Text_Length(wide, &w);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(w, 10);

  char text[64];
  float x, y, z;
  ZC_Show_Text(wide, &x, &y, &z, text);
  EXPECT_STREQ(text, utf8);
  EXPECT_EQ(z, 6.f);
  unsigned short units[16];
  ZC_Show_Unicode_Text(narrow, &x, &y, &z, units);
  EXPECT_EQ(std::memcmp(units, utf16, sizeof utf16), 0);

  char encoding[32];
  unsigned short raw[16];
  ZC_Show_Text_With_Encoding(wide, &x, &y, &z, encoding, raw);
  EXPECT_STREQ(encoding, "unicode");
  EXPECT_EQ(std::memcmp(raw, utf16, sizeof utf16), 0);  // terminator included

  ZC_Move_Text(narrow, 7, 8, 9);
  ZC_Show_Text(narrow, &x, &y, &z, text);
  EXPECT_EQ(x, 7.f);
  // A broken UTF-8 sequence reads back with a replacement character, never past the text.
  ZC_KEY broken = ZC_Insert_Text(0, 0, 0, "a\xE2\x82");
  ZC_Show_Unicode_Text(broken, &x, &y, &z, units);
  EXPECT_EQ(units[0], 0x61);
  EXPECT_EQ(units[1], 0xFFFD);
  // An empty 16-bit text reads back as its terminator alone.
  const unsigned short none[] = {0};
  ZC_KEY empty = ZC_Insert_Unicode_Text(0, 0, 0, none);
  raw[0] = 0xFFFF;
  ZC_Show_Text_With_Encoding(empty, &x, &y, &z, encoding, raw);
  EXPECT_STREQ(encoding, "unicode");
  EXPECT_EQ(raw[0], 0);
}

TEST_F(TextImage, ImageFormatsSizesAndCanonicalFormatText) {
  struct Case {
    const char* format;
    int bytes;
    const char* shown;
  } cases[] = {
      {"rgb", 3, "rgb"},
      {"RGBA, name = my image, local", 4, "rgba,name=myimage,local"},
      {"grayscale,no down-sample", 1, "grayscale,no down-sample"},
      {"name=zebra, rgb, local, no down-sample", 3, "rgb,name=zebra,local,no down-sample"},
      {"rgb, name = 'quoted'", 3, "rgb,name=quoted"},
      {"mapped 16", 2, "mapped 16"},
      {"mapped 8, name = m", 1, "mapped 8,name=m"},
      {"rgb, rgba", 4, "rgba"},  // the last layout named counts
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> px(2 * 3 * c.bytes);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i + 1);
    ZC_KEY key = ZC_Insert_Image(0, 0, 0, c.format, 2, 3, px.data());
    ASSERT_NE(key, -1) << c.format;
    // The stream toolkit sizes pixels with the same answer, from the given and from the shown text.
    EXPECT_EQ(ZCX_Image_Bytes_Per_Pixel(c.format), c.bytes) << c.format;
    EXPECT_EQ(ZCX_Image_Bytes_Per_Pixel(c.shown), c.bytes) << c.format;
    char format[128];
    int w = 0, h = 0;
    std::vector<unsigned char> back(px.size());
    ZC_Show_Image(key, nullptr, nullptr, nullptr, format, &w, &h, back.data());
    EXPECT_STREQ(format, c.shown);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(back, px) << c.format;
    // Rows top to bottom: the partial image of row 2 is the last third.
    std::vector<unsigned char> row(2 * c.bytes);
    ZC_Show_Partial_Image(key, 0, 2, 2, 1, row.data());
    EXPECT_EQ(row, std::vector<unsigned char>(px.end() - 2 * c.bytes, px.end()));
  }
}

TEST_F(TextImage, FormatsWithoutAPixelLayoutHaveNoPixelSize) {
  zvtest::RecordingErrorHandler errors;
  for (const char* format : {"", "name = x", "jpeg", "greyscale", "rgb, (", "mapped 16 = 3"})
    EXPECT_EQ(ZCX_Image_Bytes_Per_Pixel(format), 0) << format;
  EXPECT_EQ(ZCX_Image_Bytes_Per_Pixel(nullptr), 0);
  EXPECT_TRUE(errors.empty());  // a question, not a call that fails

  // A format whose shown text would not fit the show calls' 4096 bytes is refused on both sides.
  const std::string huge = "rgb, note = '" + std::string(5000, 'n') + "'";
  EXPECT_EQ(ZCX_Image_Bytes_Per_Pixel(huge.c_str()), 0);
  const unsigned char px[3] = {1, 2, 3};
  EXPECT_EQ(ZC_Insert_Image(0, 0, 0, huge.c_str(), 1, 1, px), -1);
  EXPECT_EQ(errors.count(2), 1u);
}

TEST_F(TextImage, ImagesByReferenceShareTheCallersBuffer) {
  std::vector<unsigned char> buffer(4 * 4 * 4, 0);
  ZC_KEY key = ZC_Insert_Image_By_Ref(0, 0, 0, "rgba, name = tile", 4, 4, buffer.data());
  const unsigned char red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  ZC_Edit_Image(key, 1, 2, 2, 1, red);
  EXPECT_EQ(buffer[(2 * 4 + 1) * 4], 255);  // the edit wrote the caller's memory
  EXPECT_EQ(buffer[(2 * 4 + 3) * 4], 0);
  buffer[0] = 77;  // and the image sees the caller's writes
  unsigned char first[4];
  ZC_Show_Partial_Image(key, 0, 0, 1, 1, first);
  EXPECT_EQ(first[0], 77);
  const void* direct = nullptr;
  ZC_Show_Geometry_Pointer(key, "rasters", &direct);
  EXPECT_EQ(direct, buffer.data());

  zvtest::RecordingErrorHandler errors;
  ZC_Edit_Image(key, 3, 3, 2, 2, red);  // outside
  EXPECT_EQ(errors.count(2), 1u);
  EXPECT_EQ(buffer[(3 * 4 + 3) * 4], 0);
}

TEST_F(TextImage, InkAppendsHidesItsTailAndRestarts) {
  ZC_KEY ink = ZC_Insert_Ink(0, 0, 0);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(ZC_Insert_Ink(float(i), 0, 0), ink);
  ZC_Rollback_Ink(3);
  int count = 0;
  ZC_Show_Polyline_Count(ink, &count);
  EXPECT_EQ(count, 5);  // rolled-back points stay stored
  ZC_Restart_Ink();
  ZC_KEY next = ZC_Insert_Ink(9, 9, 9);
  EXPECT_NE(next, ink);
  ZC_Show_Polyline_Count(next, &count);
  EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

TEST_F(TextImage, TextExtentsAreWindowFractionsOfTheNetFontInEveryForm) {
  // The stroke font's fixed advance makes the sizes exact here; outline metrics are tested with the
  // pictures.
  struct StrokeFont {
    StrokeFont() { ZCX_Set_Text_Font("off"); }
    ~StrokeFont() { ZCX_Set_Text_Font(nullptr); }
  } stroke;
  ZC_KEY seg = ZC_Open_Segment("sized");
  ZC_Set_Text_Font("size = 12 pixels");
  ZC_Close_Segment();
  float x = 0, y = 0;
  ZC_Compute_Text_Extent("sized", "XXX", &x, &y);
  // No driver above: a 640 × 480 window; three characters of 6/9 em.
  EXPECT_NEAR(x, 3 * 8.0 / 640, 1e-6);
  EXPECT_NEAR(y, 12.0 / 480, 1e-6);
  float px = 0, py = 0;
  ZC_KEY path[] = {seg};
  ZC_Compute_Text_Extent_By_Path(1, path, "XXX", &px, &py);
  EXPECT_FLOAT_EQ(px, x);
  EXPECT_FLOAT_EQ(py, y);
  const unsigned short wide[] = {0x58, 0x20AC, 0x58, 0};
  ZC_Compute_Text_Extent_Enc_Path(1, path, "unicode", wide, &px, &py);
  EXPECT_FLOAT_EQ(px, x);  // three characters, whatever their bytes
  ZC_Set_Text_Spacing(2);
  ZC_Compute_Text_Extent(".", "X", &px, &py);
  EXPECT_GT(px, 0.f);
}

}  // namespace

namespace {

TEST_F(TextImage, CompressedTargaDecodesAndEveryTruncationFailsCleanly) {
  // 2 × 1, 24-bit, uncompressed, rows top-down (descriptor bit 5); pixels stored blue, green, red.
  const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20,
                               30, 20, 10, 60, 50, 40};
  ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, "tga, name = t", 2, 1, sizeof tga, tga);
  ASSERT_NE(key, -1);
  unsigned char px[6];
  char format[64];
  int w = 0, h = 0;
  ZC_Show_Image(key, nullptr, nullptr, nullptr, format, &w, &h, px);
  const unsigned char rgb[] = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(std::memcmp(px, rgb, 6), 0);
  EXPECT_STREQ(format, "rgb,name=t");

  zvtest::RecordingErrorHandler errors;
  for (size_t n = 1; n < sizeof tga; ++n) {
    errors.clear();
    ZC_KEY cut = ZC_Insert_Compressed_Image(0, 0, 0, "tga", 2, 1, static_cast<int>(n), tga);
    ASSERT_NE(cut, -1);  // kept, blank, with a warning
    EXPECT_EQ(errors.count(1), 1u) << n;
    ZC_Show_Image(cut, nullptr, nullptr, nullptr, nullptr, &w, &h, px);
    EXPECT_EQ(px[0], 0) << n;
  }

  // Sized by its own header, a picture whose data cannot hold its pixels is refused, not kept blank
  // at the size it claims.
  unsigned char huge[sizeof tga];
  std::memcpy(huge, tga, sizeof tga);
  huge[12] = huge[13] = huge[14] = huge[15] = 0xff;
  for (unsigned char type : {2, 10}) {
    huge[2] = type;
    errors.clear();
    EXPECT_EQ(ZC_Insert_Compressed_Image(0, 0, 0, "tga", -1, -1, sizeof huge, huge), -1) << int(type);
    EXPECT_EQ(errors.count(2), 1u) << int(type);
  }
  EXPECT_NE(ZC_Insert_Compressed_Image(0, 0, 0, "tga", -1, -1, sizeof tga, tga), -1);
}

TEST_F(TextImage, MappedAndSixteenBitTargasDecodeAndTruncateCleanly) {
  // 3 × 1 pictures, rows top-down. The colour map starts at index 1 and holds red (24-bit BGR),
  // then green; index 9 lies outside it and is black.
  const std::vector<unsigned char> mappedHead = {0, 1, 1, 1, 0, 2, 0, 24, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20,
                                                 0, 0, 255, 0, 255, 0};
  std::vector<unsigned char> type1 = mappedHead;
  type1.insert(type1.end(), {2, 1, 9});
  std::vector<unsigned char> type9 = mappedHead;
  type9[2] = 9;
  type9.insert(type9.end(), {0x81, 2, 0x00, 9});  // a run of two, then one raw pixel
  // 16-bit true colour, 5-5-5 little-endian: white, pure red, pure blue.
  const std::vector<unsigned char> type2 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 16, 0x20,
                                            0xff, 0x7f, 0x00, 0x7c, 0x1f, 0x00};
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
    std::vector<unsigned char> rgb;
  };
  const Case cases[] = {{"mapped", type1, {0, 255, 0, 255, 0, 0, 0, 0, 0}},
                        {"mapped, run-length", type9, {0, 255, 0, 0, 255, 0, 0, 0, 0}},
                        {"16-bit", type2, {255, 255, 255, 255, 0, 0, 0, 0, 255}}};
  zvtest::RecordingErrorHandler errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, "tga", -1, -1, int(c.data.size()), c.data.data());
    ASSERT_NE(key, -1);
    EXPECT_TRUE(errors.errors().empty());
    unsigned char px[9] = {};
    char format[64];
    int w = 0, h = 0;
    ZC_Show_Image(key, nullptr, nullptr, nullptr, format, &w, &h, px);
    EXPECT_STREQ(format, "rgb");
    EXPECT_EQ(std::vector<unsigned char>(px, px + 9), c.rgb);
    for (size_t n = 1; n < c.data.size(); ++n) {
      ZC_KEY cut = ZC_Insert_Compressed_Image(0, 0, 0, "tga", 3, 1, int(n), c.data.data());
      ASSERT_NE(cut, -1) << n;
      ZC_Show_Image(cut, nullptr, nullptr, nullptr, nullptr, &w, &h, px);
      EXPECT_EQ(std::vector<unsigned char>(px, px + 9), std::vector<unsigned char>(9, 0)) << n;
    }
  }
  // A mapped picture without its map is refused as unreadable, and kept blank.
  std::vector<unsigned char> noMap = type1;
  noMap[1] = 0;
  errors.clear();
  EXPECT_NE(ZC_Insert_Compressed_Image(0, 0, 0, "tga", 3, 1, int(noMap.size()), noMap.data()), -1);
  EXPECT_EQ(errors.count(1), 1u);
}

TEST_F(TextImage, TextureOptionsInAnImageFormatDefineATextureOfItsName) {
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const ZC_KEY image =
      ZC_Insert_Image(0, 0, 0, "rgb, name = tex, texture options = (tiling = clamp, no interpolation filter)", 2, 2, texels);
  ASSERT_NE(image, -1);
  char def[256] = "";
  ZC_KEY source = -1;
  EXPECT_TRUE(ZC_PShow_Net_Texture(0, nullptr, "tex", def, &source));
  EXPECT_STREQ(def, "source = tex, tiling = clamp, no interpolation filter");
  EXPECT_EQ(source, image);
  // A local image defines a local texture: seen below its segment only.
  ZC_Open_Segment("inner");
  ZC_Insert_Image(0, 0, 0, "rgb, name = near, local, texture options = (tiling = repeat)", 2, 2, texels);
  EXPECT_TRUE(ZC_PShow_Net_Texture(0, nullptr, "near", def, &source));
  ZC_Close_Segment();
  EXPECT_FALSE(ZC_PShow_Net_Texture(0, nullptr, "near", def, &source));
  // Without a name there is nothing to call the texture.
  ZC_Insert_Image(0, 0, 0, "rgb, texture options = (tiling = clamp)", 2, 2, texels);
  ZC_Begin_Texture_Search();
  int count = 0;
  while (ZC_Find_Texture(def)) ++count;
  ZC_End_Texture_Search();
  EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

// A PNG of w × h pixels in the given simplified-interface format, encoded in memory.
std::vector<unsigned char> encodePng(int w, int h, png_uint_32 format, const std::vector<unsigned char>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST_F(TextImage, CompressedPngDecodesInItsOwnLayout) {
  struct Case {
    png_uint_32 format;
    std::vector<unsigned char> pixels;
    const char* shown;
  };
  const Case cases[] = {
      {PNG_FORMAT_RGB, {10, 20, 30, 40, 50, 60}, "rgb"},
      {PNG_FORMAT_RGBA, {10, 20, 30, 255, 40, 50, 60, 128}, "rgba"},
      {PNG_FORMAT_GRAY, {7, 200}, "grayscale"},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> png = encodePng(2, 1, c.format, c.pixels);
    zvtest::RecordingErrorHandler errors;
    ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, "png", 2, 1, static_cast<int>(png.size()), png.data());
    ASSERT_NE(key, -1);
    EXPECT_EQ(errors.count(1), 0u) << c.shown;
    unsigned char px[8] = {};
    char format[64];
    ZC_Show_Image(key, nullptr, nullptr, nullptr, format, nullptr, nullptr, px);
    EXPECT_STREQ(format, c.shown);
    EXPECT_EQ(std::memcmp(px, c.pixels.data(), c.pixels.size()), 0) << c.shown;
  }
}

TEST_F(TextImage, CompressedImageTakesItsBytesOnlyWhenItsChecksPass) {
  const std::vector<unsigned char> pixels = {10, 20, 30, 40, 50, 60};
  const std::vector<unsigned char> png = encodePng(2, 1, PNG_FORMAT_RGB, pixels);
  zvtest::RecordingErrorHandler errors;
  // Refused (no size given and a header of another kind; an unknown format): the bytes stay.
  for (const char* format : {"jpeg", "webp"}) {
    std::vector<unsigned char> kept = png;
    EXPECT_EQ(ZC_Insert_Compressed_Image(0, 0, 0, format, -1, -1, std::move(kept)), -1) << format;
    EXPECT_EQ(kept, png) << format;
  }
  std::vector<unsigned char> taken = png;
  errors.clear();
  ZC_KEY key = ZC_Insert_Compressed_Image(1, 2, 3, "png", -1, -1, std::move(taken));
  ASSERT_NE(key, -1);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(errors.count(1), 0u);
  float p[3];
  int w = 0, h = 0;
  unsigned char px[6] = {};
  ZC_Show_Image(key, &p[0], &p[1], &p[2], nullptr, &w, &h, px);
  EXPECT_EQ(p[2], 3.0f);
  EXPECT_EQ(w * 10 + h, 21);
  EXPECT_EQ(std::memcmp(px, pixels.data(), pixels.size()), 0);
}

TEST_F(TextImage, CompressedPngOfAnotherSizeOrCutShortStaysBlankWithAWarning) {
  std::vector<unsigned char> png = encodePng(2, 1, PNG_FORMAT_RGB, {10, 20, 30, 40, 50, 60});
  zvtest::RecordingErrorHandler errors;
  // A header claiming a huge picture is refused before anything of its size is allocated.
  std::vector<unsigned char> huge = png;
  huge[16] = 0x7f;  // IHDR width, most significant byte; the chunk's CRC made to match
  const uLong crc = crc32(crc32(0, nullptr, 0), &huge[12], 17);
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
  for (const auto& bad : {std::make_pair(&png, 3), std::make_pair(&huge, 2)}) {
    errors.clear();
    ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, "png", bad.second, 1, static_cast<int>(bad.first->size()),
                                            bad.first->data());
    ASSERT_NE(key, -1);
    EXPECT_EQ(errors.count(1), 1u);
  }
  // Cut anywhere: blank with one warning, or (cut only in the closing chunk) the whole picture.
  for (size_t n = 1; n < png.size(); ++n) {
    errors.clear();
    ZC_KEY cut = ZC_Insert_Compressed_Image(0, 0, 0, "png", 2, 1, static_cast<int>(n), png.data());
    ASSERT_NE(cut, -1);
    unsigned char px[6] = {1};
    ZC_Show_Image(cut, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, px);
    if (errors.count(1) == 0) {
      EXPECT_EQ(px[5], 60) << n;
    } else {
      EXPECT_EQ(errors.count(1), 1u) << n;
      EXPECT_EQ(px[0], 0) << n;
    }
  }
}

}  // namespace

namespace {

std::vector<unsigned char> encodeJpeg(int w, int h, const std::vector<unsigned char>& rgb) {
  return zvtest::EncodeJpeg(w, h, rgb, 95);
}

TEST_F(TextImage, CompressedJpegDecodesToItsOwnSizeAndColours) {
  // 24 x 16: a red left half and a blue right half, each colour block whole so the lossy codec keeps it.
  const int w = 24, h = 16;
  const unsigned char red[3] = {200, 30, 30}, blue[3] = {20, 40, 220};
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(&rgb[(size_t(y) * w + x) * 3], x < w / 2 ? red : blue, 3);
  const std::vector<unsigned char> jpeg = encodeJpeg(w, h, rgb);

  zvtest::RecordingErrorHandler errors;
  // -1 x -1 takes the size from the data.
  ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, "jpeg, name = j", -1, -1, static_cast<int>(jpeg.size()), jpeg.data());
  ASSERT_NE(key, -1);
  EXPECT_EQ(errors.count(1), 0u);
  int sw = 0, sh = 0;
  char format[64];
  std::vector<unsigned char> px(size_t(w) * h * 3);
  ZC_Show_Image(key, nullptr, nullptr, nullptr, format, &sw, &sh, px.data());
  EXPECT_EQ(sw, w);
  EXPECT_EQ(sh, h);
  EXPECT_STREQ(format, "rgb,name=j");
  struct Probe {
    int x, y;
    const unsigned char* colour;
  };
  for (const Probe& p : {Probe{0, 0, red}, Probe{3, 12, red}, Probe{w - 1, 0, blue}, Probe{18, h - 1, blue}}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(px[(size_t(p.y) * w + p.x) * 3 + c], p.colour[c], 6) << p.x << "," << p.y << " channel " << c;
  }

  // Inserted with another size, also in a layout wider than the JPEG's: kept blank in the inserted
  // layout, with one warning.
  for (const auto& bad : {std::make_pair("jpeg", 3), std::make_pair("jpeg, rgba", 4)}) {
    errors.clear();
    ZC_KEY wrong = ZC_Insert_Compressed_Image(0, 0, 0, bad.first, w / 2, h, static_cast<int>(jpeg.size()), jpeg.data());
    ASSERT_NE(wrong, -1);
    EXPECT_EQ(errors.count(1), 1u) << bad.first;
    std::vector<unsigned char> blank(size_t(w / 2) * h * size_t(bad.second), 1);
    ZC_Show_Image(wrong, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, blank.data());
    EXPECT_EQ(std::count(blank.begin(), blank.end(), 0), static_cast<long>(blank.size())) << bad.first;
  }

  // Cut anywhere: the image is kept, with at most one warning (a scan cut short decodes what it has).
  for (size_t n = 1; n < jpeg.size(); ++n) {
    errors.clear();
    ZC_KEY cut = ZC_Insert_Compressed_Image(0, 0, 0, "jpeg", w, h, static_cast<int>(n), jpeg.data());
    ASSERT_NE(cut, -1) << n;
    EXPECT_LE(errors.count(1), 1u) << n;
    ZC_Delete_By_Key(cut);
  }
}

}  // namespace

namespace {

// A picture with detail in every channel, so that any other decode would differ somewhere.
std::vector<unsigned char> detailedPicture(int w, int h) {
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>((i * 37) ^ (i / 7));
  return rgb;
}

std::vector<unsigned char> shownPixels(ZC_KEY key, size_t bytes) {
  std::vector<unsigned char> px(bytes, 0xAB);
  ZC_Show_Image(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, px.data());
  return px;
}

// Compressed data is decoded where its pixels are first asked for: a copy, a metafile or a partial
// read of an image not decoded yet gives the pixels the codec gives.
TEST_F(TextImage, CompressedImagesDecodeOnFirstUseToTheCodecsPixels) {
  const int w = 40, h = 24;
  const std::vector<unsigned char> rgb = detailedPicture(w, h);
  const std::vector<unsigned char> jpeg = encodeJpeg(w, h, rgb);
  const std::vector<unsigned char> expected = zvtest::DecodeJpeg(jpeg);
  const std::vector<unsigned char> png = encodePng(w, h, PNG_FORMAT_RGB, rgb);
  zvtest::RecordingErrorHandler errors;
  ZC_Open_Segment("/lazy/source");
  const ZC_KEY jpegKey =
      ZC_Insert_Compressed_Image(0, 0, 0, "jpeg, name = j", w, h, static_cast<int>(jpeg.size()), jpeg.data());
  const ZC_KEY pngKey = ZC_Insert_Compressed_Image(1, 0, 0, "png", -1, -1, static_cast<int>(png.size()), png.data());
  ZC_Close_Segment();
  ASSERT_NE(jpegKey, -1);
  ASSERT_NE(pngKey, -1);
  char format[64];
  ZC_Show_Image_Format(pngKey, format);
  EXPECT_STREQ(format, "rgb");

  // Copied and written out before anything decoded them.
  ZC_Copy_Segment("/lazy/source", "/lazy/copy");
  const long length = ZCX_Write_Metafile_Text("/lazy/source", "", nullptr, 0);
  ASSERT_GT(length, 0);
  std::string text(size_t(length) + 1, '\0');
  ZCX_Write_Metafile_Text("/lazy/source", "", &text[0], length + 1);
  text.resize(size_t(length));
  ZC_Create_Segment("/lazy/read");
  ASSERT_TRUE(ZCX_Read_Metafile_Text(text.data(), length, "/lazy/read", ""));

  for (const char* segment : {"/lazy/source", "/lazy/copy", "/lazy/read"}) {
    SCOPED_TRACE(segment);
    std::vector<ZC_KEY> keys;
    ZC_Begin_Contents_Search(segment, "images");
    char type[64];
    ZC_KEY key;
    while (ZC_Find_Contents(type, &key)) keys.push_back(key);
    ZC_End_Contents_Search();
    ASSERT_EQ(keys.size(), 2u);
    for (ZC_KEY k : keys) {
      ZC_Show_Image_Format(k, format);
      if (std::strncmp(format, "rgb,name=j", 10) == 0) {
        EXPECT_EQ(shownPixels(k, expected.size()), expected);
        std::vector<unsigned char> part(3 * 2 * 3);
        ZC_Show_Partial_Image(k, 5, 7, 3, 2, part.data());
        EXPECT_EQ(0, std::memcmp(part.data(), &expected[(size_t(7) * w + 5) * 3], 9));
        EXPECT_EQ(0, std::memcmp(&part[9], &expected[(size_t(8) * w + 5) * 3], 9));
      } else {
        EXPECT_STREQ(format, "rgb");
        EXPECT_EQ(shownPixels(k, rgb.size()), rgb);
      }
      EXPECT_EQ(ZCX_Image_Is_Blank(k), 0);
    }
  }
  EXPECT_TRUE(errors.errors().empty());
}

// Data whose header reads but whose decode fails is kept without a word at insertion, and warned about
// once, where its pixels are first asked for; they stay blank.
TEST_F(TextImage, CompressedDataThatFailsOnlyInTheDecodeIsWarnedOnceAtFirstUse) {
  const int w = 16, h = 8;
  const std::vector<unsigned char> jpeg = encodeJpeg(w, h, detailedPicture(w, h));
  // A second scan header after the only scan of a sequential picture: libjpeg refuses it once it has
  // read the data, never in the header.
  size_t at = 2;
  while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) ++at;
  const size_t sosLength = (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]) + 2;
  std::vector<unsigned char> broken(jpeg.begin(), jpeg.end() - 2);
  broken.insert(broken.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + sosLength));
  broken.insert(broken.end(), {0xFF, 0xD9});

  std::vector<unsigned char> png = encodePng(w, h, PNG_FORMAT_RGBA, std::vector<unsigned char>(size_t(w) * h * 4, 77));
  png[png.size() - 20] ^= 0x55;  // inside the last data chunk: its checksum fails once it is inflated

  struct Case {
    const char* format;
    const std::vector<unsigned char>* data;
    const char* shown;
    size_t bytes;
  };
  for (const Case& c : {Case{"jpeg", &broken, "rgb", size_t(w) * h * 3}, Case{"png", &png, "rgba", size_t(w) * h * 4}}) {
    SCOPED_TRACE(c.format);
    zvtest::RecordingErrorHandler errors;
    const ZC_KEY key = ZC_Insert_Compressed_Image(0, 0, 0, c.format, w, h, int(c.data->size()), c.data->data());
    ASSERT_NE(key, -1);
    EXPECT_TRUE(errors.errors().empty());
    char format[64];
    ZC_Show_Image_Format(key, format);
    EXPECT_STREQ(format, c.shown);
    EXPECT_EQ(shownPixels(key, c.bytes), std::vector<unsigned char>(c.bytes, 0));
    EXPECT_EQ(errors.count(1), 1u);
    EXPECT_EQ(ZCX_Image_Is_Blank(key), 1);
    shownPixels(key, c.bytes);
    EXPECT_EQ(errors.count(1), 1u);
  }
}

}  // namespace
