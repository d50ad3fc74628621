// GIF reading: the format texts, the file layout the reader accepts, the LZW decoder's code growth,
// its faults and short data, and the packed colour map.
#include "io/ZIOUtilityGif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Z_UTF8.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/TempDir.h"

namespace {

using zvtest::Bytes;

// Codes least significant bit first, cut into sub-blocks; the width follows the decoder's table.
struct CodeWriter {
  explicit CodeWriter(int codeSize) : size(codeSize), bits(codeSize + 1), last((1 << codeSize) + 1) {}
  void put(int code) {
    acc |= uint64_t(code) << count;
    count += bits;
    while (count >= 8) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      count -= 8;
    }
  }
  // A code the decoder reads as a string (root or table), with the table growth that follows it.
  void code(int c) {
    put(c);
    if (havePrevious && last + 1 < 4096) {
      ++last;
      if (last >= (1 << bits) - 1 && bits < 12) ++bits;
    }
    havePrevious = true;
  }
  void clear() {
    put(1 << size);
    bits = size + 1;
    last = (1 << size) + 1;
    havePrevious = false;
  }
  Bytes blocks(bool end = true, bool terminator = true) {
    if (end) put((1 << size) + 1);
    Bytes d = data;
    if (count) d.push_back(static_cast<unsigned char>(acc));
    Bytes out;
    for (size_t at = 0; at < d.size(); at += 255) {
      const size_t n = std::min<size_t>(255, d.size() - at);
      out.push_back(static_cast<unsigned char>(n));
      out.insert(out.end(), d.begin() + long(at), d.begin() + long(at + n));
    }
    if (terminator) out.push_back(0);
    return out;
  }
  int size, bits, last;
  bool havePrevious = false;
  uint64_t acc = 0;
  int count = 0;
  Bytes data;
};

// Pixels as root codes with a clear before the table would widen the codes: a plain encoder.
Bytes plainData(const Bytes& pixels, int codeSize) {
  CodeWriter w(codeSize);
  const int run = (1 << codeSize) - 2;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % size_t(run) == 0) w.clear();
    w.code(pixels[i]);
  }
  return w.blocks();
}

Bytes gifFile(int width, int height, const Bytes& table, const Bytes& data, int codeSize, bool control = false,
              bool interlaced = false) {
  int bits = 1;
  while ((2 << (bits - 1)) * 3 < int(table.size())) ++bits;
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
             static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
             static_cast<unsigned char>(0x80 | (bits - 1)), 0, 0};
  b.insert(b.end(), table.begin(), table.end());
  b.resize(13 + size_t(2 << (bits - 1)) * 3, 0);
  if (control) b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  b.insert(b.end(), {',', 0, 0, 0, 0, static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                     static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
                     static_cast<unsigned char>(interlaced ? 0x40 : 0), static_cast<unsigned char>(codeSize)});
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(';');
  return b;
}

class GifFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    segment = ZC_Create_Segment("/image");
  }
  ZFileInputResult read(const Bytes& bytes, const char* format, long* key) {
    zvtest::writeFile(dir.file("in.gif"), bytes);
    ZInputHandlerOptions options;
    options.m_pImageFormat = format;
    *key = -1;
    return gif.FileInputToImageKey(dir.file("in.gif").c_str(), key, segment, &options);
  }
  static Bytes pixelsOf(long key, int bytesPerPixel) {
    float x, y, z;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image_Size(key, &x, &y, &z, format, &w, &h);
    Bytes out(size_t(w * h * bytesPerPixel));
    ZC_Show_Image(key, &x, &y, &z, format, &w, &h, out.data());
    return out;
  }
  int mapSize() {
    char space[64];
    int count = 0;
    ZC_Open_Segment_By_Key(segment);
    ZC_Show_Color_Map_Count(&count);
    ZC_Close_Segment();
    (void)space;
    return count;
  }

  zvtest::TempDir dir;
  ZIOUtilityGif gif;
  long segment = -1;
};

