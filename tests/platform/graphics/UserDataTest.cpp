// User options, indices, values and data through the C calls.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

// Writes user options, indexed values, a single user value and byte data through the C calls and
// reads them back. Most calls act on whatever segment or geometry is open, so each test opens one
// first and the two text helpers rely on that. Those helpers see only what the open item itself
// holds, while the net calls take a key path and also find settings made on segments above.
std::string one(const char* name) {
  char buf[4096] = "?";
  ZC_Show_One_User_Option(name, buf);
  return buf;
}

// Asks for the length first, then allocates one more byte for the terminator. The buffer is filled
// with '?' so that the check at len passes only if the call wrote the '\0' itself.
std::string all() {
  int len = -1;
  ZC_Show_User_Options_Length(&len);
  std::string buf(static_cast<size_t>(len) + 1, '?');
  ZC_Show_User_Options(buf.data());
  EXPECT_EQ(buf[static_cast<size_t>(len)], '\0');
  buf.resize(static_cast<size_t>(len));
  return buf;
}

class UserData : public GraphicsTest {};

TEST_F(UserData, OptionsReadBackOneAtATimeVerbatim) {
  ZC_Open_Segment("/u");
  ZC_Set_User_Options("zobject = dragger, zobject_type = handle");
  // Only the first '=' splits name from value, so "att x" keeps "faces=red$edges=blue" whole. This
  // second call adds to the options of the first.
  ZC_Set_User_Options("saved marker symbol = '(*)', saved dopt=(on), hashandles, att x = faces=red$edges=blue");
  EXPECT_EQ(one("zobject"), "dragger");
  // Lookup ignores ASCII case.
  EXPECT_EQ(one("ZOBJECT_TYPE"), "handle");
  EXPECT_EQ(one("saved marker symbol"), "'(*)'");
  EXPECT_EQ(one("saved dopt"), "(on)");
  // An option without a value and one never set both read as empty here; only the full list tells
  // them apart, showing the bare name.
  EXPECT_EQ(one("hashandles"), "");
  EXPECT_EQ(one("att x"), "faces=red$edges=blue");
  EXPECT_EQ(one("absent"), "");
  int len = -1;
  ZC_Show_One_User_Option_Length("saved marker symbol", &len);
  // The quotes belong to the value and the terminator is not counted: '(*)' is 5 characters.
  EXPECT_EQ(len, 5);

  ZC_Set_User_Options("zobject = knob");  // replaces in place
  EXPECT_EQ(all(),
            "zobject=knob,zobject_type=handle,saved marker symbol='(*)',saved dopt=(on),hashandles,"
            "att x=faces=red$edges=blue");
  ZC_UnSet_One_User_Option("Saved Dopt");
  ZC_UnSet_One_User_Option("never set");
  EXPECT_EQ(one("saved dopt"), "");
  ZC_UnSet_User_Options();
  EXPECT_EQ(all(), "");
  ZC_Close_Segment();
}

TEST_F(UserData, OddNamesShowInBackquotesAndSetAgain) {
  ZC_Open_Segment("/a");
  // Quotes let a name hold a comma or '='. They are stripped from the name, but quotes around a
  // value stay part of it.
  ZC_Set_User_Options("`a, b` = 1, `x=y` = (2, 3), 'q' = \"quoted, value\"");
  EXPECT_EQ(one("a, b"), "1");
  EXPECT_EQ(one("q"), "\"quoted, value\"");
  std::string text = all();
  // Backquotes come back only where the name needs them, so q is shown bare. That makes the shown
  // text valid input for the second segment.
  EXPECT_EQ(text, "`a, b`=1,`x=y`=(2, 3),q=\"quoted, value\"");
  ZC_Close_Segment();
  ZC_Open_Segment("/b");
  ZC_Set_User_Options(text.c_str());
  EXPECT_EQ(all(), text);
  ZC_Close_Segment();
}

