/*
 * Offers content searches, segment searches and existence tests as C calls. Both kinds of search
 * run as begin, then find until it returns 0, then end; the position between calls is held behind
 * the search functions, not here. Existence tests need no such sequence and answer at once for the
 * open item, a path or a key. Null strings become empty ones on the way in, and the routine name
 * goes along for use in reports.
 */
#include "zelvar/zc_search.h"

#include "api/call_guard.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "search/search.h"
#include "system/errors.h"
#include "system/text_out.h"

using namespace zelvar;

namespace {

const char* orEmpty(const char* s) { return s ? s : ""; }

// The open item and its open face, vertex or edge.
Item* openItem(const OpenFrame** sub) {
  const OpenFrame* top = Database::get().open().top();
  *sub = nullptr;
  if (!top) return nullptr;
  // An LOD frame answers with its segment and a segment frame with its item. Both leave sub null,
  // so the test covers the item as a whole.
  if (top->kind == FrameKind::Segment || top->kind == FrameKind::LOD)
    return top->kind == FrameKind::LOD ? top->seg : top->item;
  // The item returned is still the one that holds the face, vertex or edge; only sub narrows the
  // test to that part.
  if (top->kind == FrameKind::Face || top->kind == FrameKind::Vertex || top->kind == FrameKind::Edge)
    *sub = top;
  return top->item;
}

}  // namespace

extern "C" {

void ZC_Begin_Contents_Search(const char* path, const char* filter) ZC_GUARDED {
  beginContentsSearch(orEmpty(path), orEmpty(filter), "ZC_Begin_Contents_Search");
} ZC_FAILS()

int ZC_Find_Contents(char* type, ZC_KEY* key) ZC_GUARDED {
  std::string word;
  Key k = kNoKey;
  // When the search has run out, type and key keep what the caller had in them.
  if (!findContents(word, k)) return 0;
  writeText(type, word, "ZC_Find_Contents");
  if (key) *key = k;
  return 1;
} ZC_FAILS(0)

void ZC_End_Contents_Search(void) ZC_GUARDED { endContentsSearch(); } ZC_FAILS()

void ZC_Show_Contents_Count(int* count) ZC_GUARDED {
  if (count) *count = contentsCount();
} ZC_FAILS()

void ZC_Begin_Segment_Search(const char* pattern) ZC_GUARDED {
  beginSegmentSearch(orEmpty(pattern), "ZC_Begin_Segment_Search");
} ZC_FAILS()

int ZC_Find_Segment(char* path) ZC_GUARDED {
  std::string found;
  if (!findSegment(found)) return 0;
  writeText(path, found, "ZC_Find_Segment", 100);
  return 1;
} ZC_FAILS(0)

void ZC_End_Segment_Search(void) ZC_GUARDED { endSegmentSearch(); } ZC_FAILS()

int ZC_Show_Existence(const char* filter) ZC_GUARDED {
  const OpenFrame* sub = nullptr;
  Item* item = openItem(&sub);
  return static_cast<int>(existence(item, false, orEmpty(filter), sub, "ZC_Show_Existence"));
} ZC_FAILS(0)

int ZC_QShow_Existence(const char* path, const char* filter) ZC_GUARDED {
  bool subtree = false;
  PathOptions options;
  options.allowSubtree = true;
  // The path may name a whole subtree; that fact comes back in the flag and must reach existence
  // along with the segment.
  Segment* seg = resolvePath(orEmpty(path), options, nullptr, &subtree);
  return static_cast<int>(existence(seg, subtree, orEmpty(filter), nullptr, "ZC_QShow_Existence"));
} ZC_FAILS(0)

int ZC_Show_Existence_By_Key(ZC_KEY key, const char* filter) ZC_GUARDED {
  Item* item = itemForKey(key, "ZC_Show_Existence_By_Key", true);
  return static_cast<int>(existence(item, false, orEmpty(filter), nullptr, "ZC_Show_Existence_By_Key"));
} ZC_FAILS(0)

int ZC_Show_Existence_Unicode(const unsigned short* filter) ZC_GUARDED {
  std::string text;
  if (filter) {
    // The view needs a length, so it is measured first. A null filter skips this and leaves text
    // empty, as orEmpty does for the narrow calls.
    size_t n = Utf16Length(filter);
    text = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(filter), n));
  }
  const OpenFrame* sub = nullptr;
  Item* item = openItem(&sub);
  return static_cast<int>(existence(item, false, text, sub, "ZC_Show_Existence_Unicode"));
} ZC_FAILS(0)

}  // extern "C"
