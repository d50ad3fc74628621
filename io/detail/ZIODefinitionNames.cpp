#include "io/detail/ZIODefinitionNames.h"

#include <atomic>

#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_io {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "name <case>": one hex digit for each four letters, a capital's bit set. Two spellings of one name
// differ here, and nowhere else once case is ignored.
std::string CaseName(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string bits;
  int digit = 0, count = 0;
  for (const char c : name) {
    if (!IsLetter(c)) continue;
    digit = digit << 1 | (c >= 'A' && c <= 'Z');
    if (++count % 4 == 0) {
      bits += kHex[digit];
      digit = 0;
    }
  }
  if (count % 4) bits += kHex[digit];
  return name + " " + bits;
}

// The segment of that name below the open segment, whatever its case; -1 when there is none.
long Holder(const std::string& component) {
  return ZC_QShow_Existence(component.c_str(), "self") > 0 ? ZC_Create_Segment(component.c_str()) : -1;
}

std::string NameOf(long segment) {
  // Not cleared first: the call writes the name and its end.
  char name[4096];
  name[0] = '\0';
  ZCX_Show_Segment_Name(segment, name);
  return name;
}

// The definition of name below the open library, by its exact spelling, and the segment of that
// spelling when another spelling holds it (-1 when it is free).
long Find(const std::string& name, const std::string& component, long* twin) {
  *twin = Holder(component);
  if (*twin != -1 && NameOf(*twin) == name) return *twin;
  std::string spelt;
  bool letters = false;
  for (const char c : name) letters = letters || IsLetter(c);
  // Without letters no other spelling can hold the name's segment.
  if (!letters || !ZSegmentPathGuard::NameComponent(CaseName(name), spelt)) return -1;
  return Holder(spelt);
}

}  // namespace

long FindDefinition(long library, const std::string& name) {
  std::string component;
  if (!ZSegmentPathGuard::NameComponent(name, component)) return -1;
  zv_detail::ZOpenKey open(library);
  long twin;
  return Find(name, component, &twin);
}

long NewDefinition(long library, const std::string& name, bool* redefined, std::string* why) {
  *redefined = false;
  std::string component;
  if (!ZSegmentPathGuard::NameComponent(name, component)) {
    *why = "the name \"" + name + "\" cannot name a segment";
    return -1;
  }
  zv_detail::ZOpenKey open(library);
  long twin;
  const long old = Find(name, component, &twin);
  if (old != -1) {
    const std::string held = NameOf(old);
    static std::atomic<unsigned long> counter{0};
    std::string from, aside, to;
    bool named;
    // A scene read back from a stream may hold such a name already.
    do {
      aside = held + " ~" + std::to_string(counter.fetch_add(1));
      named = ZSegmentPathGuard::NameComponent(held, from) && ZSegmentPathGuard::NameComponent(aside, to);
    } while (named && Holder(to) != -1);
    if (named) ZC_Rename_Segment(from.c_str(), to.c_str());
    if (NameOf(old) != aside) {
      *why = "the earlier definition of \"" + name + "\" could not be moved aside";
      return -1;
    }
    *redefined = true;
    if (old == twin) twin = -1;
  }
  std::string own = component;
  if (twin != -1 && !ZSegmentPathGuard::NameComponent(CaseName(name), own)) {
    *why = "the name \"" + name + "\" cannot name a segment";
    return -1;
  }
  // Both names were found free above.
  const long made = ZC_Create_Segment(own.c_str());
  if (made == -1) {
    *why = "the graphics system did not make a segment for \"" + name + "\"";
    return -1;
  }
  return made;
}

}  // namespace zv_io
