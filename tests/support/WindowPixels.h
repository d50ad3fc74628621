#pragma once
// The last picture a host window received (or any picture held as rows of pixels), read back by
// colour: which pixels match, how many, and where they lie across the picture.

#include "zelvar/zcx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace zvtest {

using Rgb = std::array<int, 3>;
using RgbTest = std::function<bool(const Rgb&)>;

class WindowPixels {
 public:
  WindowPixels(void* handle, int width, int height)
      : pixels_(ZCX_Window_Pixels(handle)), width_(width), height_(height) {}
  // Red, green and blue first in each pixel of the given bytes.
  WindowPixels(const unsigned char* pixels, int width, int height, int bytesPerPixel)
      : pixels_(pixels), width_(width), height_(height), bytes_(bytesPerPixel) {}

  bool empty() const { return pixels_ == nullptr; }
  // Red, green and blue of the pixel at (x, y) from the top left.
  Rgb at(int x, int y) const {
    const unsigned char* p = pixels_ + (static_cast<size_t>(y) * width_ + x) * bytes_;
    return {p[0], p[1], p[2]};
  }
  int count(const RgbTest& test) const {
    int n = 0;
    forEach(test, [&](int, int) { ++n; });
    return n;
  }
  // How many pixels match, and their mean column and row (0, 0 when none matches).
  struct Spread {
    int count = 0;
    double x = 0, y = 0;
  };
  Spread spread(const RgbTest& test) const {
    Spread s;
    forEach(test, [&](int x, int y) { ++s.count, s.x += x, s.y += y; });
    if (s.count) s.x /= s.count, s.y /= s.count;
    return s;
  }
  // The mean column of the matching pixels, -1 when none matches.
  double meanX(const RgbTest& test) const {
    const Spread s = spread(test);
    return s.count ? s.x : -1;
  }
  // The columns and rows the matching pixels span: {left, top, right, bottom}, all -1 when none.
  std::array<int, 4> span(const RgbTest& test) const {
    std::array<int, 4> s = {-1, -1, -1, -1};
    forEach(test, [&](int x, int y) {
      if (s[0] < 0) s = {x, y, x, y};
      s = {std::min(s[0], x), std::min(s[1], y), std::max(s[2], x), std::max(s[3], y)};
    });
    return s;
  }

  // The runs of rows that hold a matching pixel, top down, as {first, last}: the lines of a text.
  std::vector<std::array<int, 2>> rowRuns(const RgbTest& test) const {
    std::vector<std::array<int, 2>> runs;
    forEach(test, [&](int, int y) {
      if (!runs.empty() && y <= runs.back()[1] + 1) runs.back()[1] = y;
      else runs.push_back({y, y});
    });
    return runs;
  }

  // The slope of the matching pixels' principal axis, y up: the direction a line of letters runs in.
  double slope(const RgbTest& test) const {
    const Spread m = spread(test);
    double xx = 0, yy = 0, xy = 0;
    forEach(test, [&](int x, int y) { xx += (x - m.x) * (x - m.x), yy += (y - m.y) * (y - m.y), xy -= (x - m.x) * (y - m.y); });
    return std::tan(0.5 * std::atan2(2 * xy, xx - yy));
  }

  // Where a lit shape is brightest: the pixels whose channels sum to within `within` of the highest
  // sum, their mean place from the picture's centre (x to the right, y up) and their mean distance
  // from it, in pixels.
  struct Spot {
    double x = 0, y = 0, spread = 0;
  };
  Spot brightest(int within = 18) const {
    auto sum = [](const Rgb& c) { return c[0] + c[1] + c[2]; };
    int top = 0;
    forEach([](const Rgb&) { return true; }, [&](int x, int y) { top = std::max(top, sum(at(x, y))); });
    const RgbTest bright = [&](const Rgb& c) { return sum(c) >= top - within; };
    const Spread m = spread(bright);
    Spot s{m.x - (width_ - 1) / 2.0, (height_ - 1) / 2.0 - m.y, 0};
    forEach(bright, [&](int x, int y) { s.spread += std::hypot(x - m.x, y - m.y) / m.count; });
    return s;
  }

  // Colour tests for shaded faces: the channel clearly leads the other two.
  static bool reddish(const Rgb& c) { return c[0] > 80 && c[0] > 2 * c[1] && c[0] > 2 * c[2]; }
  static bool greenish(const Rgb& c) { return c[1] > 80 && c[1] > 2 * c[0] && c[1] > 2 * c[2]; }
  static bool bluish(const Rgb& c) { return c[2] > 80 && c[2] > 2 * c[0] && c[2] > 2 * c[1]; }

 private:
  template <class F>
  void forEach(const RgbTest& test, F&& f) const {
    for (int y = 0; pixels_ && y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (test(at(x, y))) f(x, y);
  }

  const unsigned char* pixels_;
  int width_, height_;
  int bytes_ = 4;
};

}  // namespace zvtest