TEST_F(UserData, MalformedOptionTextsChangeNothing) {
  ZC_Open_Segment("/m");
  ZC_Set_User_Options("keep = me");
  // The last is a name holding all three quote kinds, which no shown text could set again.
  for (const char* bad : {"a = (1", "a = 1)", "b = 'open", "= 3", "x, = 4",
                          "\"'ye=\t\v`\"\t\t\v`\t=\t\t\v`\"\t\t\v`\"\t"}) {
    // A fresh recorder for each text, so exactly one error must come from each.
    RecordingErrorHandler rec;
    ZC_Set_User_Options(bad);
    EXPECT_EQ(rec.size(), 1u) << bad;
    // "x, = 4" starts with a valid option, yet x must not appear: a text is taken whole or not at
    // all.
    EXPECT_EQ(all(), "keep=me") << bad;
  }
  ZC_Close_Segment();
}

TEST_F(UserData, SixteenBitFormsShareTheStore) {
  ZC_Open_Segment("/w");
  // a name and a value outside the basic plane and outside ASCII
  const std::u16string text = u"na\u00efve = caf\u00e9 \U0001F600, plain = x";
  std::vector<unsigned short> in(text.begin(), text.end());
  // The string's range leaves out its terminator, which the call needs to find the end.
  in.push_back(0);
  ZC_Set_Unicode_Options(in.data());
  EXPECT_EQ(one("na\xc3\xafve"), "caf\xc3\xa9 \xf0\x9f\x98\x80");

  const std::u16string name = u"NA\u00cfVE";  // not ASCII: case is not folded, so no match
  std::vector<unsigned short> n16(name.begin(), name.end());
  n16.push_back(0);
  // Starts nonzero so that a 0 afterwards proves the call wrote an empty result.
  unsigned short value[64] = {1};
  ZC_Show_One_Unicode_Option(n16.data(), value);
  EXPECT_EQ(value[0], 0);

  const std::u16string exact = u"na\u00efve";
  std::vector<unsigned short> e16(exact.begin(), exact.end());
  e16.push_back(0);
  ZC_Show_One_Unicode_Option(e16.data(), value);
  int len = -1;
  ZC_Show_One_Uni_Option_Length(e16.data(), &len);
  EXPECT_EQ(len, 7);  // c a f é blank and a surrogate pair
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(value), 7), u"caf\u00e9 \U0001F600");

  ZC_Set_User_Options("narrow = set");
  unsigned short whole[256];
  ZC_Show_Unicode_Options(whole);
  ZC_Show_Unicode_Options_Length(&len);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(whole), static_cast<size_t>(len)),
            u"na\u00efve=caf\u00e9 \U0001F600,plain=x,narrow=set");
  ZC_Close_Segment();
}

TEST_F(UserData, NetOptionsNearestSettingWins) {
  ZC_KEY outer = ZC_Open_Segment("/outer");
  ZC_Set_User_Options("zobject = scene, layer = 1");
  ZC_KEY inner = ZC_Open_Segment("inner");
  // Differs from the outer name only in case, so it must hide "zobject = scene" rather than stand
  // beside it. The merged list shows the inner spelling once, then the inherited layer.
  ZC_Set_User_Options("ZObject = dragger");
  ZC_Close_Segment();
  ZC_Close_Segment();
  (void)outer;
  const ZC_KEY path[] = {inner, -1};
  char buf[4096];
  ZC_PShow_Net_User_Options(2, path, buf);
  EXPECT_STREQ(buf, "ZObject=dragger,layer=1");
  ZC_PShow_One_Net_User_Option(2, path, "zobject", buf);
  EXPECT_STREQ(buf, "dragger");
  int len = 0;
  ZC_PShow_One_Net_User_Opt_Len(2, path, "layer", &len);
  EXPECT_EQ(len, 1);
  ZC_Open_Segment_By_Key(inner);
  // With no keys given, the open segment is the start, so the length matches the explicit path's.
  ZC_PShow_Net_User_Opt_Length(0, nullptr, &len);
  EXPECT_EQ(len, static_cast<int>(std::string("ZObject=dragger,layer=1").size()));
  ZC_Close_Segment();
}

