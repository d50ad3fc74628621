#include "io/ZIOUtilityIV.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ZDB.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/ZIOUtilityMagick.h"
#include "io/detail/ZIOBoundedCount.h"
#include "io/detail/ZIOCharClass.h"
#include "io/detail/ZIOCornerSplit.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOHexPixel.h"
#include "io/detail/ZIOQuotedText.h"
#include "io/detail/ZIOReferencedFile.h"
#include "io/detail/ZIOSceneSolids.h"
#include "io/detail/ZIOSkippedNodes.h"
#include "io/detail/ZIOTextureParameter.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/input_file.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

namespace {

using Floats = std::vector<float>;
using SharedFloats = std::shared_ptr<const Floats>;

const char* const kTextures = "/Include Library/IV/Textures";
const char* const kDefinitions = "?Include Library/IV/Def/";
const size_t kChunk = 64 * 1024;
const size_t kMaxToken = 255;
// Nesting deeper than any real scene; deeper input would only exhaust the stack.
const int kMaxDepth = 256;
// Largest inline image, in pixels.
const uint64_t kMaxImagePixels = uint64_t(1) << 24;
// Most values a list reserves room for ahead.
const uint64_t kMaxReserve = uint64_t(1) << 24;
// Radians to degrees, as the format's writers and readers have always converted.
const float kDegrees = 57.29577866666166f;

// The process-wide counter that renames an earlier definition of a name.
std::atomic<long> g_RenameCounter{0};

using zv_io::CharClass;
using zv_io::kBlank;
using zv_io::kBracket;
using zv_io::kComment;
using zv_io::kNul;
using zv_io::kOrdinary;
using zv_io::kCharClass;

class IvSeparator;

// A new unnamed segment below parent.
long NewSegmentBelow(long parent) {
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

// A Material, a transform or a Font given a name by DEF inside a Separator, kept for a USE to set
// again where it stands.
struct IvProperty {
  enum Kind { kNone, kMaterial, kTransform, kFont } kind = kNone;
  std::vector<IvColorField> material;
  float matrix[16];
  IvFontValues font;
};

// A geometry node given a name by DEF over the current points: where it starts in the file and the
// points it was built over, for a USE over other points to read it again.
struct IvShapeDef {
  uint64_t at = 0;
  SharedFloats points;
};

// One read: the file, its tokenizer and what the nodes share. Nothing of it outlives the read.
class IvReader {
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
  // The word of the file at byte at (a node's name, for a message), read again from the file.
  std::string WordAt(uint64_t at) const {
    char text[64];  // no name is longer in practice; a longer one is cut
    const ssize_t n = m_File ? ::pread(fileno(m_File), text, sizeof text, off_t(at)) : -1;
    size_t length = 0;
    while (n > 0 && length < size_t(n) && kCharClass[text[length]] == kOrdinary) ++length;
    return std::string(text, length);
  }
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
      return false;
    return true;
  }
  // A whole non-negative number (a size from the file); anything else fails.
  bool ReadWhole(uint64_t& out) {
    if (!ReadToken()) return false;
    double v = 0;
    const char* end = m_Text + m_Length;
    if (zv_detail::c_scan_double(m_Text, end, &v) != end || !(v >= 0) || v > 4294967295.0 ||
        v != std::floor(v))
      return false;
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
    if (m_Buffer[m_Pos] != '"') return false;
    ++m_Pos;
    out.clear();
    bool escaped = false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const char* p = &m_Buffer[m_Pos];
      const char* end = m_Buffer.data() + m_Len;
      const char* q = zv_io::ScanQuoted(p, end, out, escaped, capacity);
      if (!q) return false;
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

  // Raw characters to the first "{" or "[" and on to its matching close of the same kind.
  bool SkipBody() {
    char open = 0, close = 0;
    int depth = 0;
    if (m_Bad) return false;
    for (;;) {
      if (m_Pos == m_Len && !Refill()) return false;
      const char c = m_Buffer[m_Pos++];
      if (c == 0) return Fail("a NUL byte: the data is not text");
      if (!open) {
        if (c == '{' || c == '[') {
          open = c;
          close = c == '{' ? '}' : ']';
          depth = 1;
        }
      } else if (c == open) {
        ++depth;
      } else if (c == close && --depth == 0) {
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
  // Definition segments whose node is being read: a USE of one of them would include it in itself.
  std::unordered_set<long> defining;
  // Points and normals given a name by DEF, for a later USE to make current again.
  std::unordered_map<std::string, SharedFloats> pointDefs, normalDefs, texCoordDefs;
  // The texture that applies to the nodes read from here on (empty: none); a Separator or a Shape
  // restores it when it ends. Definitions that make a texture current, for a later USE to do again.
  std::string texture;
  std::unordered_map<std::string, std::string> textureDefs;
  // Defined properties, and the one a DEF is reading (null when none is).
  std::unordered_map<std::string, IvProperty> propertyDefs;
  IvProperty* recording = nullptr;
  // What a named Group leaves to the nodes after it (its transforms and materials: a Group does not
  // separate), set again after each use; the Group being defined fills leaving.
  std::unordered_map<std::string, std::vector<IvProperty>> groupDefs;
  std::vector<IvProperty>* leaving = nullptr;
  std::unordered_map<std::string, IvShapeDef> shapeDefs;
  // Bytes read again so far for such uses: a file of many uses reads a bounded multiple of itself.
  uint64_t readAgain = 0;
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
            m_Token[m_Length++] = *p;
            ++m_Pos;
          }
          return Finish();
        default: {
          const char* q = p + 1;
          while (kCharClass[*q] == kOrdinary) ++q;
          const size_t n = size_t(q - p);
          if (m_Length + n > kMaxToken) return Fail("a word longer than 255 characters");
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
  size_t m_Pos = 0, m_Len = 0;
  uint64_t m_Size = 0, m_Consumed = 0;
  int m_Refills = 0;
  bool m_Bad = false, m_Ended = false, m_Quiet = false;
  // A token that does not lie whole in the chunk is gathered here.
  char m_Token[kMaxToken] = {};
  const char* m_Text = m_Token;
  size_t m_Length = 0;
};

// ---- list readers ----

// Room for as many values as the rest of the file can hold (each takes a character and a separator at
// least). Only address space: pages are touched as the list fills, and no copy ever grows it.
template <class T>
void ReserveForRest(IvReader& r, std::vector<T>& v) {
  const uint64_t most = std::min<uint64_t>(r.BytesLeft() / 2, kMaxReserve);
  if (v.capacity() < v.size() + most) zelvar::ReserveLarge(v, v.size() + size_t(most));
}

// Index values: one unbracketed value, or every value up to "]".
bool ReadIndexValues(IvReader& r, std::vector<int>& out) {
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    out.push_back(r.TokenInt());
    return true;
  }
  ReserveForRest(r, out);
  return r.ReadList<int>([&](int v) { out.push_back(v); });
}

// Index values with -1 closing each face, straight into the face-list form; a last face without
// -1 closes at "]". faces counts the faces. An empty face (a -1 right after another, or first) is left
// out, as it is from every list shaped like this one, so they stay parallel; dropped, when given,
// receives its number among the file's faces. An unbracketed value is one face of one corner; when
// lone is given it receives that value, and a lone -1 adds nothing (the caller decides what it means).
bool ReadFaceIndexList(IvReader& r, std::vector<int>& list, int& faces, int* lone = nullptr,
                       std::vector<int>* dropped = nullptr) {
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    const int v = r.TokenInt();
    if (lone) *lone = v;
    if (v == -1) {
      if (!lone && dropped) dropped->push_back(faces + int(dropped->size()));
      return true;
    }
    list.push_back(1);
    list.push_back(v);
    ++faces;
    return true;
  }
  ReserveForRest(r, list);
  size_t slot = list.size();
  list.push_back(0);
  const bool read = r.ReadList<int>([&](int v) {
    if (v != -1) {
      list.push_back(v);
      return;
    }
    if (list.size() - slot == 1) {
      if (dropped) dropped->push_back(faces + int(dropped->size()));
      return;
    }
    list[slot] = int(list.size() - slot - 1);
    ++faces;
    slot = list.size();
    list.push_back(0);
  });
  if (!read) return false;
  if (list.size() - slot > 1) {
    list[slot] = int(list.size() - slot - 1);
    ++faces;
  } else {
    list.pop_back();
  }
  return true;
}

// An index list shaped like coordIndex (faces, non-empty), compared with it as it is read: while the
// two agree nothing is stored, and a list equal to coordIndex ends empty (which stands for coordIndex),
// so the usual texture index list costs no copy. From the first difference on, the agreeing part is
// copied from faces and the rest stored as ReadFaceIndexList stores it. same tells which way it ended.
bool ReadFaceIndexListLike(IvReader& r, const std::vector<int>& faces, std::vector<int>& list, bool& same) {
  int unused = 0;
  same = false;
  if (!list.empty() || faces.empty()) return ReadFaceIndexList(r, list, unused);
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    const int v = r.TokenInt();
    list.push_back(v == -1 ? 0 : 1);
    if (v != -1) list.push_back(v);
    return true;
  }
  // While equal the list is faces[0, pos) with its open face's count (at slot) still to come.
  const int* const ref = faces.data();
  const size_t refSize = faces.size();
  size_t pos = 1, slot = 0;
  bool equal = true;
  auto diverge = [&] {
    equal = false;
    list.assign(ref, ref + std::min(pos, refSize));
    if (slot < list.size())
      list[slot] = 0;
    else
      list.push_back(0);
    ReserveForRest(r, list);
  };
  const bool read = r.ReadList<int>([&](int v) {
    if (equal) {
      if (v != -1 && pos < refSize && ref[pos] == v) {
        ++pos;
        return;
      }
      // An empty face is left out, as ReadFaceIndexList leaves it out of coordIndex.
      if (v == -1 && pos == slot + 1) return;
      if (v == -1 && slot < refSize && ref[slot] == int(pos - slot - 1)) {
        slot = pos++;
        return;
      }
      diverge();
    }
    if (v != -1) {
      list.push_back(v);
      return;
    }
    if (list.size() - slot == 1) return;
    list[slot] = int(list.size() - slot - 1);
    slot = list.size();
    list.push_back(0);
  });
  if (!read) return false;
  if (equal) {
    const size_t count = pos - slot - 1;
    if (count == 0 || (slot < refSize && ref[slot] == int(count))) {
      const size_t size = count == 0 ? slot : pos;
      same = size == refSize;
      if (!same) list.assign(ref, ref + size);
      return true;
    }
    diverge();
  }
  if (list.size() - slot > 1)
    list[slot] = int(list.size() - slot - 1);
  else
    list.pop_back();
  return true;
}

// Vertex counts, each followed by that many consecutive point indices. The indices together never
// exceed the bytes of the file (every point they address takes bytes of it); negative counts fail.
bool AppendVertexCounts(IvReader& r, const std::vector<int>& counts, std::vector<int>& list, int& faces) {
  uint64_t total = 0;
  for (int c : counts) {
    if (c < 0) return false;
    total += uint64_t(c) + 1;
  }
  if (!zv_io::CountFits(total, r.FileSize(), 1)) return false;
  list.reserve(list.size() + size_t(total));
  int next = 0;
  for (int c : counts) {
    list.push_back(c);
    for (int k = 0; k < c; ++k) list.push_back(next++);
    ++faces;
  }
  return true;
}

// Float tuples: one unbracketed tuple, or tuples up to "]" (a tuple cut by "]" is dropped).
bool ReadVecList(IvReader& r, Floats& out, int width) {
  out.clear();
  if (!r.ReadToken()) return false;
  if (!r.Is("[")) {
    out.push_back(r.TokenFloat());
    for (int k = 1; k < width; ++k) {
      float v = 0;
      if (!r.ReadFloat(v)) return false;
      out.push_back(v);
    }
    return true;
  }
  ReserveForRest(r, out);
  if (!r.ReadList<float>([&](float v) { out.push_back(v); })) return false;
  out.resize(out.size() - out.size() % size_t(width));
  return true;
}

// The shared decoder; a token of no hexadecimal digits leaves the pixel black and opaque.
bool IvDecodePixel(std::string_view token, int components, unsigned char rgba[4]) {
  if (components < 1 || components > 4) return false;
  zv_io::DecodeHexPixel(token.data(), token.data() + token.size(), components, rgba);
  return true;
}

// Packed RGBA values as RGB floats (alpha dropped).
bool IvReadPackedColors(IvReader& r, Floats& out) {
  out.clear();
  if (!r.ReadToken()) return false;
  const bool list = r.Is("[");
  for (;;) {
    if (list && (!r.ReadToken())) return false;
    if (list && r.Is("]")) break;
    unsigned char rgba[4];
    IvDecodePixel(r.Token(), 4, rgba);
    for (int k = 0; k < 3; ++k) out.push_back(rgba[k] / 255.0f);
    if (!list) break;
  }
  out.shrink_to_fit();
  return true;
}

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
// points are moved there. Defined with the node names, after every node class.
bool IvReadNamed(IvReader& r, std::string_view name, long segment, IvSeparator* parent,
                 SharedFloats* points = nullptr);

// A child's Read, bounded in depth.
bool ReadChild(IvReader& r, IvNode& node, long segment, IvSeparator* parent) {
  if (r.depth >= kMaxDepth) return false;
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
  explicit IvNodeName(const IvReader& r) : m_At(r.Offset() - r.Token().size()) {}
  // Notes why the node failed, unless something deeper did already.
  [[gnu::noinline, gnu::cold]] void NoteFailure(IvReader& r) const {
    if (!r.why.empty()) return;
    const std::string node = "the " + r.WordAt(m_At) + " node that starts at byte " + std::to_string(m_At);
    r.Note(r.Ended() ? "the data ends inside " + node : node + " cannot be read");
  }

 private:
  uint64_t m_At;
};

// Geometry nodes count as read: a file that gives none and passes nodes over fails.
template <class Node>
void CountRead(IvReader& r);

// The node named by the next token, read into segment; false at the end of the data or when it fails.
bool IvReadNextNode(IvReader& r, long segment, SharedFloats* points = nullptr) {
  return r.ReadToken() && IvReadNamed(r, r.Token(), segment, nullptr, points);
}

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

// ---- property nodes ----

// Material (and BaseColor) reads its fields first and sets them after; inside a Separator it is kept (Keep) and the
// Separator hands it on to each later child, as it does the transforms.
class IvMaterial : public IvNode {
 public:
  explicit IvMaterial(IvReader& reader) : IvNode(reader), m_Fields(reader.colorFields) { m_Fields.clear(); }
  [[gnu::hot]] bool Read(long segment, IvSeparator*) override {
    // Fields read before a failure still count, as they always have.
    const bool ok = ReadFields(segment, [&] {
      IvColorField f{kDiffuse, {0, 0, 0}};
      int n = 3;
      // A BaseColor's rgb is the diffuse colour alone.
      if (r.Is("diffuseColor") || r.Is("rgb"))
        f.kind = kDiffuse;
      else if (r.Is("specularColor"))
        f.kind = kSpecular;
      else if (r.Is("ambientColor"))
        f.kind = kAmbient;
      else if (r.Is("emissiveColor"))
        f.kind = kEmissive;
      else if (r.Is("transparency"))
        f.kind = kTransparency, n = 1;
      else if (r.Is("shininess"))
        f.kind = kShininess, n = 1;
      else
        return true;
      bool given = true;
      if (!ReadColor(f.v, n, given)) return false;
      // An empty list leaves the inherited value; no transparency sets nothing.
      if (given && !(f.kind == kTransparency && !(f.v[0] > 0))) m_Fields.push_back(f);
      return true;
    });
    if (!m_Kept && !m_Fields.empty()) {
      zv_detail::ZOpenKey open(m_Segment);
      Apply();
    }
    return ok;
  }
  void Keep() { m_Kept = true; }
  void Apply() const { Apply(m_Fields); }
  // Sets the fields on the open segment, in file order.
  static void Apply(const std::vector<IvColorField>& fields) {
    for (const IvColorField& f : fields) {
      const float* v = f.v;
      if (f.kind == kDiffuse)
        ZC_Set_Color_By_Value("geometry", "RGB", v[0], v[1], v[2]);
      else if (f.kind == kSpecular)
        ZC_Set_Color(Z_FORMAT_TEXT("faces = (specular = (R = %f G = %f B = %f))", v[0], v[1], v[2]).text());
      else if (f.kind == kAmbient)
        ZC_Set_Color(Z_FORMAT_TEXT("ambient = (R = %f G = %f B = %f)", v[0], v[1], v[2]).text());
      else if (f.kind == kEmissive)
        ZC_Set_Color(Z_FORMAT_TEXT("faces = (emission = (R = %f G = %f B = %f))", v[0], v[1], v[2]).text());
      else if (f.kind == kTransparency)
        ZC_Set_Color(
            Z_FORMAT_TEXT("faces = (transmission = (R = %f G = %f B = %f))", v[0], v[0], v[0]).text());
      else
        ZC_Set_Color(Z_FORMAT_TEXT("faces = (gloss = %f)", v[0] * 128).text());
    }
  }
  // Nothing but finite diffuse colours: all the Material sets is the last of them (or nothing).
  static bool DiffuseOnly(const std::vector<IvColorField>& fields) {
    for (const IvColorField& f : fields)
      if (f.kind != kDiffuse || !std::isfinite(f.v[0]) || !std::isfinite(f.v[1]) || !std::isfinite(f.v[2]))
        return false;
    return true;
  }
  static const float* LastDiffuse(const std::vector<IvColorField>& fields) {
    return fields.empty() ? nullptr : fields.back().v;
  }
  const std::vector<IvColorField>& Fields() const { return m_Fields; }

 private:
  // n values; a bracketed list gives its first value(s) and the rest is skipped to its "]". An empty
  // list gives nothing (given false).
  bool ReadColor(float* v, int n, bool& given) {
    if (r.ReadPlainFloat(v[0])) return r.ReadFloats(v + 1, n - 1);
    if (!r.ReadToken()) return false;
    const bool list = r.Is("[");
    for (int i = 0; i < n; ++i) {
      if (i > 0 || list) {
        if (!r.ReadToken()) return false;
        if (list && r.Is("]")) {
          given = i > 0;
          return true;
        }
      }
      v[i] = r.TokenFloat();
    }
    if (!list) return true;
    for (;;) {
      if (!r.ReadToken()) return false;
      if (r.Is("]")) return true;
    }
  }

  std::vector<IvColorField>& m_Fields;
  bool m_Kept = false;
};

// ---- transforms ----

bool Finite(const float* v, int n) {
  return std::all_of(v, v + n, [](float x) { return std::isfinite(x); });
}

// m·step into m (step moves a point after m): a step that is not finite, or that would make the
// product so, is left out, as the graphics system leaves it out of a segment's matrix.
void AppendStep(float* m, const float* step) {
  if (!Finite(step, 16)) return;
  float product[16];
  ZC_Compute_Matrix_Product(m, step, product);
  if (Finite(product, 16)) std::copy(product, product + 16, m);
}

// A turn of radians about axis appended to m; none about no axis.
void AppendRotation(float* m, const float* axis, float radians) {
  if (radians == 0 || !Finite(axis, 3) || !std::isfinite(radians) ||
      (axis[0] == 0 && axis[1] == 0 && axis[2] == 0))
    return;
  float step[16];
  ZC_Compute_Offaxis_Rotation(axis[0], axis[1], axis[2], radians * kDegrees, step);
  AppendStep(m, step);
}

// Transform, Translation, Rotation, Scale, MatrixTransform and RotationXYZ: each makes a matrix of
// its own, which goes in front of the matrix of the nodes before it, so that it moves the geometry
// after it first, in the node's own space. Inside a Separator it is kept (Keep) and the Separator
// carries the product to each later child; elsewhere it goes in front of the segment's matrix.
class IvTransformNode : public IvNode {
 public:
  using IvNode::IvNode;
  void Keep() { m_Kept = true; }
  // A failed read sets nothing.
  bool Applies() const { return m_Read; }
  // The node's own matrix, which moves a point by its steps in their order.
  virtual void Matrix(float* out) const = 0;

 protected:
  // After the fields: false when they failed; otherwise the matrix goes in front of the segment's.
  bool Finish(bool read) {
    m_Read = read;
    if (!read || m_Kept) return read;
    float own[16], local[16], product[16];
    Matrix(own);
    if (ZC_Show_Modelling_Matrix_By_Key(m_Segment, local) < 0) return true;
    ZC_Compute_Matrix_Product(own, local, product);
    if (Finite(product, 16)) ZC_Set_Modelling_Matrix_By_Key(m_Segment, product);
    return true;
  }

 private:
  bool m_Read = false, m_Kept = false;
};

class IvTransform : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  [[gnu::hot]] bool Read(long segment, IvSeparator*) override {
    return Finish(ReadFields(segment, [&] {
      if (r.Is("center")) return r.ReadFloats(m_Center, 3);
      if (r.Is("scaleFactor")) return r.ReadFloats(m_Scale, 3);
      if (r.Is("translation")) return r.ReadFloats(m_Translation, 3);
      if (r.Is("rotation")) return r.ReadFloats(m_Rotation, 4);
      if (r.Is("scaleOrientation")) return r.ReadFloats(m_Orientation, 4);
      return true;
    }));
  }
  void Matrix(float* m) const override {
    const float *c = m_Center, *o = m_Orientation, *s = m_Scale, *t = m_Translation;
    float step[16];
    ZC_Compute_Identity_Matrix(m);
    // Identity steps change nothing: only the others are formed.
    const bool centred = c[0] != 0 || c[1] != 0 || c[2] != 0;
    if (centred) {
      ZC_Compute_Translation_Matrix(-c[0], -c[1], -c[2], step);
      AppendStep(m, step);
    }
    AppendRotation(m, o, -o[3]);
    if (s[0] != 1 || s[1] != 1 || s[2] != 1) {
      ZC_Compute_Scale_Matrix(s[0], s[1], s[2], step);
      AppendStep(m, step);
    }
    AppendRotation(m, o, o[3]);
    AppendRotation(m, m_Rotation, m_Rotation[3]);
    if (centred) {
      ZC_Compute_Translation_Matrix(c[0], c[1], c[2], step);
      AppendStep(m, step);
    }
    if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
      ZC_Compute_Translation_Matrix(t[0], t[1], t[2], step);
      AppendStep(m, step);
    }
  }