const Bytes kTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST_F(GifFile, FormatsAndModes) {
  const Bytes pixels = {1, 2, 3, 0, 1, 2};
  const Bytes file = gifFile(3, 2, kTable, plainData(pixels, 2), 2);
  long key;
  ASSERT_EQ(InputOK, read(file, " rGb", &key));
  EXPECT_EQ(Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0}), pixelsOf(key, 3));
  ZC_Flush_Contents("/image", "everything");
  ASSERT_EQ(InputOK, read(file, "MAPPED8", &key));
  EXPECT_EQ(pixels, pixelsOf(key, 1));
  for (const char* bad : {"rgba", "", "mapped 8, packed, x"}) EXPECT_EQ(InputFail, read(file, bad, &key)) << bad;

  // Packed: colours 3 and 200 of a 256-entry table become a two-entry map, pixels 0 and 1.
  Bytes big(256 * 3, 0);
  big[3 * 200] = 200;
  big[3 * 3 + 1] = 30;
  ZC_Flush_Contents("/image", "everything");
  ASSERT_EQ(InputOK, read(gifFile(2, 2, big, plainData({200, 3, 3, 200}, 8), 8), "MAPPED8, PACKED", &key));
  EXPECT_EQ(Bytes({1, 0, 0, 1}), pixelsOf(key, 1));
  EXPECT_EQ(2, mapSize());

  // Index 255 of a two-colour table is black.
  ZC_Flush_Contents("/image", "everything");
  ASSERT_EQ(InputOK, read(gifFile(1, 1, {9, 9, 9, 8, 8, 8}, plainData({255}, 8), 8), "rgb", &key));
  EXPECT_EQ(Bytes({0, 0, 0}), pixelsOf(key, 3));
}

TEST_F(GifFile, LayoutTheReaderAccepts) {
  const Bytes pixels = {1, 2, 3, 0};
  long key;
  EXPECT_EQ(InputFail, read(gifFile(2, 2, kTable, plainData(pixels, 2), 2, true), "rgb", &key));
  // Interlaced rows stay in stored order.
  ASSERT_EQ(InputOK, read(gifFile(2, 2, kTable, plainData(pixels, 2), 2, false, true), "mapped 8", &key));
  EXPECT_EQ(pixels, pixelsOf(key, 1));
  // Data that ends early at its 0 sub-block: the rest is 0.
  CodeWriter w(2);
  w.clear();
  w.code(3);
  w.code(3);
  ASSERT_EQ(InputOK, read(gifFile(2, 2, kTable, w.blocks(false), 2), "mapped 8", &key));
  EXPECT_EQ(Bytes({3, 3, 0, 0}), pixelsOf(key, 1));
  // Zero height, code sizes outside 2-8, truncation anywhere.
  EXPECT_EQ(InputFail, read(gifFile(2, 0, kTable, plainData(pixels, 2), 2), "rgb", &key));
  EXPECT_EQ(InputFail, read(gifFile(2, 2, kTable, plainData(pixels, 2), 12), "rgb", &key));
  EXPECT_EQ(InputFail, read(gifFile(2, 2, kTable, plainData(pixels, 2), 13), "rgb", &key));
  const Bytes whole = gifFile(2, 2, kTable, w.blocks(true, false), 2);
  for (size_t cut = 0; cut + 1 < whole.size(); ++cut)
    EXPECT_EQ(InputFail, read(Bytes(whole.begin(), whole.begin() + long(cut)), "rgb", &key)) << cut;
}

