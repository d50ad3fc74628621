// Images through the image library: the formats a read gives, the guard against names the library
// would run or follow, refused and unwritable files, and the host's locale kept.
#include "io/ZIOUtilityMagick.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/Z_UTF8.h"
#include "io/detail/ZIOMagick.h"
#include "support/DecimalCommaLocale.h"
#include "support/FileBytes.h"
#include "support/GraphicsTest.h"
#include "support/TempDir.h"
#include "support/TwoColourPng.h"

namespace {

using zvtest::Bytes;


class MagickFile : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    segment = ZC_Create_Segment("/image");
  }
  // An image of the format written to path through the library.
  void make(const std::string& path, const char* format, int bytes) {
    Bytes pixels(size_t(4 * 3 * bytes));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(bytes == 1 ? 40 * (i % 5) : 17 * i);
    ZC_Open_Segment("/scratch");
    const long key = ZC_Insert_Image(0, 0, 0, format, 4, 3, pixels.data());
    ZC_Close_Segment();
    ASSERT_EQ(OutputOK, magick.FileOutputFromImageKey(path.c_str(), key, nullptr)) << path;
  }
  ZFileInputResult read(const std::string& path, std::string* format, const char* name = nullptr,
                        bool local = false) {
    ZInputHandlerOptions options;
    options.m_pImageName = name;
    options.m_bLocalImage = local;
    long key = -1;
    const ZFileInputResult r = magick.FileInputToImageKey(path.c_str(), &key, segment, &options);
    if (r == InputOK) {
      float x, y, z;
      char text[4096] = "";
      int w, h;
      ZC_Show_Image_Size(key, &x, &y, &z, text, &w, &h);
      ZC_Show_Image_Format(key, text);
      *format = text;
    }
    return r;
  }
  zvtest::TempDir dir;
  ZIOUtilityMagick magick;
  long segment = -1;
};

TEST_F(MagickFile, TheLocaleStaysTheHostsFromTheFirstStartOn) {
  zvtest::DecimalCommaLocale comma;
  const std::string before = std::setlocale(LC_ALL, nullptr);
  make(dir.file("a.png"), "rgb", 3);
  std::string format;
  EXPECT_EQ(InputOK, read(dir.file("a.png"), &format));
  EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

TEST_F(MagickFile, FormatsOfARead) {
  struct Case {
    const char* file;
    const char* imageFormat;
    int bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"grey.png", "grayscale", 1, "grayscale"},
      {"rgba.png", "rgba", 4, "rgba"},
      // A grey picture is stored with one component: known from its header, its pixels are read.
      {"grey.jpg", "grayscale", 1, "grayscale"},
  };
  for (const Case& c : cases) {
    make(dir.file(c.file), c.imageFormat, c.bytes);
    std::string format;
    ASSERT_EQ(InputOK, read(dir.file(c.file), &format)) << c.file;
    EXPECT_EQ(0u, format.find(c.expected)) << c.file << ": " << format;
  }
  make(dir.file("b.bmp"), "rgb", 3);
  std::string format;
  ASSERT_EQ(InputOK, read(dir.file("b.bmp"), &format, "n", true));
  EXPECT_EQ(0u, format.find("rgb")) << format;
  // JPEG and TGA files keep their own bytes.
  for (const char* file : {"c.jpg", "c.tga"}) {
    make(dir.file(file), "rgb", 3);
    zv_io::MagickPixels image;
    std::string error;
    ASSERT_TRUE(zv_io::MagickRead(dir.file(file), &image, &error)) << error;
    EXPECT_EQ(file[2] == 'j' ? "jpeg" : "tga", image.format);
    EXPECT_EQ(zvtest::readFile(dir.file(file)), zvtest::Bytes(image.data.begin(), image.data.end()));
    EXPECT_EQ(4, image.width);
    ASSERT_EQ(InputOK, read(dir.file(file), &format)) << file;
  }
}

