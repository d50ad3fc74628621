/*
 * Fetches option texts from the graphics system and keeps the latest one in a heap buffer owned by
 * the object. A query drops the held text, asks for a length, checks it with usable and fills a
 * buffer one longer than that length, so a returned pointer lasts only until the next query,
 * assignment or destruction. The byte class answers a failed query with an empty string, the wide
 * class with null. The wide queries read 16-bit units first and convert them in take.
 */
#include "utility/ZUserOptions.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "zelvar/zc.h"

namespace {

// A length the graphics system reports is trusted only within this bound.
const int kMaxOptionLength = 1 << 24;

// Both ends are excluded, so the largest accepted length is 16777215 and length + 1 can't overflow
// an int. Zero or less counts as no text.
bool usable(int length) { return length > 0 && length < kMaxOptionLength; }

}  // namespace

// ---- ZUserOptions --------------------------------------------------------------------------------

ZUserOptions::ZUserOptions() : m_pText(nullptr), m_Length(0), m_bValid(false) {}

ZUserOptions::ZUserOptions(const ZUserOptions& o) : m_pText(nullptr), m_Length(0), m_bValid(false) { *this = o; }

ZUserOptions& ZUserOptions::operator=(const ZUserOptions& o) {
  // Without this test clear would free the very text that is about to be copied.
  if (this == &o) return *this;
  clear();
  if (o.m_Length > 0 && o.m_pText) {
    // The empty form keeps a length of 1 over a one-byte buffer: copy the text, not the length.
    const size_t n = std::strlen(o.m_pText);
    // Takes the larger of the two sizes so that either fits: an empty source with m_Length 1 and n
    // 0 gets two bytes, and the copy moves just the terminator.
    m_pText = new char[std::max<size_t>(static_cast<size_t>(o.m_Length), n) + 1];
    std::memcpy(m_pText, o.m_pText, n + 1);
    m_Length = o.m_Length;
    m_bValid = o.m_bValid;
  } else {
    // A source that was never queried has no buffer; its copy becomes the empty form instead of
    // holding null.
    setEmpty();
  }
  return *this;
}

ZUserOptions::~ZUserOptions() { clear(); }

// Leaves m_bValid alone; the queries, setEmpty and the assignment set it afterwards.
void ZUserOptions::clear() {
  delete[] m_pText;
  m_pText = nullptr;
  m_Length = 0;
}

void ZUserOptions::setEmpty() {
  clear();
  m_pText = new char[1];
  m_pText[0] = '\0';
  m_Length = 1;
  m_bValid = false;
}

const char* ZUserOptions::Show_User_Options() {
  clear();
  if (ZC_Show_Existence("user options")) {
    int length = 0;
    ZC_Show_User_Options_Length(&length);
    if (usable(length)) {
      // The trailing () zero-fills the buffer, so the text is terminated even if the call writes
      // less than length.
      m_pText = new char[length + 1]();
      ZC_Show_User_Options(m_pText);
      m_pText[length] = '\0';
      m_Length = length;
      m_bValid = true;
      return m_pText;
    }
  }
  setEmpty();
  return m_pText;
}

const char* ZUserOptions::Show_One_User_Option(const char* name) {
  clear();
  if (name) {
    Z_FORMAT_TEXT filter("user options = %s", name);
    if (ZC_Show_Existence(filter.text())) {
      int length = 0;
      ZC_Show_One_User_Option_Length(name, &length);
      if (usable(length)) {
        m_pText = new char[length + 1]();
        ZC_Show_One_User_Option(name, m_pText);
        m_pText[length] = '\0';
        m_Length = length;
        m_bValid = true;
        return m_pText;
      }
    }
  }
  setEmpty();
  return m_pText;
}

const char* ZUserOptions::Show_Net_User_Options() {
  clear();
  int length = 0;
  // The net queries have no existence test; a length that usable rejects is what signals that
  // there are no options.
  ZC_PShow_Net_User_Opt_Length(0, nullptr, &length);
  if (usable(length)) {
    m_pText = new char[length + 1]();
    ZC_PShow_Net_User_Options(0, nullptr, m_pText);
    m_pText[length] = '\0';
    m_Length = length;
    m_bValid = true;
    return m_pText;
  }
  setEmpty();
  return m_pText;
}

const char* ZUserOptions::Show_One_Net_User_Option(const char* name) {
  // The full list is fetched into this object first and searched for name. It is at worst an empty
  // string, so strstr never gets null from it.
  if (name && std::strstr(Show_Net_User_Options(), name)) {
    clear();
    int length = 0;
    ZC_PShow_One_Net_User_Opt_Len(0, nullptr, name, &length);
    if (usable(length)) {
      m_pText = new char[length + 1]();
      ZC_PShow_One_Net_User_Option(0, nullptr, name, m_pText);
      m_pText[length] = '\0';
      m_Length = length;
      m_bValid = true;
      return m_pText;
    }
  }
  setEmpty();
  return m_pText;
}

// ---- ZUnicodeOptions -----------------------------------------------------------------------------