 private:
  float m_Center[3] = {0, 0, 0}, m_Scale[3] = {1, 1, 1}, m_Translation[3] = {0, 0, 0};
  float m_Rotation[4] = {0, 0, 1, 0}, m_Orientation[4] = {0, 0, 1, 0};
};

class IvMatrixTransform : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  bool Read(long segment, IvSeparator*) override {
    return Finish(ReadFields(segment, [&] {
      // A later "matrix" replaces an earlier one.
      if (!r.Is("matrix")) return true;
      if (!r.ReadFloats(m_Matrix, 16)) return false;
      m_Matrix[3] = m_Matrix[7] = m_Matrix[11] = 0;
      m_Matrix[15] = 1;
      return true;
    }));
  }
  void Matrix(float* m) const override {
    ZC_Compute_Identity_Matrix(m);
    AppendStep(m, m_Matrix);
  }

 private:
  float m_Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class IvRotationXYZ : public IvTransformNode {
 public:
  using IvTransformNode::IvTransformNode;
  bool Read(long segment, IvSeparator*) override {
    std::string axis;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("axis")) {
        if (!r.ReadToken()) return false;
        axis = r.Token();
      } else if (r.Is("angle")) {
        return r.ReadFloat(m_Angle);
      }
      return true;
    });
    if (axis == "X")
      m_Axis[0] = 1, m_Axis[2] = 0;
    else if (axis == "Y")
      m_Axis[1] = 1, m_Axis[2] = 0;
    else if (axis != "Z")
      m_Angle = 0;
    return Finish(ok);
  }
  void Matrix(float* m) const override {
    ZC_Compute_Identity_Matrix(m);
    AppendRotation(m, m_Axis, m_Angle);
  }

 private:
  float m_Axis[3] = {0, 0, 1};
  float m_Angle = 0;
};

