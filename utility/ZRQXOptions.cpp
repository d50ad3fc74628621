#include "utility/ZRQXOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zelvar/input_file.h"
#include <set>
#include <vector>

#include "core/ZDB.h"

namespace {

const std::size_t kBinStart = 4096;     // cell offsets count from the first hive bin
const std::size_t kRootCell = 0x1020;   // the root key follows the bin's 32-byte header
const std::size_t kMaxPath = 4095;      // longer option names are skipped with their subtree
const int kMaxKeyDepth = 512;
const int kMaxListDepth = 8;            // "ri" lists of lists
const std::size_t kMaxFile = std::size_t(1) << 30;
// Values may share one data cell and one deep key path, so the option texts can outgrow the file by
// far: their total (names and data) is bounded by this multiple of the file's size.
const std::size_t kTextsPerFileByte = 16;

class HiveWalker {
 public:
  HiveWalker(const unsigned char* data, std::size_t size, std::map<std::string, std::string>& out)
      : m_data(data), m_size(size), m_out(out), m_budget(size * kTextsPerFileByte) {}

  // False when the option texts reached their bound and the rest of the file was left unread.
  bool Run() {
    if (m_size < kRootCell + 0x50 || std::memcmp(m_data, "regf", 4) != 0 ||
        std::memcmp(m_data + kBinStart, "hbin", 4) != 0)
      return true;
    std::string path;
    key(kRootCell, path, 0);
    return !m_exhausted;
  }

 private:
  uint32_t u32(std::size_t at) const {
    return uint32_t(m_data[at]) | uint32_t(m_data[at + 1]) << 8 | uint32_t(m_data[at + 2]) << 16 |
           uint32_t(m_data[at + 3]) << 24;
  }
  uint16_t u16(std::size_t at) const { return uint16_t(m_data[at] | m_data[at + 1] << 8); }

  // The cell at a file offset: its extent [at, at + size) lies in the file and holds at least need
  // bytes, and (when tag is given) its two tag letters follow the size field.
  bool cell(std::size_t at, std::size_t need, const char* tag, std::size_t& size) const {
    if (at < kBinStart || at > m_size || m_size - at < 8) return false;
    const int32_t raw = static_cast<int32_t>(u32(at));
    const std::size_t magnitude = raw < 0 ? std::size_t(-int64_t(raw)) : std::size_t(raw);
    if (magnitude < need || magnitude > m_size - at) return false;
    if (tag && std::memcmp(m_data + at + 4, tag, 2) != 0) return false;
    size = magnitude;
    return true;
  }
  // A cell offset from the file (0xFFFFFFFF: none) as a file offset, or 0.
  static std::size_t fileOffset(uint32_t cellOffset) {
    return cellOffset == 0xFFFFFFFFu ? 0 : kBinStart + std::size_t(cellOffset);
  }

  void key(std::size_t at, std::string& path, int depth) {
    std::size_t size = 0;
    if (m_exhausted || depth > kMaxKeyDepth || !m_keys.insert(at).second || !cell(at, 0x50, "nk", size))
      return;
    const std::size_t nameLength = u16(at + 0x4C);
    if (nameLength > size - 0x50) return;
    const std::size_t mark = path.size();
    if (mark + 1 + nameLength > kMaxPath) return;
    path += '/';
    path.append(reinterpret_cast<const char*>(m_data + at + 0x50), nameLength);
    values(at, path);
    std::set<std::size_t> lists;
    subkeys(fileOffset(u32(at + 0x20)), path, depth, 0, lists);
    path.resize(mark);
  }

  void values(std::size_t keyAt, const std::string& path) {
    const uint32_t count = u32(keyAt + 0x28);
    const std::size_t listAt = fileOffset(u32(keyAt + 0x2C));
    std::size_t size = 0;
    if (count == 0 || !listAt || !cell(listAt, 4, nullptr, size)) return;
    const std::size_t fit = (size - 4) / 4;
    for (std::size_t i = 0; i < count && i < fit && !m_exhausted; ++i)
      value(fileOffset(u32(listAt + 4 + 4 * i)), path);
  }

