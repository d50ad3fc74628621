#pragma once
// Quoted strings and the lines of a text node, as the scene formats (Inventor, VRML97) write them:
// one scan for the inside of a string that both readers feed chunk by chunk, and the bounded list of
// lines a text node inserts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zelvar/zc.h"

namespace zv_io {

// Scans the inside of a double-quoted string from p up to end, appending to out: a backslash before
// a double quote or a backslash stands for that character; any other backslash is kept. Returns where
// the scan stopped: at the closing quote, at a NUL byte, or at end (the string goes on in the next
// chunk; escaped carries a backslash met last into that call). Null when out grows past limit.
inline const char* ScanQuoted(const char* p, const char* end, std::string& out, bool& escaped, size_t limit) {
  while (p < end) {
    if (escaped) {
      if (*p == 0) return p;
      if (*p != '"' && *p != '\\') out += '\\';
      out += *p++;
      escaped = false;
    } else if (*p == '"' || *p == 0) {
      return p;
    } else if (*p == '\\') {
      escaped = true;
      ++p;
    } else {
      const char* q = p;
      while (q < end && *q != '"' && *q != '\\' && *q != 0) ++q;
      out.append(p, q);
      p = q;
    }
    if (out.size() > limit) return nullptr;
  }
  return end;
}

// The characters of a UTF-8 text, each with its continuation bytes.
inline std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text) {
    if (out.empty() || (static_cast<unsigned char>(c) & 0xC0) != 0x80) out.emplace_back();
    out.back() += c;
  }
  return out;
}

// How many characters a UTF-8 text holds.
inline uint64_t Letters(const std::string& text) {
  uint64_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The characters of a UTF-8 text in reverse order, each kept whole.
inline std::string ReversedCharacters(const std::string& text) {
  const std::vector<std::string> chars = Characters(text);
  std::string out;
  out.reserve(text.size());
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) out += *c;
  return out;
}

// The lines of a text node: each string of its (multi-valued) string field is one line. A hostile
// file may give any number: lines past kMaxLines are counted, not kept.
class TextLines {
 public:
  static constexpr size_t kMaxLines = 4096;

  void Add(std::string line) {
    if (m_Lines.size() < kMaxLines)
      m_Lines.push_back(std::move(line));
    else
      ++m_Dropped;
  }
  // A later string field replaces an earlier one.
  void Clear() {
    m_Lines.clear();
    m_Dropped = 0;
  }
  const std::vector<std::string>& Lines() const { return m_Lines; }
  size_t Dropped() const { return m_Dropped; }
  // The characters of the lines kept.
  uint64_t Letters() const {
    uint64_t n = 0;
    for (const std::string& line : m_Lines) n += zv_io::Letters(line);
    return n;
  }
  // What a reader tells the user when lines were left out.
  std::string DroppedNote() const {
    return "a Text keeps its first " + std::to_string(kMaxLines) + " lines; " + std::to_string(m_Dropped) +
           " more are left out";
  }

  // The lines as one text of several, a line feed between each two: as many whole lines as fit in
  // limit bytes (at least the first, cut to the limit); `left` counts the lines left out.
  std::string Joined(size_t limit, size_t& left) const {
    std::string text;
    size_t kept = 0;
    for (; kept < m_Lines.size(); ++kept) {
      const size_t more = m_Lines[kept].size() + (kept ? 1 : 0);
      if (kept && text.size() + more > limit) break;
      if (kept) text += '\n';
      text += m_Lines[kept];
    }
    if (text.size() > limit) text.resize(limit);
    left = m_Lines.size() - kept + m_Dropped;
    return text;
  }

  // Into the open segment: line i at (0, first - i·step, 0), each below the one before (all at the
  // origin when that would not be finite); no line gives one empty text, as a node without a string
  // always has.
  void Insert(float step, float first = 0) const {
    if (!std::isfinite(step * float(m_Lines.size())) || !std::isfinite(first)) step = first = 0;
    if (m_Lines.empty()) ZC_Insert_Text(0, first + 0.0f, 0, "");
    for (size_t i = 0; i < m_Lines.size(); ++i)
      ZC_Insert_Text(0, first - float(i) * step + 0.0f, 0, m_Lines[i].c_str());
  }

 private:
  std::vector<std::string> m_Lines;
  size_t m_Dropped = 0;
};

}  // namespace zv_io
