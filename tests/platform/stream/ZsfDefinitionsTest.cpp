// Definitions through the stream: textures (with their source images, callback textures by name only),
// shaders, named styles, glyphs and line styles, global and local; the definitions block's place; and
// stream errors going through the system options' filters.
#include "StreamTestSupport.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zsftest;

namespace {

struct Definition {
  std::string name, text;
  ZC_KEY key;
};

// For the scope "local" the answer depends on the open segment, so callers open the one they mean
// first.
std::vector<Definition> definitions(const char* type, const char* scope) {
  std::vector<Definition> out;
  ZC_Begin_Definition_Search(type, scope);
  char name[4096], text[4096];
  ZC_KEY key = -1;
  while (ZC_Find_Definition(name, text, &key)) out.push_back(Definition{name, text, key});
  ZC_End_Definition_Search();
  return out;
}

// Looks the texture up from within the segment, so the result shows what is visible there. A
// texture that is not found gives "(none)", and image, when asked for, is then left at -1 unless
// the lookup set it.
std::string texture(const char* segment, const char* name, ZC_KEY* image = nullptr) {
  char def[4096] = "";
  ZC_KEY key = -1;
  ZC_Open_Segment(segment);
  bool found = ZC_PShow_Net_Texture(0, nullptr, name, def, &key);
  ZC_Close_Segment();
  if (image) *image = key;
  return found ? def : "(none)";
}

// Asks for the size first, to allocate the buffer that the second call fills. The 3 bytes per
// pixel hold only for rgb images, such as the 2 x 2 test image with its 12 bytes.
std::vector<unsigned char> pixels(ZC_KEY image) {
  float x, y, z;
  char format[4096];
  int w = 0, h = 0;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &w, &h);
  std::vector<unsigned char> p(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  ZC_Show_Image(image, &x, &y, &z, format, &w, &h, p.data());
  return p;
}

const unsigned char kPixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
const char kGlyph[9] = {8, 0, 0, -1, 3, 0, 0, 4, 2};

class ZsfDefinitions : public zvtest::GraphicsTest {
 protected:
  // Sets up global definitions outside /src and local ones inside it. Nothing under /src refers to
  // the global ones, so finding them after a round trip shows that they are written whether used
  // or not. Images are inserted before the textures that name them.
  static void build() {
    ZC_Open_Segment("?Include Library/images");
    ZC_Insert_Image(0, 0, 0, "rgb, name = checker_img", 2, 2, kPixels);
    ZC_Close_Segment();
    ZC_Define_Texture("checker", "source = checker_img, tiling = clamp");
    ZC_Define_Texture("tiles", "source callback = tile_cb, source callback data = 0x1234, tiling = repeat");
    ZC_Define_Shader("glow", "language = glsl", "void main() {}");
    ZC_Define_Named_Style("steel", "?Style Library/steel");
    ZC_Define_Glyph("arrow", 9, kGlyph);
    ZC_Define_Line_Style("leader", "start cap = arrow");

    ZC_Open_Segment("/src");
    // The same call that made "steel" global makes "brass" local, because a segment is open now.
    ZC_Define_Named_Style("brass", "?Style Library/brass");
    ZC_Open_Segment("part");
    ZC_Insert_Image(0, 0, 0, "rgb, name = wood_img, local", 2, 2, kPixels);
    ZC_Define_Local_Texture("wood", "source = wood_img, no interpolation filter");
    // Uses the local texture from within the segment that defines it.
    ZC_Set_Color("faces = wood");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }

};

TEST_F(ZsfDefinitions, EveryKindRoundTripsInItsScope) {
  build();
  ZStreamFileToolkit writer;
  const std::string bytes = write_segment("/src", writer);

  // Clears the system, so whatever is found below can only have come out of the stream.
  ZC_Reset_System();
  zvtest::RecordingErrorHandler errors;
  ASSERT_EQ(read_into("/src", bytes), TK_Complete);
  EXPECT_EQ(errors.size(), 0u);

  ZC_KEY image = -1;
  EXPECT_EQ(texture("/src", "checker", &image), "source = checker_img, tiling = clamp");
  ASSERT_NE(image, -1);  // the source image came along from outside the written tree
  EXPECT_EQ(pixels(image), std::vector<unsigned char>(kPixels, kPixels + 12));
  EXPECT_EQ(texture("/src/part", "wood", &image), "source = wood_img, no interpolation filter");
  EXPECT_NE(image, -1);
  EXPECT_EQ(texture("/src", "wood"), "(none)");  // local to its segment
  EXPECT_EQ(contents("/src/part", "images").size(), 1u);

  char options[4096] = "", source[4096] = "";
  EXPECT_TRUE(ZC_Show_Shader("glow", options, source));
  EXPECT_STREQ(options, "language = glsl");
  EXPECT_STREQ(source, "void main() {}");

  const auto global = definitions("named styles", "global");
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].name, "steel");
  // Asking for the segment by path gives the key to compare with, so the style must name that very
  // segment and not just carry the right name.
  EXPECT_EQ(global[0].key, ZC_Create_Segment("?Style Library/steel"));
  ZC_Open_Segment("/src");
  const auto local = definitions("named styles", "local");
  ZC_Close_Segment();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].key, ZC_Create_Segment("?Style Library/brass"));

  char glyph[16] = {};
  // The call returns the glyph's length. The data contains zero bytes, so it is compared with
  // memcmp over 9 bytes and not as a string.
  ASSERT_EQ(ZC_Show_Glyph("arrow", glyph, 16), 9);
  EXPECT_EQ(std::memcmp(glyph, kGlyph, 9), 0);
  char style[4096] = "";
  EXPECT_TRUE(ZC_Show_Line_Style("leader", style));
  EXPECT_STREQ(style, "start cap = arrow");
}

