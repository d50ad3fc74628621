/*
 * Supports the element readers in both directions: it finds the object of the enclosing element,
 * turns property and item text into values, and formats values back into item text. Lookups go
 * from the tag to its parser and the entry on top of that parser's stack. Number parsing and
 * printing avoid the process locale, so a document reads and writes the same everywhere. ItemText
 * appends into a fixed buffer, and its calls chain because each returns the object.
 */
#include "animation/detail/ZBhvXML.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZCNumber.h"

namespace zv_anim {

StackItem* stackItem(ZUtilityXMLTag* tag) {
  ZUtilityXMLParser* parser = tag ? tag->GetXMLParser() : nullptr;
  return parser ? static_cast<StackItem*>(parser->GetStackData()) : nullptr;
}

ZBhvAnimation* stackAnimation(ZUtilityXMLTag* tag) {
  // The object is a bare void pointer, so the kind must be checked before the cast.
  StackItem* item = stackItem(tag);
  return item && item->kind == StackItem::Animation ? static_cast<ZBhvAnimation*>(item->object) : nullptr;
}

ZBhvSensor* stackSensor(ZUtilityXMLTag* tag) {
  StackItem* item = stackItem(tag);
  return item && item->kind == StackItem::Sensor ? static_cast<ZBhvSensor*>(item->object) : nullptr;
}

std::string property(ZUtilityXMLTag* tag, const char* name, size_t limit) {
  ZUtilityXMLProperty* p = nullptr;
  if (!tag || !tag->GetProperty(name, &p) || !p || !p->GetValue()) return std::string();
  std::string value(p->GetValue());
  if (value.size() > limit) value.resize(limit);
  return value;
}

void copyBounded(char* out, size_t size, const char* text) {
  // Size 0 has to leave first, since size - 1 below would wrap around.
  if (!out || size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

int readNumbers(const char* text, float* out, int n) {
  return readNumbers(text, text ? text + std::strlen(text) : nullptr, out, n);
}

// Clears out before parsing, so a short or null text still leaves defined values: "[1.5 -2]" with
// n = 3 gives 1.5, -2, 0 and returns 2.
int readNumbers(const char* text, const char* end, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0;
  if (!text) return 0;
  const char* p = (text < end && *text == '[') ? text + 1 : text;
  int found = 0;
  while (found < n) {
    while (p < end && !((*p >= '0' && *p <= '9') || *p == '-')) ++p;
    if (p >= end) break;
    // A token ends at a blank, a "]" or the string's end, where strtod stops too: it is read in
    // place. The span scanner gives strtod's value when its number fills the token.
    const char* token = p;
    double v = 0;
    const char* scanned = zv_detail::c_scan_double(token, end, &v);
    // If the scan stops elsewhere, the whole token is skipped, so "3px4" counts as one number and
    // not two.
    if (scanned && (scanned == end || *scanned == ' ' || *scanned == ']')) {
      p = scanned;
    } else {
      while (p < end && *p != ' ' && *p != ']') ++p;
      v = zv_detail::c_strtod(token, nullptr);
    }
    out[found++] = static_cast<float>(v);
  }
  return found;
}

// Uses the tag's own item cursor and leaves it at the end; a caller must restart the query before
// reading items. The tag must not be null.
int countItems(ZUtilityXMLTag* tag) {
  int n = 0;
  tag->StartListItemsQuery();
  while (n < INT_MAX && tag->GetNextListItem(nullptr)) ++n;
  return n;
}

int toInt(const char* text) {
  if (!text) return 0;
  // strtoll's leading blanks, then a saturating decimal scan.
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  int v = 0;
  return zv_detail::c_scan_int(text, text + std::strlen(text), &v) ? v : 0;
}

ItemText& ItemText::put(const char* text) {
  // Text that does not fit is cut, and one byte stays free for the terminator c_str writes.
  const size_t n = std::min(std::strlen(text), sizeof m_text - 1 - m_used);
  std::memcpy(m_text + m_used, text, n);
  m_used += n;
  return *this;
}

ItemText& ItemText::fixed(float v) {
  // A float is m * 2^e with m below 2^24; for e <= 20, m * 10^6 * 2^e fits in 64 bits, so the value
  // in millionths is rounded exactly (half to even, as printf does). Larger values, infinities and
  // NaN go the general way.
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const int e = field ? field - 150 : -149;
  // The digits below are written without a bounds check, so 48 free bytes are required first; the
  // double form checks its own bounds.
  if (field == 0xFF || e > 20 || sizeof m_text - 1 - m_used < 48) return fixed(static_cast<double>(v));
  const uint64_t m = field ? ((bits & 0x7FFFFFu) | 0x800000u) : (bits & 0x7FFFFFu);
  uint64_t millionths = m * 1000000u;
  if (e >= 0) {
    millionths <<= e;
  } else if (e > -64) {
    // The shift is at most 63 here, as shifting a 64-bit value by 64 is undefined. For 0.0078125
    // the value is 7812.5 millionths; the tie keeps the even 7812 and prints 0.007812.
    const int s = -e;
    const uint64_t rest = millionths & ((uint64_t(1) << s) - 1), half = uint64_t(1) << (s - 1);
    millionths >>= s;
    if (rest > half || (rest == half && (millionths & 1))) ++millionths;
  } else {
    millionths = 0;  // below half a millionth: m * 10^6 < 2^44
  }
  char* out = m_text + m_used;
  // Testing the sign bit rather than v < 0 keeps the minus of -0.0, as printf does.
  if (bits >> 31) *out++ = '-';
  out = std::to_chars(out, m_text + sizeof m_text, millionths / 1000000u).ptr;
  *out++ = '.';
  uint32_t fraction = static_cast<uint32_t>(millionths % 1000000u);
  // Filling from the last digit keeps leading zeros: 7812 becomes 007812.
  for (int i = 5; i >= 0; --i, fraction /= 10) out[i] = static_cast<char>('0' + fraction % 10);
  m_used = static_cast<size_t>(out + 6 - m_text);
  return *this;
}

ItemText& ItemText::fixed(double v) {
  const std::to_chars_result r =
      std::to_chars(m_text + m_used, m_text + sizeof m_text - 1, v, std::chars_format::fixed, 6);
  // A number that does not fit is left out whole, because m_used moves only on success.
  if (r.ec == std::errc()) m_used = static_cast<size_t>(r.ptr - m_text);
  return *this;
}

ItemText& ItemText::integer(int v) {
  const std::to_chars_result r = std::to_chars(m_text + m_used, m_text + sizeof m_text - 1, v);
  if (r.ec == std::errc()) m_used = static_cast<size_t>(r.ptr - m_text);
  return *this;
}

}  // namespace zv_anim
