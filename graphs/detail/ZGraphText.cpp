/*
 * Wraps the graphics system's C calls, which write into buffers the caller supplies, so that
 * callers get strings, vectors and numbers that own their storage. Item texts are sized by asking
 * for the length first, while net attribute texts pass through one fixed stack buffer in Shown.
 * Nothing is kept between calls. ContentsOfOpen takes no key and depends on the segment the caller
 * has open.
 */
#include "graphs/detail/ZGraphText.h"

#include "foundation/detail/ZCNumber.h"
#include "zelvar/zc.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zv_graphs {

namespace {
// The graphics system writes its option texts whole into buffers of this size.
constexpr int kShowSize = 4096;
}  // namespace

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy,
  // taken before that call.
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // vsnprintf returns the length without the terminator: 255 characters still fit in small, 256
  // take the second pass.
  if (n < static_cast<int>(sizeof small)) {
    out.assign(small, n);
  } else {
    // One extra character gives vsnprintf room for its terminator; the resize after it drops that
    // character again.
    out.resize(n + 1);
    std::vsnprintf(&out[0], n + 1, format, again);
    out.resize(n);
  }
  va_end(again);
  return out;
}

std::string TextOf(long key, float* x, float* y, float* z) {
  int length = 0;
  ZC_Show_Text_Length(key, &length);
  std::string text(length > 0 ? length + 1 : 1, '\0');
  float px = 0, py = 0, pz = 0;
  ZC_Show_Text(key, &px, &py, &pz, &text[0]);
  if (x) *x = px;
  if (y) *y = py;
  if (z) *z = pz;
  // Cuts at the first null, so size() counts neither the terminator nor unused buffer.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::vector<unsigned short> UnicodeTextOf(long key) {
  int length = 0;
  ZC_Show_Text_Length(key, &length);
  // A UTF-8 text never needs more 16-bit units than it has bytes.
  std::vector<unsigned short> text(length > 0 ? length + 1 : 1, 0);
  float x, y, z;
  ZC_Show_Unicode_Text(key, &x, &y, &z, text.data());
  size_t n = 0;
  while (n < text.size() && text[n]) ++n;
  // Leaves exactly one terminator, so an empty text comes back as a single 0 and data() can always
  // be read.
  text.resize(n);
  text.push_back(0);
  return text;
}

// The caller's buffer must hold size() + 1 characters; a null one is skipped.
void CopyOut(const std::string& text, char* out) {
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
}

// Stops at the first 0 or at the end of the vector, so the text may come with or without its
// terminator.
void CopyOut(const std::vector<unsigned short>& text, unsigned short* out) {
  if (!out) return;
  size_t n = 0;
  for (; n < text.size() && text[n]; ++n) out[n] = text[n];
  out[n] = 0;
}

namespace {
// The buffer starts out empty, so a show call that writes nothing yields "".
template <class Show>
std::string Shown(Show show) {
  char buf[kShowSize] = "";
  show(buf);
  return buf;
}
}  // namespace

std::string NetColor(long key, const char* target) {
  return Shown([&](char* b) { ZC_PShow_One_Net_Color(1, &key, target, b); });
}
std::string NetColorMap(long key) {
  return Shown([&](char* b) { ZC_PShow_Net_Color_Map(1, &key, b); });
}
int NetColorMapCount(long key) {
  int entries = 0;
  ZC_PShow_Net_Color_Map_Count(1, &key, &entries);
  return entries;
}
std::string NetVisibility(long key, const char* name) {
  return Shown([&](char* b) { ZC_PShow_One_Net_Visibility(1, &key, name, b); });
}
std::string NetTextFont(long key) {
  return Shown([&](char* b) { ZC_PShow_Net_Text_Font(1, &key, b); });
}
std::string NetOneTextFont(long key, const char* name) {
  return Shown([&](char* b) { ZC_PShow_One_Net_Text_Font(1, &key, name, b); });
}
std::string NetTextAlignment(long key) {
  return Shown([&](char* b) { ZC_PShow_Net_Text_Alignment(1, &key, b); });
}
std::string NetLinePattern(long key) {
  return Shown([&](char* b) { ZC_PShow_Net_Line_Pattern(1, &key, b); });
}
std::string NetMarkerSymbol(long key) {
  return Shown([&](char* b) { ZC_PShow_Net_Marker_Symbol(1, &key, b); });
}
float NetLineWeight(long key) {
  const std::string w = Shown([&](char* b) { ZC_PShow_Net_Variable_Line_Weight(1, &key, b); });
  return static_cast<float>(zv_detail::c_atof(w.c_str()));
}
float NetMarkerSize(long key) {
  const std::string s = Shown([&](char* b) { ZC_PShow_Net_Variable_Marker_Size(1, &key, b); });
  return static_cast<float>(zv_detail::c_atof(s.c_str()));
}

double SizeOf(const std::string& font, bool* oru) {
  char* end = nullptr;
  const double value = zv_detail::c_strtod(font.c_str(), &end);
  if (oru) {
    // Without a leading number the scan starts at the end of the text, so the unit is empty and
    // *oru false. "0.1 oru" and "0.1oru" both give 0.1 and true; only the first word after the
    // number counts.
    const char* p = end && end != font.c_str() ? end : font.c_str() + font.size();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* word = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    *oru = std::string(word, p) == "oru";
  }
  return value;
}

std::vector<long> ContentsOfOpen(const char* filter) {
  std::vector<long> keys;
  ZC_Begin_Contents_Search(".", filter);
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  // The search is closed before the keys are returned, so callers can loop over them with no
  // search pending.
  ZC_End_Contents_Search();
  return keys;
}

}  // namespace zv_graphs