// Each file the reader refuses says why, naming the file: one that is not a GIF picture says so.
TEST_F(GifFile, ARefusedFileSaysWhy) {
  const Bytes pixels = {1, 2, 3, 0};
  const Bytes whole = gifFile(2, 2, kTable, plainData(pixels, 2), 2);
  const std::string cut = "the picture is cut short: the file ends before its pixels do";
  const struct {
    Bytes file;
    std::string reason;
  } cases[] = {
      {Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n', 0}, "the file is not a GIF picture"},
      {Bytes{}, "the file is empty"},
      {Bytes(whole.begin(), whole.begin() + 8), cut},
      {Bytes(whole.begin(), whole.begin() + 30), cut},
      {gifFile(2, 2, kTable, plainData(pixels, 2), 2, true), "the picture's first block is not its image"},
      {gifFile(2, 0, kTable, plainData(pixels, 2), 2), "the picture is empty: a frame of 2 x 0 pixels"},
      {gifFile(2, 2, kTable, plainData(pixels, 2), 12), "its pixel data has a code size GIF does not have"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    long key;
    EXPECT_EQ(InputFail, read(c.file, "rgb", &key));
    const wchar_t* text = gif.GetInputInformation();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("Cannot read GIF file " + dir.file("in.gif") + ": " + c.reason,
              std::string(Z_UTF8(text).text()));
  }
}

// A fuzzed file whose strings repeat output from a byte or two back: the copy overlaps its source.
TEST_F(GifFile, StringsCopiedFromJustBehindDecode) {
  const Bytes file = {71, 73, 70, 40, 57, 97, 2, 0, 2, 0, 129, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 44, 0, 1,
                      8, 0, 2, 32, 2, 0, 0, 2, 5, 140, 45, 153, 135, 1, 0, 59};
  long key;
  const ZFileInputResult result = read(file, "mapped 8", &key);
  EXPECT_TRUE(result == InputOK || result == InputFail);
}

// 44 bytes claiming a 14850 x 1282 frame: refused with its reason before any pixel is made.
TEST_F(GifFile, AFrameItsDataCannotFillIsRefused) {
  const Bytes file = {71, 73, 70, 40, 57, 97, 2, 0, 2, 0, 129, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 44, 0, 1,
                      8, 0, 2, 58, 2, 5, 2, 2, 140, 45, 153, 0, 0, 44, 0, 59};
  long key;
  EXPECT_EQ(InputFail, read(file, "rgb", &key));
  const wchar_t* text = gif.GetInputInformation();
  ASSERT_NE(nullptr, text);
  EXPECT_NE(std::wstring::npos, std::wstring(text).find(L"cannot fill a frame of 14850 x 1282 pixels")) << text;
  // A real frame whose data stops early still reads, black where the data ends.
  EXPECT_EQ(InputOK, read(gifFile(64, 64, kTable, plainData(Bytes(100, 1), 2), 2), "mapped 8", &key));
  const Bytes got = pixelsOf(key, 1);
  EXPECT_EQ(1, got[99]);
  EXPECT_EQ(0, got[100]);
}

TEST(GifLzw, CodesGrowToTwelveBitsAndBadCodesFail) {
  // Every code a root after the first: the table fills and the codes widen from 9 to 12 bits.
  CodeWriter w(8);
  w.clear();
  Bytes expected;
  for (int i = 0; i < 5000; ++i) {
    w.code(i * 7 % 256);
    expected.push_back(static_cast<unsigned char>(i * 7 % 256));
  }
  EXPECT_EQ(12, w.bits);
  const Bytes data = w.blocks();
  Bytes out(expected.size());
  ASSERT_TRUE(ZIOUtilityGif::DecodeLzw(data.data(), data.size(), 8, out.data(), out.size()));
  EXPECT_EQ(expected, out);

  // The next free code repeats the previous string and its first byte; one above it fails.
  CodeWriter good(2), bad(2);
  good.clear(), good.code(1), good.code(2);
  good.code(good.last + 1);
  bad.clear(), bad.code(1);
  bad.code(bad.last + 2);
  Bytes four(4, 9);
  const Bytes g = good.blocks(), b = bad.blocks();
  ASSERT_TRUE(ZIOUtilityGif::DecodeLzw(g.data(), g.size(), 2, four.data(), 4));
  EXPECT_EQ(Bytes({1, 2, 2, 2}), four);
  EXPECT_FALSE(ZIOUtilityGif::DecodeLzw(b.data(), b.size(), 2, four.data(), 4));
  // A string running past the image's end is cut there.
  Bytes three(3);
  EXPECT_TRUE(ZIOUtilityGif::DecodeLzw(g.data(), g.size(), 2, three.data(), 3));
  EXPECT_EQ(Bytes({1, 2, 2}), three);
}

}  // namespace
