#ifndef ZV_TESTS_STREAM_SUPPORT_H
#define ZV_TESTS_STREAM_SUPPORT_H
// Helpers of the stream tests: building streams with direct handler writes, and feeding them in pieces.
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"
#include "zelvar_stream/toolkit.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zsftest {

// Writes one handler's record whole into bytes (PrepareBuffer with a buffer that grows on TK_Pending).
inline void append_record(BStreamFileToolkit& tk, BBaseOpcodeHandler& h, std::string& bytes) {
  std::vector<char> buf(7);  // small on purpose: records go out in pieces
  for (;;) {
    tk.PrepareBuffer(buf.data(), static_cast<int>(buf.size()));
    TK_Status s = h.Write(tk);
    bytes.append(buf.data(), static_cast<std::size_t>(tk.CurrentBufferLength()));
    if (s != TK_Pending) {
      h.Reset();
      return;
    }
  }
}

// Statuses of ParseBuffer over the stream fed in pseudo-random pieces of 1 to maxPiece bytes.
inline std::vector<int> parse_in_pieces(BStreamFileToolkit& tk, const std::string& bytes, unsigned seed,
                                        int maxPiece) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(1, maxPiece);
  std::vector<int> statuses;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(size(rng)));
    TK_Status s = tk.ParseBuffer(bytes.data() + at, static_cast<int>(n), 0);
    statuses.push_back(s);
    at += n;
    if (s != TK_Normal) break;
  }
  return statuses;
}

// Statuses and bytes of a whole GenerateBuffer loop at one buffer size.
inline std::vector<int> generate_all(BStreamFileToolkit& tk, int size, std::string& bytes,
                                     const char* start = nullptr) {
  std::vector<char> buf(static_cast<std::size_t>(size));
  std::vector<int> statuses;
  for (int guard = 0; guard < 10000000; ++guard) {
    int filled = 0;
    TK_Status s = tk.GenerateBuffer(buf.data(), size, filled, start);
    statuses.push_back(s);
    bytes.append(buf.data(), static_cast<std::size_t>(filled));
    if (s != TK_Pending) break;
  }
  return statuses;
}

// True when the statuses are n-1 times `more` and then `last`.
inline bool all_then(const std::vector<int>& s, int more, int last) {
  if (s.empty() || s.back() != last) return false;
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] != more) return false;
  return true;
}

// Offset of the first framed record with this opcode (the header and the records after it are framed;
// the walk stops at the terminator); npos when there is none.
inline std::size_t record_at(const std::string& bytes, unsigned char opcode) {
  std::size_t at = 0;
  while (at + 5 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) == opcode) return at;
    if (bytes[at] == 0) break;
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at + 1, 4);
    at += 5 + n;
  }
  return std::string::npos;
}

// The tree of the segment a path names (opened, created when absent) written whole by tk.
inline std::string write_segment(const char* path, BStreamFileToolkit& tk, int bufferSize = 256) {
  std::string bytes;
  ZC_Open_Segment(path);
  generate_all(tk, bufferSize, bytes);
  ZC_Close_Segment();
  return bytes;
}

// A whole stream parsed at once by a fresh toolkit into the segment a path names.
inline TK_Status read_into(const char* path, const std::string& bytes) {
  ZStreamFileToolkit tk;
  ZC_Open_Segment(path);
  TK_Status s = tk.ParseBuffer(bytes.data(), static_cast<int>(bytes.size()));
  ZC_Close_Segment();
  return s;
}

}  // namespace zsftest

#endif