class IvShapeHints : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    return ReadFields(segment, [&] {
      if (!r.Is("vertexOrdering")) return true;
      if (!r.ReadToken()) return false;
      const char* hint = r.Is("COUNTERCLOCKWISE") ? "polygon handedness = right"
                         : r.Is("CLOCKWISE")      ? "polygon handedness = left"
                                                  : nullptr;
      if (hint) {
        zv_detail::ZOpenKey open(m_Segment);
        ZC_Set_Heuristics(hint);
      }
      return true;
    });
  }
};

// DrawStyle: how the shapes after it are drawn, as a visibility; carried on as a Material is.
class IvDrawStyle : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    const bool ok = ReadFields(segment, [&] {
      if (!r.Is("style")) return true;
      if (!r.ReadToken()) return false;
      m_Visibility = r.Is("LINES")       ? "faces = off, edges = on"
                     : r.Is("POINTS")    ? "faces = off, edges = off, markers = on"
                     : r.Is("INVISIBLE") ? "faces = off, edges = off, lines = off, markers = off, text = off"
                     : r.Is("FILLED")    ? "faces = on"
                                         : nullptr;
      return true;
    });
    if (!m_Kept && m_Visibility) {
      zv_detail::ZOpenKey open(m_Segment);
      ZC_Set_Visibility(m_Visibility);
    }
    return ok;
  }
  void Keep() { m_Kept = true; }
  // The visibility text; null when the node gives no style.
  const char* Visibility() const { return m_Visibility; }

 private:
  const char* m_Visibility = nullptr;
  bool m_Kept = false;
};

// The size of 2D text is in points, that of 3D text in object units.
std::string FontSizeText(const IvFontValues& font, bool solid) {
  return "size = " + font.size + (solid ? " oru" : " pt");
}

// Sets the font on the open segment: the name there, the size in its text segments.
void SetFont(const IvFontValues& font) {
  ZC_Set_Text_Font(font.name.c_str());
  if (font.size.empty()) return;
  for (const bool solid : {false, true}) {
    ZC_Open_Segment(solid ? "3DText" : "2DText");
    ZC_Set_Text_Font(FontSizeText(font, solid).c_str());
    ZC_Close_Segment();
  }
}

// Inside a Separator it is kept (Keep), and the texts after it take it from the Separator.
class IvFont : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    std::string name = "SansSerif";
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("name")) {
        if (!r.ReadQuotedString(name, 4000)) return false;
        if (name == "DEFAULT") name = "Sans Serif";
      } else if (r.Is("size")) {
        if (!r.ReadToken()) return false;
        const float size = r.TokenFloat();
        m_Font.size = Z_FORMAT_TEXT("%g", size).text();
        m_Font.height = std::isfinite(size) && size > 0 ? size : IvFontValues().height;
      }
      return true;
    });
    if (!ok) return false;
    std::string quoted;
    if (!ZSegmentPathGuard::QuoteName(name, quoted)) return false;
    m_Font.name = "name = " + quoted;
    m_Read = true;
    if (!m_Kept) {
      zv_detail::ZOpenKey open(m_Segment);
      SetFont(m_Font);
    }
    return true;
  }
  void Keep() { m_Kept = true; }
  // Null when the read failed.
  const IvFontValues* Font() const { return m_Read ? &m_Font : nullptr; }

 private:
  IvFontValues m_Font;
  bool m_Kept = false, m_Read = false;
};

// A new texture name, never one made before in this process.
std::string NewTextureName() {
  return "iv_texture" + std::to_string(zv_io::NextTextureNumber());
}

void DefineTexture(IvReader& r, long segment, const std::string& name, bool repeat) {
  zv_detail::ZOpenKey open(segment);
  ZC_Define_Texture(name.c_str(), Z_FORMAT_TEXT("%s, no interpolation filter, source = %s",
                                                repeat ? "tiling = repeat" : "tiling = clamp", name.c_str())
                                      .text());
  ZC_Set_Color(("faces = " + name).c_str());
  r.texture = name;
}

// Reads the image file url names (beside the Inventor file unless absolute) into the texture library
// under a new texture name; false when it cannot be read.
bool ReadTextureImage(IvReader& r, const std::string& url, std::string* name) {
  *name = NewTextureName();
  const long library = ZC_Open_Segment(kTextures);
  ZC_Close_Segment();
  // The url goes to the image reader as a file path only (never to the image library by name).
  const std::string path = zv_io::ReferencedPath(r.Path(), url);
  ZIOUtilityMagick magick;
  ZInputHandlerOptions options;
  options.m_pImageName = name->c_str();
  options.m_pImageFormat = "RGBA";
  long image = -1;
  return !url.empty() && magick.FileInputToImageKey(path.c_str(), &image, library, &options) == InputOK;
}

class IvTexture2 : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    uint64_t width = 0, height = 0, components = 0;
    std::vector<unsigned char> pixels;
    std::string filename;
    bool wrapS = false, wrapT = false;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("wrapS")) return r.ReadBool(wrapS);
      if (r.Is("wrapT")) return r.ReadBool(wrapT);
      if (r.Is("filename")) return r.ReadQuotedString(filename, 4000);
      if (!r.Is("image")) return true;
      if (!r.ReadWhole(width) || !r.ReadWhole(height) || !r.ReadWhole(components)) return false;
      pixels.clear();
      if (width == 0 || height == 0) return true;
      // Every pixel is a token of at least one character and a separator.
      if (components < 1 || components > 4 || width > kMaxImagePixels || height > kMaxImagePixels ||
          !zv_io::CountFits(width * height, r.BytesLeft(), 2, kMaxImagePixels))
        return false;
      pixels.resize(size_t(width * height * 4));
      for (uint64_t row = height; row-- > 0;)
        for (uint64_t x = 0; x < width; ++x) {
          if (!r.ReadToken()) return false;
          IvDecodePixel(r.Token(), int(components), &pixels[size_t((row * width + x) * 4)]);
        }
      return true;
    });
    if (!ok) return false;
    if (pixels.empty()) {
      // An image file in place of the pixels; one that cannot be read leaves the scene untextured.
      std::string name;
      if (filename.empty()) return true;
      if (ReadTextureImage(r, filename, &name))
        DefineTexture(r, m_Segment, name, wrapS && wrapT);
      else
        r.Handler().ReportInputInformation(
            ("the texture file \"" + filename + "\" cannot be read; it is left out").c_str());
      return true;
    }
    const std::string name = NewTextureName();
    ZC_Open_Segment(kTextures);
    ZC_Insert_Image(0, 0, 0, ("RGBA, name = " + name).c_str(), int(width), int(height), pixels.data());
    ZC_Close_Segment();
    DefineTexture(r, m_Segment, name, wrapS && wrapT);
    return true;
  }
};

class IvImageTexture : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    std::string url;
    bool repeatS = false, repeatT = false;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("repeatS")) return r.ReadBool(repeatS);
      if (r.Is("repeatT")) return r.ReadBool(repeatT);
      if (!r.Is("url")) return true;
      if (!r.ReadToken()) return false;
      if (!r.Is("[")) {
        url = r.StripQuotes();
        return true;
      }
      return r.ReadQuotedString(url, 4000) && r.ReadToken() && r.Is("]");
    });
    if (!ok) return false;
    std::string name;
    if (!ReadTextureImage(r, url, &name)) return false;
    DefineTexture(r, m_Segment, name, repeatS && repeatT);
    return true;
  }
};

class IvTextureCoordinateBinding : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    return ReadFields(segment, [&] { return !r.Is("value") || r.ReadToken(); });
  }
};

// Data nodes: their arrays are taken over by whoever asked for them.
class IvCoordinate3 : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    for (;;) {
      if (!r.ReadToken()) return false;
      if (r.Is("}") || r.Is("]")) return true;
      if ((r.Is("point") || r.Is("vertex")) && !ReadVecList(r, m_Points, 3)) return false;
    }
  }
  Floats m_Points;
};

// Normal (field "vector"), Color ("color") and TextureCoordinate2 ("point", pairs): one list each.
constexpr char kVectorField[] = "vector", kColorField[] = "color", kPointField[] = "point";
class IvDataList : public IvNode {
 public:
  IvDataList(IvReader& reader, const char* field, int width)
      : IvNode(reader), m_Field(field), m_Width(width) {}
  bool Read(long segment, IvSeparator*) override {
    return ReadFields(segment, [&] { return !r.IsText(m_Field) || ReadVecList(r, m_Values, m_Width); });
  }
  Floats m_Values;

 private:
  const char* m_Field;
  int m_Width;
};

class IvVertexProperty : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    return ReadFields(segment, [&] {
      if (r.Is("vertex")) return ReadVecList(r, m_Points, 3);
      if (r.Is("normal")) return ReadVecList(r, m_Normals, 3);
      if (r.Is("texCoord")) return ReadVecList(r, m_Parameters, 2);
      if (r.Is("orderedRGBA")) return IvReadPackedColors(r, m_Colors);
      if (r.Is("materialBinding") || r.Is("normalBinding")) {
        std::string& binding = r.Is("materialBinding") ? m_MaterialBinding : m_NormalBinding;
        if (!r.ReadToken()) return false;
        binding = r.Token();
      }
      return true;
    });
  }
  Floats m_Points, m_Normals, m_Parameters, m_Colors;
  std::string m_MaterialBinding, m_NormalBinding;
};

// The points of the VertexProperty node named by the current token, read into segment; its other
// arrays are dropped.
bool ReadVertexPoints(IvReader& r, long segment, Floats& points) {
  IvVertexProperty property(r);
  if (!ReadChild(r, property, segment, nullptr)) return false;
  points = std::move(property.m_Points);
  return true;
}

// ---- grouping: the Separator (its data reaches the geometry nodes below) ----

class IvCarried;

// The Separator keeps the state its children read and change: points, normals, a FaceSet's faces,
// and the materials and transforms carried to each later child. The grouping nodes that do not
// separate (Group, Collision) read their children as the Separator's own; so does a Switch's chosen
// child for its points and normals. The file's top level is a Separator of its own kind (the root):
// it has no segment of its own, and its materials and transforms are set on the model itself.
class IvSeparator : public IvNode {
 public:
  IvSeparator(IvReader& reader, bool root = false) : IvNode(reader), m_Root(root) {}
  bool Read(long segment, IvSeparator* parent) override;
  // The top level of the file, read into model; false when a node fails or the data is bad.
  bool ReadRoot(long model);
  // A scope that reads children into own over the state of parent (when given) without changing it:
  // Begin, ReadMember(own) for each, End.
  void Begin(long own, IvSeparator* parent, IvCarried* carried);
  void End() { m_Carried = nullptr; }

  // The points, normals and texture coordinates for the geometry below: the parent's until this
  // Separator reads its own (held where they were, never copied or shared again).
  const SharedFloats& Points() const { return *m_Points; }
  const SharedFloats& Normals() const { return *m_Normals; }
  const SharedFloats& TexCoords() const { return *m_TexCoords; }
  // The font for the texts below, while the Separator reads its children; null when none is set.
  const IvFontValues* Font() const;
  // Points, normals or texture coordinates made current by a USE.
  void TakePoints(const SharedFloats& points) {
    m_OwnPoints = points;
    m_Points = &m_OwnPoints;
  }
  void TakeNormals(const SharedFloats& normals) {
    m_OwnNormals = normals;
    m_Normals = &m_OwnNormals;
  }
  void TakeTexCoords(const SharedFloats& texCoords) {
    m_OwnTexCoords = texCoords;
    m_TexCoords = &m_OwnTexCoords;
  }

