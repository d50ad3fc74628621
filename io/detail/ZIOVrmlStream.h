#pragma once
// The token stream of the VRML97 reader: the file in chunks of 5000 bytes, each refill keeping the
// unfinished token (the saved tail) in front, so a token or number may span two chunks. Underneath,
// the file is read 64 KiB at a time: a system call per chunk cost a tenth of a read. Tokens end at
// blanks, commas and comments; braces and brackets are tokens of their own. Every limit is checked:
// a token over 254 characters or a string over 4096 fails, and so does the end of the data anywhere
// but between top-level nodes.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/detail/ZCNumber.h"
#include "io/detail/ZIOCharClass.h"
#include "io/detail/ZIOGzip.h"
#include "io/detail/ZIOQuotedText.h"
#include "io/detail/ZIOSkippedNodes.h"
#include "zelvar/input_file.h"

namespace zv_io {

class VrmlStream {
 public:
  static constexpr size_t kChunk = 5000;
  static constexpr size_t kMaxToken = 254;
  static constexpr size_t kMaxString = 4096;
  static constexpr size_t kReadAhead = 64 * 1024;

  enum Status { kOk, kEnd, kError };

  VrmlStream() : m_Buffer(kMaxToken + 1 + kChunk + 1, 0) {}
  ~VrmlStream() { Close(); }
  VrmlStream(const VrmlStream&) = delete;
  VrmlStream& operator=(const VrmlStream&) = delete;

  // Opens a regular file only (never a FIFO, a device or a directory), without blocking; the file's
  // device and inode come back for the caller's chain of open files. OpenError() says why not.
  bool Open(const std::string& path, uint64_t* device = nullptr, uint64_t* inode = nullptr) {
    Close();
    zelvar::InputFile file(path.c_str());
    m_OpenError = file.error();
    if (!file.isOpen()) return false;
    const uint64_t size = file.size();
    if (device) *device = file.device();
    if (inode) *inode = file.inode();
    m_Fd = file.releaseDescriptor();
    m_Size = size;
    m_Pos = m_Len = 0;
    m_Consumed = 0;
    m_AheadPos = m_AheadLen = 0;
    m_AtEof = m_Failed = false;
    m_Buffer[0] = 0;
    return true;
  }
  const std::string& OpenError() const { return m_OpenError; }
  // Whether the open file starts with gzip's magic bytes: packed data, not the text form.
  bool Gzipped() const {
    unsigned char head[2] = {0, 0};
    return m_Fd >= 0 && ::pread(m_Fd, head, 2, 0) == 2 && zv_io::GzipMagic(head, 2);
  }
  void Close() {
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
  }

  uint64_t Size() const { return m_Size; }
  // Bytes of the file not yet taken into the buffer plus those in it past the position.
  uint64_t Left() const { return m_Size > m_Consumed ? m_Size - m_Consumed + (m_Len - m_Pos) : m_Len - m_Pos; }
  bool Failed() const { return m_Failed; }
  // The byte of the file the scan has reached.
  uint64_t Offset() const { return m_Consumed - (m_Len - m_Pos); }
  // The word of the file at byte at (a node's name, for a message), read again from the file.
  std::string WordAt(uint64_t at) const {
    char text[64];  // no name is longer in practice; a longer one is cut
    const ssize_t n = m_Fd < 0 ? -1 : ::pread(m_Fd, text, sizeof text, off_t(at));
    size_t length = 0;
    while (n > 0 && length < size_t(n) && kCharClass[text[length]] == kOrdinary) ++length;
    return std::string(text, length);
  }
  // The n words of the file from byte at, read again past blanks and comments, for a note that names
  // values as the file writes them (empty past what is read).
  std::vector<std::string> WordsAt(uint64_t at, int n) const {
    // No number is longer in practice; a longer one (or a long comment before it) is cut.
    std::string text(256 * size_t(n), '\0');
    const ssize_t got = m_Fd < 0 ? -1 : ::pread(m_Fd, &text[0], text.size(), off_t(at));
    text.resize(got > 0 ? size_t(got) : 0);
    std::vector<std::string> words(static_cast<size_t>(n));
    size_t i = 0;
    for (std::string& word : words) {
      for (; i < text.size() && kCharClass[text[i]] != kOrdinary; ++i)
        if (kCharClass[text[i]] == kComment)
          while (i < text.size() && text[i] != '\n') ++i;
      for (; i < text.size() && kCharClass[text[i]] == kOrdinary; ++i) word += text[i];
    }
    return words;
  }
  // Whether the whole file has been taken and scanned.
  bool AtEnd() const { return m_AtEof && m_Pos >= m_Len; }
  // Called every 26th refill with the share read so far.
  void SetProgress(void (*progress)(void*, float), void* user) {
    m_Progress = progress;
    m_ProgressUser = user;
  }