TEST_F(ZsfDefinitions, CallbackTexturesKeepTheCallbackNameOnly) {
  build();
  const std::string def = texture("/src", "tiles");
  // Makes sure the definition in memory does hold the callback data; otherwise its absence from
  // the bytes would prove nothing.
  ASSERT_NE(def.find("source callback data"), std::string::npos);
  ZStreamFileToolkit writer;
  const std::string bytes = write_segment("/src", writer);
  EXPECT_EQ(bytes.find("0x1234"), std::string::npos);

  // A stream that carries an address anyway (written elsewhere) does not get it into the definition.
  std::string hostile = bytes;
  // The stream spells the definition without spaces around "=" and ",", unlike the text given in
  // build().
  const std::string text = "source callback=tile_cb,tiling=repeat";
  const std::size_t at = hostile.find(text);
  ASSERT_NE(at, std::string::npos);
  const std::string withData = "source callback=tile_cb,source callback data=0xdeadbeef,tiling=repeat";
  hostile.replace(at, text.size(), withData);
  // Raises a four-byte length stored at the offset. memcpy is used because the offset need not be
  // aligned for a 32-bit integer.
  auto grow = [&](std::size_t offset, std::uint32_t by) {
    std::uint32_t v = 0;
    std::memcpy(&v, &hostile[offset], 4);
    v += by;
    std::memcpy(&hostile[offset], &v, 4);
  };
  // The inserted option "source callback data=0xdeadbeef," has 32 characters, so both lengths grow
  // by 32. If either kept its old value, the reader would lose its place and the test would fail
  // for the wrong reason.
  const std::uint32_t by = static_cast<std::uint32_t>(withData.size() - text.size());
  // Searched in the unchanged bytes, but valid for both strings, because the record begins before
  // the place of the insertion. A missing record gives npos, which the next check catches.
  const std::size_t record = record_at(bytes, 0x74);
  ASSERT_LT(record, at);
  grow(at - 4, by);       // the string's length
  grow(record + 1, by);   // the record's length

  // The cast gives both list elements the same pointer type, which the loop needs to deduce the
  // list's type.
  for (const std::string* stream : {&bytes, static_cast<const std::string*>(&hostile)}) {
    ZC_Reset_System();
    ASSERT_EQ(read_into("/src", *stream), TK_Complete);
    char value[4096] = "";
    EXPECT_TRUE(ZC_PShow_One_Net_Texture(0, nullptr, "tiles", "source callback", value));
    EXPECT_STREQ(value, "tile_cb");
    EXPECT_FALSE(ZC_PShow_One_Net_Texture(0, nullptr, "tiles", "source callback data", value));
    EXPECT_TRUE(ZC_PShow_One_Net_Texture(0, nullptr, "tiles", "tiling", value));
    EXPECT_STREQ(value, "repeat");
  }
}

TEST_F(ZsfDefinitions, NamedStyleInsideTheTreeNamesTheCopysSegment) {
  ZC_Open_Segment("/src");
  // The path is relative to the open segment /src, so the styled segment lies inside the tree that
  // is written.
  ZC_Define_Named_Style("gold", "materials/gold");
  ZC_Open_Segment("materials/gold");
  ZC_Set_Color("faces = yellow");
  ZC_Close_Segment();
  ZC_Named_Style_Segment("gold");
  ZC_Close_Segment();
  ZStreamFileToolkit writer;
  const std::string bytes = write_segment("/src", writer);
  // /src is deliberately left in place: a reader that kept the original path would find
  // /src/materials/gold and return its key, and the comparison below would fail.
  ASSERT_EQ(read_into("/dst", bytes), TK_Complete);
  ZC_Open_Segment("/dst");
  const auto local = definitions("named styles", "local");
  ZC_Close_Segment();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].key, ZC_Create_Segment("/dst/materials/gold"));
}

