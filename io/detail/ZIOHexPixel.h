#pragma once
// Pixels written as one hexadecimal number each (scene files' inline images): read two digits at a
// time from the end, the last pair the last component. A lone leading digit is one nibble. Also the
// process-wide counter that makes the names of textures such files define unique.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/detail/ZIOBoundedCount.h"

namespace zv_io {

// Why an inline image of width x height pixels of `components` each cannot be read with `left` bytes
// of the file still to come (every pixel is a token and a separator) and at most `most` pixels;
// empty when it can.
inline std::string InlineImageFault(uint64_t width, uint64_t height, uint64_t components, uint64_t left,
                                    uint64_t most) {
  const std::string image = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (components < 1 || components > 4)
    return image + " of " + std::to_string(components) + " components (1 to 4 are read)";
  if (width > most || height > most || width * height > most)
    return image + ", more than the largest read (" + std::to_string(most) + " pixels)";
  if (!CountFits(width * height, left, 2)) return image + ", more than the file holds";
  return {};
}

// Token [p, end) ("0xff8000" or "ff8000") of n components (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA)
// into rgba, which starts as black and opaque. False for n outside 1-4 or a token without a digit
// or with any other character.
inline bool DecodeHexPixel(const char* p, const char* end, int n, unsigned char rgba[4]) {
  rgba[0] = rgba[1] = rgba[2] = 0;
  rgba[3] = 255;
  if (n < 1 || n > 4) return false;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (const char* q = p; q < end; ++q)
    if (digit(*q) < 0) return false;
  if (p >= end) return false;
  // Pairs from the end: the last pair is component 0 of this list.
  int pairs[4] = {0, 0, 0, 0};
  int count = 0;
  const size_t digits = size_t(end - p);
  for (const char* q = end; q > p && count < 4; q -= 2, ++count)
    pairs[count] = q - p >= 2 ? digit(q[-2]) * 16 + digit(q[-1]) : digit(q[-1]);
  auto at = [&](int i) { return static_cast<unsigned char>(pairs[i]); };
  switch (n) {
    case 1: rgba[0] = rgba[1] = rgba[2] = at(0); break;
    case 2:
      rgba[3] = at(0);
      if (count > 1) rgba[0] = rgba[1] = rgba[2] = at(1);
      break;
    case 3:
      rgba[2] = at(0);
      if (count > 1) rgba[1] = at(1);
      if (count > 2) rgba[0] = at(2);
      break;
    default:
      rgba[3] = at(0);
      if (count > 1) rgba[2] = at(1);
      if (count > 2) rgba[1] = at(2);
      if (digits > 6) rgba[0] = at(3);
      break;
  }
  return true;
}

// A number not handed out before in this process, for texture and image names.
inline unsigned NextTextureNumber() {
  static std::atomic<unsigned> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace zv_io