// A picture whose file ends early is refused as cut short, whatever part is missing (a reader's note
// names the file, SharedParts.APictureCutShortIsLeftOutAsCutShort).
TEST_F(MagickFile, APictureCutShortSaysSo) {
  const struct {
    const char* file;
    size_t cut;  // bytes left off the end; 0 for half the file
  } cases[] = {{"a.png", 0}, {"b.png", 12}, {"c.jpg", 0}, {"e.gif", 0}, {"g.bmp", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    make(path, "rgb", 3);
    const std::string bytes = zvtest::slurp(path);
    zvtest::writeFile(path, bytes.substr(0, c.cut ? bytes.size() - c.cut : bytes.size() / 2));
    std::string format;
    EXPECT_EQ(InputFail, read(path, &format));
    const wchar_t* note = magick.GetInputInformation();
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(std::wstring(L"the picture is cut short: the file ends before its pixels do"), note);
  }
}

// A file that does not begin as its format's files do is said not to be a picture of it, short or long,
// text or another format's bytes; one that begins so and then ends is cut short.
TEST_F(MagickFile, AFileThatIsNotAPictureSaysSo) {
  make(dir.file("j.jpg"), "rgb", 3);
  const std::string jpeg = zvtest::slurp(dir.file("j.jpg"));
  const struct {
    const char* file;
    std::string bytes, note;
  } cases[] = {{"bad.png", "not a png\n", "the file is not a PNG picture"},
               {"long.png", std::string(4096, 'x'), "the file is not a PNG picture"},
               {"jpeg.png", jpeg, "the file is not a PNG picture"},
               {"bad.gif", "GIF", "the picture is cut short: the file ends before its pixels do"},
               {"bad.bmp", "hello", "the file is not a BMP picture"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    zvtest::writeFile(dir.file(c.file), c.bytes);
    std::string format;
    EXPECT_EQ(InputFail, read(dir.file(c.file), &format));
    const wchar_t* note = magick.GetInputInformation();
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(c.note, std::string(Z_UTF8(note).text()));
  }
}

// The bounds stated are those a picture decodes within, the bound included; past them, the note
// names the size and the bound, for every format, JPEG too.
TEST_F(MagickFile, APictureAtTheDecodedBoundDecodesAndOnePastItNamesTheBound) {
  const zv_io::MagickBounds bounds = zv_io::MagickDecodeBounds();
  ASSERT_GE(bounds.side, 8192u);
  const unsigned long long rows = std::min(bounds.pixels / 8192, 8192ull);
  const unsigned char red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
  const std::string bound = ", past the largest the library decodes (" + std::to_string(bounds.pixels) +
                            " pixels, " + std::to_string(bounds.side) + " a side)";
  zvtest::writeFile(dir.file("at.png"), zvtest::TwoColourPng(8192, int(rows), red, green));
  zv_io::MagickPixels image;
  std::string error;
  ASSERT_TRUE(zv_io::MagickRead(dir.file("at.png"), &image, &error, true)) << error;
  EXPECT_EQ(8192, image.width);
  EXPECT_EQ(int(rows), image.height);
  image = {};
  // A frame header of 65535 x 65535 colour pixels with no data behind it.
  const char jpeg[] =
      "\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9";
  zvtest::writeFile(dir.file("bomb.jpg"), std::string(jpeg, sizeof jpeg - 1));
  const struct {
    std::string file, size;
  } cases[] = {{"bomb.jpg", "65535 x 65535"}, {"past.png", "8192 x " + std::to_string(rows + 1)}};
  zvtest::writeFile(dir.file("past.png"), zvtest::TwoColourPng(8192, int(rows + 1), red, green));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.file == "past.png" && rows == 8192) continue;  // the side's bound is the one past
    EXPECT_FALSE(zv_io::MagickRead(dir.file(c.file), &image, &error));
    EXPECT_EQ("a picture of " + c.size + " pixels" + bound, error);
  }
}

TEST_F(MagickFile, NamesReachNoCommandOrCoder) {
  std::string format;
  const std::string victim = dir.file("v.png");
  make(victim, "rgb", 3);
  const Bytes kept = zvtest::readFile(victim);
  for (const std::string& name : {"|touch " + dir.file("p.png"), "ephemeral:" + victim, "msl:" + victim,
                                  "label:@" + victim})
    EXPECT_EQ(InputFail, read(name, &format)) << name;
  EXPECT_TRUE(zvtest::readFile(dir.file("p.png")).empty());
  EXPECT_EQ(kept, zvtest::readFile(victim));
  // JPEG bytes under a PNG name: the PNG coder refuses them.
  make(dir.file("j.jpg"), "rgb", 3);
  std::rename(dir.file("j.jpg").c_str(), dir.file("a.png").c_str());
  EXPECT_EQ(InputFail, read(dir.file("a.png"), &format));
  // A FIFO is never opened for reading.
  ASSERT_EQ(0, mkfifo(dir.file("f.png").c_str(), 0600));
  EXPECT_EQ(InputFail, read(dir.file("f.png"), &format));
}

