#include "utility/ZSegmentNameGuard.h"

#include <cstring>

namespace {

bool PlainComponent(const char* begin, const char* end) {
  const long n = end - begin;
  if (n <= 0 || n > ZSegmentNameGuard::MaxComponentLength) return false;
  // Blanks at either end are dropped by the path parser, so the name would change.
  if (*begin == ' ' || end[-1] == ' ') return false;
  // "@hex" names an anonymous segment; dots alone name the segment itself, its owner or a subtree.
  if (*begin == '@' || *begin == '?') return false;
  bool onlyDots = true;
  for (const char* p = begin; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr("*%'\"`,()=\\", c)) return false;
    if (c != '.') onlyDots = false;
  }
  return !onlyDots;
}

}  // namespace

bool ZSegmentNameGuard::IsRelativeName(const char* name, int maxComponents) {
  if (!name || !*name || *name == '/' || maxComponents < 1) return false;
  int components = 0;
  const char* begin = name;
  for (;;) {
    const char* slash = std::strchr(begin, '/');
    const char* end = slash ? slash : begin + std::strlen(begin);
    if (!PlainComponent(begin, end) || ++components > maxComponents) return false;
    if (!slash) return true;
    begin = slash + 1;
  }
}
