#pragma once
// The Inventor reader's shared parts: the tokenizer and value readers of one read (IvReader), the
// list readers, and the node framework every node family builds on. Private to the reader's files:
//   ZIOUtilityIV.cpp            the handler, the tokens and the list readers
//   ZIOUtilityIVAttributes.cpp  property and data nodes (ZIOIvAttributes.h)
//   ZIOUtilityIVGeometry.cpp    geometry nodes (ZIOIvGeometry.h)
//   ZIOUtilityIVGroups.cpp      grouping nodes, DEF and USE, and the node names (ZIOIvGroups.h)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOUtilityIV.h"
#include "io/detail/ZIOCharClass.h"
#include "io/detail/ZIODefinitionNames.h"
#include "io/detail/ZIOGzip.h"
#include "io/detail/ZIONodeCause.h"
#include "io/detail/ZIOQuotedText.h"
#include "io/detail/ZIOReadBudget.h"
#include "io/detail/ZIOSkippedNodes.h"
#include "io/detail/ZIOTextureImage.h"
#include "zelvar/input_file.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

namespace zv_io::iv {

using Floats = std::vector<float>;
using SharedFloats = std::shared_ptr<const Floats>;

const char* const kTextures = "/Include Library/IV/Textures";
const char* const kDefinitionLibrary = "?Include Library/IV/Def";
const size_t kChunk = 64 * 1024;
const size_t kMaxToken = 255;
// Nesting deeper than any real scene; deeper input would only exhaust the stack.
const int kMaxDepth = 256;
// Largest inline image, in pixels.
const uint64_t kMaxImagePixels = uint64_t(1) << 24;
// Values a list has room for at its first value; it doubles from there.
const size_t kFirstRoom = 64;
// Why a name from the file cannot name a segment or a font.
const char* const kUnquotable = "it holds a control character or all three quote marks";

class IvSeparator;

// A new unnamed segment below parent.
inline long NewSegmentBelow(long parent) {
  zv_detail::ZOpenKey open(parent);
  return ZC_Create_Segment("");
}

// A Material field that sets something, kept until the Material is set.
enum IvColorKind { kDiffuse, kSpecular, kAmbient, kEmissive, kTransparency, kShininess };
struct IvColorField {
  IvColorKind kind;
  float v[3];
};

// What a Font sets: its name as an option text and its size as written (none when not given).
struct IvFontValues {
  std::string name = "name = SansSerif", size;
  // The size as a number, for the lines of a text: Inventor's default when none is given.
  float height = 10;
};

// A Material, a transform, a Font or a DrawStyle given a name by DEF inside a Separator, kept for a
// USE to set again where it stands.
struct IvProperty {
  enum Kind { kNone, kMaterial, kTransform, kFont, kDrawStyle } kind = kNone;
  std::vector<IvColorField> material;
  float matrix[16];
  IvFontValues font;
  // A DrawStyle's visibility text (a literal).
  const char* visibility = nullptr;
};

// A geometry node given a name by DEF over the current points: where it starts in the file and the
// points it was built over, for a USE over other points to read it again.
struct IvShapeDef {
  uint64_t at = 0;
  SharedFloats points;
};

// One read: the file, its tokenizer and what the nodes share, with why the node being read cannot
// be (NodeCause). Nothing of it outlives the read.
class IvReader : public zv_io::NodeCause {
 public:
  IvReader(ZIOUtilityIV& handler, std::string path) : m_Handler(handler), m_Path(std::move(path)) {}
  ~IvReader() {
    if (m_File) std::fclose(m_File);
    for (long key : m_Scratch)
      if (key != -1) ZC_Delete_By_Key(key);
  }

  bool Open() {
    zelvar::InputFile file(m_Path.c_str());
    m_File = file.releaseFile();
    if (!m_File) {
      m_Handler.ReportInputInformation((m_Path + ": " + file.error()).c_str());
      return false;
    }
    m_Size = file.size();
    // One byte more for the NUL sentinel behind the data, which ends scans without bounds checks.
    m_Buffer.resize(kChunk + 1);
    return true;
  }

