#pragma once
// A PNG picture of any size in a few KB: two palette colours, one bit a pixel, deflated. Large
// pictures are made this way in the test that needs them, never kept as files.
#include <cstdint>
#include <string>
#include <vector>

#include "utility/ZUtility.h"

namespace zvtest {

// width × height pixels (width a multiple of 16), the left half left and the right half right (RGB);
// "" when the pixels do not deflate.
inline std::string TwoColourPng(int width, int height, const unsigned char left[3],
                                const unsigned char right[3]) {
  auto crc = [](const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char((v >> (i * 8)) & 0xff);
  };
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    be32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, crc(body));
  };
  std::string header;
  be32(header, uint32_t(width));
  be32(header, uint32_t(height));
  header += std::string("\x01\x03\x00\x00\x00", 5);  // 1 bit, palette
  chunk("IHDR", header);
  chunk("PLTE", std::string(reinterpret_cast<const char*>(left), 3) +
                    std::string(reinterpret_cast<const char*>(right), 3));
  // Each row: no filter, then the left half's bits 0 (the first colour), the right half's 1.
  const size_t row = 1 + size_t(width) / 8;
  std::vector<unsigned char> rows(row * size_t(height), 0);
  for (size_t y = 0; y < size_t(height); ++y)
    for (size_t x = row / 2 + 1; x < row; ++x) rows[y * row + x] = 0xff;
  std::vector<unsigned char> packed(rows.size() + rows.size() / 100 + 64);
  int length = int(packed.size());
  if (!ZUtility::ZlibCompress(int(rows.size()), rows.data(), length, packed.data()) || length == 0) return "";
  chunk("IDAT", std::string(packed.begin(), packed.begin() + length));
  chunk("IEND", "");
  return out;
}

}  // namespace zvtest
