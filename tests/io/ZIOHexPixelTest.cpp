// Hexadecimal pixel tokens of scene files: pairs from the end, a lone leading nibble, bad tokens.
#include "io/detail/ZIOHexPixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(HexPixel, PairsFromTheEnd) {
  struct Case {
    const char* token;
    int n;
    bool ok;
    std::vector<int> rgba;
  };
  const Case cases[] = {
      {"0x80", 1, true, {128, 128, 128, 255}},
      {"ff80", 2, true, {255, 255, 255, 128}},
      {"0XFF8000", 3, true, {255, 128, 0, 255}},
      {"8000", 3, true, {0, 128, 0, 255}},
      {"f8000", 3, true, {15, 128, 0, 255}},  // a lone leading digit is one nibble
      {"ff804020", 4, true, {255, 128, 64, 32}},
      {"804020", 4, true, {0, 128, 64, 32}},  // R only with more than six digits
      {"1804020", 4, true, {1, 128, 64, 32}},
      {"0x", 3, false, {0, 0, 0, 255}},
      {"12g4", 3, false, {0, 0, 0, 255}},
      {"ff", 5, false, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    unsigned char rgba[4] = {9, 9, 9, 9};
    EXPECT_EQ(c.ok, zv_io::DecodeHexPixel(c.token, c.token + std::strlen(c.token), c.n, rgba)) << c.token;
    EXPECT_EQ(c.rgba, std::vector<int>(rgba, rgba + 4)) << c.token;
  }
  EXPECT_NE(zv_io::NextTextureNumber(), zv_io::NextTextureNumber());
}

}  // namespace