  // The next token into Token(); false at the end of the data (Bad() false) or on a NUL byte, an
  // over-long token or a read error (Bad() true). Most tokens (blanks, then a bracket or a run that a
  // blank or a bracket ends inside the chunk) are taken here, inline, and left where they lie in the
  // chunk; comments, the chunk's end and bad bytes go the long way.
  bool ReadToken() {
    if (m_Pos < m_Len && !m_Bad) {
      const char* const base = m_Buffer.data();
      const char* p = base + m_Pos;
      while (kCharClass[*p] == kBlank) ++p;
      const CharClass c = kCharClass[*p];
      if (c == kBracket) {
        m_Text = p;
        m_Length = 1;
        m_Pos = size_t(p + 1 - base);
        return true;
      }
      if (c == kOrdinary) {
        const char* q = p + 1;
        while (kCharClass[*q] == kOrdinary) ++q;
        const CharClass after = kCharClass[*q];
        const size_t n = size_t(q - p);
        if ((after == kBlank || after == kBracket) && n <= kMaxToken) {
          m_Text = p;
          m_Length = n;
          m_Pos = size_t(q - base);
          return true;
        }
      }
      m_Pos = size_t(p - base);
    }
    return ReadTokenSlow();
  }

  // The token, valid until the next read.
  std::string_view Token() const { return {m_Text, m_Length}; }
  // The byte of the file where the token starts (a token split by a comment starts before it).
  uint64_t TokenStart() const {
    return m_Text == m_Token ? m_TokenAt : m_Consumed - m_Len + uint64_t(m_Text - m_Buffer.data());
  }
  // The token against a name; the array form compares a length known when compiled.
  template <size_t N>
  bool Is(const char (&word)[N]) const {
    return N - 1 == m_Length && std::memcmp(m_Text, word, N - 1) == 0;
  }
  bool IsText(const char* word) const {
    const size_t n = std::strlen(word);
    return n == m_Length && std::memcmp(m_Text, word, n) == 0;
  }
  bool Bad() const { return m_Bad; }
  // Bad data: the read stops here, for the reason given.
  bool Fail(const char* reason) {
    Note(reason);
    m_Bad = true;
    return false;
  }
  // The first reason the read gives for stopping, and where in the file it stopped; a later one
  // (an enclosing node failing in turn) leaves it.
  void Note(const std::string& reason, bool place = true) {
    if (!why.empty()) return;
    why = reason;
    whyAt = place ? Offset() : UINT64_MAX;
  }
  // The byte of the file the scan has reached.
  uint64_t Offset() const { return m_Consumed - (m_Len - m_Pos); }
  // Up to size bytes of the file from byte at, read again (for a note).
  std::string TextAt(uint64_t at, size_t size) const {
    std::string text(size, '\0');
    const ssize_t n = m_File ? ::pread(fileno(m_File), &text[0], size, off_t(at)) : -1;
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
  }
  // The token of the file at byte at (a node's name, for a message), read again from the file as
  // the tokenizer reads it: a comment inside it is no part of it, and a bracket is a token alone.
  std::string WordAt(uint64_t at) const {
    return std::move(WordsAt(at, 1, false)[0]);
  }
  // The n tokens of the file from byte at, read again as WordAt reads one, for a note that names
  // values as the file writes them (empty past the data's end); with lists, an opening "[" is
  // passed over.
  std::vector<std::string> WordsAt(uint64_t at, int n, bool lists = true) const {
    // No name or number is longer in practice; a longer one (or a long comment in it) is cut.
    const std::string text = TextAt(at, 256 * size_t(n));
    std::vector<std::string> words;
    std::string word;
    // As ReadTokenSlow: after a comment, blanks do not end the token.
    bool inToken = false;
    for (size_t i = 0; i < text.size() && int(words.size()) < n; ++i) {
      const CharClass c = kCharClass[text[i]];
      if (c == kComment) {
        while (i < text.size() && text[i] != '\n') ++i;
        inToken = false;
      } else if (c == kOrdinary) {
        word += text[i];
        inToken = true;
      } else if (c == kBracket && word.empty()) {
        if (!lists || text[i] != '[') words.emplace_back(1, text[i]);
      } else if (c != kBlank || inToken) {
        if (word.empty()) break;
        words.push_back(std::move(word));
        word.clear();
        inToken = false;
        if (c != kBlank) --i;
      }
    }
    if (!word.empty() && int(words.size()) < n) words.push_back(std::move(word));
    words.resize(size_t(n));
    return words;
  }
  // Bytes fetched from the file so far (to the end of the last chunk read).
  uint64_t Fetched() const { return m_Consumed; }
  // Whether the data has ended (not failed).
  bool Ended() const { return m_Ended; }
  // Reads on from byte at of the file, telling no progress (a second reader of a part of it).
  bool SeekTo(uint64_t at) {
    if (!m_File || at > m_Size || ::fseeko(m_File, off_t(at), SEEK_SET) != 0) return false;
    m_Pos = m_Len = 0;
    m_Consumed = at;
    m_Quiet = true;
    return true;
  }
  // Whether the file is packed by gzip, which this reader does not unpack.
  bool Gzipped() {
    if (m_Pos == m_Len && !Refill()) return false;
    return zv_io::GzipMagic(m_Buffer.data(), m_Len);
  }
  // Whether the file's first line names the binary form, which this reader does not read.
  bool BinaryHeader() {
    if (m_Pos == m_Len && !Refill()) return false;
    std::string_view head(m_Buffer.data(), std::min<size_t>(m_Len, 128));
    head = head.substr(0, head.find('\n'));
    return head.rfind("#Inventor", 0) == 0 && head.find("binary") != std::string_view::npos;
  }