  // The next token, valid until the next call. kEnd at the end of the data (the token is empty).
  Status Next(std::string_view* token) {
    // Most tokens lie wholly inside the buffer after plain blanks: taken here in two loops. Comments,
    // a token reaching the buffer's end and the end of the data go the long way.
    const char* const base = m_Buffer.data();
    const char* p = base + m_Pos;
    while (kCharClass[*p] == kBlank) ++p;
    const CharClass c = kCharClass[*p];
    if (c == kOrdinary) {
      const char* q = p + 1;
      while (kCharClass[*q] == kOrdinary) ++q;
      if (q < base + m_Len && size_t(q - p) <= kMaxToken) {
        m_Pos = size_t(q - base);
        *token = std::string_view(p, size_t(q - p));
        return kOk;
      }
    } else if (c == kBracket && p < base + m_Len) {
      m_Pos = size_t(p + 1 - base);
      *token = std::string_view(p, 1);
      return kOk;
    }
    return NextAcrossChunks(token);
  }

  // The next token read as a number in place, without finding its end first: true when a plain
  // decimal (NextDouble) or an integer (NextInt) after plain blanks is the whole token and ends inside
  // the buffer, with the value ToDouble or ToInt gives that token. False leaves the position; the
  // caller then takes the token the usual way (exponents, comments, a chunk's end, "1x").
  bool NextDouble(double* out) {
    const char* p = SkipBlanks();
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    // The zero behind the data stops the digits; a second sign leaves no digits.
    double value;
    const char* const q = zv_detail::c_scan_plain<double, true, true, true>(p, End(), &value);
    if (!TakeNumber(q)) return false;
    *out = negative ? -value : value;
    return true;
  }
  // Up to n numbers as NextDouble reads them, each rounded to float, in one pass; how many were taken.
  // A plain decimal is finite, and so is its float.
  int NextFloats(float* out, int n) {
    const char* const base = m_Buffer.data();
    const char* const end = base + m_Len;
    const char* taken = base + m_Pos;
    int i = 0;
    for (; i < n; ++i) {
      const char* p = SkipBlanksFrom(taken);
      const bool negative = *p == '-';
      if (negative || *p == '+') ++p;
      double value;
      const char* const q = zv_detail::c_scan_plain<double, true, true, true>(p, end, &value);
      if (!q || !EndsNumber(q, end)) break;
      out[i] = float(negative ? -value : value);
      taken = q;
    }
    m_Pos = size_t(taken - base);
    return i;
  }
  bool NextInt(int* out) {
    const char* const p = SkipBlanks();
    const char* const q = zv_detail::c_scan_int<true>(p, End(), out);
    return q && size_t(q - p) <= kMaxToken && TakeNumber(q);
  }

  // Takes the token `name` (ordinary characters only) when Next would give exactly that now, without
  // looking for the token's end first.
  template <size_t N>
  bool NextIs(const char (&name)[N], std::string_view* token) {
    static_assert(N > 1 && N - 1 <= kMaxToken, "a name is a token");
    const char* const p = SkipBlanks();
    // The byte after the name lies inside the data and must end the token there.
    if (End() - p < ptrdiff_t(N) || std::memcmp(p, name, N - 1) != 0 || kCharClass[p[N - 1]] == kOrdinary)
      return false;
    m_Pos = size_t(p + N - 1 - m_Buffer.data());
    *token = std::string_view(p, N - 1);
    return true;
  }

  // Takes the bracket `bracket` when Next would give it now, without making a token of it.
  bool NextIsBracket(char bracket) {
    // The zero at the data's end is no bracket.
    const char* const p = SkipBlanks();
    if (*p != bracket) return false;
    m_Pos = size_t(p + 1 - m_Buffer.data());
    return true;
  }