// Every coder writes a picture it reads back pixel for pixel, RGBA of a few colours at 128 x 128 too
// (a GIF texture's picture, which the TIFF coder once failed on in memory).
TEST_F(MagickFile, WrittenPicturesReadBackTheSame) {
  for (const int side : {3, 128})
    for (const char* file : {"w.tiff", "w.png", "w.bmp"}) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(side));
      std::vector<unsigned char> pixels(size_t(side) * side * 4);
      for (size_t i = 0; i < pixels.size(); i += 4) {
        const bool top = i / 4 < size_t(side) * side / 2;
        const unsigned char on = 255, off = 0;
        const unsigned char rgba[4] = {top ? on : off, top ? off : on, off, i == 0 ? off : on};
        std::copy(rgba, rgba + 4, &pixels[i]);
      }
      std::string error;
      ASSERT_TRUE(zv_io::MagickWrite(dir.file(file), side, side, "RGBA", pixels, &error)) << error;
      zv_io::MagickPixels back;
      ASSERT_TRUE(zv_io::MagickRead(dir.file(file), &back, &error, true)) << error;
      EXPECT_EQ("RGBA", back.format);
      EXPECT_TRUE(back.data == pixels);
    }
}

TEST_F(MagickFile, RefusedWritesKeepOldFiles) {
  const unsigned char pixels[12] = {};
  ZC_Open_Segment("/scratch");
  const long mapped = ZC_Insert_Image(0, 0, 0, "mapped 8", 4, 3, pixels);
  const long rgb = ZC_Insert_Image(0, 0, 0, "rgb", 2, 2, pixels);
  ZC_Close_Segment();
  EXPECT_EQ(OutputFail, magick.FileOutputFromImageKey(dir.file("m.png").c_str(), mapped, nullptr));
  EXPECT_TRUE(zvtest::readFile(dir.file("m.png")).empty());
  EXPECT_EQ(OutputFail, magick.FileOutputFromImageKey(dir.file("m.xyz").c_str(), rgb, nullptr));
  const std::string old = dir.file("old.png");
  make(old, "rgb", 3);
  const Bytes kept = zvtest::readFile(old);
  chmod(dir.path().c_str(), 0500);
  if (access(dir.path().c_str(), W_OK) != 0) {
    EXPECT_EQ(OutputFail, magick.FileOutputFromImageKey(old.c_str(), rgb, nullptr));
    EXPECT_EQ(kept, zvtest::readFile(old));
  }
  chmod(dir.path().c_str(), 0700);
}

}  // namespace

namespace {

// The graphics system's own decoding of the JPEG and TGA files a read keeps compressed gives the
// image library's pixels: TGA exactly, JPEG within 1.
TEST_F(MagickFile, CompressedPicturesDecodeAsTheImageLibraryDecodesThem) {
  make(dir.file("m.jpg"), "rgb", 3);
  make(dir.file("m.tga"), "rgb", 3);
  // Colour-mapped and 16-bit TGA files of our own, 3 × 2, rows bottom-up.
  const Bytes mapped = {0, 1, 1, 0, 0, 3, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0,
                        0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 1, 2, 2, 1, 0};
  Bytes runs = mapped;
  runs.resize(18 + 9);
  runs[2] = 9;
  for (unsigned char b : {0x82, 1, 0x02, 2, 0, 1}) runs.push_back(b);
  const Bytes sixteen = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 16, 0,
                         0xff, 0x7f, 0x00, 0x7c, 0x1f, 0x00, 0xe0, 0x03, 0x10, 0x42, 0x00, 0x00};
  zvtest::writeFile(dir.file("mapped.tga"), mapped);
  zvtest::writeFile(dir.file("runs.tga"), runs);
  zvtest::writeFile(dir.file("sixteen.tga"), sixteen);
  for (const char* file : {"m.jpg", "m.tga", "mapped.tga", "runs.tga", "sixteen.tga"}) {
    SCOPED_TRACE(file);
    zv_io::MagickPixels reference;
    std::string error;
    ASSERT_TRUE(zv_io::MagickRead(dir.file(file), &reference, &error, true)) << error;
    ASSERT_EQ("RGB", reference.format);
    ZInputHandlerOptions options;
    long key = -1;
    ASSERT_EQ(InputOK, magick.FileInputToImageKey(dir.file(file).c_str(), &key, segment, &options));
    char format[256] = "";
    int w = 0, h = 0;
    float x, y, z;
    ZC_Show_Image_Size(key, &x, &y, &z, format, &w, &h);
    ASSERT_EQ(reference.width, w);
    ASSERT_EQ(reference.height, h);
    ASSERT_STREQ("rgb", format);
    Bytes pixels(size_t(w) * size_t(h) * 3);
    ZC_Show_Image(key, &x, &y, &z, format, &w, &h, pixels.data());
    const int tolerance = file[2] == 'j' ? 1 : 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      ASSERT_LE(std::abs(int(pixels[i]) - int(reference.data[i])), tolerance) << i;
    // The TGA written from an image keeps its rows the right way up.
    if (std::string(file) == "m.tga") {
      for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(17 * i), pixels[i]) << i;
    }
  }
}

}  // namespace
