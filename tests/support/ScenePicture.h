#pragma once
// A segment's scene drawn by the image driver into a square picture, for tests that check where
// colours lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/ZPoint.h"
#include "support/WindowPixels.h"
#include "zelvar/zc.h"

namespace zvtest {

class ScenePicture {
 public:
  // Where the pixels of one colour lie: how many, and their mean column and row (row 0 at the top).
  using Spread = WindowPixels::Spread;

  // The scene at path seen orthographically from eye toward the origin with up as up, right-handed
  // (from +z: +x right, +y up), on black; the square from -half to half fills size x size pixels.
  explicit ScenePicture(const char* path, int size = 32, float half = 1.5f, ZPoint eye = ZPoint(0, 0, 5),
                        ZPoint up = ZPoint(0, 1, 0))
      : m_Size(size), m_Pixels(size_t(size) * size_t(size) * 4, 0) {
    ZC_Open_Segment("/driver/null/images");
    const long image = ZC_Insert_Image(0, 0, 0, "rgba", size, size, m_Pixels.data());
    ZC_Close_Segment();
    char options[128];
    std::snprintf(options, sizeof options, "use window id = (image key = %p)",
                  reinterpret_cast<void*>(image));
    ZC_QSet_Driver_Options("/driver/image/picture", options);
    ZC_Open_Segment("/driver/image/picture");
    const float target[3] = {0, 0, 0};
    ZC_Set_Camera(&eye.x, target, &up.x, 2 * half, 2 * half, "orthographic");
    ZC_Set_Handedness("right");
    ZC_Set_Color("windows = black");
    // Edges, black by default, would cover a fine mesh at this size.
    ZC_Set_Visibility("edges = off");
    ZC_Include_Segment(path);
    ZC_Close_Segment();
    ZC_Update_One_Display("/driver/image/picture");
    float x, y, z;
    char format[256];
    int w = 0, h = 0;
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, m_Pixels.data());
    ZC_Delete_Segment("/driver/image/picture");
  }

  const unsigned char* At(int x, int y) const {
    return &m_Pixels[(size_t(y) * size_t(m_Size) + size_t(x)) * 4];
  }

  // A view of the picture's pixels: it must not outlive the picture.
  WindowPixels Pixels() const& { return {m_Pixels.data(), m_Size, m_Size, 4}; }
  WindowPixels Pixels() const&& = delete;

  // Red and green both show (more than least pixels each), red to the left: a two-texel image, red
  // then green, laid on the scene from left to right.
  ::testing::AssertionResult RedLeftOfGreen(int least = 20) const {
    const Spread red = Red(), green = Green();
    if (red.count > least && green.count > least && red.x < green.x) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red.count << " red pixels at mean column " << red.x << ", "
                                         << green.count << " green at " << green.x;
  }

  // Red and green both show, red above: a two-texel image, red on its top row, laid on the scene
  // upright.
  ::testing::AssertionResult RedAboveGreen(int least = 20) const {
    const Spread red = Red(), green = Green();
    if (red.count > least && green.count > least && red.y < green.y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red.count << " red pixels at mean row " << red.y << ", "
                                         << green.count << " green at " << green.y;
  }

  // A two-by-two image, red and green on its bottom row and blue above, mapped by the default texture
  // coordinates: red and green lie along the longest side (x, or else y with red below) and blue
  // never shows.
  ::testing::AssertionResult DefaultMappingAlong(bool alongX) const {
    const Spread red = Red(), green = Green();
    const bool laid = alongX ? red.x + 4 < green.x : red.y > green.y + 4;
    if (red.count > 40 && green.count > 40 && laid && Blue().count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red.count << " red pixels at (" << red.x << ", " << red.y << "), "
                                         << green.count << " green at (" << green.x << ", " << green.y << "), "
                                         << Blue().count << " blue";
  }

  // A unit square whose texture is clear on its left half and opaque (white, else green) on its
  // right, before a blue board: the board shows everywhere but through the right half.
  ::testing::AssertionResult BoardShowsThroughTheClearHalf(bool white) const {
    const Spread blue = Blue(), front = white ? White() : Green();
    const int all = m_Size * m_Size;
    if (Red().count == 0 && front.count > 60 && blue.count > all - front.count - 60 && front.x > m_Size / 2 + 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Red().count << " red pixels, " << front.count << " opaque at column "
                                         << front.x << ", " << blue.count << " blue";
  }

  // A red shape fills the disk of radius pixels about the picture's middle: no pixel in it is dark (a
  // mesh edge, a gap), and most are red.
  ::testing::AssertionResult RedDiskAtTheMiddle(int radius) const {
    const WindowPixels pixels = Pixels();
    const double middle = (m_Size - 1) / 2.0;
    int red = 0, dark = 0, all = 0;
    for (int y = 0; y < m_Size; ++y)
      for (int x = 0; x < m_Size; ++x) {
        if ((x - middle) * (x - middle) + (y - middle) * (y - middle) > radius * radius) continue;
        ++all;
        ++(pixels.at(x, y)[0] > 120 ? red : dark);
      }
    if (dark == 0 && red > all * 9 / 10) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red << " red and " << dark << " dark pixels of " << all;
  }

  // A plain colour: its channel well above the other two.
  static bool IsRed(const Rgb& c) { return c[0] > 2 * c[1] + 20 && c[0] > 2 * c[2] + 20; }
  static bool IsGreen(const Rgb& c) { return c[1] > 2 * c[0] + 20 && c[1] > 2 * c[2] + 20; }
  static bool IsBlue(const Rgb& c) { return c[2] > 2 * c[0] + 20 && c[2] > 2 * c[1] + 20; }
  static bool IsWhite(const Rgb& c) { return c[0] > 100 && c[1] > 100 && c[2] > 100; }
  Spread Red() const { return Pixels().spread(IsRed); }
  Spread Green() const { return Pixels().spread(IsGreen); }
  Spread Blue() const { return Pixels().spread(IsBlue); }
  Spread White() const { return Pixels().spread(IsWhite); }
  // Every byte of the picture, for comparing two pictures whole.
  const std::vector<unsigned char>& Bytes() const { return m_Pixels; }

  // The same scene drawn twice (a file and its twin): pixels off the black background, and pixels
  // that differ from other's, of a picture of the same size.
  int Lit() const {
    return Pixels().count([](const Rgb& p) { return p[0] + p[1] + p[2] > 0; });
  }
  int Differing(const ScenePicture& other) const {
    int n = 0;
    for (size_t i = 0; i + 3 < m_Pixels.size() && i + 3 < other.m_Pixels.size(); i += 4)
      n += std::memcmp(&m_Pixels[i], &other.m_Pixels[i], 4) != 0;
    return n;
  }

 private:
  int m_Size;
  std::vector<unsigned char> m_Pixels;
};

}  // namespace zvtest