  // Characters up to the closing double quote after an opening one (separators and comments skipped
  // before it), with \" and \\ standing for a quote and a backslash. An error when no quote comes
  // first, at a NUL byte or past kMaxString; kEnd at the end of the data.
  Status QuotedString(std::string* out) {
    out->clear();
    if (!SkipSeparators()) return m_Failed ? kError : kEnd;
    if (m_Buffer[m_Pos] != '"') return kError;
    ++m_Pos;
    bool escaped = false;
    for (;;) {
      if (m_Pos >= m_Len && !Refill(m_Pos)) return m_Failed ? kError : kEnd;
      const char* begin = &m_Buffer[m_Pos];
      const char* end = &m_Buffer[m_Len];
      const char* stop = ScanQuoted(begin, end, *out, escaped, kMaxString);
      if (!stop || (stop < end && *stop == 0)) return kError;
      m_Pos += size_t(stop - begin);
      if (stop < end) {
        ++m_Pos;
        return kOk;
      }
    }
  }

  // Whether the next character (after separators and comments) is a double quote.
  Status PeekQuote(bool* quote) {
    *quote = false;
    if (!SkipSeparators()) return m_Failed ? kError : kEnd;
    *quote = m_Buffer[m_Pos] == '"';
    return kOk;
  }

  // Passes over everything up to the first "{" or "[" and on to its matching closer. Quoted strings
  // and comments are honoured, so a brace inside them does not count.
  Status SkipBlock() { return SkipBlockFrom(0); }
  // The same when the opening bracket has already been read.
  Status SkipOpenedBlock(char open) { return SkipBlockFrom(open); }

  // Passes over the rest of the line, its line feed or carriage return included.
  Status SkipLine() {
    for (;;) {
      if (m_Pos >= m_Len && !Refill(m_Pos)) return m_Failed ? kError : kEnd;
      const char c = m_Buffer[m_Pos++];
      if (c == '\n' || c == '\r') return kOk;
    }
  }

  // A token as "C"-locale atof and atoi read it: the leading number, 0 when there is none.
  static double ToDouble(std::string_view token) {
    double v = 0;
    if (!zv_detail::c_scan_double(token.data(), token.data() + token.size(), &v)) return 0;
    return v;
  }
  static int ToInt(std::string_view token) {
    int v = 0;
    if (!zv_detail::c_scan_int(token.data(), token.data() + token.size(), &v)) return 0;
    return v;
  }

 private:
  const char* SkipBlanks() const { return SkipBlanksFrom(m_Buffer.data() + m_Pos); }
  // One space is the usual separator: taken without a look at the table.
  static const char* SkipBlanksFrom(const char* p) {
    p += *p == ' ';
    while (kCharClass[*p] == kBlank) ++p;
    return p;
  }
  const char* End() const { return m_Buffer.data() + m_Len; }
  // A number never takes a separator, bracket or "#", so stopping at one is the token's end; a stop
  // at anything else or at the buffer's end leaves the token to Next.
  // Letters and points are ordinary, so "1e5" and "1.2.3" go to Next as well. Only a zero byte needs
  // the end looked up: the data's closing one ends no number, which may go on in the next chunk.
  static bool EndsNumber(const char* q, const char* end) {
    const CharClass c = kCharClass[*q];
    return c != kOrdinary && (c != kNul || q < end);
  }
  bool TakeNumber(const char* q) {
    if (!q || !EndsNumber(q, End())) return false;
    m_Pos = size_t(q - m_Buffer.data());
    return true;
  }

  // Next's long way: comments, a token across the chunk's end, the end of the data.
  [[gnu::noinline]] Status NextAcrossChunks(std::string_view* token) {
    *token = std::string_view();
    if (!SkipSeparators()) return m_Failed ? kError : kEnd;
    size_t start = m_Pos;
    if (kCharClass[m_Buffer[m_Pos]] == kBracket) {
      ++m_Pos;
      *token = std::string_view(&m_Buffer[start], 1);
      return kOk;
    }
    for (;;) {
      // The zero behind the data ends every run.
      const char* const base = m_Buffer.data();
      const char* p = base + m_Pos;
      while (kCharClass[*p] == kOrdinary) ++p;
      m_Pos = size_t(p - base);
      if (m_Pos - start > kMaxToken) return kError;
      if (m_Pos < m_Len) break;
      // The token reaches the end of the buffer: keep it as the tail and read on.
      const size_t kept = m_Pos - start;
      // A refill moves the kept tail to the front even when it finds the end of the file.
      const bool more = Refill(start);
      start = m_Pos - kept;
      if (!more) {
        if (m_Failed) return kError;
        break;
      }
    }
    *token = std::string_view(&m_Buffer[start], m_Pos - start);
    return kOk;
  }


