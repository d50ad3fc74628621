// TIFF writing (layout, one-row files, refused images, kept old files) and the private reader's
// checks of byte order, magic, counts and offsets.
#include "io/ZIOUtilityTiff.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/TempDir.h"

struct ZTiffInternalAccess {
  static int Read(const std::string& path, std::vector<unsigned char>* pixels, int* w, int* h, int* samples) {
    ZTiffInternal reader;
    return reader.ReadImage(path, pixels, w, h, samples);
  }
};

namespace {

using zvtest::Bytes;


class TiffFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ZC_Open_Segment("/image");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
  int readBack(const std::string& path, Bytes* pixels, int* w, int* h) {
    int samples = 0;
    return ZTiffInternalAccess::Read(path, pixels, w, h, &samples);
  }
  zvtest::TempDir dir;
  ZIOUtilityTiff tiff;
};

TEST_F(TiffFile, WritesRgbStripsAndReadsThemBack) {
  Bytes rgba;
  for (int i = 0; i < 6; ++i) rgba.insert(rgba.end(), {static_cast<unsigned char>(10 * i), 1, 2, 99});
  const long key = ZC_Insert_Image(0, 0, 0, "rgba", 3, 2, rgba.data());
  const std::string path = dir.file("a.tif");
  ASSERT_EQ(OutputOK, tiff.FileOutputFromImageKey(path.c_str(), key, nullptr));
  const Bytes file = zvtest::readFile(path);
  ASSERT_EQ(238u, file.size());
  Bytes rgb;
  for (int i = 0; i < 6; ++i) rgb.insert(rgb.end(), {static_cast<unsigned char>(10 * i), 1, 2});
  EXPECT_EQ(rgb, Bytes(file.begin() + 220, file.end()));
  Bytes pixels;
  int w = 0, h = 0;
  ASSERT_EQ(1, readBack(path, &pixels, &w, &h));
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, h);
  EXPECT_EQ(rgb, pixels);

  // One row: its offset and byte count stand in the entries.
  const unsigned char row[6] = {1, 2, 3, 4, 5, 6};
  const long one = ZC_Insert_Image(0, 0, 0, "rgb", 2, 1, row);
  ASSERT_EQ(OutputOK, tiff.FileOutputFromImageKey(path.c_str(), one, nullptr));
  const Bytes single = zvtest::readFile(path);
  ASSERT_EQ(210u, single.size());
  ASSERT_EQ(1, readBack(path, &pixels, &w, &h));
  EXPECT_EQ(Bytes(row, row + 6), pixels);
}

TEST_F(TiffFile, RefusedImagesLeaveNoFileAndKeepOldOnes) {
  const unsigned char grey[4] = {1, 2, 3, 4};
  const long key = ZC_Insert_Image(0, 0, 0, "grayscale", 2, 2, grey);
  const std::string path = dir.file("g.tif");
  EXPECT_EQ(OutputFail, tiff.FileOutputFromImageKey(path.c_str(), key, nullptr));
  EXPECT_EQ(OutputFail, tiff.FileOutputFromImageKey(path.c_str(), 0L, nullptr));
  EXPECT_TRUE(zvtest::readFile(path).empty());
  // A directory that refuses writing: the old file stays as it was.
  const unsigned char rgb[3] = {1, 2, 3};
  const long pixel = ZC_Insert_Image(0, 0, 0, "rgb", 1, 1, rgb);
  const std::string old = dir.file("old.tif");
  zvtest::writeFile(old, Bytes({7, 7}));
  chmod(dir.path().c_str(), 0500);
  if (access(dir.path().c_str(), W_OK) != 0) {
    EXPECT_EQ(OutputFail, tiff.FileOutputFromImageKey(old.c_str(), pixel, nullptr));
    EXPECT_EQ(Bytes({7, 7}), zvtest::readFile(old));
  }
  chmod(dir.path().c_str(), 0700);
}

// A big-endian two-row gray file with 16-bit strip offsets and counts at an offset.
Bytes bigEndianGray(unsigned magic = 42, unsigned secondCount = 2) {
  Bytes b = {'M', 'M', 0, static_cast<unsigned char>(magic), 0, 0, 0, 8};
  auto word = [&](unsigned v) { b.push_back(static_cast<unsigned char>(v >> 8)), b.push_back(static_cast<unsigned char>(v)); };
  auto tag = [&](unsigned t, unsigned type, unsigned count, unsigned value) {
    word(t), word(type), b.insert(b.end(), {0, 0, 0, static_cast<unsigned char>(count)});
    if (type == 3 && count == 1) word(value), word(0);
    else b.insert(b.end(), {0, 0, static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
  };
  word(7);
  tag(256, 3, 1, 2);
  tag(257, 3, 1, 2);
  tag(258, 3, 1, 8);
  tag(262, 3, 1, 1);
  tag(273, 3, 3, 100);  // three offsets: too many for the entry, read from 100
  tag(279, 3, 3, 110);
  tag(277, 3, 1, 1);
  b.resize(100, 0);
  for (unsigned v : {120u, 122u, 124u}) word(v);
  b.resize(110, 0);
  for (unsigned v : {2u, secondCount, 0u}) word(v);
  b.resize(120, 0);
  b.insert(b.end(), {1, 2, 3, 4, 5, 6});
  return b;
}

TEST_F(TiffFile, ReaderChecks) {
  const std::string path = dir.file("r.tif");
  Bytes pixels;
  int w = 0, h = 0;
  zvtest::writeFile(path, bigEndianGray());
  ASSERT_EQ(1, readBack(path, &pixels, &w, &h));
  EXPECT_EQ(Bytes({1, 2, 3, 4}), pixels);
  zvtest::writeFile(path, bigEndianGray(43));
  EXPECT_EQ(-2, readBack(path, &pixels, &w, &h));
  zvtest::writeFile(path, bigEndianGray(42, 3));  // counts beyond W x H
  EXPECT_EQ(-2, readBack(path, &pixels, &w, &h));
  Bytes outside = bigEndianGray();
  outside[121 - 21] = 0xff;  // first offset's high byte: far outside the file
  zvtest::writeFile(path, outside);
  EXPECT_EQ(-2, readBack(path, &pixels, &w, &h));
  // Truncation anywhere before the last pixel fails, never reading past the data.
  const Bytes whole = bigEndianGray();
  for (size_t cut = 0; cut < whole.size() - 2; ++cut) {  // the last strip is empty
    zvtest::writeFile(path, Bytes(whole.begin(), whole.begin() + long(cut)));
    EXPECT_NE(1, readBack(path, &pixels, &w, &h)) << cut;
  }
}

}  // namespace