  // The values of a list up to its closing "]", each handed to sink; false on a failed read. Plain
  // numbers between blanks are converted where they lie, in a loop over the chunk; anything else (a
  // number cut by the chunk's end, one touching a comment, a word) goes the token way, with the same
  // value.
  template <class T, class Sink>
  bool ReadList(Sink&& sink) {
    for (;;) {
      if (!m_Bad) {
        const char* const base = m_Buffer.data();
        const char* p = base + m_Pos;
        const char* const end = base + m_Len;
        for (;;) {
          while (kCharClass[*p] == kBlank) ++p;
          if (p == end) break;
          if (*p == ']') {
            m_Pos = size_t(p + 1 - base);
            return true;
          }
          T v;
          const char* q = ScanValue(p, end, v);
          if (!q || q == end || q - p > ptrdiff_t(kMaxToken)) break;
          const CharClass next = kCharClass[*q];
          if (next != kBlank && next != kBracket) break;
          sink(v);
          p = q;
        }
        m_Pos = size_t(p - base);
      }
      if (!ReadToken()) return false;
      if (Is("]")) return true;
      T v;
      TokenValue(v);
      sink(v);
    }
  }

  float TokenFloat() const {
    double v = 0;
    const char* end = m_Text + m_Length;
    const char* at = zv_detail::c_scan_double(m_Text, end, &v);
    // Hexadecimal and other rare forms: the general conversion (of the token alone), which gives what
    // atof gives.
    if (!at || (at < end && (*at == 'x' || *at == 'X'))) {
      char text[kMaxToken + 1];
      std::memcpy(text, m_Text, m_Length);
      text[m_Length] = 0;
      v = zv_detail::c_strtod(text, nullptr);
    }
    return float(v);
  }
  int TokenInt() const {
    int v = 0;
    if (!zv_detail::c_scan_int(m_Text, m_Text + m_Length, &v)) v = 0;
    return v;
  }
  // Within the chunk, whose sentinel ends every run of digits: up to nine digits directly, anything
  // else (more digits, a plus sign) through the general scanner.
  static const char* ScanValue(const char* p, const char* end, int& out) {
    const char* q = p + (*p == '-');
    const char* const digits = q;
    int v = 0;
    while (unsigned(*q - '0') < 10 && q - digits < 9) v = v * 10 + (*q++ - '0');
    if (q == digits || unsigned(*q - '0') < 10) return zv_detail::c_scan_int(p, end, &out);
    out = *p == '-' ? -v : v;
    return q;
  }
  static const char* ScanValue(const char* p, const char* end, float& out) {
    double v = 0;
    const char* q = zv_detail::c_scan_double(p, end, &v);
    out = float(v);
    return q;
  }
  void TokenValue(int& out) const { out = TokenInt(); }
  void TokenValue(float& out) const { out = TokenFloat(); }

