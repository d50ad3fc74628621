/*
 * Resolves a key to an item and hands back its tree dump, its segment name or the result of a
 * condition check, with -1 or an empty name when the key leads to nothing, and tells how much
 * memory small objects take.
 */
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "core/small_alloc.h"
#include "system/text_out.h"
#include "system/tree_dump.h"

#include <algorithm>
#include <cstring>

using namespace zelvar;

extern "C" {

long ZCX_Dump_Tree(ZC_KEY key, int flags, char* out, long capacity) ZC_GUARDED {
  // The range is tested before the narrowing cast, since a wider key could otherwise wrap round to
  // another item's key.
  Item* item = key >= INT32_MIN && key <= INT32_MAX ? Database::get().resolve(static_cast<Key>(key))
                                                    : nullptr;
  if (!item) {
    if (out && capacity > 0) out[0] = '\0';
    return -1;
  }
  const std::string text = dumpTree(*item, (flags & ZCX_DUMP_ATTRIBUTES) != 0);
  if (out && capacity > 0) {
    // One byte is kept for the terminator, so capacity 8 takes 7 bytes of text. The full length is
    // returned, so a result of 8 or more means a cut.
    size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<long>(text.size());
} ZC_FAILS(-1)

void ZCX_Show_Segment_Name(ZC_KEY key, char* name) ZC_GUARDED {
  static const char* const kRoutine = "ZCX_Show_Segment_Name";
  writeText(name, "", kRoutine);
  if (Segment* s = segmentForKey(key, kRoutine)) writeText(name, s->name, kRoutine);
} ZC_FAILS()

long ZCX_Note_Conditions_That_Never_Hold(ZC_KEY segment) ZC_GUARDED {
  Segment* s = segmentForKey(segment, "ZCX_Note_Conditions_That_Never_Hold");
  return s ? noteConditionsThatNeverHold(*s) : -1;
} ZC_FAILS(-1)

void ZCX_Show_Small_Object_Memory(long* in_use, long* held) ZC_GUARDED {
  if (in_use) *in_use = static_cast<long>(smallBytesInUse());
  if (held) *held = static_cast<long>(smallBytesHeld());
} ZC_FAILS()

}  // extern "C"
