#pragma once
// A segment's scene drawn by the image driver into a square picture, for tests that check where
// colours lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "foundation/ZPoint.h"
#include "zelvar/zc.h"

namespace zvtest {

class ScenePicture {
 public:
  // Where the pixels of one colour lie: how many, and their mean column and row (row 0 at the top).
  struct Spread {
    int count = 0;
    double x = 0, y = 0;
  };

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

  // The pixels of which is(rgba) holds.
  template <class Is>
  Spread Where(Is is) const {
    Spread s;
    for (int y = 0; y < m_Size; ++y)
      for (int x = 0; x < m_Size; ++x)
        if (is(At(x, y))) {
          ++s.count;
          s.x += x;
          s.y += y;
        }
    if (s.count) s.x /= s.count, s.y /= s.count;
    return s;
  }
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

  // Pixels of a plain colour, the others' channels well below it.
  Spread Red() const {
    return Where([](const unsigned char* p) { return p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20; });
  }
  Spread Green() const {
    return Where([](const unsigned char* p) { return p[1] > 2 * p[0] + 20 && p[1] > 2 * p[2] + 20; });
  }
  Spread Blue() const {
    return Where([](const unsigned char* p) { return p[2] > 2 * p[0] + 20 && p[2] > 2 * p[1] + 20; });
  }
  Spread White() const {
    return Where([](const unsigned char* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100; });
  }

 private:
  int m_Size;
  std::vector<unsigned char> m_Pixels;
};

}  // namespace zvtest