  // The next token read as a number where it lies: true when it is a plain decimal that a blank or
  // a bracket ends inside the chunk, with the token and value ReadToken and TokenFloat give. False
  // leaves the position for the token way (exponents, a chunk's end, comments, words).
  bool ReadPlainFloat(float& out) {
    if (m_Pos >= m_Len || m_Bad) return false;
    const char* const base = m_Buffer.data();
    const char* p = base + m_Pos;
    while (kCharClass[*p] == kBlank) ++p;
    const char* const first = p;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    // The sentinel behind the data stops the digits; a second sign leaves none.
    double v = 0;
    const char* const q = zv_detail::c_scan_plain<double, true>(p, base + m_Len, &v);
    if (!q) return false;
    const CharClass after = kCharClass[*q];
    if (after != kBlank && after != kBracket) return false;
    m_Text = first;
    m_Length = size_t(q - first);
    m_Pos = size_t(q - base);
    out = float(negative ? -v : v);
    return true;
  }
  // Out of line: inlined, it slowed the face-set reader's loops more than it saved.
  [[gnu::noinline, gnu::hot]] bool ReadFloat(float& out) {
    if (ReadPlainFloat(out)) return true;
    if (!ReadToken()) return false;
    out = TokenFloat();
    return true;
  }
  bool ReadFloats(float* out, int n) {
    for (int i = 0; i < n; ++i)
      if (!ReadFloat(out[i])) return false;
    return true;
  }
  bool ReadInt(int& out) {
    if (!ReadToken()) return false;
    out = TokenInt();
    return true;
  }
  bool ReadBool(bool& out) {
    if (!ReadToken()) return false;
    if (Is("TRUE"))
      out = true;
    else if (Is("FALSE"))
      out = false;
    else
      return Expected(Token(), "TRUE or FALSE");
    return true;
  }
  // A whole non-negative number (a size from the file); anything else fails.
  bool ReadWhole(uint64_t& out) {
    if (!ReadToken()) return false;
    double v = 0;
    const char* end = m_Text + m_Length;
    if (zv_detail::c_scan_double(m_Text, end, &v) != end || !(v >= 0) || v > 4294967295.0 ||
        v != std::floor(v))
      return Expected(Token(), "a whole number from 0 to 4294967295");
    out = uint64_t(v);
    return true;
  }