TEST_F(ZsfDefinitions, DefinitionsFollowThePrewalkRecord) {
  build();
  ZStreamFileToolkit writer;
  writer.SetPrewalkHandler(new TK_Comment("material name=m"));
  const std::string bytes = write_segment("/src", writer);
  // Opcode, record length, three bytes and two four-byte fields put the first record after the
  // header at offset 16.
  const std::size_t afterHeader = 1 + 4 + 3 + 4 + 4;
  ASSERT_GT(bytes.size(), afterHeader);
  EXPECT_EQ(bytes[afterHeader], '\x3B');
  std::uint32_t n = 0;
  std::memcpy(&n, &bytes[afterHeader + 1], 4);
  // n does not count the 5 bytes of opcode and length. The 15-character comment with its four-byte
  // string length gives n = 19, so the next record starts at 16 + 5 + 19 = 40.
  EXPECT_EQ(bytes[afterHeader + 5 + n], '\x74');  // then the definitions block
}

TEST_F(ZsfDefinitions, BadDefinitionsFailWithoutLosingTheModel) {
  ZC_Define_Named_Style("steel", "?Style Library/steel");
  ZC_Open_Segment("?Include Library/images");
  ZC_Insert_Image(0, 0, 0, "rgb, name = img", 2, 2, kPixels);
  ZC_Close_Segment();
  ZC_Define_Texture("t", "source = img");
  ZC_Open_Segment("/src");
  ZC_Insert_Marker(0, 0, 0);
  ZC_Close_Segment();
  ZStreamFileToolkit writer;
  const std::string bytes = write_segment("/src", writer);

  // Replacements must be as long as the text they replace, or the lengths stored in the stream
  // would no longer fit. Both style path pieces used below have 15 characters. A lambda that
  // returns a value cannot use ASSERT, so a missing text is reported and the bytes come back
  // unchanged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string b = bytes;
    std::size_t at = b.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) b.replace(at, from.size(), to);
    return b;
  };
  std::string widthOff = bytes;
  const std::size_t format = widthOff.find("rgb,name=img");
  ASSERT_NE(format, std::string::npos);
  // The width follows directly behind the format string, and this sets its lowest byte. The
  // claimed size would need 3 * 3 * 2 = 18 bytes.
  widthOff[format + std::strlen("rgb,name=img")] = 3;  // width 3: 12 bytes cannot be 3 x 2 rgb pixels
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"named style of a driver segment", replaced("'style library'", "'driver'/'abcd'")},
      {"image size and pixels disagree", widthOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZC_Reset_System();
    ZC_Open_Segment("/dst");
    // Stands for a model that was there before the read. The written tree holds a marker too, so a
    // count of exactly one afterwards means that the old one survived and the other did not
    // arrive.
    ZC_Insert_Marker(1, 2, 3);
    ZC_Close_Segment();
    zvtest::RecordingErrorHandler errors;
    EXPECT_EQ(read_into("/dst", c.bytes), TK_Error);
    EXPECT_GE(errors.count(2), 1u);
    EXPECT_EQ(contents("/dst", "markers").size(), 1u);
    // The refused path must not leave a segment behind, not even an empty one.
    for (const std::string& path : allSegments()) EXPECT_EQ(path.find("abcd"), std::string::npos);
  }
}

TEST_F(ZsfDefinitions, SuppressedStreamErrorsReachNoHandler) {
  ZStreamFileToolkit writer;
  ZC_Open_Segment("/src");
  ZC_Close_Segment();
  std::string bytes = write_segment("/src", writer);
  bytes.insert(bytes.size() - 1, 1, '\xF3');  // no handler for 0xF3
  struct Case {
    const char* options;
    std::size_t reports;
  };
  // The options are not reset between the rows, so their order matters: the last one also shows
  // that "errors = on" ends the silence of the rows before it.
  for (const Case& c : {Case{"errors = (on, disable = (15/1))", 0}, Case{"errors = off", 0}, Case{"errors = on", 1}}) {
    SCOPED_TRACE(c.options);
    ZC_Define_System_Options(c.options);
    zvtest::RecordingErrorHandler errors;
    // The filters only affect the report; the caller gets TK_Error in all three cases.
    EXPECT_EQ(read_into("/dst", bytes), TK_Error);
    EXPECT_EQ(errors.size(), c.reports);
  }
}

}  // namespace
