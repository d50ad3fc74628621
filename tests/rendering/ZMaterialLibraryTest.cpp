/*
 * Exercises the material library on folder trees written into a temporary directory: registration
 * by index files, loading of channels into segments, cloning, renaming, applying and tweaking. The
 * pictures are built as bytes in memory by small PNG and TGA writers. The order matters: files are
 * written first, then the root is registered, and then a material can be named. Results are read
 * back from the material's segment, opened inside the library's container segment, or from an
 * error handler set up before the call under test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../rendering/detail/ZMaterialName.h"
#include "rendering/ZMaterialLibrary.h"
#include "rendering/ZTK_Material.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"

namespace fs = std::filesystem;

namespace {

// Makes inherited members callable from the tests. FindImageByName takes no segment and works on
// the open one, so a caller opens the material's segment first.
class Library : public ZMaterialLibrary {
 public:
  using ZMaterialLibrary::BuildNormalMapImage;
  using ZMaterialLibrary::ComputeBumpNormal;
  using ZMaterialLibrary::FindImageByName;
  using ZMaterialLibrary::Initialize;
};

void Write(const std::string& path, const std::string& text) {
  // An output stream does not create folders, so for "metal/steel/index.dat" both levels must be
  // made before the file.
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode keeps picture bytes unchanged, and the temporary stream closes at the end of this
  // statement, so the file is complete when the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

uint32_t Crc32(const std::string& s) {
  // The register starts as all ones and is inverted at the end, as the CRC-32 of PNG chunks
  // requires.
  uint32_t c = 0xffffffffu;
  for (unsigned char b : s) {
    c ^= b;
    // The bracketed difference is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A w x h grey PNG of one value (stored, not compressed), for the texture loader.
std::string Png(int w, int h, unsigned char value) {
  // PNG stores its numbers with the highest byte first, whatever the order of the machine.
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (i * 8)) & 0xff);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the chunk type and the data but not the length before them, so the two
    // are joined first.
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, Crc32(body));
  };
  std::string out("\x89PNG\r\n\x1a\n", 8), ihdr;
  be32(ihdr, static_cast<uint32_t>(w));
  be32(ihdr, static_cast<uint32_t>(h));
  // Bit depth 8 and colour type 0 (grey), then three zero settings. The explicit length is needed
  // because a plain C string would end at the first zero byte.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  chunk(out, "IHDR", ihdr);
  std::string raw;
  // Each row is preceded by a filter byte; 0 means the pixels are stored as they are.
  for (int y = 0; y < h; ++y) raw += '\0' + std::string(static_cast<size_t>(w), static_cast<char>(value));
  uint32_t a = 1, b = 0;
  // Adler-32 of the uncompressed rows, which closes the zlib stream below.
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  // A stored block has a 16-bit length, so (w + 1) * h must stay within 65535. A 3 x 2 picture
  // needs 8 bytes.
  const uint16_t len = static_cast<uint16_t>(raw.size());
  // Two bytes of zlib header, then the byte that marks a final, stored block.
  std::string z("\x78\x01\x01", 3);
  z += static_cast<char>(len & 0xff), z += static_cast<char>(len >> 8);
  // The length is repeated with its bits inverted; a decoder rejects a stored block in which the
  // two do not match.
  z += static_cast<char>(~len & 0xff), z += static_cast<char>((~len >> 8) & 0xff);
  z += raw;
  be32(z, (b << 16) | a);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

// A w x h uncompressed grey TGA.
std::string Tga(int w, int h, unsigned char value) {
  std::string t(18, '\0');
  t[2] = 3;
  // Just the low bytes of width and height are set, so the sizes must stay below 256. Type 3 above
  // is uncompressed grey, and 16 holds the bits per pixel.
  t[12] = static_cast<char>(w), t[14] = static_cast<char>(h), t[16] = 8;
  return t + std::string(static_cast<size_t>(w * h), static_cast<char>(value));
}

class MaterialTest : public zvtest::GraphicsTest {
 protected:
  std::string root() const { return dir.path(); }
  void file(const std::string& rel, const std::string& text) { Write(dir.file(rel), text); }
  // A material with a shader whose tweakables are given, and a wood texture.
  void shaderMaterial(const std::string& name, const std::string& source, const std::string& tweakables) {
    file(name + "/index.dat", "CHANNEL: SHADER\nSOURCE: shader.txt\nTWEAKABLES: \"" + tweakables + "\"\n");
    file(name + "/shader.txt", source);
  }
  static std::string segmentText(const std::string& path) {
    char buf[4096] = "";
    ZC_Show_Pathname_Expansion(path.c_str(), buf);
    return buf;
  }
  zvtest::TempDir dir;
};

}  // namespace

TEST(MaterialPathGuard, AcceptsPlainRelativeNamesOnly) {
  // Two leading dots are not refused as such: "..b" passes, while "./a", "../x" and "a/...", each
  // with a part made of dots alone, do not.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"metal/steel", true}, {"wood+1", true}, {"a b/c", true}, {"..b", true},
               {"", false},           {"../x", false},  {"a/../../x", false}, {"/abs", false},
               {"a//b", false},       {"a/", false},    {"C:x", false}, {"?Picture", false},
               {"a/@1", false},       {"*", false},     {"a\\b", false}, {"a\"b", false},
               {" a", false},         {"a\nb", false},  {"./a", false}, {"a/...", false}};
  for (const Case& c : cases) EXPECT_EQ(zv_material::IsSafeName(c.name), c.ok) << c.name;
  // Each character is harmless here; the length alone makes the name unacceptable.
  EXPECT_FALSE(zv_material::IsSafeName(std::string(5000, 'a')));
}

TEST_F(MaterialTest, RegistersMaterialsAndEnvironmentsByTheirIndexFiles) {
  file("metal/steel/index.dat", "");
  file("env/sky/environment_index.dat", "");
  file("CVS/x/index.dat", "");
  file("a/b/index.dat", "");
  file("both/index.dat", "");
  file("both/environment_index.dat", "");
  Library lib;
  ASSERT_TRUE(lib.RegisterMaterials(root().c_str()));
  // Names are paths relative to the root, sorted and each closed by a semicolon. A folder with
  // both index files counts as a material and is missing from the environments, and the CVS folder
  // is skipped.
  EXPECT_STREQ(lib.GetMaterialList(nullptr, 0), "a/b;both;metal/steel;");
  EXPECT_STREQ(lib.GetEnvironmentList(nullptr, 0), "env/sky;");
  EXPECT_FALSE(lib.IsValidMaterial("CVS/x"));
  // This folder merely contains a material and has no index file of its own.
  EXPECT_FALSE(lib.IsValidMaterial("a"));

  char small[10];
  EXPECT_EQ(lib.GetMaterialList(small, 4), nullptr);  // not even the first name fits
  EXPECT_STREQ(small, "");
  // "a/b;both;" is 9 characters, which with the terminator fills the 10 bytes exactly. The null
  // result tells the caller that the list was cut, although the buffer holds usable names.
  EXPECT_EQ(lib.GetMaterialList(small, 10), nullptr);
  EXPECT_STREQ(small, "a/b;both;");
  char whole[64];
  EXPECT_EQ(lib.GetMaterialList(whole, sizeof whole), whole);
  Library empty;
  EXPECT_FALSE(empty.RegisterMaterials((root() + "/none").c_str()));
  EXPECT_STREQ(empty.GetMaterialList(nullptr, 0), "");
}

TEST_F(MaterialTest, ListCutsAfterTheLastWholeName) {
  file("alpha/index.dat", "");
  file("beta/index.dat", "");
  Library lib;
  lib.RegisterMaterials(root().c_str());
  char buffer[10];
  // "alpha;" takes 7 bytes with its terminator, and adding "beta;" would take 12, so the second
  // name is left out whole instead of being cut in the middle.
  EXPECT_EQ(lib.GetMaterialList(buffer, 10), nullptr);
  EXPECT_STREQ(buffer, "alpha;");
}

TEST_F(MaterialTest, RelativeRootIsTakenFromTheExecutablesFolder) {
  char exe[4096] = "";
  // readlink adds no terminator, so one byte of the buffer is held back and the returned length is
  // used.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const fs::path mats = fs::path(std::string(exe, static_cast<size_t>(n))).parent_path() /
                        ("mats_" + std::to_string(getpid()));
  Write((mats / "wood/index.dat").string(), "");
  Library lib;
  const bool ok = lib.RegisterMaterials(("./mats_" + std::to_string(getpid())).c_str());
  // The folder lies beside the executable and not in the temporary directory, so it is removed
  // before the checks; the registered names do not need it any more.
  fs::remove_all(mats);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(lib.IsValidMaterial("wood"));
}

TEST_F(MaterialTest, ChannelsRunInIndexOrderAndBadFilesReport) {
  file("m/index.dat",
       "CHANNEL: TEXTURE2\nSOURCE: two.bmp\n\nCHANNEL: SHADER\nSOURCE: s.txt\n\n"
       "CHANNEL: ENVIRONMENT\nSOURCE: sky\n\nCHANNEL: TEXTURE1\nSOURCE: one.bmp\n");
  file("m/s.txt", "void main() {}");
  // The index names one.bmp and two.bmp while the files are TGAs, so the textures are also found
  // by stem.
  file("m/one.tga", Tga(2, 2, 10));
  file("m/two.tga", Tga(2, 2, 20));
  file("twice/index.dat", "CHANNEL: TEXTURE1\nSOURCE: a.tga\n\nCHANNEL: TEXTURE1\nSOURCE: b.tga\n");
  // The channel name merely ends in a known one and must not be taken for it.
  file("mine/index.dat", "CHANNEL: MYTEXTURE1\nSOURCE: a.tga\n");
  file("outside/index.dat", "CHANNEL: TEXTURE1\nSOURCE: ../../secret.tga\n");
  Library lib;
  lib.RegisterMaterials(root().c_str());
  zvtest::RecordingErrorHandler errors;
  ASSERT_TRUE(lib.EnsureMaterialInitialized("m"));
  EXPECT_TRUE(errors.empty());
  char color[4096] = "";
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("m");
  ZC_Show_Color(color);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Shader, then textures by number, the environment last.
  EXPECT_NE(std::string(color).find("material"), std::string::npos) << color;
  // TEXTURE2 comes first in the index file, so finding "one" before "two" shows that the channel
  // number decides the order.
  EXPECT_LT(std::string(color).find("one"), std::string(color).find("two")) << color;

  for (const char* bad : {"twice", "mine", "outside"}) {
    // Each bad material must report exactly one error, so those of the previous one are dropped.
    errors.clear();
    EXPECT_FALSE(lib.EnsureMaterialInitialized(bad)) << bad;
    ASSERT_EQ(errors.size(), 1u) << bad;
    const zvtest::ReportedError& e = errors.errors()[0];
    EXPECT_EQ(e.category, 104);
    EXPECT_EQ(e.specific, 419);
    EXPECT_EQ(e.severity, 1);
    EXPECT_EQ(e.messages[0], std::string("Error parsing dat file for ") + bad);
    EXPECT_EQ(e.routines[0], "ZMaterialLibrary::ReportError");
  }
}

TEST_F(MaterialTest, AJpegFrameHeaderWithoutAScanIsRefused) {
  // Start of image, a start-of-frame of 7 x 4, then no scan: nothing to show, so no texture.
  const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08,
                                0x00, 0x04, 0x00, 0x07, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11,
                                0x00, 0xFF, 0xD9};
  // The index asks for j.bmp and just j.jpg exists, so the search by stem leads to the broken
  // JPEG.
  file("j/index.dat", "CHANNEL: TEXTURE1\nSOURCE: j.bmp\n");
  file("j/j.jpg", std::string(reinterpret_cast<const char*>(jpeg), sizeof jpeg));
  Library lib;
  lib.RegisterMaterials(root().c_str());
  zvtest::RecordingErrorHandler errors;
  EXPECT_FALSE(lib.EnsureMaterialInitialized("j"));
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("j");
  // The result -1 means that the open segment has no image of that name; nothing was left behind
  // by the failed load.
  EXPECT_EQ(Library::FindImageByName("j_image"), -1);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// A picture that does not decode is refused, not kept blank at the size its header claims (and, for a
// heightfield, turned into a normal map pixel by pixel): a TGA claiming 3842 x 3842 with four bytes of
// pixels,.
TEST_F(MaterialTest, ATextureThatDoesNotDecodeIsRefused) {
  std::string tga = Tga(2, 2, 10);
  // These are the high bytes of width and height. With the low bytes at 2 each side becomes 15 *
  // 256 + 2 = 3842, while the pixel data stays at four bytes.
  tga[13] = 0x0f, tga[15] = 0x0f;
  struct Case {
    const char* file;
    std::string bytes;
  } const cases[] = {{"h.tga", tga}};
  for (const Case& c : cases) {
    // Each case gets its own folder, so a picture of an earlier case with the same stem cannot be
    // picked up.
    zvtest::TempDir where;
    Write(where.file("m/index.dat"), "CHANNEL: TEXTURE1\nSOURCE: h.bmp\nHEIGHTFIELD: 1.5\n");
    Write(where.file(std::string("m/") + c.file), c.bytes);
    Library lib;
    lib.RegisterMaterials(where.path().c_str());
    zvtest::RecordingErrorHandler errors;
    EXPECT_FALSE(lib.EnsureMaterialInitialized("m")) << c.file;
    bool reported = false;
    for (const zvtest::ReportedError& e : errors.errors())
      reported = reported || e.messages[0] == "Error processing or file not found for material m: h.bmp";
    EXPECT_TRUE(reported) << c.file;
    ZC_Open_Segment(lib.GetContainerSegment());
    ZC_Open_Segment("m");
    // A heightfield could leave two images, its source and the normal map made from it, so both
    // names are checked.
    EXPECT_EQ(Library::FindImageByName("h_source"), -1) << c.file;
    EXPECT_EQ(Library::FindImageByName("h_image"), -1) << c.file;
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
}

TEST_F(MaterialTest, TexturesLoadByTheirStemAndHeightfieldsMakeNormalMaps) {
  file("wood/index.dat", "CHANNEL: TEXTURE1\nSOURCE: wood.bmp\n");
  // This file has the exact name the index asks for but holds no picture.
  file("wood/wood.bmp", "not an image");
  file("wood/wood.png", Png(2, 2, 90));
  file("bump/index.dat", "CHANNEL: TEXTURE1\nSOURCE: h.bmp\nHEIGHTFIELD: 1.5\n");
  file("bump/h.png", Png(3, 2, 200));
  Library lib;
  lib.RegisterMaterials(root().c_str());
  zvtest::RecordingErrorHandler errors;
  ASSERT_TRUE(lib.EnsureMaterialInitialized("wood"));
  ASSERT_TRUE(lib.EnsureMaterialInitialized("bump"));
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.errors()[0].messages[0]);
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("wood");
  // The upper-case spelling still finds the image made from "wood", so the lookup ignores case.
  const long image = Library::FindImageByName("WOOD_image");
  ASSERT_NE(image, -1);
  unsigned char pixels[4] = {};
  float x, y, z;
  int w = 0, h = 0;
  // Four bytes are enough for the 2 x 2 image because it has one byte per pixel.
  ZC_Show_Image(image, &x, &y, &z, nullptr, &w, &h, pixels);
  EXPECT_EQ(pixels[0], 90);  // the png, not the bmp of the same stem
  ZC_Close_Segment();
  ZC_Open_Segment("bump");
  float scale = 0;
  EXPECT_EQ(ZC_Show_One_User_Data(0x41240003, &scale, 4), 4);
  // The stored value is 1.0 although the index file gives 1.5 for the heightfield, so the two must
  // not be taken for the same number.
  EXPECT_EQ(scale, 1.0f);
  const long normals = Library::FindImageByName("h_image");
  ASSERT_NE(normals, -1);
  ZC_Show_Image_Size(normals, &x, &y, &z, nullptr, &w, &h);
  // The normal map keeps the size of its height picture, one normal per height.
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  ZC_Close_Segment();
  ZC_Close_Segment();

  // A flat 1 x 1 raster wraps onto itself: the normal points straight out.
  ZC_Open_Segment("/flat");
  const unsigned char height = 77;
  Library::BuildNormalMapImage(&height, 1, 1, "flat", true, 5.1f);
  unsigned char rgba[4];
  ZC_Show_Image(Library::FindImageByName("flat_image"), &x, &y, &z, nullptr, &w, &h, rgba);
  // A zero component is stored as 127, half of 255 cut down, and a full one as 255. The fourth
  // channel carries the original height.
  EXPECT_EQ(rgba[0], 127);
  EXPECT_EQ(rgba[1], 127);
  EXPECT_EQ(rgba[2], 255);
  EXPECT_EQ(rgba[3], 77);
  ZC_Close_Segment();
}

TEST_F(MaterialTest, CloneAndRename) {
  shaderMaterial("wood", "float k = 0.5f;", "k");
  file("oak/index.dat", "");
  file("metal/steel/index.dat", "");
  Library lib;
  lib.RegisterMaterials(root().c_str());
  char name[64];
  ASSERT_TRUE(lib.CloneMaterial("wood", name, sizeof name));
  EXPECT_STREQ(name, "wood+1");
  ASSERT_TRUE(lib.CloneMaterial("wood", name, sizeof name));
  EXPECT_STREQ(name, "wood+2");
  char tiny[4];
  // "wood+3" needs 7 bytes, so the clone fails, and the list below shows that no half-made
  // material stays registered.
  EXPECT_FALSE(lib.CloneMaterial("wood", tiny, sizeof tiny));
  EXPECT_STREQ(lib.GetMaterialList(nullptr, 0), "metal/steel;oak;wood;wood+1;wood+2;");
  // The clone has its own shader: tweaking it leaves the source alone.
  ASSERT_TRUE(lib.Tweak("wood+1", 0, 2.0f, 0, 0, 0));
  float v = 0;
  ASSERT_TRUE(lib.GetTweakableDefaults("wood", 0, &v));
  EXPECT_FLOAT_EQ(v, 0.5f);

  EXPECT_TRUE(lib.RenameMaterial("wood+2", "wood+1"));  // taken: nothing changes
  EXPECT_TRUE(lib.IsValidMaterial("wood+2"));
  EXPECT_TRUE(lib.RenameMaterial("wood+2", "pine"));
  EXPECT_FALSE(lib.IsValidMaterial("wood+2"));
  EXPECT_TRUE(lib.IsValidMaterial("pine"));
  // Passes when the rename fails or the name is not registered; the check breaks just when both
  // hold.
  EXPECT_FALSE(lib.RenameMaterial("pine", "../x") && lib.IsValidMaterial("../x"));

  // A material is applied to the open segment, so one must be open during these calls.
  ZC_Open_Segment("/part");
  EXPECT_TRUE(lib.ApplyMaterial("old\\steel"));  // falls back to the registered name with that last part
  EXPECT_TRUE(lib.ApplyMaterial("pine"));
  EXPECT_FALSE(lib.ApplyMaterial("../../etc"));
  ZC_Close_Segment();
}

TEST_F(MaterialTest, TweakablesReadDefaultsAndKeepSortedRecords) {
  // The shader holds several traps: a commented declaration of tint with other values, two
  // declarations on one line, a negative component, and a last declaration without a semicolon.
  // The list of names also has uneven spaces.
  shaderMaterial("m",
                 "// float4 tint = float4(9.0, 9.0, 9.0, 9.0);\n"
                 "uniform float k = 0.5f; float j = 3.0;\n"
                 "uniform float4 tint = float4(1.0, 0.5, 0.25, -1.0);\n"
                 "float last = 2.0f",
                 "k, tint,last");
  Library lib;
  lib.RegisterMaterials(root().c_str());
  int count = 0;
  ASSERT_TRUE(lib.GetTweakablesCount("m", &count));
  EXPECT_EQ(count, 3);
  char name[64], type[8];
  // Indices follow the order of the TWEAKABLES list, so 1 is tint.
  ASSERT_TRUE(lib.GetTweakableByIndex("m", 1, name, sizeof name, type));
  EXPECT_STREQ(name, "tint");
  EXPECT_STREQ(type, "float4");
  // The -7 marks elements that were not written; k is a single float, so just the first one may
  // change.
  float values[4] = {-7, -7, -7, -7};
  ASSERT_TRUE(lib.GetTweakableDefaults("m", 0, values));
  EXPECT_FLOAT_EQ(values[0], 0.5f);
  EXPECT_FLOAT_EQ(values[1], -7.0f);  // the next declaration is not read
  ASSERT_TRUE(lib.GetTweakableDefaults("m", 1, values));
  EXPECT_FLOAT_EQ(values[0], 1.0f);
  EXPECT_FLOAT_EQ(values[3], 1.0f);  // no sign
  {
    zvtest::RecordingErrorHandler errors;
    float v[4] = {-7, -7, -7, -7};
    EXPECT_TRUE(lib.GetTweakableDefaults("m", 2, v));  // ends in "f" without ";"
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    // The missing semicolon is reported although the value is still returned. The count is taken
    // before the failing lookups below can add to it.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(lib.GetTweakableByIndex("m", 3, name, sizeof name, type));
    int index = 0;
    EXPECT_FALSE(lib.GetTweakableByName("m", "nothing", &index, type));
  }

  const float a[4] = {1, 2, 3, 4};
  ASSERT_TRUE(lib.Tweak("m", 1, a));
  ASSERT_TRUE(lib.Tweak("m", 0, 5, 0, 0, 0));
  // The second tweak of the same index has to replace its record, not add another one; the count
  // of 2 below depends on it.
  ASSERT_TRUE(lib.Tweak("m", 1, a));
  float t[4];
  ASSERT_TRUE(lib.GetTweakableDefaults("m", 1, t));
  // After a tweak the defaults return the new value, so they reflect the current shader and not
  // the file.
  EXPECT_FLOAT_EQ(t[2], 3.0f);
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("m");
  int32_t records[16] = {};
  const long size = ZC_Show_One_User_Data(0x41240001, records, sizeof records);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // The data is a count, then for each record its index, its number of floats and the floats: 4 +
  // 12 + 24 = 40 bytes. The second record therefore starts at element 4.
  ASSERT_EQ(size, 4 + (2 + 1) * 4 + (2 + 4) * 4);
  EXPECT_EQ(records[0], 2);
  EXPECT_EQ(records[1], 0);
  EXPECT_EQ(records[4], 1);
  EXPECT_EQ(records[5], 4);
}

TEST_F(MaterialTest, TweakRecordsStayOrderedAndLongShadersKeepTheirText) {
  std::string big = "float a = 1.0;\nfloat b = 1.0;\nfloat c = 1.0;\n";
  // The filler makes the source longer than 20000 characters, and main() comes after it, so text
  // cut short anywhere would lose main().
  big += "// " + std::string(20000, 'x') + "\nvoid main() {}\n";
  shaderMaterial("m", big, "a, b, c");
  Library lib;
  lib.RegisterMaterials(root().c_str());
  // This order inserts into an empty list, then at the front, then in the middle.
  for (int index : {2, 0, 1}) ASSERT_TRUE(lib.Tweak("m", index, 7, 0, 0, 0));
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("m");
  int32_t records[16] = {};
  ZC_Show_One_User_Data(0x41240001, records, sizeof records);
  EXPECT_EQ(records[0], 3);
  // A record with one float takes three elements, so the indices are found at 1, 4 and 7.
  EXPECT_EQ(records[1], 0);
  EXPECT_EQ(records[4], 1);
  EXPECT_EQ(records[7], 2);
  int optionsLength = 0, sourceLength = 0;
  ASSERT_TRUE(ZC_Show_Shader_Size("material", &optionsLength, &sourceLength));
  // One byte more than the reported length, for the terminator.
  std::vector<char> source(static_cast<size_t>(sourceLength) + 1);
  ASSERT_TRUE(ZC_Show_Shader_Source("material", source.data(), sourceLength + 1));
  ZC_Close_Segment();
  ZC_Close_Segment();
  const std::string text(source.data());
  // A tweak rewrites the declaration in the shader text itself, with the value in this fixed
  // format.
  EXPECT_NE(text.find("float c = float( 7.000000);"), std::string::npos);
  EXPECT_NE(text.find("void main() {}"), std::string::npos);
  EXPECT_GT(text.size(), 20000u);
}

TEST_F(MaterialTest, CubeMapEnvironmentsDefineTheirSixSourceTexture) {
  file("env/sky/environment_index.dat", "CHANNEL: CUBEMAP1\nSOURCE: sky.tga\n\nCHANNEL: LIGHT2\nOPTIONS: 0 0 -1\n");
  // The index gives the single name sky.tga, and the loader adds a suffix for each of the six
  // faces.
  for (const char* face : {"negz", "posz", "negx", "posx", "negy", "posy"})
    file(std::string("env/sky/sky_") + face + ".tga", Tga(2, 2, 50));
  Library lib;
  lib.RegisterMaterials(root().c_str());
  zvtest::RecordingErrorHandler errors;
  ASSERT_TRUE(lib.SetEnvironment("env/sky"));
  EXPECT_TRUE(errors.empty());
  ZC_Open_Segment(lib.GetContainerSegment());
  ZC_Open_Segment("env/sky");
  char definition[4096] = "";
  ZC_KEY image = -1;
  // The channel CUBEMAP1 defines the texture environment1 in the environment's segment.
  EXPECT_TRUE(ZC_PShow_Net_Texture(0, nullptr, "environment1", definition, &image));
  EXPECT_NE(std::string(definition).find("sky_posy"), std::string::npos) << definition;
  EXPECT_EQ(contents(".", "distant lights").size(), 1u);
  ZC_Close_Segment();
  ZC_Close_Segment();
}


// Links back to folders already walked ("a -> .", "b -> .") are walked once, not 2^depth times.
TEST_F(MaterialTest, LinksToFoldersAlreadyWalkedAreNotWalkedAgain) {
  file("m/index.dat", "");
  ASSERT_EQ(0, ::symlink(".", dir.file("a").c_str()));
  ASSERT_EQ(0, ::symlink(".", dir.file("b").c_str()));
  // This link leads from the material back up to the root, so a walk that followed it would also
  // find m under "m/up/m".
  ASSERT_EQ(0, ::symlink("..", dir.file("m/up").c_str()));
  Library lib;
  ASSERT_TRUE(lib.RegisterMaterials(root().c_str()));
  EXPECT_STREQ(lib.GetMaterialList(nullptr, 0), "m;");
}

// A source that is a FIFO or a device (behind a link) is refused at once, and the error names it.
TEST_F(MaterialTest, SourcesThatAreNotRegularFilesAreRefusedByName) {
  shaderMaterial("fifo", "", "");
  shaderMaterial("zero", "", "");
  // The regular file must go first, because neither mkfifo nor symlink replaces an existing name.
  std::remove(dir.file("fifo/shader.txt").c_str());
  std::remove(dir.file("zero/shader.txt").c_str());
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a loader
  // that simply read the source would hang or fill the memory.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo/shader.txt").c_str(), 0600));
  ASSERT_EQ(0, ::symlink("/dev/zero", dir.file("zero/shader.txt").c_str()));
  Library lib;
  lib.RegisterMaterials(root().c_str());
  for (const char* name : {"fifo", "zero"}) {
    zvtest::RecordingErrorHandler errors;
    EXPECT_FALSE(lib.EnsureMaterialInitialized(name)) << name;
    bool named = false;
    for (const zvtest::ReportedError& e : errors.errors())
      named = named || e.messages[0].find(dir.file(name) + "/shader.txt") != std::string::npos;
    EXPECT_TRUE(named) << name;
  }
}