  void value(std::size_t at, const std::string& path) {
    std::size_t size = 0;
    if (!at || !cell(at, 0x18, "vk", size)) return;
    const std::size_t nameLength = u16(at + 6);
    if (nameLength > size - 0x18) return;
    const uint32_t type = u32(at + 0x10);
    if (type != 1 && type != 7 && type != 4) return;
    uint32_t length = u32(at + 8);
    const unsigned char* bytes = nullptr;
    if (length & 0x80000000u) {
      length &= 0x7FFFFFFFu;
      if (length > 4) return;
      bytes = m_data + at + 0xC;
    } else {
      const std::size_t dataAt = fileOffset(u32(at + 0xC));
      std::size_t dataSize = 0;
      if (length && (!dataAt || !cell(dataAt, 4, nullptr, dataSize) || length > dataSize - 4)) return;
      bytes = length ? m_data + dataAt + 4 : m_data;
    }
    // Counted before anything is copied: the data's raw length is the work of scanning it.
    const std::size_t cost = path.size() + 1 + nameLength + length;
    if (cost > m_budget - m_spent) {
      m_exhausted = true;
      return;
    }
    m_spent += cost;
    std::string name = path;
    if (nameLength == 0) {
      name += ' ';
    } else {
      name += '/';
      name.append(reinterpret_cast<const char*>(m_data + at + 0x18), nameLength);
    }
    if (name.size() > kMaxPath) return;
    std::string text;
    if (type == 4) {
      if (length < 4) return;
      char number[16];
      std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(u32(static_cast<std::size_t>(bytes - m_data))));
      text = number;
    } else {
      for (uint32_t i = 0; i < length; ++i)
        if (bytes[i]) text += static_cast<char>(bytes[i]);
    }
    m_out[name] = text;
  }

  void subkeys(std::size_t at, std::string& path, int depth, int listDepth, std::set<std::size_t>& lists) {
    std::size_t size = 0;
    if (!at || listDepth > kMaxListDepth || !lists.insert(at).second || !cell(at, 8, nullptr, size)) return;
    const char* kind = reinterpret_cast<const char*>(m_data + at + 4);
    const std::size_t count = u16(at + 6);
    const bool wide = std::memcmp(kind, "lf", 2) == 0 || std::memcmp(kind, "lh", 2) == 0;
    const bool index = std::memcmp(kind, "li", 2) == 0;
    const bool nested = std::memcmp(kind, "ri", 2) == 0;
    if (!wide && !index && !nested) return;
    const std::size_t step = wide ? 8 : 4;
    const std::size_t fit = (size - 8) / step;
    for (std::size_t i = 0; i < count && i < fit; ++i) {
      const std::size_t target = fileOffset(u32(at + 8 + step * i));
      if (nested)
        subkeys(target, path, depth, listDepth + 1, lists);
      else if (target)
        key(target, path, depth + 1);
    }
  }

  const unsigned char* m_data;
  std::size_t m_size;
  std::map<std::string, std::string>& m_out;
  std::set<std::size_t> m_keys;  // each key cell is walked once, so a cycle ends
  const std::size_t m_budget;
  std::size_t m_spent = 0;
  bool m_exhausted = false;
};

}  // namespace

ZRQXOptions::ZRQXOptions(const char* path) : m_pOptions(new std::map<std::string, std::string>) {
  if (!path) return;
  zelvar::InputFile input(path, kMaxFile);
  std::FILE* file = input.file();
  if (!file) return;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(input.size()));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  read(bytes.data(), bytes.size());
}

ZRQXOptions::ZRQXOptions(const unsigned char* data, std::size_t size)
    : m_pOptions(new std::map<std::string, std::string>) {
  read(data, size);
}

ZRQXOptions::~ZRQXOptions() { delete m_pOptions; }

void ZRQXOptions::read(const unsigned char* data, std::size_t size) {
  if (!data || !size) return;
  if (!HiveWalker(data, size, *m_pOptions).Run()) {
    const std::string message = "settings file: its option texts exceed " +
                                std::to_string(kTextsPerFileByte) +
                                " times the file's size; the options after that point were not read";
    ZDB::ReportError(message.c_str(), 2);
  }
}

const char* ZRQXOptions::getOption(const char* name) const {
  if (!name) return nullptr;
  auto it = m_pOptions->find(name);
  return it == m_pOptions->end() ? nullptr : it->second.c_str();
}