  // A double-quoted string from the scan position (separators before it skipped), of at most
  // capacity characters, \" and \\ standing for a quote and a backslash; longer, unterminated or
  // NUL-holding strings fail.
  bool ReadQuotedString(std::string& out, size_t capacity) {
    if (m_Bad) return false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      if (kCharClass[m_Buffer[m_Pos]] != kBlank) break;
      ++m_Pos;
    }
    if (m_Buffer[m_Pos] != '"') return Refuse("a string in double quotes expected");
    ++m_Pos;
    out.clear();
    bool escaped = false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const char* p = &m_Buffer[m_Pos];
      const char* end = m_Buffer.data() + m_Len;
      const char* q = zv_io::ScanQuoted(p, end, out, escaped, capacity);
      if (!q) return Refuse("a string longer than " + std::to_string(capacity) + " characters");
      m_Pos += size_t(q - p);
      if (q == end) continue;
      if (*q == 0) return Fail("a NUL byte in a string: the data is not text");
      ++m_Pos;
      return true;
    }
  }
  // Whether a double-quoted string comes next (separators and comments before it skipped); false
  // also at the end of the data.
  bool NextIsQuote() {
    if (m_Bad) return false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const CharClass c = kCharClass[m_Buffer[m_Pos]];
      if (c == kComment) {
        if (!SkipComment()) return false;
      } else if (c == kBlank) {
        ++m_Pos;
      } else {
        return m_Buffer[m_Pos] == '"';
      }
    }
  }

  // The token without its first character, up to the next double quotation mark.
  std::string StripQuotes() const {
    if (m_Length == 0) return "";
    const std::string_view rest = Token().substr(1);
    return std::string(rest.substr(0, rest.find('"')));
  }

  // Raw characters to the first "{" or "[" and on to its matching close of the same kind. Brackets
  // inside quoted strings and comments are text, not structure.
  bool SkipBody() {
    zv_io::BodyBrackets body;
    bool quoted = false, escaped = false;
    if (m_Bad) return false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const char c = m_Buffer[m_Pos++];
      if (c == 0) return Fail("a NUL byte: the data is not text");
      if (quoted) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '#') {
        if (!SkipComment()) return false;
      } else if (body.Closes(c)) {
        return true;
      }
    }
  }

  uint64_t BytesLeft() const {
    return m_Size > m_Consumed ? m_Size - m_Consumed + (m_Len - m_Pos) : m_Len - m_Pos;
  }
  uint64_t FileSize() const { return m_Size; }
  const std::string& Path() const { return m_Path; }
  ZIOUtilityIV& Handler() { return m_Handler; }
  // A note to the host about what the read leaves out or changes, under the file's name.
  void Inform(const std::string& text) { m_Handler.ReportInputInformation((m_Path + ": " + text).c_str()); }

  // The scratch segment of the current depth (below the segment read into, made on first use):
  // Separators gather attributes there. Each depth has its own, so nested Separators keep theirs
  // apart; all go with the read.
  long Scratch() {
    if (m_Scratch.size() <= size_t(depth)) m_Scratch.resize(size_t(depth) + 1, -1);
    long& key = m_Scratch[size_t(depth)];
    if (key == -1) key = NewSegmentBelow(root);
    return key;
  }

  long root = -1;
  int depth = 0;
  // The fields of the Material being read, in one array for the whole read: a Material is set
  // before the next one is made.
  std::vector<IvColorField> colorFields;
  // Definition segments whose node is being read, innermost last: a USE of one of them would include
  // it in itself.
  std::vector<long> defining;
  bool Defining(long key) const { return std::find(defining.begin(), defining.end(), key) != defining.end(); }
  // The segment the definitions go into, looked up once a read: each DEF and USE then finds its name
  // below it, with no whole path to parse.
  zv_io::DefinitionLibrary& DefLibrary() { return m_DefLibrary; }
  // Points and normals given a name by DEF, for a later USE to make current again.
  std::unordered_map<std::string, SharedFloats> pointDefs, normalDefs, texCoordDefs;
  // The texture that applies to the nodes read from here on (empty: none); a Separator or a Shape
  // restores it when it ends. Definitions that make a texture current, for a later USE to do again.
  std::string texture;
  std::unordered_map<std::string, std::string> textureDefs;
  // Defined properties.
  std::unordered_map<std::string, IvProperty> propertyDefs;
  // What a named Group leaves to the nodes after it (its transforms and materials: a Group does not
  // separate), set again after each use.
  std::unordered_map<std::string, std::vector<IvProperty>> groupDefs;
  std::unordered_map<std::string, IvShapeDef> shapeDefs;
  // What the read may cost beyond its text: the top-level reader's own, shared by the readers that
  // read parts of the file again.
  zv_io::ReadBudget ownBudget;
  zv_io::ReadBudget* budget = &ownBudget;
  // The images read from files and the textures made of them, shared in the same way.
  zv_io::TextureImages ownImages;
  zv_io::TextureImages* images = &ownImages;
  // Node types passed over, and how many geometry nodes were read.
  zv_io::SkippedNodes skipped;
  long supported = 0;
  // Empty faces left out of the face sets.
  uint64_t emptyFaces = 0;
  // Why the read stopped and at which byte (UINT64_MAX: not at a place).
  std::string why;
  uint64_t whyAt = 0;

 private:
  // ReadToken's long way: the token is gathered into m_Token, across chunks and comments.
  [[gnu::noinline]] bool ReadTokenSlow() {
    m_Length = 0;
    m_Text = m_Token;
    if (m_Bad) return false;
    bool inToken = false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return Finish();
      const char* const base = m_Buffer.data();
      const char* p = base + m_Pos;
      switch (kCharClass[*p]) {
        case kBlank:
          if (inToken) return Finish();
          // The sentinel ends the run.
          while (kCharClass[*++p] == kBlank) {
          }
          m_Pos = size_t(p - base);
          continue;
        case kComment:
          // Characters already collected stay: the token goes on after the comment's line end.
          inToken = false;
          if (!SkipComment()) return Finish();
          continue;
        case kNul:
          return Fail("a NUL byte: the data is not text");
        case kBracket:
          if (m_Length == 0) {
            m_TokenAt = Offset();
            m_Token[m_Length++] = *p;
            ++m_Pos;
          }
          return Finish();
        default: {
          const char* q = p + 1;
          while (kCharClass[*q] == kOrdinary) ++q;
          const size_t n = size_t(q - p);
          if (m_Length + n > kMaxToken) return Fail("a word longer than 255 characters");
          if (m_Length == 0) m_TokenAt = Offset();
          std::memcpy(m_Token + m_Length, p, n);
          m_Length += n;
          m_Pos += n;
          inToken = true;
        }
      }
    }
  }
  // The token so far; false when there is none (the end of the data) or the data was bad.
  bool Finish() { return m_Length > 0 && !m_Bad; }
  // Past the next line feed; false when the data ends first.
  bool SkipComment() {
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const char* p = m_Buffer.data() + m_Pos;
      const void* lf = std::memchr(p, '\n', m_Len - m_Pos);
      if (lf) {
        m_Pos = size_t(static_cast<const char*>(lf) - m_Buffer.data()) + 1;
        return true;
      }
      m_Pos = m_Len;
    }
  }

  bool Refill() {
    if (m_Bad || !m_File) return false;
    const size_t n = std::fread(m_Buffer.data(), 1, kChunk, m_File);
    if (n == 0) {
      if (std::ferror(m_File))
        Fail("the file cannot be read");
      else
        m_Ended = true;
      return false;
    }
    m_Buffer[n] = 0;
    m_Pos = 0;
    m_Len = n;
    m_Consumed += n;
    if (++m_Refills >= 2 && m_Size > 0 && !m_Quiet) {
      m_Refills = 0;
      // The end (100 %) is told when the scene is built, not at the last byte.
      m_Handler.ReportInputPercentProgress(std::min(0.99f, float(double(m_Consumed) / double(m_Size))));
    }
    return true;
  }

  ZIOUtilityIV& m_Handler;
  std::string m_Path;
  std::FILE* m_File = nullptr;
  std::vector<char> m_Buffer;
  std::vector<long> m_Scratch;
  zv_io::DefinitionLibrary m_DefLibrary{kDefinitionLibrary};
  size_t m_Pos = 0, m_Len = 0;
  uint64_t m_Size = 0, m_Consumed = 0;
  int m_Refills = 0;
  bool m_Bad = false, m_Ended = false, m_Quiet = false;
  // A token that does not lie whole in the chunk is gathered here.
  char m_Token[kMaxToken] = {};
  const char* m_Text = m_Token;
  size_t m_Length = 0;
  uint64_t m_TokenAt = 0;  // where a token gathered in m_Token starts
};