  // The node named by the current token, read as a child of this Separator whose parts go below
  // into; role, when given, receives what the node is to a Separator.
  bool ReadMember(long into, IvRole* role = nullptr);
  // Whether a node given segment is read in the Separator's own segment, as one of its children
  // (not below a part that has the carried attributes already, nor in a definition).
  bool Inline(long segment) const { return segment == m_Own; }
  // Whether such a child takes the materials and transforms carried to it (the top level sets them on
  // the model itself).
  bool Carries(long segment) const { return !m_Root && m_Carried && Inline(segment); }
  // A new part below into with what is carried to it; Dress sets that on a part made already.
  long Part(long into) {
    const long part = NewSegmentBelow(into);
    Dress(part);
    return part;
  }
  void Dress(long part);
  // A property defined elsewhere, set again for the children after it.
  void Carry(const IvProperty& p);

 private:
  // Reads a child made by the node names (on the caller's stack) and takes what its role gives;
  // false fails the Separator.
  template <class Node>
  bool ReadPart(Node& child, IvRole role, long into);
  // ReadMember's body; the Separator's own loop has an instance of its own (Hot), which the
  // compiler inlines there as it would not a shared one.
  template <bool Hot>
  bool ReadMemberHere(long into, IvRole* role);

  bool m_Root;
  long m_Own = -1;
  SharedFloats m_OwnPoints, m_OwnNormals, m_OwnTexCoords;
  const SharedFloats* m_Points = &m_OwnPoints;
  const SharedFloats* m_Normals = &m_OwnNormals;
  const SharedFloats* m_TexCoords = &m_OwnTexCoords;
  // While the Separator reads its children.
  IvCarried* m_Carried = nullptr;
};

int PointCount(const SharedFloats& p) {
  return p ? int(p->size() / 3) : 0;
}

// ---- geometry nodes ----

// Per-vertex arrays that follow the points through a split: a copy for every new point.
void CarryOver(Floats& values, int width, const std::vector<int>& source) {
  if (values.empty()) return;
  const size_t old = values.size();
  values.resize(old + source.size() * size_t(width));
  for (size_t k = 0; k < source.size(); ++k)
    for (int c = 0; c < width; ++c)
      values[old + k * size_t(width) + size_t(c)] = values[size_t(source[k]) * size_t(width) + size_t(c)];
}

// Index lists equal to the point indices split nothing: each point takes its own attribute (points
// no face uses keep zeros).
void PerPointAttribute(const std::vector<int>& faces, const Floats& attribute, int count, int width,
                       Floats& perVertex) {
  perVertex.assign(size_t(count) * size_t(width), 0.0f);
  for (size_t i = 0; i < faces.size();) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i) {
      const size_t at = size_t(faces[i]) * size_t(width);
      for (int t = 0; t < width; ++t) perVertex[at + size_t(t)] = attribute[at + size_t(t)];
    }
  }
}

// The points split so that each corner's attribute (tuples of width floats, addressed by the
// parallel index list) becomes its vertex's; carried arrays follow the new points.
void SplitByAttribute(Floats& points, std::vector<int>& faces, const Floats& attribute,
                      const std::vector<int>& index, int width, Floats& perVertex,
                      std::vector<std::pair<Floats*, int>> carried) {
  const int count = int(points.size() / 3);
  zv_io::CornerSplit split = zv_io::SplitCorners(count, faces, index.data());
  const size_t total = size_t(count) + split.source.size();
  perVertex.assign(total * size_t(width), 0.0f);
  for (size_t i = 0; i < faces.size();) {
    const int c = faces[i++];
    for (int k = 0; k < c; ++k, ++i)
      for (int t = 0; t < width; ++t)
        perVertex[size_t(split.faces[i]) * size_t(width) + size_t(t)] =
            attribute[size_t(index[i]) * size_t(width) + size_t(t)];
  }
  carried.emplace_back(&points, 3);
  for (auto& c : carried) CarryOver(*c.first, c.second, split.source);
  faces.swap(split.faces);
}

class IvIndexedFaceSet : public IvNode {
 public:
  IvIndexedFaceSet(IvReader& reader, bool strips) : IvNode(reader), m_Strips(strips) {}

  bool Read(long segment, IvSeparator* parent) override {
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("VertexProperty")) {
        IvVertexProperty property(r);
        if (!ReadChild(r, property, m_Segment, nullptr)) return false;
        m_Points = std::make_shared<Floats>(std::move(property.m_Points));
        m_Parameters = std::move(property.m_Parameters);
        m_Normals = std::make_shared<Floats>(std::move(property.m_Normals));
        m_Colors = std::move(property.m_Colors);
        m_MaterialBinding = property.m_MaterialBinding;
        m_NormalBinding = property.m_NormalBinding;
        return true;
      }
      // A field given again appends: a texture index list that stood for the faces so far takes
      // them first.
      if (r.Is("coordIndex")) {
        KeepTextureIndex();
        return ReadFaceIndexList(r, m_Faces, m_FaceCount, nullptr, &m_Dropped);
      }
      if (r.Is("textureCoordIndex")) {
        KeepTextureIndex();
        return ReadFaceIndexListLike(r, m_Faces, m_TextureIndex, m_TextureIsFaces);
      }
      if (r.Is("materialIndex")) return ReadAttributeIndex(m_MaterialBinding, m_MaterialIndex);
      if (r.Is("normalIndex")) return ReadAttributeIndex(m_NormalBinding, m_NormalIndex);
      return true;
    });
    if (!ok) return false;
    if (!m_Points || m_Points->empty()) m_Points = parent ? parent->Points() : nullptr;
    if (!m_Normals || m_Normals->empty()) m_Normals = parent ? parent->Normals() : nullptr;
    if (m_Parameters.empty() && parent && parent->TexCoords()) {
      m_Parameters = *parent->TexCoords();
      m_Inherited = true;
    }
    return Build();
  }

 private:
  // Per-face bindings read one index per face; the others an index list shaped like coordIndex, in
  // which a lone unbracketed -1 stands for coordIndex itself.
  bool ReadAttributeIndex(const std::string& binding, std::vector<int>& list) {
    if (binding == "PER_FACE_INDEXED") return ReadIndexValues(r, list);
    int lone = 0, unused = 0;
    if (!ReadFaceIndexList(r, list, unused, &lone)) return false;
    if (lone == -1) list = m_Faces;
    return true;
  }

  // A per-face index list: an index for every face, each addressing one of count items.
  bool CoversFaces(const std::vector<int>& list, int count) const {
    if (int64_t(list.size()) < m_FaceCount) return false;
    for (int f = 0; f < m_FaceCount; ++f)
      if (list[size_t(f)] < 0 || list[size_t(f)] >= count) return false;
    return true;
  }

  // An index list shaped like coordIndex, each index addressing one of count items. One equal to
  // coordIndex (already checked against the points) fits whenever there are no fewer items.
  bool FitsFaces(const std::vector<int>& list, int count, int pointCount) const {
    if (list.size() != m_Faces.size()) return false;
    if (count >= pointCount && (&list == &m_Faces || list == m_Faces)) return true;
    return ZFaceListValidator::CheckParallel(int(m_Faces.size()), m_Faces.data(), list.data(), count).ok;
  }

  void KeepTextureIndex() {
    if (m_TextureIsFaces) m_TextureIndex = m_Faces;
    m_TextureIsFaces = false;
  }
  // An empty texture index list stands for coordIndex.
  const std::vector<int>& TextureIndex() const { return m_TextureIndex.empty() ? m_Faces : m_TextureIndex; }

  // Per-face index lists number the file's faces: the entries of the empty faces left out go too.
  void DropEmptyFaces() {
    if (m_Dropped.empty()) return;
    r.emptyFaces += m_Dropped.size();
    for (std::vector<int>* list : {&m_NormalIndex, &m_MaterialIndex}) {
      const std::string& binding = list == &m_NormalIndex ? m_NormalBinding : m_MaterialBinding;
      if (binding != "PER_FACE_INDEXED") continue;
      for (auto f = m_Dropped.rbegin(); f != m_Dropped.rend(); ++f)
        if (size_t(*f) < list->size()) list->erase(list->begin() + *f);
    }
  }

  bool Build() {
    DropEmptyFaces();
    const int pointCount = PointCount(m_Points);
    const int length = int(m_Faces.size());
    if (m_Faces.empty()) return true;
    const ZFaceListResult check = ZFaceListValidator::Check(pointCount, length, m_Faces.data(), false);
    if (!check.ok) return false;
    m_FaceCount = check.faces;
    // Every array the file gave is checked against the face list before any is indexed.
    int parameterCount = int(m_Parameters.size() / 2);
    // Coordinates of a node before the set may have been meant for another set: ones that do not
    // fit are passed over rather than failing the file.
    if (parameterCount > 0 && !FitsFaces(TextureIndex(), parameterCount, pointCount)) {
      if (!m_Inherited) return false;
      r.Handler().ReportInputInformation("texture coordinates that do not fit a face set are left out");
      m_Parameters.clear();
      parameterCount = 0;
    }
    if (m_NormalBinding.empty()) m_NormalBinding = "PER_VERTEX_INDEXED";
    const int normalCount = m_Normals ? int(m_Normals->size() / 3) : 0;
    const bool normalsIndexed =
        normalCount > 0 && m_NormalBinding == "PER_VERTEX_INDEXED" && !m_NormalIndex.empty();
    const bool normalsPerFace = normalCount > 0 && m_NormalBinding == "PER_FACE_INDEXED";
    if (normalsIndexed && !FitsFaces(m_NormalIndex, normalCount, pointCount)) return false;
    if (normalsPerFace && !CoversFaces(m_NormalIndex, normalCount)) return false;
    const int colorCount = int(m_Colors.size() / 3);
    const bool colorsIndexed = colorCount > 0 && m_MaterialBinding == "PER_VERTEX_INDEXED";
    const bool colorsPerFace =
        colorCount > 0 && (m_MaterialBinding == "PER_FACE_INDEXED" || m_MaterialBinding == "PER_FACE");
    // Without an index list face f takes colour f.
    if (colorsPerFace && m_MaterialBinding == "PER_FACE") {
      m_MaterialIndex.resize(size_t(m_FaceCount));
      for (int f = 0; f < m_FaceCount; ++f) m_MaterialIndex[size_t(f)] = f;
    }
    if (colorsIndexed) {
      if (m_MaterialIndex.empty()) m_MaterialIndex = m_Faces;
      if (!FitsFaces(m_MaterialIndex, colorCount, pointCount)) return false;
    }
    if (colorsPerFace && !CoversFaces(m_MaterialIndex, colorCount)) return false;

    // The splits work on a copy, made at the first split: points shared with a Separator stay as
    // they are, and a face set that splits nothing passes them on uncopied.
    Floats copy;
    const Floats* points = m_Points.get();
    auto ownPoints = [&]() -> Floats& {
      if (points != &copy) {
        copy = *m_Points;
        points = &copy;
      }
      return copy;
    };
    Floats parameters, normals, colors;
    auto attribute = [&](const Floats& values, const std::vector<int>& index, int width, Floats& perVertex,
                         std::vector<std::pair<Floats*, int>> carried) {
      if (&index == &m_Faces || index == m_Faces)
        PerPointAttribute(m_Faces, values, int(points->size() / 3), width, perVertex);
      else
        SplitByAttribute(ownPoints(), m_Faces, values, index, width, perVertex, std::move(carried));
    };
    if (parameterCount > 0) attribute(m_Parameters, TextureIndex(), 2, parameters, {});
    if (normalsIndexed) {
      attribute(*m_Normals, m_NormalIndex, 3, normals, {{&parameters, 2}});
    } else if (normalsPerFace) {
      Floats& own = ownPoints();
      const zv_io::CornerSplit split = zv_io::SplitCorners(int(own.size() / 3), m_Faces, nullptr);
      CarryOver(own, 3, split.source);
      CarryOver(parameters, 2, split.source);
      m_Faces = split.faces;
    } else if (normalCount > 0 && m_NormalBinding == "PER_VERTEX") {
      normals = *m_Normals;
    }
    if (colorsIndexed)
      attribute(m_Colors, m_MaterialIndex, 3, colors, {{&parameters, 2}, {&normals, 3}});
    else if (colorCount > 0 && m_MaterialBinding == "PER_VERTEX")
      colors = m_Colors;

    const int count = int(points->size() / 3);
    // One colour for the whole shape: the binding's default.
    if (colorCount > 0 && colors.empty() && !colorsPerFace &&
        (m_MaterialBinding.empty() || m_MaterialBinding == "OVERALL"))
      for (int i = 0; i < count; ++i) colors.insert(colors.end(), m_Colors.begin(), m_Colors.begin() + 3);
    zv_io::TurnT(parameters.data(), parameters.size() / 2);
    // A textured face set without coordinates of its own takes the format's.
    if (parameters.empty() && !r.texture.empty())
      parameters = zv_io::DefaultTextureParameters(points->data(), count, m_Faces.data(), m_Faces.size());
    zv_detail::ZOpenKey open(m_Segment);
    ZC_Set_Visibility("lines=on");
    // Arrays made here go to the shell without a copy; points shared with a Separator are copied.
    long shell;
    if (m_Strips)
      shell = ZC_Insert_Shell_By_Tristrips(count, points->data(), length, m_Faces.data(), 0, nullptr);
    else if (points == &copy)
      shell = ZC_Insert_Shell(std::move(copy), std::move(m_Faces));
    else
      shell = ZC_Insert_Shell(count, points->data(), length, m_Faces.data());
    if (shell == -1) return false;
    if (parameters.size() == size_t(count) * 2)
      ZC_MSet_Vertex_Parameters(shell, 2, std::move(parameters));
    else if (!parameters.empty())
      ZC_MSet_Vertex_Parameters(shell, 0, count, 2, parameters.data());
    if (normals.size() == size_t(count) * 3)
      ZC_MSet_Vertex_Normals(shell, std::move(normals));
    else if (!normals.empty())
      ZC_MSet_Vertex_Normals(shell, 0, std::min(count, int(normals.size() / 3)), normals.data());
    if (normalsPerFace) {
      ZC_Open_Geometry(shell);
      for (int f = 0; f < m_FaceCount; ++f) {
        const float* n = m_Normals->data() + size_t(m_NormalIndex[size_t(f)]) * 3;
        ZC_Open_Face(f);
        ZC_Set_Normal(n[0], n[1], n[2]);
        ZC_Close_Face();
      }
      ZC_Close_Geometry();
    }
    if (!colors.empty())
      ZC_MSet_Vertex_Colors_By_Value(shell, "faces, edges, vertex", 0, "RGB",
                                     std::min(count, int(colors.size() / 3)), colors.data());
    if (colorsPerFace) {
      // By value on the shell's faces.
      Floats faceColors(size_t(m_FaceCount) * 3);
      for (int f = 0; f < m_FaceCount; ++f)
        std::copy_n(&m_Colors[size_t(m_MaterialIndex[size_t(f)]) * 3], 3, &faceColors[size_t(f) * 3]);
      ZC_MSet_Face_Colors_By_Value(shell, "faces", 0, "RGB", m_FaceCount, faceColors.data());
    }
    return true;
  }

  bool m_Strips;
  SharedFloats m_Points, m_Normals;
  Floats m_Parameters, m_Colors;
  std::vector<int> m_Faces, m_TextureIndex, m_NormalIndex, m_MaterialIndex;
  // The numbers of the empty faces left out of coordIndex.
  std::vector<int> m_Dropped;
  bool m_TextureIsFaces = false;  // m_TextureIndex left empty for a list equal to m_Faces
  bool m_Inherited = false;       // m_Parameters from a TextureCoordinate2 before the set
  int m_FaceCount = 0;
  std::string m_MaterialBinding, m_NormalBinding;
};

