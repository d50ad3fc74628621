#include "io/detail/ZIODefinitionNames.h"

#include <atomic>

#include "foundation/detail/ZOpenSegment.h"
#include "io/detail/ZIOReadUndo.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_io {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasLetters(const std::string& name) {
  for (const char c : name)
    if (IsLetter(c)) return true;
  return false;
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

// The segment of that name below the open segment, made when there is none (*made then true).
long Slot(const std::string& component, bool* made) {
  const long mark = ZCX_Show_Creation_Mark();
  const long slot = ZC_Create_Segment(component.c_str());
  *made = ZCX_Show_Creation_Mark() != mark;
  return slot;
}

std::string NameOf(long segment) {
  // Not cleared first: the call writes the name and its end.
  char name[4096];
  name[0] = '\0';
  ZCX_Show_Segment_Name(segment, name);
  return name;
}

// The segment of name's case twin below the open library; -1 when there is none.
long Twin(const std::string& name) {
  std::string spelt;
  // Without letters no other spelling can hold the name's segment.
  if (!HasLetters(name) || !ZSegmentPathGuard::NameComponent(CaseName(name), spelt)) return -1;
  return Holder(spelt);
}

// Moves old, the definition held by a segment of that name, aside; false with why when it stays.
bool MoveAside(long old, const std::string& name, std::string* why) {
  const std::string held = NameOf(old);
  static std::atomic<unsigned long> counter{0};
  std::string from, aside, to;
  bool named;
  // A scene read back from a stream may hold such a name already.
  do {
    aside = held + " ~" + std::to_string(counter.fetch_add(1));
    named = ZSegmentPathGuard::NameComponent(held, from) && ZSegmentPathGuard::NameComponent(aside, to);
  } while (named && Holder(to) != -1);
  // Noted first, so that running out of memory here still leaves the name to come back.
  ReadUndo::MovedAside(old, held);
  if (named) ZC_Rename_Segment(from.c_str(), to.c_str());
  if (NameOf(old) == aside) return true;
  *why = "the earlier definition of \"" + name + "\" could not be moved aside";
  return false;
}

}  // namespace

long DefinitionLibrary::Key() {
  if (m_Key != -1) return m_Key;
  const long mark = ZCX_Show_Creation_Mark();
  m_Key = ZC_Create_Segment(m_Path.c_str());
  m_Fresh = m_Key != -1 &&
            (ZCX_Show_Creation_Mark() != mark || ZC_Show_Existence_By_Key(m_Key, "segments") == 0);
  return m_Key;
}

long DefinitionLibrary::Find(const std::string& name) {
  std::string component;
  if (!ZSegmentPathGuard::NameComponent(name, component)) return -1;
  zv_detail::ZOpenKey open(Key());
  const long slot = Holder(component);
  if (slot != -1 && NameOf(slot) == name) return slot;
  if (slot == -1 && m_Fresh) return -1;
  return Twin(name);
}

long DefinitionLibrary::New(const std::string& name, bool* redefined, std::string* why) {
  const long def = Define(name, redefined, why);
  // A failure part way may leave a spelling's segment free beside its twin.
  if (def == -1) m_Fresh = false;
  return def;
}

long DefinitionLibrary::Define(const std::string& name, bool* redefined, std::string* why) {
  *redefined = false;
  std::string component;
  if (!ZSegmentPathGuard::NameComponent(name, component)) {
    *why = "the name \"" + name + "\" cannot name a segment";
    return -1;
  }
  zv_detail::ZOpenKey open(Key());
  bool made;
  const long slot = Slot(component, &made);
  if (slot == -1) {
    *why = "the graphics system did not make a segment for \"" + name + "\"";
    return -1;
  }
  if (made) {
    // Most names are new: their own segment is the definition, unless a case twin of this spelling
    // was left when another spelling gave the segment up.
    const long old = m_Fresh ? -1 : Twin(name);
    if (old != -1) {
      if (!MoveAside(old, name, why)) {
        ZC_Delete_By_Key(slot);
        return -1;
      }
      *redefined = true;
    }
    return slot;
  }
  // The segment holds this spelling's definition, or another spelling's, when this one's is its twin.
  const bool own = NameOf(slot) == name;
  const long old = own ? slot : Twin(name);
  if (old != -1) {
    if (!MoveAside(old, name, why)) return -1;
    *redefined = true;
  }
  std::string spelt = component;
  if (!own && !ZSegmentPathGuard::NameComponent(CaseName(name), spelt)) {
    *why = "the name \"" + name + "\" cannot name a segment";
    return -1;
  }
  // Free now: moved aside above, or never taken.
  const long def = ZC_Create_Segment(spelt.c_str());
  if (def == -1) {
    *why = "the graphics system did not make a segment for \"" + name + "\"";
    return -1;
  }
  return def;
}

}  // namespace zv_io
