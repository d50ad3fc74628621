/*
 * Sets the plain value objects that the PMI entities take and return, then reads them back, with
 * no segment or scene involved. The tests settle what an untouched value returns, where long text
 * is cut, how strings built from different encodings compare, and that a copy shares nothing with
 * its source. Output buffers are often filled beforehand, so that a getter which writes too little
 * or too much is noticed.
 */
#include "markup/pmi/PMIValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"

namespace {

TEST(PMITextAttributes, DefaultsHaveNoSizeFontOrColour) {
  PMI::TextAttributes a;
  EXPECT_EQ(a.GetFontSize(), 0.0f);
  // Starts as "x" so that the empty result must come from the getter. A colour of -1 in the three
  // channels stands for no colour set.
  char name[PMI::TextAttributes::FontNameSize] = "x";
  a.GetFontName(name);
  EXPECT_STREQ(name, "");
  float r, g, b;
  a.GetRGBColor(r, g, b);
  EXPECT_EQ(r, -1.0f);
  EXPECT_EQ(g, -1.0f);
  EXPECT_EQ(b, -1.0f);
  ZPoint p(5, 5, 5);
  a.GetInsertionPoint(p);
  EXPECT_TRUE(p.Equal(ZPoint(), 1e-6f));
}

TEST(PMIValues, LongPatternsAndFontNamesAreCutToTheirField) {
  // 1023 characters just fit a 1024 byte field with the terminator, 1024 is the first length to be
  // cut, and 5000 is far beyond it.
  for (size_t length : {1023u, 1024u, 5000u}) {
    const std::string text(length, 'p');
    PMI::Polyline line;
    line.SetLinePattern(text.c_str());
    char pattern[PMI::Polyline::LinePatternSize + 16];
    // The 16 spare bytes keep their '#' if the getter stays inside its field; index 1024 is the
    // first of them.
    std::memset(pattern, '#', sizeof pattern);
    line.GetLinePattern(pattern);
    EXPECT_EQ(std::strlen(pattern), 1023u) << length;
    EXPECT_EQ(pattern[1024], '#') << "wrote past the field";

    PMI::TextAttributes a;
    a.SetFontName(text.c_str());
    char name[PMI::TextAttributes::FontNameSize + 16];
    std::memset(name, '#', sizeof name);
    a.GetFontName(name);
    EXPECT_EQ(std::strlen(name), 1023u) << length;
    EXPECT_EQ(name[1024], '#');
  }
  // A cut never leaves half a character behind.
  std::string wide(1022, 'a');
  // The 'a's fill indices 0 to 1021, so 0xC3 lands on 1022 and 0xA9 on 1023. Keeping 1023 bytes
  // would leave 0xC3 alone, so the cut moves back to 1022.
  wide += "\xC3\xA9";  // U+00E9 across the 1023rd byte
  PMI::Polyline line;
  line.SetLinePattern(wide.c_str());
  char pattern[PMI::Polyline::LinePatternSize];
  line.GetLinePattern(pattern);
  EXPECT_EQ(std::strlen(pattern), 1022u);
}

TEST(PMIString, ConstructorsAgreeAndPrefixesDiffer) {
  const PMI::String narrow("Datum A");
  const PMI::String wide(L"Datum A");
  const PMI::String utf8(Z_UTF8("Datum A"));
  const PMI::String utf16(Z_UTF16(L"Datum A"));
  EXPECT_EQ(narrow, wide);
  EXPECT_EQ(wide, utf8);
  EXPECT_EQ(utf8, utf16);
  // Tried with the shorter string on either side, since a comparison limited to the length of one
  // operand would pass in one direction.
  EXPECT_NE(narrow, PMI::String("Datum"));
  EXPECT_NE(PMI::String("Datum"), narrow);
  EXPECT_EQ(PMI::String(), PMI::String(static_cast<const char*>(nullptr)));
  EXPECT_NE(PMI::String(), PMI::String(" "));
  EXPECT_STREQ(narrow.CStr(), "Datum A");
}

TEST(PMIString, WideTextJoinsSurrogatePairs) {
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The unit after it must still be
  // read as a character of its own.
  const unsigned short units[] = {'A', 0xD83D, 0xDE00, 0x2300, 0};
  const PMI::String s{Z_UTF16(units)};
  EXPECT_EQ(std::wstring(s.WStr()), std::wstring(L"A\U0001F600\u2300"));
  EXPECT_EQ(s, PMI::String(L"A\U0001F600\u2300"));
  EXPECT_STREQ(PMI::String().WStr(), L"");
}

TEST(PMIValues, CopiesAreDeep) {
  PMI::TextAttributes a;
  a.SetFontName("serif");
  PMI::TextAttributes b(a);
  b.SetFontName("sans");
  char name[PMI::TextAttributes::FontNameSize];
  a.GetFontName(name);
  EXPECT_STREQ(name, "serif");

  PMI::Polyline line;
  const ZPoint points[2] = {ZPoint(0, 0, 0), ZPoint(1, 2, 3)};
  line.SetPoints(2, points);
  PMI::Frame frame;
  frame.SetPolylines(1, &line);
  PMI::Frame copy;
  copy = frame;
  PMI::Polyline changed;
  changed.SetLinePattern("dashed");
  // Replaces the line in the copy by one without points. Had the two frames shared storage, the
  // original would now report 0 points instead of 2.
  copy.SetPolylines(1, &changed);
  PMI::Polyline back;
  unsigned int count = 0;
  frame.GetPolylines(count, &back);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(back.GetPointCount(), 2u);

  PMI::String s("abc");
  PMI::String t;
  t.Set(s);
  t = PMI::String("xyz");
  EXPECT_EQ(s, PMI::String("abc"));
}

TEST(PMIOrientation, MatrixRowsAreTheComponents) {
  float m[16];
  // Each element equals its index, so a component shows where it was read: x from 0 to 2 and the
  // origin from 12 to 14.
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  PMI::Orientation o;
  o.SetMatrix(m);
  ZPoint origin, x;
  o.GetOriginComponent(origin);
  o.GetXComponent(x);
  EXPECT_TRUE(origin.Equal(ZPoint(12, 13, 14), 1e-6f));
  EXPECT_TRUE(x.Equal(ZPoint(0, 1, 2), 1e-6f));
  o.SetZComponent(7, 8, 9);
  float back[16];
  o.GetMatrix(back);
  EXPECT_EQ(back[8], 7);
  EXPECT_EQ(back[10], 9);
  EXPECT_EQ(back[11], 11) << "the fourth column is only the matrix's";
}

TEST(PMIPolyline, NullArraysGiveTheCountOnly) {
  PMI::Polyline line;
  const float xyz[6] = {1, 2, 3, 4, 5, 6};
  line.SetPoints(2, xyz);
  unsigned int count = 0;
  // The cast picks the float overload, because a bare null would fit the ZPoint one too.
  line.GetPoints(count, static_cast<float*>(nullptr));
  EXPECT_EQ(count, 2u);
  // A count of 3 with no array must not be believed: the line ends up empty, and the two earlier
  // points are gone as well.
  line.SetPoints(3, static_cast<const float*>(nullptr));
  EXPECT_EQ(line.GetPointCount(), 0u);
}

}  // namespace