class IvIndexedLineSet : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    SharedFloats points;
    std::vector<int> lines;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("coord") || r.Is("color")) {
        return IvReadNextNode(r, m_Segment, r.Is("coord") ? &points : nullptr);
      }
      if (r.Is("VertexProperty")) {
        Floats own;
        if (!ReadVertexPoints(r, m_Segment, own)) return false;
        points = std::make_shared<Floats>(std::move(own));
        return true;
      }
      int unused = 0;
      if (r.Is("coordIndex")) return ReadFaceIndexList(r, lines, unused);
      return true;
    });
    if (!ok) return false;
    if (!points || points->empty()) points = parent ? parent->Points() : nullptr;
    if (!points || lines.empty()) return true;
    if (!ZFaceListValidator::Check(PointCount(points), int(lines.size()), lines.data(), false).ok)
      return false;
    zv_detail::ZOpenKey open(m_Segment);
    std::vector<float> line;
    for (size_t i = 0; i < lines.size();) {
      const int c = lines[i++];
      line.clear();
      for (int k = 0; k < c; ++k, ++i)
        line.insert(line.end(), &(*points)[size_t(lines[i]) * 3], &(*points)[size_t(lines[i]) * 3] + 3);
      ZC_Insert_Polyline(c, line.data());
    }
    return true;
  }
};

// A shell of faces over points (and normals, when they fit: a single one bound overall, say, is left
// out) in segment; false, with the reason noted, when the faces do not fit the points.
bool BuildShell(IvReader& r, long segment, const Floats& points, const std::vector<int>& faces,
                const Floats* normalList) {
  const int pointCount = int(points.size() / 3);
  const ZFaceListResult check = ZFaceListValidator::Check(pointCount, int(faces.size()), faces.data(), false);
  const int normalCount = normalList ? int(normalList->size() / 3) : 0;
  const bool normals =
      normalCount > 0 &&
      ZFaceListValidator::CheckParallel(int(faces.size()), faces.data(), faces.data(), normalCount).ok;
  if (!check.ok) {
    r.Note("a FaceSet's faces do not fit the points", false);
    return false;
  }
  // Textured, the faces take the format's coordinates.
  const std::vector<float> parameters =
      r.texture.empty() ? std::vector<float>()
                        : zv_io::DefaultTextureParameters(points.data(), pointCount, faces.data(), faces.size());
  const bool textured = !parameters.empty();
  zv_detail::ZOpenKey open(segment);
  ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
      pointCount, points.data(), int(faces.size()), faces.data(), normals ? normalCount : 0,
      normals ? normalList->data() : nullptr, normals ? faces.data() : nullptr, 0, nullptr, nullptr, 0, nullptr,
      nullptr, textured ? pointCount : 0, textured ? parameters.data() : nullptr, textured ? faces.data() : nullptr,
      textured ? 2 : 0, 0.0f);
  return true;
}

// Its faces are a shell over the points current where it is read (or its own), built at once.
class IvFaceSet : public IvNode {
 public:
  using IvNode::IvNode;
  // Counts that do not fit are read to the end of the node, which then builds nothing and goes on.
  bool Read(long segment, IvSeparator* parent) override {
    bool refused = false;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, m_Points);
      if (!r.Is("numVertices")) return true;
      std::vector<int> counts;
      if (!ReadIndexValues(r, counts)) return false;
      if (!AppendVertexCounts(r, counts, m_Faces, m_FaceCount)) refused = true;
      return true;
    });
    if (!ok) return false;
    if (refused || m_Faces.empty()) return true;
    // Points of its own (a vertexProperty) are for its faces alone, without the current normals.
    if (!m_Points.empty()) return BuildShell(r, m_Segment, m_Points, m_Faces, nullptr);
    // Without points there is nothing to build.
    if (!parent || !parent->Points() || parent->Points()->empty()) return true;
    return BuildShell(r, m_Segment, *parent->Points(), m_Faces, parent->Normals().get());
  }

 private:
  std::vector<int> m_Faces;
  int m_FaceCount = 0;
  Floats m_Points;
};

// Polylines through consecutive points, as many as each count says: over points of its own (a
// vertexProperty) or the current ones. Counts below 1 draw nothing; counts beyond the points fail.
class IvLineSet : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    std::vector<int> counts;
    Floats own;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, own);
      return !r.Is("numVertices") || ReadIndexValues(r, counts);
    });
    if (!ok) return false;
    const Floats* points = !own.empty() ? &own : parent && parent->Points() ? parent->Points().get() : nullptr;
    if (!points || points->empty()) return true;
    uint64_t total = 0;
    for (const int c : counts) total += uint64_t(std::max(c, 0));
    if (total > points->size() / 3) return false;
    zv_detail::ZOpenKey open(m_Segment);
    const float* at = points->data();
    for (const int c : counts) {
      if (c < 1) continue;
      ZC_Insert_Polyline(c, at);
      at += size_t(c) * 3;
    }
    return true;
  }
};

class IvQuadMesh : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    Floats points;
    int rows = 0, columns = 0, start = 0;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("VertexProperty")) return ReadVertexPoints(r, m_Segment, points);
      if (r.Is("startIndex")) return r.ReadInt(start);
      if (r.Is("verticesPerColumn")) return r.ReadInt(rows);
      if (r.Is("verticesPerRow")) return r.ReadInt(columns);
      return true;
    });
    if (!ok) return false;
    // Points of its own (a vertexProperty), else the current ones.
    const Floats* mesh = !points.empty() ? &points : parent && parent->Points() ? parent->Points().get() : nullptr;
    if (!mesh || mesh->empty()) return true;
    if (rows < 0 || columns < 0 || int64_t(rows) * columns > int64_t(mesh->size() / 3)) return false;
    if (rows == 0 || columns == 0) return true;
    zv_detail::ZOpenKey open(m_Segment);
    ZC_Insert_Mesh(rows, columns, mesh->data());
    return true;
  }
};

// Each string is a line, the lines stacked downwards by the font's size times the spacing: in the
// scene for a Text3, on the screen for a Text2. The spacing parts lines only, not letters.
class IvText : public IvNode {
 public:
  IvText(IvReader& reader, bool solid) : IvNode(reader), m_Solid(solid) {}
  bool Read(long segment, IvSeparator* parent) override;

 private:
  // One string (quoted, or a single word), or a list of them.
  bool ReadStrings(zv_io::TextLines& lines) {
    lines.Clear();
    std::string line;
    if (r.NextIsQuote()) {
      if (!r.ReadQuotedString(line, kMaxLine)) return false;
      lines.Add(std::move(line));
      return true;
    }
    if (!r.ReadToken()) return false;
    if (!r.Is("[")) {
      lines.Add(std::string(r.Token()));
      return true;
    }
    for (;;) {
      if (r.NextIsQuote()) {
        if (!r.ReadQuotedString(line, kMaxLine)) return false;
        lines.Add(std::move(line));
        continue;
      }
      if (!r.ReadToken()) return false;
      if (r.Is("]")) return true;
      lines.Add(std::string(r.Token()));
    }
  }

  // The longest text the graphics system gives back whole.
  static constexpr size_t kMaxLine = 4095;
  bool m_Solid;
};

class IvCube : public IvNode {
 public:
  using IvNode::IvNode;
  [[gnu::hot]] bool Read(long segment, IvSeparator*) override {
    float size[3] = {2, 2, 2};
    const bool ok = ReadFields(segment, [&] {
      const int axis = r.Is("width") ? 0 : r.Is("height") ? 1 : r.Is("depth") ? 2 : -1;
      return axis < 0 || r.ReadFloat(size[axis]);
    });
    if (!ok) return false;
    zv_detail::ZOpenKey open(m_Segment);
    zv_detail::InsertSceneSolid({zv_detail::SceneSolid::kBox, {size[0], size[1], size[2]}},
                                !r.texture.empty());
    return true;
  }
};

