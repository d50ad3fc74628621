#pragma once
// Whitespace-separated words over a byte reader, for the text readers: no copy, no allocation per
// word. A word of more than kMaxWord bytes is handed out in part and the rest of it skipped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/detail/ZIOByteReader.h"

namespace zv_io {

// Space, tab, line feed, vertical tab, form feed, carriage return: one test against a mask.
inline bool IsBlank(unsigned char c) {
  constexpr uint64_t kBlanks = (uint64_t(1) << ' ') | (uint64_t(0x1F) << '\t');
  return c <= ' ' && ((kBlanks >> c) & 1u);
}

class WordReader {
 public:
  explicit WordReader(ZIOByteReader& in) : m_In(in) {}

  bool Next(const char** word, size_t* length) {
    if (m_Pushed) {
      m_Pushed = false;
      *word = m_Word;
      *length = m_Length;
      return true;
    }
    for (;;) {
      if (m_Skipping) {
        while (m_P < m_End && !IsBlank(*m_P)) ++m_P;
        if (m_P == m_End && !Refill(m_P)) return false;
        if (m_P < m_End && IsBlank(*m_P)) m_Skipping = false;
        continue;
      }
      while (m_P < m_End && IsBlank(*m_P)) ++m_P;
      if (m_P == m_End) {
        if (!Refill(m_P)) return false;
        continue;
      }
      const unsigned char* start = m_P;
      const unsigned char* q = m_P;
      while (q < m_End && !IsBlank(*q)) ++q;
      if (q == m_End && !m_Eof) {
        if (size_t(q - start) >= kMaxWord) {
          // Keep the first part; the rest of the word is skipped on the next call.
          m_Skipping = true;
          m_P = start + kMaxWord;
          Out(start, kMaxWord, word, length);
          return true;
        }
        Refill(start);
        continue;
      }
      m_P = q;
      const size_t n = size_t(q - start);
      if (n > kMaxWord) {
        Out(start, kMaxWord, word, length);
        return true;
      }
      Out(start, n, word, length);
      return true;
    }
  }
  // The last word goes back, to be handed out again by the next call.
  void PushBack() { m_Pushed = true; }

 private:
  void Out(const unsigned char* start, size_t n, const char** word, size_t* length) {
    m_Word = reinterpret_cast<const char*>(start);
    m_Length = n;
    *word = m_Word;
    *length = n;
  }
  // Moves the window to `from` and fills it; false when nothing is left.
  bool Refill(const unsigned char* from) {
    if (m_Window) m_In.Advance(size_t(from - m_Window));
    size_t got = 0;
    m_Window = m_In.Peek(kWindow, &got);
    m_P = m_Window;
    m_End = m_Window + got;
    m_Eof = got < kWindow;
    return got > 0;
  }

  static const size_t kWindow = 1 << 20;
  static const size_t kMaxWord = 4096;
  ZIOByteReader& m_In;
  const unsigned char* m_Window = nullptr;
  const unsigned char* m_P = nullptr;
  const unsigned char* m_End = nullptr;
  bool m_Eof = false, m_Skipping = false, m_Pushed = false;
  const char* m_Word = nullptr;
  size_t m_Length = 0;
};

}  // namespace zv_io

namespace zv_io {

// One line (without its line feed and a carriage return before it) of at most maxLength bytes; the
// rest of a longer line is skipped. False at the end of the data.
inline bool ReadLine(ZIOByteReader& in, std::string* line, size_t maxLength = 4096) {
  line->clear();
  if (in.AtEnd()) return false;
  bool skipping = false;
  for (;;) {
    size_t got = 0;
    const unsigned char* p = in.Peek(maxLength + 1, &got);
    if (got == 0) break;
    size_t n = 0;
    while (n < got && p[n] != '\n') ++n;
    if (!skipping) {
      const size_t keep = n < maxLength - line->size() ? n : maxLength - line->size();
      line->append(reinterpret_cast<const char*>(p), keep);
    }
    if (n < got) {
      in.Advance(n + 1);
      break;
    }
    in.Advance(n);
    if (line->size() >= maxLength) skipping = true;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace zv_io

namespace zv_io {

// The same without a copy: the line stays valid until the next read. A longer line's first
// maxLength bytes are copied into scratch, which then holds the line.
inline bool PeekLine(ZIOByteReader& in, const char** line, size_t* length, std::string* scratch,
                     size_t maxLength = 4096) {
  if (in.AtEnd()) return false;
  size_t got = 0;
  const unsigned char* p = in.Peek(maxLength + 1, &got);
  const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(p, '\n', got));
  size_t n = nl ? size_t(nl - p) : got;
  if (nl || got <= maxLength) {
    *line = reinterpret_cast<const char*>(p);
    in.Advance(nl ? n + 1 : n);
  } else {
    ReadLine(in, scratch, maxLength);
    *line = scratch->data();
    n = scratch->size();
  }
  if (n && (*line)[n - 1] == '\r') --n;
  *length = n;
  return true;
}

}  // namespace zv_io
