// Numbers, names and braces read in place (NextDouble, NextFloats, NextInt, NextIs, NextIsBracket) give what
// the token read with Next and converted gives, and leave the stream where Next leaves it: whatever the
// token, wherever it falls against the chunks.
#include "io/detail/ZIOVrmlStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using zv_io::VrmlStream;

// What a read gives, step by step: the value and then the token Next finds after it.
struct Step {
  VrmlStream::Status status;
  std::string text;  // the number as text ("%a"), or the token
  bool operator==(const Step& o) const { return status == o.status && text == o.text; }
};

std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

enum Kind { kDoubles, kInts, kFloats };

// Names read in place, and kept as text either way; "abc" and "a" begin longer tokens too.
constexpr char kGeometry[] = "geometry", kAbc[] = "abc", kA[] = "a";
constexpr std::string_view kNames[] = {kGeometry, kAbc, kA};

// Reads every token, numbers as ints, doubles or floats (the double rounded): in place where the
// stream can, else by Next. Floats are asked for up to three at a time.
std::vector<Step> ReadAll(const std::string& path, bool inPlace, Kind kind) {
  VrmlStream stream;
  EXPECT_TRUE(stream.Open(path));
  std::vector<Step> steps;
  const bool ints = kind == kInts;
  for (;;) {
    double d = 0;
    int i = 0;
    if (inPlace && stream.NextIsBracket('{')) {
      steps.push_back({VrmlStream::kOk, "{"});
      continue;
    }
    std::string_view name;
    if (inPlace &&
        (stream.NextIs(kGeometry, &name) || stream.NextIs(kAbc, &name) || stream.NextIs(kA, &name))) {
      steps.push_back({VrmlStream::kOk, std::string(name)});
      continue;
    }
    if (inPlace && kind == kFloats) {
      float f[3] = {0, 0, 0};
      const int n = stream.NextFloats(f, 1 + int(steps.size() % 3));
      for (int k = 0; k < n; ++k) steps.push_back({VrmlStream::kOk, Hex(f[k])});
      if (n > 0) continue;
    } else if (inPlace && (ints ? stream.NextInt(&i) : stream.NextDouble(&d))) {
      steps.push_back({VrmlStream::kOk, ints ? std::to_string(i) : Hex(d)});
      continue;
    }
    std::string_view t;
    const VrmlStream::Status s = stream.Next(&t);
    if (s != VrmlStream::kOk) {
      steps.push_back({s, ""});
      return steps;
    }
    const bool number = !t.empty() && zv_io::kCharClass[t[0]] == zv_io::kOrdinary &&
                        std::find(std::begin(kNames), std::end(kNames), t) == std::end(kNames);
    const double v = VrmlStream::ToDouble(t);
    steps.push_back({s, !number ? std::string(t)
                        : ints  ? std::to_string(VrmlStream::ToInt(t))
                                : Hex(kind == kFloats ? float(v) : v)});
  }
}

TEST(VrmlStream, NumbersInPlaceAsTokens) {
  const char* const tokens[] = {
      "0", "1", "-1", "+7", "0.25", "-.5", ".", "-", "+-1", "1.", "1x", "1e5", "2.5E-3", "1.5.3", "0012",
      "1]", "[2", "3}", "4,5", "6#c\n", "7\t8", "inf", "nan", "abc", "99999999999999999999",
      "000000000000000000000042", "12345678901234567890.5", "0.30000000000000004", "9007199254740993",
      "2147483648", "-2147483649", "{", "{1", "a{", "{{",
      // Punctuation, control and high bytes inside tokens, and tokens of 16 and 17 bytes.
      "geometry", "Y_y", "a!b\"c$d%e&f'g(h)i*j+k", "\x7f\x80\xff", "x\x01y", "abcdefghijklmnop",
      "abcdefghijklmnopq", "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOP]", "1e400", "-1e400", "3.4028236e38",
      "1e-50"};
  zvtest::TempDir dir;
  // Each pass shifts the text so that every token meets the end of the first chunk somewhere.
  for (int shift = 0; shift < 48; ++shift) {
    std::string body(VrmlStream::kChunk - 24 + size_t(shift), ' ');
    for (const char* t : tokens) (body += t) += ' ';
    const std::string path = dir.file("numbers" + std::to_string(shift) + ".wrl");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    for (const Kind kind : {kDoubles, kInts, kFloats})
      EXPECT_EQ(ReadAll(path, false, kind), ReadAll(path, true, kind)) << shift << " kind " << kind;
  }
}

TEST(VrmlStream, LongNumbersFailAsLongTokens) {
  zvtest::TempDir dir;
  const std::string path = dir.file("long.wrl");
  const std::string body = "1 " + std::string(300, '7') + " 2\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  for (const Kind kind : {kDoubles, kInts, kFloats}) {
    const std::vector<Step> steps = ReadAll(path, true, kind);
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(VrmlStream::kError, steps[1].status);
  }
}

}  // namespace

// A file of several read-aheads comes back token by token as written, whatever falls on a chunk's or
// a read-ahead's end, tokens of every length made of bytes close to the separators, and Left counts
// down to nothing.
TEST(VrmlStream, LongFileTokensAcrossEveryBoundary) {
  zvtest::TempDir dir;
  std::vector<std::string> written;
  std::string body;
  for (int i = 0; body.size() < 3 * VrmlStream::kReadAhead + 777; ++i) {
    // Punctuation, control and high bytes inside tokens, beside plain ones.
    static const char kFill[] = "xy_Y!\"$+()*\x7f\x80\xff\x01-.";
    written.push_back("n" + std::to_string(i) +
                      std::string(size_t(i % 37), kFill[size_t(i) % (sizeof kFill - 1)]));
    body += written.back();
    body += i % 5 ? " " : ",\n";
  }
  const std::string path = dir.file("long.wrl");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  VrmlStream stream;
  ASSERT_TRUE(stream.Open(path));
  EXPECT_EQ(body.size(), stream.Left());
  std::vector<std::string> read;
  std::string_view t;
  VrmlStream::Status s;
  while ((s = stream.Next(&t)) == VrmlStream::kOk) read.emplace_back(t);
  EXPECT_EQ(VrmlStream::kEnd, s);
  EXPECT_EQ(written, read);
  EXPECT_EQ(0u, stream.Left());
}