  // Moves past separators and comments; false at the end of the data (or a read error).
  bool SkipSeparators() {
    for (;;) {
      // The zero behind the data ends every run.
      const char* const base = m_Buffer.data();
      const char* p = base + m_Pos;
      while (kCharClass[*p] == kBlank) ++p;
      m_Pos = size_t(p - base);
      if (m_Pos < m_Len) {
        const CharClass c = kCharClass[*p];
        if (c == kComment) {
          if (SkipLine() != kOk) return false;
          continue;
        }
        if (c == kNul) {
          // A zero byte inside the file is not text: the data is broken there.
          m_Failed = true;
          return false;
        }
        return true;
      }
      if (!Refill(m_Pos)) return false;
    }
  }

  Status SkipBlockFrom(char open) {
    zv_io::BodyBrackets body(open);
    for (;;) {
      if (m_Pos >= m_Len && !Refill(m_Pos)) return m_Failed ? kError : kEnd;
      const char c = m_Buffer[m_Pos++];
      if (c == '#') {
        if (SkipLine() != kOk) return m_Failed ? kError : kEnd;
      } else if (c == '"') {
        if (!body.Opened()) continue;
        for (bool escaped = false;;) {
          if (m_Pos >= m_Len && !Refill(m_Pos)) return m_Failed ? kError : kEnd;
          const char d = m_Buffer[m_Pos++];
          if (d == '"' && !escaped) break;
          escaped = d == '\\' && !escaped;
        }
      } else if (body.Closes(c)) {
        return kOk;
      }
    }
  }

  // Reads the next chunk behind the bytes from `keep` on (the saved tail); false at the end of the
  // file or on a read error, leaving the buffer as it was.
  bool Refill(size_t keep) {
    if (m_Fd < 0 || m_AtEof || m_Failed) return false;
    const size_t tail = m_Len - keep;
    if (tail > kMaxToken + 1) {
      m_Failed = true;
      return false;
    }
    size_t got = 0;
    char* chunk = &m_Buffer[tail];
    std::memmove(&m_Buffer[0], &m_Buffer[keep], tail);
    while (got < kChunk) {
      if (m_AheadPos == m_AheadLen && !ReadAhead()) break;
      const size_t n = std::min(kChunk - got, m_AheadLen - m_AheadPos);
      std::memcpy(chunk + got, &m_Ahead[m_AheadPos], n);
      m_AheadPos += n;
      got += n;
    }
    if (got < kChunk) m_AtEof = true;
    m_Pos -= keep;
    m_Len = tail + got;
    m_Buffer[m_Len] = 0;
    m_Consumed += got;
    if (m_Progress && ++RefillCount() % 26 == 0 && m_Size)
      m_Progress(m_ProgressUser, float(double(m_Consumed) / double(m_Size)));
    return got > 0 && !m_Failed;
  }
  // The next bytes of the file into the read-ahead; false at its end or on a read error.
  bool ReadAhead() {
    if (m_Ahead.empty()) m_Ahead.resize(kReadAhead);
    for (;;) {
      const ssize_t n = ::read(m_Fd, m_Ahead.data(), m_Ahead.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) m_Failed = true;
      m_AheadPos = 0;
      m_AheadLen = n > 0 ? size_t(n) : 0;
      return n > 0;
    }
  }
  static unsigned& RefillCount() {
    static unsigned count = 0;
    return count;
  }

  std::vector<char> m_Buffer;  // saved tail, one chunk, terminating zero
  std::vector<char> m_Ahead;   // the file's bytes read but not yet in a chunk
  size_t m_AheadPos = 0, m_AheadLen = 0;
  size_t m_Pos = 0, m_Len = 0;
  int m_Fd = -1;
  std::string m_OpenError;
  uint64_t m_Size = 0, m_Consumed = 0;
  bool m_AtEof = false, m_Failed = false;
  void (*m_Progress)(void*, float) = nullptr;
  void* m_ProgressUser = nullptr;
};

}  // namespace zv_io
