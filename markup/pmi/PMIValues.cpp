/*
 * Implements the value types of PMI markup: text, a placement matrix, text attributes, coloured
 * polylines and frames built from polylines. Each object owns one heap-allocated Impl, made in its
 * constructors and deleted in its destructor; copying fills a separate Impl instead of sharing the
 * pointer, and operator= goes through Set. The values nest: text attributes hold an orientation,
 * and a frame holds polylines, so copying the outer value copies the inner ones too. String keeps
 * UTF-16 as its only source of truth and derives narrow and wide text when asked. StringAccess
 * hands those units to the entity code without a conversion.
 */
#include "markup/pmi/PMIValues.h"

#include <string>
#include <vector>

#include "foundation/Z_LOCALE_TEXT.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZTextCodec.h"
#include "markup/pmi/detail/PMIText.h"

namespace PMI {

// ---- String ----------------------------------------------------------------------------------------

struct String::Impl {
  // May have a null text() while empty, which is why the readers below test the pointer before
  // they use it.
  Z_UTF16 units;
  // Backing store for the pointer CStr returns. It is mutable because the conversion happens
  // inside a const method, so even const calls on one String write to shared state and must not
  // run concurrently.
  mutable std::string narrow;
  // Backing store for WStr. Set leaves both stores alone, so a pointer handed out earlier still
  // shows the old text until the next conversion.
  mutable std::vector<wchar_t> wide;
};

String::String() : m_pImpl(new Impl) {}
String::String(const char* text) : m_pImpl(new Impl) {
  if (text) m_pImpl->units = Z_UTF16(text);
}
String::String(const wchar_t* text) : m_pImpl(new Impl) {
  if (text) m_pImpl->units = Z_UTF16(text);
}
String::String(const Z_UTF16& text) : m_pImpl(new Impl) { m_pImpl->units = text; }
String::String(const Z_UTF8& text) : m_pImpl(new Impl) {
  if (text.text()) m_pImpl->units = Z_UTF16(text);
}
// Only the units are copied; the new object builds its own narrow and wide text on demand, so
// pointers taken from the other string remain tied to that string.
String::String(const String& other) : m_pImpl(new Impl) { m_pImpl->units = other.m_pImpl->units; }
String::~String() { delete m_pImpl; }

void String::Set(const String& other) {
  if (this != &other) m_pImpl->units = other.m_pImpl->units;
}
String& String::operator=(const String& other) {
  Set(other);
  return *this;
}

const char* String::CStr() const {
  const unsigned short* u = m_pImpl->units.text();
  // An empty string may have no unit array, so a literal holding just the terminator takes its
  // place and the converter always gets a terminated input.
  Z_LOCALE_TEXT narrow(u ? u : reinterpret_cast<const unsigned short*>(u""));
  // A fresh buffer each call, as the interface promises; the old pointer is then stale.
  std::string fresh(narrow.text() ? narrow.text() : "");
  m_pImpl->narrow.swap(fresh);
  m_pImpl->narrow.shrink_to_fit();
  return m_pImpl->narrow.c_str();
}

// Widens unit by unit. A character outside the basic plane stays a surrogate pair of two elements,
// even where wchar_t has 32 bits. The pointer lasts until the next WStr call on this object or its
// destruction.
const wchar_t* String::WStr() const {
  std::vector<wchar_t>& w = m_pImpl->wide;
  w.clear();
  if (m_pImpl->units.text())
    for (Z_UTF16::iterator it = m_pImpl->units.begin(); *it; ++it) w.push_back(static_cast<wchar_t>(*it));
  // Pushed for empty text as well, so data() is never null and the result always ends.
  w.push_back(L'\0');
  return w.data();
}

// Compares raw units without normalising: an e with acute stored as the single unit U+00E9 differs
// from e followed by U+0301, already by length.
bool String::Equals(const String& other) const {
  const Z_UTF16& a = m_pImpl->units;
  const Z_UTF16& b = other.m_pImpl->units;
  const int n = a.length();
  if (n != b.length()) return false;
  // Length zero is settled before memcmp because text() may be null then. The size is in bytes, so
  // 5 units compare 10 bytes.
  return n == 0 || std::memcmp(a.text(), b.text(), sizeof(unsigned short) * n) == 0;
}

namespace detail {
Z_UTF16 Utf16FromUtf8Bytes(const char* bytes) {
  if (!bytes) return Z_UTF16();
  int size = 0;
  // encode_utf16 returns an array this function must release with delete[]; the Z_UTF16 is built
  // from it first.
  unsigned short* units = zv_detail::encode_utf16(zv_detail::collect(Z_UTF8::iterator(bytes)), size);
  Z_UTF16 out(units);
  delete[] units;
  return out;
}
}  // namespace detail

// Returns a reference into the string's Impl: it must not outlive the string, and a later Assign
// or Set changes what it shows.
const Z_UTF16& StringAccess::Units(const String& s) { return s.m_pImpl->units; }
void StringAccess::Assign(String& s, const Z_UTF16& units) { s.m_pImpl->units = units; }

// ---- Orientation -----------------------------------------------------------------------------------

struct Orientation::Impl {
  // Four rows of four floats, starting as the identity. Rows 0 to 2 hold the axes and row 3 the
  // origin, so a translation sits in elements 12 to 14.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  void row(int r, float& x, float& y, float& z) const { x = m[4 * r], y = m[4 * r + 1], z = m[4 * r + 2]; }
  // Leaves the fourth element of the row as it was. Setting the origin (r = 3) writes m[12], m[13]
  // and m[14] and keeps m[15], which is 1 unless SetMatrix changed it.
  void setRow(int r, float x, float y, float z) { m[4 * r] = x, m[4 * r + 1] = y, m[4 * r + 2] = z; }
};

Orientation::Orientation() : m_pImpl(new Impl) {}
Orientation::Orientation(const Orientation& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
Orientation::~Orientation() { delete m_pImpl; }
void Orientation::Set(const Orientation& other) { *m_pImpl = *other.m_pImpl; }
Orientation& Orientation::operator=(const Orientation& other) {
  Set(other);
  return *this;
}

// Generates two getters and two setters per component, all going through row and setRow, so the
// row number given below is the only thing that differs between the components.
#define PMI_ORIENTATION_ROW(Name, r)                                                                   \
  void Orientation::Get##Name(ZPoint& p) const { m_pImpl->row(r, p.x, p.y, p.z); }                   \
  void Orientation::Get##Name(float& x, float& y, float& z) const { m_pImpl->row(r, x, y, z); }      \
  void Orientation::Set##Name(const ZPoint& p) { m_pImpl->setRow(r, p.x, p.y, p.z); }                \
  void Orientation::Set##Name(float x, float y, float z) { m_pImpl->setRow(r, x, y, z); }
PMI_ORIENTATION_ROW(XComponent, 0)
PMI_ORIENTATION_ROW(YComponent, 1)
PMI_ORIENTATION_ROW(ZComponent, 2)
PMI_ORIENTATION_ROW(OriginComponent, 3)
#undef PMI_ORIENTATION_ROW

void Orientation::GetMatrix(float matrix[16]) const {
  // The parameter is really a pointer, so sizeof must be taken of the member array: 16 floats.
  // Null is ignored.
  if (matrix) std::memcpy(matrix, m_pImpl->m, sizeof m_pImpl->m);
}
void Orientation::SetMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(m_pImpl->m, matrix, sizeof m_pImpl->m);
}

// ---- TextAttributes --------------------------------------------------------------------------------

struct TextAttributes::Impl {
  ZPoint insertion;
  float size = 0;
  bool hasFont = false;
  std::string font;
  Orientation orientation;
  // A colour that was never set reads back as -1, -1, -1, which callers can tell from black.
  float rgb[3] = {-1, -1, -1};
};

TextAttributes::TextAttributes() : m_pImpl(new Impl) {}
// The memberwise copy of Impl is enough: the font is a std::string and the orientation's own copy
// constructor allocates a second matrix.
TextAttributes::TextAttributes(const TextAttributes& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
TextAttributes::~TextAttributes() { delete m_pImpl; }
void TextAttributes::Set(const TextAttributes& other) {
  if (this != &other) *m_pImpl = *other.m_pImpl;
}
TextAttributes& TextAttributes::operator=(const TextAttributes& other) {
  Set(other);
  return *this;
}

void TextAttributes::GetInsertionPoint(ZPoint& point) const { point = m_pImpl->insertion; }
void TextAttributes::GetInsertionPoint(float& x, float& y, float& z) const {
  x = m_pImpl->insertion.x, y = m_pImpl->insertion.y, z = m_pImpl->insertion.z;
}
void TextAttributes::SetInsertionPoint(const ZPoint& point) { m_pImpl->insertion = point; }
void TextAttributes::SetInsertionPoint(float x, float y, float z) { m_pImpl->insertion = ZPoint(x, y, z); }
float TextAttributes::GetFontSize() const { return m_pImpl->size; }
void TextAttributes::SetFontSize(float size) { m_pImpl->size = size; }

// The caller's buffer must have room for FontNameSize bytes. Until a name has been set it receives
// an empty string.
void TextAttributes::GetFontName(char* name) const {
  if (name) detail::CopyBounded(name, m_pImpl->hasFont ? m_pImpl->font.c_str() : "", FontNameSize);
}
void TextAttributes::SetFontName(const char* name) {
  // Null keeps the current font, unlike SetLinePattern, where null empties the pattern.
  if (!name) return;
  char bounded[FontNameSize];
  // Cut when stored, on a UTF-8 character boundary, so GetFontName never has to shorten the name
  // again.
  detail::CopyBounded(bounded, name, sizeof bounded);
  m_pImpl->font = bounded;
  m_pImpl->hasFont = true;
}

void TextAttributes::GetOrientation(Orientation& orientation) const { orientation = m_pImpl->orientation; }
void TextAttributes::SetOrientation(const Orientation& orientation) { m_pImpl->orientation = orientation; }
void TextAttributes::GetRGBColor(ZPoint& color) const {
  color = ZPoint(m_pImpl->rgb[0], m_pImpl->rgb[1], m_pImpl->rgb[2]);
}
void TextAttributes::GetRGBColor(float& r, float& g, float& b) const {
  r = m_pImpl->rgb[0], g = m_pImpl->rgb[1], b = m_pImpl->rgb[2];
}
void TextAttributes::SetRGBColor(const ZPoint& color) { SetRGBColor(color.x, color.y, color.z); }
void TextAttributes::SetRGBColor(float r, float g, float b) {
  m_pImpl->rgb[0] = r, m_pImpl->rgb[1] = g, m_pImpl->rgb[2] = b;
}

// ---- Polyline --------------------------------------------------------------------------------------

struct Polyline::Impl {
  std::vector<ZPoint> points;
  float rgb[3] = {-1, -1, -1};
  char pattern[LinePatternSize] = "";
};

Polyline::Polyline() : m_pImpl(new Impl) {}
Polyline::Polyline(const Polyline& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
Polyline::~Polyline() { delete m_pImpl; }
void Polyline::Set(const Polyline& other) {
  if (this != &other) *m_pImpl = *other.m_pImpl;
}
Polyline& Polyline::operator=(const Polyline& other) {
  Set(other);
  return *this;
}

unsigned int Polyline::GetPointCount() const { return static_cast<unsigned int>(m_pImpl->points.size()); }
// Meant to be called twice: first with null points to learn the count, then with an array of at
// least that many elements. Nothing checks the array's size.
void Polyline::GetPoints(unsigned int& count, ZPoint* points) const {
  count = GetPointCount();
  if (points)
    for (unsigned int i = 0; i < count; ++i) points[i] = m_pImpl->points[i];
}
// Same protocol as the ZPoint overload, but the array needs 3 * count floats; point 2 lands in
// elements 6, 7 and 8.
void Polyline::GetPoints(unsigned int& count, float* points) const {
  count = GetPointCount();
  if (points)
    for (unsigned int i = 0; i < count; ++i) {
      points[3 * i] = m_pImpl->points[i].x;
      points[3 * i + 1] = m_pImpl->points[i].y;
      points[3 * i + 2] = m_pImpl->points[i].z;
    }
}
void Polyline::SetPoints(unsigned int count, const ZPoint* points) {
  // Forces an empty range for null, so that assign never walks from a null pointer; the call then
  // clears the polyline.
  if (!points) count = 0;
  m_pImpl->points.assign(points, points + count);
}
void Polyline::SetPoints(unsigned int count, const float* points) {
  m_pImpl->points.clear();
  if (!points) return;
  m_pImpl->points.reserve(count);
  for (unsigned int i = 0; i < count; ++i)
    m_pImpl->points.emplace_back(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
}
void Polyline::GetRGBColor(ZPoint& color) const { color = ZPoint(m_pImpl->rgb[0], m_pImpl->rgb[1], m_pImpl->rgb[2]); }
void Polyline::GetRGBColor(float& r, float& g, float& b) const {
  r = m_pImpl->rgb[0], g = m_pImpl->rgb[1], b = m_pImpl->rgb[2];
}
void Polyline::SetRGBColor(const ZPoint& color) { SetRGBColor(color.x, color.y, color.z); }
void Polyline::SetRGBColor(float r, float g, float b) { m_pImpl->rgb[0] = r, m_pImpl->rgb[1] = g, m_pImpl->rgb[2] = b; }
void Polyline::GetLinePattern(char* pattern) const {
  // Copies only the text and its terminator, not the whole field. The buffer should still hold
  // LinePatternSize bytes, the longest a stored pattern can need.
  if (pattern) std::memcpy(pattern, m_pImpl->pattern, std::strlen(m_pImpl->pattern) + 1);
}
void Polyline::SetLinePattern(const char* pattern) { detail::CopyBounded(m_pImpl->pattern, pattern, LinePatternSize); }

// ---- Frame -----------------------------------------------------------------------------------------

struct Frame::Impl {
  std::vector<Polyline> lines;
};

Frame::Frame() : m_pImpl(new Impl) {}
Frame::Frame(const Frame& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
Frame::~Frame() { delete m_pImpl; }
void Frame::Set(const Frame& other) {
  if (this != &other) *m_pImpl = *other.m_pImpl;
}
Frame& Frame::operator=(const Frame& other) {
  Set(other);
  return *this;
}
unsigned int Frame::GetPolylineCount() const { return static_cast<unsigned int>(m_pImpl->lines.size()); }
void Frame::GetPolylines(unsigned int& count, Polyline* polylines) const {
  count = GetPolylineCount();
  if (polylines)
    for (unsigned int i = 0; i < count; ++i) polylines[i] = m_pImpl->lines[i];
}
// Replaces the whole list with deep copies, so the caller's array may go away afterwards. Null
// empties the frame whatever the count says.
void Frame::SetPolylines(unsigned int count, const Polyline* polylines) {
  if (!polylines) count = 0;
  m_pImpl->lines.assign(polylines, polylines + count);
}

}  // namespace PMI