class IvSphere : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    float radius = 1.0f;
    if (!ReadFields(segment, [&] { return !r.Is("radius") || r.ReadFloat(radius); })) return false;
    zv_detail::ZOpenKey open(m_Segment);
    zv_detail::InsertSceneSolid({zv_detail::SceneSolid::kSphere, {radius, 0, 0}}, !r.texture.empty());
    return true;
  }
};

// Cylinder (field "radius") and Cone ("bottomRadius"), both with "height", centred on the origin
// along y.
class IvRound : public IvNode {
 public:
  IvRound(IvReader& reader, bool cone) : IvNode(reader), m_Cone(cone) {}
  bool Read(long segment, IvSeparator*) override {
    float radius = 1.0f, height = 2.0f;
    const bool ok = ReadFields(segment, [&] {
      if (r.IsText(m_Cone ? "bottomRadius" : "radius")) return r.ReadFloat(radius);
      if (r.Is("height")) return r.ReadFloat(height);
      return true;
    });
    if (!ok) return false;
    zv_detail::ZOpenKey open(m_Segment);
    zv_detail::InsertSceneSolid(
        {m_Cone ? zv_detail::SceneSolid::kCone : zv_detail::SceneSolid::kCylinder, {radius, height, 0}},
        !r.texture.empty());
    return true;
  }

 private:
  bool m_Cone;
};

// ---- grouping nodes and definitions ----

// What the Material and transform nodes of a Separator have set so far, set again on each later
// child. The transforms are kept as one matrix. The usual materials (finite diffuse colours) are kept
// as values and set directly; any other moves the colour to this depth's scratch segment (reset
// there at the first, as the values would be), whose setting is then copied by text, shown again
// only after a change.
class IvCarried {
 public:
  explicit IvCarried(IvReader& reader) : r(reader) {}

  // Each node kind is also kept for its name when a DEF is reading it.
  void Add(const IvMaterial& material) {
    AddMaterial(material.Fields());
    if (IvProperty* p = Record(IvProperty::kMaterial)) p->material = material.Fields();
  }
  void AddMaterial(const std::vector<IvColorField>& fields) {
    if (m_KeepsLeft) m_LeftMaterial.insert(m_LeftMaterial.end(), fields.begin(), fields.end());
    if (m_Color != kScratch && IvMaterial::DiffuseOnly(fields)) {
      m_Color = kValue;
      if (const float* v = IvMaterial::LastDiffuse(fields)) {
        std::copy(v, v + 3, m_Diffuse);
        m_HasDiffuse = true;
      }
      return;
    }
    zv_detail::ZOpenKey open(Scratch());
    if (m_Color != kScratch) {
      // Colours no Material sets are left to the ones around (the file's default material).
      ZC_UnSet_Color();
      if (m_HasDiffuse) ZC_Set_Color_By_Value("geometry", "RGB", m_Diffuse[0], m_Diffuse[1], m_Diffuse[2]);
      m_Color = kScratch;
      m_ColorText.assign(4096, 0);
    }
    IvMaterial::Apply(fields);
    m_ColorShown = false;
  }

  // The node's matrix goes in front: it moves the geometry after it before the nodes read earlier do.
  void Add(const IvTransformNode& transform) {
    float own[16];
    if (transform.Applies())
      transform.Matrix(own);
    else
      ZC_Compute_Identity_Matrix(own);
    AddMatrix(own);
    if (IvProperty* p = Record(IvProperty::kTransform)) std::copy(own, own + 16, p->matrix);
  }
  void AddMatrix(const float* own) {
    if (!m_HasMatrix) {
      ZC_Compute_Identity_Matrix(m_Matrix);
      m_HasMatrix = true;
    }
    float product[16];
    ZC_Compute_Matrix_Product(own, m_Matrix, product);
    if (Finite(product, 16)) std::copy(product, product + 16, m_Matrix);
  }
  // A property defined elsewhere, set again here.
  void Add(const IvProperty& p) {
    if (p.kind == IvProperty::kMaterial) AddMaterial(p.material);
    if (p.kind == IvProperty::kTransform) AddMatrix(p.matrix);
    if (p.kind == IvProperty::kFont) InheritFont(&p.font);
  }

  // Texts take the font themselves (Font()): it goes into their text segment, which no other child has.
  void Add(const IvFont& font) {
    InheritFont(font.Font());
    if (!font.Font()) return;
    if (IvProperty* p = Record(IvProperty::kFont)) p->font = *font.Font();
  }
  void InheritFont(const IvFontValues* font) {
    if (!font) return;
    m_Font = *font;
    m_HasFont = true;
  }
  const IvFontValues* Font() const { return m_HasFont ? &m_Font : nullptr; }

  void Add(const IvDrawStyle& style) {
    if (style.Visibility()) m_Visibility = style.Visibility();
  }

  // Keeps the materials added from here on, for Left.
  void KeepLeft() { m_KeepsLeft = true; }
  // The transforms and materials added, as properties to carry on after a Group.
  void Left(std::vector<IvProperty>& out) const {
    if (m_HasMatrix) {
      out.emplace_back();
      out.back().kind = IvProperty::kTransform;
      std::copy(m_Matrix, m_Matrix + 16, out.back().matrix);
    }
    if (!m_LeftMaterial.empty()) {
      out.emplace_back();
      out.back().kind = IvProperty::kMaterial;
      out.back().material = m_LeftMaterial;
    }
  }

  [[gnu::hot]] void SetOn(long part) {
    if (m_Visibility) {
      zv_detail::ZOpenKey open(part);
      ZC_Set_Visibility(m_Visibility);
    }
    if (m_Color == kUnset && !m_HasMatrix) return;
    if (m_Color == kScratch && !m_ColorShown) {
      zv_detail::ZOpenKey open(m_Scratch);
      // Values the graphics system refused may leave it without any colour.
      m_ColorText[0] = 0;
      if (ZC_Show_Existence("color") > 0) ZC_Show_Color(m_ColorText.data());
      m_ColorShown = true;
    }
    zv_detail::ZOpenKey open(part);
    if (m_Color == kValue) {
      if (m_HasDiffuse) ZC_Set_Color_By_Value("geometry", "RGB", m_Diffuse[0], m_Diffuse[1], m_Diffuse[2]);
    } else if (m_Color == kScratch && m_ColorText[0]) {
      ZC_Set_Color(m_ColorText.data());
    }
    if (m_HasMatrix) ZC_Set_Modelling_Matrix(m_Matrix);
  }

 private:
  long Scratch() {
    if (m_Scratch == -1) m_Scratch = r.Scratch();
    return m_Scratch;
  }
  // The definition being read, once: its node is the one just added.
  IvProperty* Record(IvProperty::Kind kind) {
    IvProperty* p = r.recording;
    r.recording = nullptr;
    if (p) p->kind = kind;
    return p;
  }

  enum State { kUnset, kValue, kScratch };
  IvReader& r;
  long m_Scratch = -1;
  State m_Color = kUnset;
  bool m_HasDiffuse = false, m_ColorShown = false, m_HasMatrix = false, m_HasFont = false, m_KeepsLeft = false;
  float m_Diffuse[3] = {0, 0, 0};
  std::vector<IvColorField> m_LeftMaterial;
  const char* m_Visibility = nullptr;
  float m_Matrix[16];
  IvFontValues m_Font;
  // The scratch segment's colour as text, made only when one goes there.
  std::vector<char> m_ColorText;
};

// Group and Collision separate nothing: read in a Separator's segment their children are the
// Separator's own, reading its state and changing it for the nodes after the Group. Elsewhere (in a
// definition, below a Switch, in a Shape) their children share a scope of their own over the state
// around them, which they leave as it was; a named Group still hands its transforms and materials to
// the nodes after it and after each use (IvDef, IvUse).
class IvGroup : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    const bool shared = parent && parent->Inline(segment);
    std::vector<IvProperty>* leaving = r.leaving;
    r.leaving = nullptr;
    IvSeparator scope(r);
    IvCarried carried(r);
    if (leaving) carried.KeepLeft();
    if (!shared) scope.Begin(segment, parent, &carried);
    IvSeparator& state = shared ? *parent : scope;
    const bool ok = ReadFields(segment, [&] {
      if (r.Is("bboxCenter") || r.Is("bboxSize")) {
        float unused[3];
        return r.ReadFloats(unused, 3);
      }
      return state.ReadMember(m_Segment);
    });
    if (!shared) scope.End();
    if (ok && leaving && !shared) carried.Left(*leaving);
    return ok;
  }
};

class IvSwitch : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken() || !r.ReadToken()) return false;
    int chosen = -1;
    bool pending = !r.Is("whichChild");
    if (!pending && !r.ReadInt(chosen)) return false;
    std::vector<long> children;
    for (;;) {
      if (!pending && !r.ReadToken()) return false;
      pending = false;
      if (r.Is("}")) break;
      // Each child in its own segment below the Switch's, so that the choice reaches its geometry
      // and the attributes around the Switch still apply.
      long own = -1;
      {
        zv_detail::ZOpenKey open(segment);
        own = ZC_Open_Segment(Z_FORMAT_TEXT("%ld_%d", segment, int(children.size())).text());
        ZC_Set_Visibility("everything = off");
        ZC_Close_Segment();
      }
      children.push_back(own);
      // Points or normals of a chosen child become current for the nodes after the Switch; the
      // other children see the state and change nothing.
      const int index = int(children.size()) - 1;
      const IvRole role = IvRoleOf(r.Token());
      const bool data = parent && (chosen == -3 || chosen == index) &&
                        (role == IvRole::kPoints || role == IvRole::kNormals);
      if (!(data ? parent->ReadMember(own) : IvReadNamed(r, r.Token(), own, parent))) return false;
    }
    for (size_t i = 0; i < children.size(); ++i)
      if (chosen == -3 || (chosen >= 0 && size_t(chosen) == i)) {
        zv_detail::ZOpenKey open(children[i]);
        ZC_Set_Visibility("everything = on");
      }
    return true;
  }
};

class IvLOD : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    bool first = true;
    return ReadFields(segment, [&] {
      if (r.Is("center")) {
        float unused[3];
        return r.ReadFloats(unused, 3);
      }
      if (r.Is("range")) {
        for (;;) {
          if (!r.ReadToken()) return false;
          if (r.Is("]")) return true;
        }
      }
      if (!r.Is("level") || !first) return true;
      if (!r.ReadToken()) return false;
      for (;;) {
        if (!r.ReadToken()) return false;
        if (r.Is("]")) return true;
        if (!IvReadNamed(r, r.Token(), m_Segment, parent)) return false;
        first = false;
      }
    });
  }
};

// Shape (own segment, fields appearance and geometry) and Appearance (the given segment, fields
// material and texture): each field is followed by one node.
class IvShape : public IvNode {
 public:
  IvShape(IvReader& reader, bool appearance) : IvNode(reader), m_Appearance(appearance) {}
  bool Read(long segment, IvSeparator*) override {
    const long own = m_Appearance ? segment : NewSegmentBelow(segment);
    // A Shape's texture is its own; an Appearance's is its Shape's.
    const std::string texture = r.texture;
    const bool ok = ReadFields(own, [&] {
      const bool field =
          m_Appearance ? r.Is("material") || r.Is("texture") : r.Is("appearance") || r.Is("geometry");
      return !field || IvReadNextNode(r, m_Segment);
    });
    if (!m_Appearance) r.texture = texture;
    return ok;
  }

 private:
  bool m_Appearance;
};

class IvChildren : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator*) override {
    m_Segment = segment;
    bool list = false;
    for (;;) {
      if (!r.ReadToken()) return false;
      if (r.Is("[")) {
        list = true;
        continue;
      }
      if (r.Is("]")) return true;
      if (!IvReadNamed(r, r.Token(), segment, nullptr)) return false;
      if (!list) return true;
    }
  }
};