TEST_F(UserData, IndicesHoldPointerSizedValues) {
  // Packs four characters, first in the highest byte: 118, 112, 116 and 114 give 1987081330.
  const long vptr = ('v' << 24) | ('p' << 16) | ('t' << 8) | 'r';
  ASSERT_EQ(vptr, 1987081330L);
  const long ztor = ('z' << 24) | ('t' << 16) | ('o' << 8) | 'r';
  // Needs more than 32 bits, so a store that narrowed values to int would fail.
  const long big = static_cast<long>(0x7ffd12345678abcdULL);
  ZC_KEY outer = ZC_Open_Segment("/view");
  ZC_Set_User_Index(vptr, big);
  ZC_Set_User_Index(-5, -7);
  ZC_KEY inner = ZC_Open_Segment("scene");
  ZC_Close_Segment();
  long v = 0;
  EXPECT_TRUE(ZC_Show_One_User_Index(vptr, &v));
  EXPECT_EQ(v, big);
  ZC_Close_Segment();

  const ZC_KEY path[] = {inner, -1};
  v = 0;
  // The inner segment has no index of its own; the value is found on the outer one.
  EXPECT_TRUE(ZC_PShow_One_Net_User_Index(2, path, vptr, &v));
  EXPECT_EQ(v, big);
  EXPECT_FALSE(ZC_PShow_One_Net_User_Index(2, path, ztor, &v));

  ZC_Open_Segment_By_Key(outer);
  ZC_UnSet_One_User_Index(vptr);
  EXPECT_FALSE(ZC_Show_One_User_Index(vptr, &v));
  EXPECT_TRUE(ZC_Show_One_User_Index(-5, &v));
  EXPECT_EQ(v, -7);
  ZC_Close_Segment();
}

TEST_F(UserData, UserValueRoundTripsAndDefaultsToZero) {
  ZC_Open_Segment("/v");
  // Starts at 99 so the default of 0 must really be written.
  long v = 99;
  ZC_Show_User_Value(&v);
  EXPECT_EQ(v, 0);
  ZC_Set_User_Value(static_cast<long>(0x123456789abcLL));
  ZC_Show_User_Value(&v);
  EXPECT_EQ(v, 0x123456789abcLL);
  ZC_Close_Segment();
}

TEST_F(UserData, DataByIndexReportsSizeAndNegatedSizeWhenItDoesNotFit) {
  ZC_Open_Segment("/d");
  int count = -1;
  ZC_Show_User_Data_Indices(&count, nullptr);
  EXPECT_EQ(count, 0);
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  ZC_Set_User_Data(-101, bytes, 6);
  ZC_Set_User_Data(0x41240000L, bytes, 2);
  // A null buffer of size 0 asks for the size, which comes back negated.
  EXPECT_EQ(ZC_Show_One_User_Data(-101, nullptr, 0), -6);
  uint8_t out[8] = {0};
  // Four of the six bytes are copied and the result is still -6. out[4] staying 0 shows nothing
  // was written past the given size.
  EXPECT_EQ(ZC_Show_One_User_Data(-101, out, 4), -6);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(ZC_Show_One_User_Data(-101, out, 8), 6);
  EXPECT_EQ(ZC_Show_One_User_Data(77, out, 8), 0);
  long indices[4] = {0};
  ZC_Show_User_Data_Indices(&count, indices);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(indices[0], -101);
  EXPECT_EQ(indices[1], 0x41240000L);
  ZC_UnSet_One_User_Data(-101);
  EXPECT_EQ(ZC_Show_One_User_Data(-101, out, 8), 0);
  {
    RecordingErrorHandler rec;
    // A null pointer with a nonzero size is an error both when setting and when reading, unlike
    // the size query above with size 0.
    ZC_Set_User_Data(1, nullptr, 5);
    EXPECT_EQ(ZC_Show_One_User_Data(0x41240000L, nullptr, 3), 0);
    EXPECT_EQ(rec.count(2), 2u);
  }
  ZC_Close_Segment();
}

TEST_F(UserData, GeometryCarriesItsOwnUserData) {
  ZC_Open_Segment("/g");
  ZC_KEY marker = ZC_Insert_Marker(0, 0, 0);
  // While the marker is open, the same calls store on it and not on the segment. After closing it
  // the segment shows neither item, and reopening the marker finds the option again.
  ZC_Open_Geometry(marker);
  const uint8_t b[] = {9};
  ZC_Set_User_Data(-102, b, 1);
  ZC_Set_User_Options("kind = handle");
  ZC_Close_Geometry();
  EXPECT_EQ(one("kind"), "");
  EXPECT_EQ(ZC_Show_One_User_Data(-102, nullptr, 0), 0);
  ZC_Open_Geometry(marker);
  EXPECT_EQ(one("kind"), "handle");
  ZC_Close_Geometry();
  ZC_Close_Segment();
}

}  // namespace