// ---- list readers ----

// A list's room doubles as it fills, from a small start, so that a list costs what it holds whatever
// follows it in the file; a hostile file cannot make it more than twice what it wrote. Large rooms go
// on huge pages.
template <class T>
[[gnu::noinline]] void GrowList(std::vector<T>& v) {
  zelvar::ReserveLarge(v, std::max(v.size() * 2, kFirstRoom));
}

// Appends a value read from a list.
template <class T>
inline void PushListValue(std::vector<T>& v, T value) {
  if (v.size() == v.capacity()) GrowList(v);
  v.push_back(value);
}

// Index values: one unbracketed value, or every value up to "]".
bool ReadIndexValues(IvReader& r, std::vector<int>& out);

// Index values with -1 closing each face, straight into the face-list form; a last face without
// -1 closes at "]". faces counts the faces. An empty face (a -1 right after another, or first) is left
// out, as it is from every list shaped like this one, so they stay parallel; dropped, when given,
// receives its number among the file's faces. An unbracketed value is one face of one corner; when
// lone is given it receives that value, and a lone -1 adds nothing (the caller decides what it means).
bool ReadFaceIndexList(IvReader& r, std::vector<int>& list, int& faces, int* lone = nullptr,
                       std::vector<int>* dropped = nullptr);

// An index list shaped like coordIndex (faces, non-empty), compared with it as it is read: while the
// two agree nothing is stored, and a list equal to coordIndex ends empty (which stands for coordIndex),
// so the usual texture index list costs no copy. From the first difference on, the agreeing part is
// copied from faces and the rest stored as ReadFaceIndexList stores it. same tells which way it ended.
bool ReadFaceIndexListLike(IvReader& r, const std::vector<int>& faces, std::vector<int>& list, bool& same);

// Whether vertex counts can be taken: the indices they take together never exceed the bytes of the
// file (every point they address takes bytes of it); negative counts fail. Refused with their cause.
bool VertexCountsFit(IvReader& r, const std::vector<int>& counts);

// Vertex counts, each followed by that many consecutive point indices from first on. The caller has
// checked them against the points they take, so that they cost no more than those points do.
void AppendVertexCounts(const std::vector<int>& counts, int first, std::vector<int>& list, int& faces);