// "?Include Library/IV/Def/" and the name as one quoted component; false when it cannot be quoted.
bool DefinitionPath(const std::string& name, std::string& path) {
  std::string quoted;
  if (!ZSegmentPathGuard::QuoteName(name, quoted)) return false;
  path = kDefinitions + quoted;
  return true;
}

void IncludeAndStyle(long segment, const std::string& path) {
  zv_detail::ZOpenKey open(segment);
  ZC_Include_Segment(path.c_str());
  ZC_Style_Segment(path.c_str());
}

// Geometry that takes the current points (when it has none of its own).
bool DrawsCurrentPoints(std::string_view t) {
  return t == "IndexedFaceSet" || t == "IndexedTriangleStripSet" || t == "IndexedLineSet" || t == "FaceSet" ||
         t == "LineSet" || t == "QuadMesh";
}

// A defined property set on its definition too, for a use that includes it where nothing carries.
void SetOnDefinition(long definition, const IvProperty& p) {
  zv_detail::ZOpenKey open(definition);
  if (p.kind == IvProperty::kMaterial) IvMaterial::Apply(p.material);
  if (p.kind == IvProperty::kTransform) ZC_Set_Modelling_Matrix(p.matrix);
  if (p.kind == IvProperty::kFont) SetFont(p.font);
}

class IvDef : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    const std::string name(r.Token());
    std::string path;
    if (!DefinitionPath(name, path)) return false;
    if (ZC_QShow_Existence(path.c_str(), "self") > 0) {
      std::string renamed;
      if (!DefinitionPath(name + std::to_string(g_RenameCounter++), renamed)) return false;
      ZC_Rename_Segment(path.c_str(), renamed.c_str());
    }
    const long definition = ZC_Create_Segment(path.c_str());
    if (!r.ReadToken() || r.Is("]")) return false;
    r.pointDefs.erase(name);
    r.normalDefs.erase(name);
    r.texCoordDefs.erase(name);
    r.propertyDefs.erase(name);
    r.groupDefs.erase(name);
    // Points, normals and texture coordinates become current where they are defined, and are kept for a later USE; so
    // are the properties a Separator carries. Anything else is built into the definition, which
    // is shared by its uses: it is shown here, in a part with the state carried to here.
    const IvRole role = IvRoleOf(r.Token());
    const bool data = role == IvRole::kPoints || role == IvRole::kNormals || role == IvRole::kTexCoords;
    const bool carries = parent && parent->Carries(segment);
    const bool property =
        carries && (role == IvRole::kMaterial || role == IvRole::kTransform || role == IvRole::kFont);
    r.shapeDefs.erase(name);
    if (parent && DrawsCurrentPoints(r.Token()))
      r.shapeDefs[name] = {r.Offset() - r.Token().size(), parent->Points()};
    if (!property) IncludeAndStyle(carries && !data ? parent->Part(segment) : segment, path);
    r.defining.insert(definition);
    const std::string texture = r.texture;
    bool ok;
    if (parent && data) {
      ok = parent->ReadMember(definition);
      if (ok && role == IvRole::kPoints) r.pointDefs[name] = parent->Points();
      if (ok && role == IvRole::kNormals) r.normalDefs[name] = parent->Normals();
      if (ok && role == IvRole::kTexCoords) r.texCoordDefs[name] = parent->TexCoords();
    } else if (property) {
      IvProperty defined;
      r.recording = &defined;
      ok = parent->ReadMember(definition);
      r.recording = nullptr;
      if (defined.kind != IvProperty::kNone) {
        SetOnDefinition(definition, defined);
        r.propertyDefs[name] = std::move(defined);
      }
    } else {
      SharedFloats points;
      // A named Group, built once in its definition, still passes its transforms and materials on.
      std::vector<IvProperty> left;
      if (carries && (r.Is("Group") || r.Is("Collision"))) r.leaving = &left;
      ok = IvReadNamed(r, r.Token(), definition, parent, role == IvRole::kPoints ? &points : nullptr);
      r.leaving = nullptr;
      if (ok && points) r.pointDefs[name] = points;
      if (ok && !left.empty()) {
        for (const IvProperty& p : left) parent->Carry(p);
        r.groupDefs[name] = std::move(left);
      }
    }
    r.defining.erase(definition);
    if (ok && r.texture != texture)
      r.textureDefs[name] = r.texture;
    else
      r.textureDefs.erase(name);
    return ok;
  }
};

class IvUse : public IvNode {
 public:
  using IvNode::IvNode;
  bool Read(long segment, IvSeparator* parent) override {
    m_Segment = segment;
    if (!r.ReadToken()) return false;
    const std::string name(r.Token());
    // Defined points or normals become current again.
    if (parent) {
      if (auto p = r.pointDefs.find(name); p != r.pointDefs.end()) {
        parent->TakePoints(p->second);
        return true;
      }
      if (auto n = r.normalDefs.find(name); n != r.normalDefs.end()) {
        parent->TakeNormals(n->second);
        return true;
      }
      if (auto t = r.texCoordDefs.find(name); t != r.texCoordDefs.end()) {
        parent->TakeTexCoords(t->second);
        return true;
      }
    }
    const bool carries = parent && parent->Carries(segment);
    if (carries)
      if (auto p = r.propertyDefs.find(name); p != r.propertyDefs.end()) {
        parent->Carry(p->second);
        return true;
      }
    // Geometry over other points than its definition's is read again, over these, while the bytes read
    // again stay within a few times the file's.
    if (parent)
      if (auto d = r.shapeDefs.find(name); d != r.shapeDefs.end() && d->second.points != parent->Points()) {
        if (r.readAgain <= 4 * r.FileSize() + kMaxReserve)
          return ReadAgain(d->second.at, carries ? parent->Part(segment) : segment, parent);
        r.shapeDefs.erase(d);
        r.Handler().ReportInputInformation(
            ("USE " + name + " and later uses show their definition as it was built: too many to build anew").c_str());
      }
    std::string path;
    if (!DefinitionPath(name, path)) return false;
    if (ZC_QShow_Existence(path.c_str(), "self") > 0) {
      const long key = ZC_Create_Segment(path.c_str());
      if (r.defining.count(key)) {
        r.Handler().ReportInputInformation(
            ("USE " + name + " inside its own definition skipped: it would include itself").c_str());
        return true;
      }
    }
    // Shown in a part of its own, with the state carried to here.
    IncludeAndStyle(carries ? parent->Part(segment) : segment, path);
    if (const auto t = r.textureDefs.find(name); t != r.textureDefs.end()) r.texture = t->second;
    if (carries)
      if (const auto g = r.groupDefs.find(name); g != r.groupDefs.end())
        for (const IvProperty& p : g->second) parent->Carry(p);
    return true;
  }

 private:
  // The node that starts at byte at of the file, read again into segment over the state here.
  bool ReadAgain(uint64_t at, long segment, IvSeparator* parent) {
    IvReader again(r.Handler(), r.Path());
    again.root = r.root;
    again.depth = r.depth;
    if (!again.Open() || !again.SeekTo(at) || !again.ReadToken() ||
        !IvReadNamed(again, again.Token(), segment, parent)) {
      r.Note("a USE cannot read its definition again", false);
      return false;
    }
    r.readAgain += again.Offset() - at;
    return true;
  }
};

template <class Node>
struct As {
  using Type = Node;
};

bool IsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// A name against a literal of a length known when compiled.
template <size_t N>
bool IsName(std::string_view t, const char (&name)[N]) {
  return t.size() == N - 1 && std::memcmp(t.data(), name, N - 1) == 0;
}

// Calls visit(As<Node>(), role, arguments...) with the reader class of the node named t, its role in
// a Separator and its further constructor arguments, so that callers make the node on their stack.
// Names are told apart by their length first, then a few fixed compares. Unknown names skip their
// body; "def" and "use" in any case are read where the Separator is, though only the exact names
// define.
template <class Visit>
auto IvVisitKind(std::string_view t, Visit visit) {
  using R = IvRole;
  switch (t.size()) {
    case 3:
      if (IsName(t, "DEF")) return visit(As<IvDef>(), R::kInline);
      if (IsName(t, "USE")) return visit(As<IvUse>(), R::kInline);
      if (IsName(t, "LOD")) return visit(As<IvLOD>(), R::kChild);
      break;
    case 4:
      if (IsName(t, "Cube")) return visit(As<IvCube>(), R::kChild);
      if (IsName(t, "Cone")) return visit(As<IvRound>(), R::kChild, true);
      if (IsName(t, "Font")) return visit(As<IvFont>(), R::kFont);
      break;
    case 5:
      if (IsName(t, "Group")) return visit(As<IvGroup>(), R::kInline);
      if (IsName(t, "Shape")) return visit(As<IvShape>(), R::kChild, false);
      if (IsName(t, "Color")) return visit(As<IvDataList>(), R::kChild, kColorField, 3);
      if (IsName(t, "Scale")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "Text2")) return visit(As<IvText>(), R::kChild, false);
      if (IsName(t, "Text3")) return visit(As<IvText>(), R::kChild, true);
      break;
    case 6:
      if (IsName(t, "Switch")) return visit(As<IvSwitch>(), R::kChild);
      if (IsName(t, "Normal")) return visit(As<IvDataList>(), R::kNormals, kVectorField, 3);
      if (IsName(t, "Sphere")) return visit(As<IvSphere>(), R::kChild);
      if (IsName(t, "vertex")) return visit(As<IvCoordinate3>(), R::kChild);
      break;
    case 7:
      if (IsName(t, "FaceSet")) return visit(As<IvFaceSet>(), R::kChild);
      if (IsName(t, "LineSet")) return visit(As<IvLineSet>(), R::kChild);
      if (IsName(t, "IVDummy")) return visit(As<IvSkipNode>(), R::kInline);
      break;
    case 8:
      if (IsName(t, "Material")) return visit(As<IvMaterial>(), R::kMaterial);
      if (IsName(t, "Rotation")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "children")) return visit(As<IvChildren>(), R::kChild);
      if (IsName(t, "Cylinder")) return visit(As<IvRound>(), R::kChild, false);
      if (IsName(t, "Texture2")) return visit(As<IvTexture2>(), R::kChild);
      if (IsName(t, "QuadMesh")) return visit(As<IvQuadMesh>(), R::kChild);
      break;
    case 9:
      if (IsName(t, "Separator")) return visit(As<IvSeparator>(), R::kChild);
      if (IsName(t, "Transform")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "Collision")) return visit(As<IvGroup>(), R::kInline);
      if (IsName(t, "BaseColor")) return visit(As<IvMaterial>(), R::kMaterial);
      if (IsName(t, "DrawStyle")) return visit(As<IvDrawStyle>(), R::kMaterial);
      break;
    case 10:
      if (IsName(t, "Appearance")) return visit(As<IvShape>(), R::kChild, true);
      if (IsName(t, "ShapeHints")) return visit(As<IvShapeHints>(), R::kChild);
      break;
    case 11:
      if (IsName(t, "Coordinate3")) return visit(As<IvCoordinate3>(), R::kPoints);
      if (IsName(t, "Translation")) return visit(As<IvTransform>(), R::kTransform);
      if (IsName(t, "RotationXYZ")) return visit(As<IvRotationXYZ>(), R::kTransform);
      break;
    case 12:
      if (IsName(t, "PixelTexture")) return visit(As<IvTexture2>(), R::kChild);
      if (IsName(t, "ImageTexture")) return visit(As<IvImageTexture>(), R::kChild);
      break;
    case 14:
      if (IsName(t, "IndexedFaceSet")) return visit(As<IvIndexedFaceSet>(), R::kChild, false);
      if (IsName(t, "IndexedLineSet")) return visit(As<IvIndexedLineSet>(), R::kChild);
      if (IsName(t, "VertexProperty")) return visit(As<IvVertexProperty>(), R::kPoints);
      break;
    case 15:
      if (IsName(t, "MatrixTransform")) return visit(As<IvMatrixTransform>(), R::kTransform);
      break;
    case 18:
      if (IsName(t, "TextureCoordinate2")) return visit(As<IvDataList>(), R::kTexCoords, kPointField, 2);
      break;
    case 23:
      if (IsName(t, "IndexedTriangleStripSet")) return visit(As<IvIndexedFaceSet>(), R::kChild, true);
      break;
    case 24:
      if (IsName(t, "TextureCoordinateBinding")) return visit(As<IvTextureCoordinateBinding>(), R::kChild);
      break;
  }
  return visit(As<IvSkipNode>(), IsNoCase(t, "DEF") || IsNoCase(t, "USE") ? R::kInline : R::kChild);
}

