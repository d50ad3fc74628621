#pragma once
// Builds small registry-hive files ("regf" layout) for the settings-file reader's tests and fuzz
// seeds: a base block, one hive bin, and cells appended in order. Offsets are cell offsets (from the
// start of the bin, file offset 4096).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// GCC cannot see that a cell of 0x18 + n bytes is never empty and warns on every copy into it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace zvtest {

class RqxHive {
 public:
  RqxHive() : bytes(4096 + 32, 0) {
    std::memcpy(bytes.data(), "regf", 4);
    std::memcpy(bytes.data() + 4096, "hbin", 4);
  }

  // A key cell; sub-key list and value list are patched in later (0xFFFFFFFF: none).
  uint32_t key(const std::string& name) {
    std::vector<unsigned char> c(0x50 + name.size(), 0);
    std::memcpy(c.data() + 4, "nk", 2);
    put32(c, 0x20, 0xFFFFFFFFu);
    put32(c, 0x2C, 0xFFFFFFFFu);
    put16(c, 0x4C, static_cast<uint16_t>(name.size()));
    std::memcpy(c.data() + 0x50, name.data(), name.size());
    return cell(c);
  }
  // A value cell with its data in a data cell (or inline when the length has bit 31).
  uint32_t value(const std::string& name, uint32_t type, const std::string& data, bool inlineData = false) {
    uint32_t dataCell = 0;
    if (!inlineData) {
      std::vector<unsigned char> d(4 + data.size(), 0);
      std::memcpy(d.data() + 4, data.data(), data.size());
      dataCell = cell(d);
    }
    std::vector<unsigned char> c(0x18 + name.size(), 0);
    std::memcpy(c.data() + 4, "vk", 2);
    put16(c, 6, static_cast<uint16_t>(name.size()));
    put32(c, 8, static_cast<uint32_t>(data.size()) | (inlineData ? 0x80000000u : 0));
    if (inlineData)
      std::memcpy(c.data() + 0xC, data.data(), data.size() < 4 ? data.size() : 4);
    else
      put32(c, 0xC, dataCell);
    put32(c, 0x10, type);
    std::memcpy(c.data() + 0x18, name.data(), name.size());
    return cell(c);
  }
  // A sub-key list of the given kind ("lf", "lh", "li", "ri") naming the cells.
  uint32_t list(const char* kind, const std::vector<uint32_t>& cells) {
    const std::size_t step = kind[1] == 'f' || kind[1] == 'h' ? 8 : 4;
    std::vector<unsigned char> c(8 + step * cells.size(), 0);
    std::memcpy(c.data() + 4, kind, 2);
    put16(c, 6, static_cast<uint16_t>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) put32(c, 8 + step * i, cells[i]);
    return cell(c);
  }
  void setSubkeys(uint32_t key, uint32_t list) { put32(bytes, 4096 + key + 0x20, list); }
  void setValues(uint32_t key, const std::vector<uint32_t>& values) {
    std::vector<unsigned char> c(4 + 4 * values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) put32(c, 4 + 4 * i, values[i]);
    const uint32_t list = cell(c);
    put32(bytes, 4096 + key + 0x28, static_cast<uint32_t>(values.size()));
    put32(bytes, 4096 + key + 0x2C, list);
  }
  // Patches a 32-bit field of a cell.
  void patch32(uint32_t cellOffset, std::size_t field, uint32_t v) { put32(bytes, 4096 + cellOffset + field, v); }

  static void put16(std::vector<unsigned char>& b, std::size_t at, uint16_t v) {
    const unsigned char le[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    b.at(at + 1);
    std::memcpy(b.data() + at, le, 2);
  }
  static void put32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    b.at(at + 3);
    std::memcpy(b.data() + at, le, 4);
  }

  std::vector<unsigned char> bytes;

 private:
  uint32_t cell(std::vector<unsigned char> c) {
    while (c.size() % 8) c.push_back(0);
    put32(c, 0, static_cast<uint32_t>(-static_cast<int32_t>(c.size())));  // allocated cells are negative
    const uint32_t offset = static_cast<uint32_t>(bytes.size() - 4096);
    bytes.insert(bytes.end(), c.begin(), c.end());
    return offset;
  }
};

// The hive of the tests: root key "a" with value "v" ("root"), an unnamed value, and sub-key "b" with
// the text "on" as two-byte text ("v", type 1), -1 ("n", type 4) and a multi-text ("m", type 7).
inline std::vector<unsigned char> sampleHive() {
  RqxHive h;
  const uint32_t a = h.key("a");
  const uint32_t b = h.key("b");
  h.setValues(a, {h.value("v", 1, std::string("r\0o\0o\0t\0", 8)), h.value("", 1, "blank")});
  h.setValues(b, {h.value("v", 1, std::string("o\0n\0", 4)), h.value("n", 4, std::string("\xFF\xFF\xFF\xFF", 4), true),
                  h.value("m", 7, std::string("x\0\0y\0\0", 6))});
  h.setSubkeys(a, h.list("lf", {b}));
  return h.bytes;
}

}  // namespace zvtest

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
