#pragma once
// The elements of a binary CGM (ISO 8632-3), read back to check a written page: each element's class,
// id and parameter bytes, long and partitioned elements joined; and the cells of a run-length cell
// array.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

struct CgmElement {
  int cls = 0, id = 0;
  std::string params;
};

// Big-endian signed 16-bit parameter at `at`.
inline int CgmInt(const std::string& p, size_t at) {
  if (at + 2 > p.size()) return 0;
  return static_cast<int16_t>((static_cast<uint8_t>(p[at]) << 8) | static_cast<uint8_t>(p[at + 1]));
}

// Every element in file order; false when a header or a length runs past the end of the bytes.
inline bool DecodeCgm(const std::string& bytes, std::vector<CgmElement>& elements) {
  elements.clear();
  size_t at = 0;
  auto word = [&](unsigned& w) {
    if (at + 2 > bytes.size()) return false;
    w = (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
    at += 2;
    return true;
  };
  while (at < bytes.size()) {
    unsigned head = 0;
    if (!word(head)) return false;
    CgmElement e;
    e.cls = static_cast<int>(head >> 12);
    e.id = static_cast<int>((head >> 5) & 0x7F);
    size_t size = head & 0x1F;
    if (size < 31) {
      if (at + size > bytes.size()) return false;
      e.params = bytes.substr(at, size);
      at += size + size % 2;
    } else {
      // Partitions, each after a word of its length and whether another follows.
      for (bool more = true; more;) {
        unsigned part = 0;
        if (!word(part)) return false;
        more = (part & 0x8000) != 0;
        size = part & 0x7FFF;
        if (at + size > bytes.size()) return false;
        e.params.append(bytes, at, size);
        at += size + size % 2;
      }
    }
    elements.push_back(std::move(e));
  }
  return at == bytes.size();
}

// A cell array of direct colour, 8 bits a component, in run-length mode: its corner points (P the
// first cell's, Q the opposite, R the end of the first row) and RGB rows in the order written.
struct CgmCells {
  int p[2] = {0, 0}, q[2] = {0, 0}, r[2] = {0, 0};
  int width = 0, height = 0;
  std::string rgb;
};

// False when the element is no such cell array or its runs do not fill its rows exactly.
inline bool DecodeCells(const CgmElement& e, CgmCells& cells) {
  const std::string& p = e.params;
  if (e.cls != 4 || e.id != 9 || p.size() < 20) return false;
  cells = CgmCells();
  for (int k = 0; k < 2; ++k) {
    cells.p[k] = CgmInt(p, 0 + 2 * k);
    cells.q[k] = CgmInt(p, 4 + 2 * k);
    cells.r[k] = CgmInt(p, 8 + 2 * k);
  }
  cells.width = CgmInt(p, 12);
  cells.height = CgmInt(p, 14);
  if (cells.width <= 0 || cells.height <= 0 || CgmInt(p, 16) != 8 || CgmInt(p, 18) != 0) return false;
  size_t at = 20;
  for (int y = 0; y < cells.height; ++y) {
    for (int x = 0; x < cells.width;) {
      const int run = CgmInt(p, at);
      if (run <= 0 || x + run > cells.width || at + 5 > p.size()) return false;
      for (int k = 0; k < run; ++k) cells.rgb.append(p, at + 2, 3);
      x += run;
      at += 5;
    }
    at += at % 2;  // each row starts on a word
  }
  return at == p.size();
}

}  // namespace zvtest