// Float tuples: one unbracketed tuple, or tuples up to "]" (a tuple cut by "]" is dropped).
bool ReadVecList(IvReader& r, Floats& out, int width);

// The shared decoder; a token of no hexadecimal digits leaves the pixel black and opaque.
bool IvDecodePixel(std::string_view token, int components, unsigned char rgba[4]);

// Packed RGBA values as RGB floats (alpha dropped).
bool IvReadPackedColors(IvReader& r, Floats& out);

// ---- node framework ----

class IvNode {
 public:
  explicit IvNode(IvReader& reader) : r(reader) {}
  virtual ~IvNode() = default;
  virtual bool Read(long segment, IvSeparator* parent) = 0;

 protected:
  // The common pattern: the opening token, then fields until "}". field(reader) handles the
  // current token and gives false to fail the node; tokens it does not know it leaves alone.
  template <class Field>
  bool ReadFields(long segment, Field field) {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    for (;;) {
      if (!r.ReadToken()) return false;
      if (r.Is("}")) return true;
      if (!field()) return false;
    }
  }

  IvReader& r;
  long m_Segment = -1;
};

// What a node is to a Separator that reads it (any other parent only reads it).
enum class IvRole { kChild, kPoints, kNormals, kTexCoords, kTransform, kMaterial, kFont, kInline };
// Reads the node named name (the current token) into segment; with points given, a Coordinate3's
// points are moved there, and with leaving given a Group (a named one being defined) leaves its
// transforms and materials there. Defined with the node names, after every node class.
// A Separator given builtIn makes segment its own rather than a new segment below it.
bool IvReadNamed(IvReader& r, std::string_view name, long segment, IvSeparator* parent,
                 SharedFloats* points = nullptr, std::vector<IvProperty>* leaving = nullptr,
                 bool builtIn = false);

// Out of the way of the reads that nest no deeper.
[[gnu::cold, gnu::noinline]] inline bool RefuseDepth(IvReader& r) {
  return r.Refuse("nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)");
}

// A child's Read, bounded in depth.
inline bool ReadChild(IvReader& r, IvNode& node, long segment, IvSeparator* parent) {
  if (r.depth >= kMaxDepth) return RefuseDepth(r);
  ++r.depth;
  const bool ok = node.Read(segment, parent);
  --r.depth;
  return ok;
}

// What a node is to a Separator, by its name. Defined with the node names.
IvRole IvRoleOf(std::string_view name);

// Where the node about to be read starts, kept for a message should it fail: its name is read again
// from the file then, so reading costs nothing for it.
class IvNodeName {
 public:
  explicit IvNodeName(const IvReader& r) : m_At(r.TokenStart()) {}
  // Notes why the node failed (its cause, or the end of the data), unless something deeper did
  // already.
  [[gnu::noinline, gnu::cold]] void NoteFailure(IvReader& r) const {
    if (!r.why.empty()) return;
    const std::string node = "the " + r.WordAt(m_At) + " node that starts at byte " + std::to_string(m_At);
    // A cause stands even when the data ends right after what it refuses (a name that is the last word).
    if (!r.Cause().empty())
      r.Note(node + " cannot be read: " + r.Cause());
    else
      r.Note(r.Ended() ? "the data ends inside " + node : node + " cannot be read");
  }

 private:
  uint64_t m_At;
};

// The node named by the next token, read into segment; false at the end of the data or when it fails.
inline bool IvReadNextNode(IvReader& r, long segment, SharedFloats* points = nullptr) {
  return r.ReadToken() && IvReadNamed(r, r.Token(), segment, nullptr, points);
}

// A bracket where a node should be names no node: it alone is passed over, with a note, so that the
// node after it is read as itself.
class IvStrayBracket : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    m_Segment = segment;
    r.Inform("a \"" + std::string(r.Token()) + "\" at byte " + std::to_string(r.TokenStart()) +
             ", where a node should be, is passed over");
    return true;
  }
};

class IvSkipNode : public IvNode {
 public:
  using IvNode::IvNode;
  // The node's name is still the token: it is listed as passed over.
  bool Read(long segment, IvSeparator*) override {
    m_Segment = segment;
    if (!r.Is("IVDummy")) r.skipped.Add(r.Token());
    return r.SkipBody();
  }
};

}  // namespace zv_io::iv