IvRole IvRoleOf(std::string_view name) {
  return IvVisitKind(name, [](auto, IvRole role, auto...) { return role; });
}

template <class Node>
void CountRead(IvReader& r) {
  if constexpr (std::is_same_v<Node, IvCube> || std::is_same_v<Node, IvSphere> || std::is_same_v<Node, IvRound> ||
                std::is_same_v<Node, IvIndexedFaceSet> || std::is_same_v<Node, IvIndexedLineSet> ||
                std::is_same_v<Node, IvFaceSet> || std::is_same_v<Node, IvLineSet> ||
                std::is_same_v<Node, IvQuadMesh> || std::is_same_v<Node, IvText>)
    ++r.supported;
}

bool IvReadNamed(IvReader& r, std::string_view name, long segment, IvSeparator* parent, SharedFloats* points) {
  const IvNodeName named(r);
  return IvVisitKind(name, [&](auto as, IvRole, auto... args) {
    using Node = typename decltype(as)::Type;
    CountRead<Node>(r);
    Node node(r, args...);
    if (!ReadChild(r, node, segment, parent)) {
      named.NoteFailure(r);
      return false;
    }
    if constexpr (std::is_same_v<Node, IvCoordinate3>)
      if (points) *points = std::make_shared<Floats>(std::move(node.m_Points));
    return true;
  });
}

template <class Node>
[[gnu::hot, gnu::always_inline]] inline bool IvSeparator::ReadPart(Node& child, IvRole role, long into) {
  // A data node that merely failed to parse leaves the Separator going, as it always has.
  if constexpr (std::is_same_v<Node, IvCoordinate3> || std::is_same_v<Node, IvVertexProperty>) {
    if (role == IvRole::kPoints) {
      const bool read = ReadChild(r, child, into, nullptr);
      m_OwnPoints = std::make_shared<Floats>(read ? std::move(child.m_Points) : Floats());
      m_Points = &m_OwnPoints;
      return read || !r.Bad();
    }
  }
  if constexpr (std::is_same_v<Node, IvDataList>) {
    if (role == IvRole::kNormals || role == IvRole::kTexCoords) {
      const bool read = ReadChild(r, child, into, nullptr);
      auto values = std::make_shared<Floats>(read ? std::move(child.m_Values) : Floats());
      if (role == IvRole::kNormals) {
        m_OwnNormals = std::move(values);
        m_Normals = &m_OwnNormals;
      } else {
        m_OwnTexCoords = std::move(values);
        m_TexCoords = &m_OwnTexCoords;
      }
      return read || !r.Bad();
    }
  }
  if constexpr (std::is_same_v<Node, IvFont>) {
    // At the top level it is set on the model as well.
    if (!m_Root) child.Keep();
    const bool read = ReadChild(r, child, into, nullptr);
    m_Carried->Add(child);
    return read;
  }
  if constexpr (std::is_base_of_v<IvTransformNode, Node> || std::is_same_v<Node, IvMaterial> ||
                std::is_same_v<Node, IvDrawStyle>) {
    // At the top level they are set on the model.
    if (m_Root) return ReadChild(r, child, into, nullptr);
    child.Keep();
    const bool read = ReadChild(r, child, -1, nullptr);
    m_Carried->Add(child);
    return read || !r.Bad();
  }
  if (role == IvRole::kInline || m_Root) return ReadChild(r, child, into, this);
  const long part = NewSegmentBelow(into);
  if (!ReadChild(r, child, part, this)) return false;
  Dress(part);
  return true;
}

void IvSeparator::Carry(const IvProperty& p) {
  m_Carried->Add(p);
}

void IvSeparator::Dress(long part) {
  m_Carried->SetOn(part);
  // The texture reaches the children after it (set last: a Material's colour would hide it).
  if (!r.texture.empty()) {
    zv_detail::ZOpenKey open(part);
    ZC_Set_Color(("faces = " + r.texture).c_str());
  }
}

template <bool Hot>
[[gnu::hot]] inline bool IvSeparator::ReadMemberHere(long into, IvRole* roleOut) {
  const IvNodeName named(r);
  return IvVisitKind(r.Token(), [&](auto as, IvRole role, auto... args) {
    using Node = typename decltype(as)::Type;
    if (roleOut) *roleOut = role;
    CountRead<Node>(r);
    Node child(r, args...);
    if (ReadPart(child, role, into)) return true;
    named.NoteFailure(r);
    return false;
  });
}

bool IvText::Read(long segment, IvSeparator* parent) {
  zv_io::TextLines lines;
  float spacing = 1.0f;
  // Each line's baseline at its place, the line starting (LEFT), ending (RIGHT) or centred there;
  // the lines always run left to right.
  const char* alignment = "<v";
  const bool ok = ReadFields(segment, [&] {
    if (r.Is("string")) return ReadStrings(lines);
    if (r.Is("justification")) {
      if (!r.ReadToken()) return false;
      alignment = r.Is("RIGHT") ? ">v" : r.Is("CENTER") ? "*v" : "<v";
      return true;
    }
    if (r.Is("spacing")) return r.ReadFloat(spacing);
    return true;
  });
  if (!ok) return false;
  if (lines.Dropped()) r.Handler().ReportInputInformation(lines.DroppedNote().c_str());
  const IvFontValues* font = parent ? parent->Font() : nullptr;
  zv_detail::ZOpenKey open(m_Segment);
  ZC_Open_Segment(m_Solid ? "3DText" : "2DText");
  if (m_Solid) ZC_Set_Text_Font("transforms = on");
  if (font) ZC_Set_Text_Font(font->name.c_str());
  // Without a size the format's default, 10 (points on the screen, or units in the scene).
  IvFontValues sized = font ? *font : IvFontValues();
  if (sized.size.empty()) sized.size = Z_FORMAT_TEXT("%g", sized.height).text();
  ZC_Set_Text_Font(FontSizeText(sized, m_Solid).c_str());
  if (m_Solid) {
    lines.Insert((font ? font->height : IvFontValues().height) * spacing);
  } else {
    // A label's lines stay together on the screen: one text whose lines lie a line spacing of its
    // size (in points) apart, whatever the zoom.
    size_t left = 0;
    const std::string text = lines.Joined(kMaxLine, left);
    if (left > lines.Dropped()) r.Handler().ReportInputInformation(
        Z_FORMAT_TEXT("a Text2 keeps the lines that fit in %zu bytes; %zu more are left out", kMaxLine, left).text());
    const float lineSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 1.0f;
    ZC_Set_Text_Font(Z_FORMAT_TEXT("line spacing = %g", lineSpacing).text());
    ZC_Insert_Text(0, 0, 0, text.c_str());
  }
  ZC_Set_Text_Path(1, 0, 0);
  ZC_Set_Text_Alignment(alignment);
  ZC_Close_Segment();
  return true;
}

void IvSeparator::Begin(long own, IvSeparator* parent, IvCarried* carried) {
  m_Own = own;
  m_Carried = carried;
  if (!parent) return;
  m_Points = &parent->Points();
  m_Normals = &parent->Normals();
  m_TexCoords = &parent->TexCoords();
  carried->InheritFont(parent->Font());
}

const IvFontValues* IvSeparator::Font() const {
  return m_Carried ? m_Carried->Font() : nullptr;
}

bool IvSeparator::ReadMember(long into, IvRole* roleOut) {
  return ReadMemberHere<false>(into, roleOut);
}

bool IsSeparatorField(std::string_view t) {
  return IsName(t, "renderCaching") || IsName(t, "boundingBoxCaching") || IsName(t, "renderCulling") ||
         IsName(t, "pickCulling");
}

[[gnu::hot]] bool IvSeparator::Read(long segment, IvSeparator* parent) {
  m_Segment = segment;
  if (!r.ReadToken()) return false;
  const std::string texture = r.texture;
  const long own = NewSegmentBelow(segment);
  m_Own = own;
  IvCarried carried(r);
  Begin(own, parent, &carried);
  bool result = true;
  for (;;) {
    if (!r.ReadToken()) {
      result = false;
      break;
    }
    if (r.Is("}")) break;
    // The Separator's own fields take one value (ON, OFF or AUTO) each.
    if (IsSeparatorField(r.Token())) {
      if (!r.ReadToken()) {
        result = false;
        break;
      }
      continue;
    }
    if (!ReadMemberHere<true>(own, nullptr) || r.Bad()) {
      result = false;
      break;
    }
  }
  m_Carried = nullptr;
  r.texture = texture;
  return result;
}

bool IvSeparator::ReadRoot(long model) {
  m_Segment = model;
  m_Own = model;
  IvCarried carried(r);
  m_Carried = &carried;
  bool result = true;
  for (;;) {
    if (!r.ReadToken()) {
      result = !r.Bad();
      break;
    }
    if (!ReadMember(model) || r.Bad()) {
      result = false;
      break;
    }
  }
  m_Carried = nullptr;
  return result;
}

// Top-level nodes until the data ends; a failing node or bad data fails the read, and so does a file
// of which nothing is read.
bool ReadInventorFile(IvReader& r, long model) {
  if (!r.Open()) {
    r.Note("the file cannot be opened", false);
    return false;
  }
  if (r.BinaryHeader()) {
    r.Note("a binary Inventor file: only the text form is read", false);
    return false;
  }
  r.root = model;
  {
    zv_detail::ZOpenKey open(model);
    ZC_Set_Handedness("Right");
    // The format's default material, for shapes no Material reaches; the file's own at its top
    // level replace it.
    ZC_Set_Color_By_Value("geometry", "RGB", 0.8f, 0.8f, 0.8f);
    ZC_Set_Color("ambient = (R = 0.2 G = 0.2 B = 0.2)");
    ZC_Set_Color("faces = (specular = (R = 0 G = 0 B = 0))");
  }
  IvSeparator root(r, true);
  if (!root.ReadRoot(model)) return false;
  if (r.supported == 0 && !r.skipped.Empty()) {
    r.Note("nothing in it is read; passed over: " + r.skipped.Text(), false);
    return false;
  }
  return true;
}

}  // namespace

ZIOUtilityIV::ZIOUtilityIV() {
  ZInputHandler::SetInputOps(2);
}
ZIOUtilityIV::~ZIOUtilityIV() {}

void ZIOUtilityIV::RegisterInputHandlerTypes() {
  ZDB::GetZIOManager()->RegisterInputHandler("iv", this);
}

ZFileInputResult ZIOUtilityIV::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput(name);
  const std::string path = zv_io::PathOf(name);
  IvReader reader(*this, path);
  const bool ok = ReadInventorFile(reader, key);
  SetFinishedInput();
  if (!reader.skipped.Empty() && (ok || reader.supported > 0))
    ReportInputInformation(reader.skipped.PassedOver(path).c_str());
  if (reader.emptyFaces > 0)
    ReportInputInformation((path + ": " + std::to_string(reader.emptyFaces) +
                            (reader.emptyFaces == 1 ? " empty face is" : " empty faces are") +
                            " left out (a -1 right after another in a coordIndex)")
                               .c_str());
  if (ok) return InputOK;
  const std::string why = reader.why.empty() ? "the data cannot be read" : reader.why;
  ReportInputInformation(zv_io::ReadFailureAtByte("Inventor", path, why, reader.whyAt).c_str());
  return InputFail;
}