ZUnicodeOptions::ZUnicodeOptions() : m_pText(nullptr), m_Length(0), m_bValid(false) {}

ZUnicodeOptions::ZUnicodeOptions(const ZUnicodeOptions& o) : m_pText(nullptr), m_Length(0), m_bValid(false) {
  *this = o;
}

ZUnicodeOptions& ZUnicodeOptions::operator=(const ZUnicodeOptions& o) {
  if (this == &o) return *this;
  clear();
  // Must follow clear, which resets the flag to false.
  m_bValid = o.m_bValid;
  if (o.m_Length > 0 && o.m_pText) {
    // Sized by the wide characters really held, since m_Length counts 16-bit units and the two can
    // differ where wchar_t is wider.
    const size_t n = std::wcslen(o.m_pText) + 1;
    m_pText = new wchar_t[n];
    std::wmemcpy(m_pText, o.m_pText, n);
    m_Length = o.m_Length;
  }
  return *this;
}

ZUnicodeOptions::~ZUnicodeOptions() { clear(); }

void ZUnicodeOptions::clear() {
  delete[] m_pText;
  m_pText = nullptr;
  m_Length = 0;
  m_bValid = false;
}

// Overwrites m_pText without freeing it, so the queries call clear first. A null conversion result
// is stored as an empty text, and m_Length is left to keep.
void ZUnicodeOptions::take(const unsigned short* units) {
  Z_WIDE_TEXT wide(units);
  const wchar_t* w = wide.text();
  if (!w) w = L"";
  const size_t n = std::wcslen(w) + 1;
  m_pText = new wchar_t[n];
  std::wmemcpy(m_pText, w, n);
  m_bValid = true;
}

// Reads a text of a known length through fill into a terminated buffer, and keeps it.
template <class Fill>
const wchar_t* ZUnicodeOptions::keep(int length, Fill fill) {
  std::vector<unsigned short> buf(static_cast<size_t>(length) + 1, 0);
  fill(buf.data());
  buf[length] = 0;
  m_Length = length;
  take(buf.data());
  return m_pText;
}

namespace {

// A UTF-16 buffer for a reported length, terminated whatever the graphics system writes.

}  // namespace

const wchar_t* ZUnicodeOptions::Show_Unicode_Options() {
  clear();
  Z_UTF16 filter("user options");
  if (!ZC_Show_Existence_Unicode(filter.text())) return nullptr;
  int length = 0;
  ZC_Show_Unicode_Options_Length(&length);
  if (!usable(length)) return nullptr;
  return keep(length, [&](unsigned short* units) { ZC_Show_Unicode_Options(units); });
}

const wchar_t* ZUnicodeOptions::Show_One_Unicode_Option(const wchar_t* name) {
  clear();
  if (!name) return nullptr;
  Z_UTF16 filter;
  filter.format(L"user options = %ls", name);
  if (!ZC_Show_Existence_Unicode(filter.text())) return nullptr;
  Z_UTF16 uname(name);
  int length = 0;
  ZC_Show_One_Uni_Option_Length(uname.text(), &length);
  if (!usable(length)) return nullptr;
  return keep(length, [&](unsigned short* units) { ZC_Show_One_Unicode_Option(uname.text(), units); });
}

const wchar_t* ZUnicodeOptions::Show_One_Unicode_Option(const unsigned short* name) {
  if (!name) {
    clear();
    return nullptr;
  }
  // The converted name lives in this local, but the returned pointer outlasts it because it refers
  // to m_pText.
  Z_WIDE_TEXT wide(name);
  return Show_One_Unicode_Option(wide.text() ? wide.text() : L"");
}

const wchar_t* ZUnicodeOptions::Show_Net_Unicode_Options() {
  clear();
  int length = 0;
  ZC_PShow_Net_Unicode_Opt_Length(0, nullptr, &length);
  if (!usable(length)) return nullptr;
  return keep(length, [&](unsigned short* units) { ZC_PShow_Net_Unicode_Options(0, nullptr, units); });
}

const wchar_t* ZUnicodeOptions::Show_One_Net_Unicode_Option(const wchar_t* name) {
  const wchar_t* net = Show_Net_Unicode_Options();
  if (!name || !net || !std::wcsstr(net, name)) {
    clear();
    return nullptr;
  }
  // This frees the list that net points to, so net mustn't be read below this line.
  clear();
  Z_UTF16 uname(name);
  int length = 0;
  ZC_PShow_One_Net_Uni_Opt_Len(0, nullptr, uname.text(), &length);
  if (!usable(length)) return nullptr;
  return keep(length, [&](unsigned short* units) { ZC_PShow_One_Net_Unicode_Opt(0, nullptr, uname.text(), units); });
}

const wchar_t* ZUnicodeOptions::Show_One_Net_Unicode_Option(const unsigned short* name) {
  if (!name) {
    clear();
    return nullptr;
  }
  Z_WIDE_TEXT wide(name);
  return Show_One_Net_Unicode_Option(wide.text() ? wide.text() : L"");
}
