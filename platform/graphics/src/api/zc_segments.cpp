/*
 * Gives C callers the life cycle of segments and items: open, create, delete, move, copy, include,
 * style, reference, alias and renumber, plus the queries about them. A typical call checks its
 * text arguments, resolves a path or key to an item, checks the item's kind and then hands over to
 * the core functions. All of them work on the one database and its stack of open items, so a
 * relative path depends on what is open at the time. Calls that return a key give -1 on failure,
 * and queries mostly clear their outputs before the first check.
 */
#include "zelvar/zc_segments.h"
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "core/database.h"
#include "core/optimize_tree.h"
#include "core/path.h"
#include "core/segments.h"
#include "options/option_parser.h"
#include "system/errors.h"
#include "system/text_out.h"

#include <unordered_map>

using namespace zelvar;

namespace {

std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

// Only null is refused here. An empty string passes, since it can be a meaningful path.
bool needText(const char* s, const char* routine) {
  if (s) return true;
  reportError(category::kSegments, specific::kBadArgument, kError, "null text argument", routine);
  return false;
}

// Turning null into -1 here lets callers wrap a create, copy or lookup directly, without testing
// its result first.
ZC_KEY keyOf(const Item* item) { return item ? item->key() : -1; }

// ZC_Open_Segment with a path other than "".
[[gnu::noinline]] ZC_KEY openSegmentAtPath(const char* path) {
  static const char* const kRoutine = "ZC_Open_Segment";
  // Null ends up here as well, because the short route in ZC_Open_Segment takes only a string that
  // exists and is empty.
  if (!needText(path, kRoutine)) return -1;
  Segment* seg = createSegmentAt(path, kRoutine);
  // Nothing has been opened at this point, so after a -1 the caller has no segment to close.
  if (!seg) return -1;
  openSegment(*seg);
  return seg->key();
}

// Paths are expanded lexically when the segment does not exist yet.
std::string lexicalExpansion(const ParsedPath& parsed) {
  // Works on names alone, as a stack of parts. With /a/b open, "../c" starts as a, b; the ".."
  // drops b, then c is added, and the result is "/a/c".
  Database& db = Database::get();
  std::vector<std::string> parts;
  // A relative path starts from the open segment's own path. With no segment open it starts from
  // nothing, as an absolute path does.
  if (!parsed.absolute) {
    const Segment* base = db.open().currentSegment();
    if (base) {
      std::string p = segmentPath(*base);
      ParsedPath basePath;
      if (parsePath(p, basePath, nullptr))
        for (const PathComponent& c : basePath.components) parts.push_back(c.name);
    }
  }
  for (const PathComponent& c : parsed.components) {
    switch (c.type) {
      case PathComponent::Dot: break;
      // Going up from the root stays at the root: with no parts left, the step is ignored.
      case PathComponent::DotDot: if (!parts.empty()) parts.pop_back(); break;
      // Wildcards have no single segment behind them, so they are kept as text in the result.
      case PathComponent::Ellipsis: parts.push_back("..."); break;
      case PathComponent::Star: parts.push_back("*"); break;
      case PathComponent::Name: parts.push_back(pathComponentFor(c.name)); break;
    }
  }
  // Without this case the loop below would give an empty string for the root, for instance when
  // "a/.." cancels itself out.
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

}  // namespace

extern "C" {

[[gnu::hot]] ZC_KEY ZC_Open_Segment(const char* path) ZC_GUARDED {
  // "" is the usual path: no length to take, nothing to parse, and no registers to save for the rest.
  if (path && !*path) return openAnonymousSegment()->key();
  return openSegmentAtPath(path);
} ZC_FAILS(-1)

[[gnu::hot]] void ZC_Open_Segment_By_Key(ZC_KEY key) ZC_GUARDED {
  // A reader opens segment after segment by its original key: found and opened here, in one step.
  Database& db = Database::get();
  // Keys below kNoKey are looked up as original keys. The lower bound keeps the narrowing cast
  // from turning an out-of-range value into some other item's key.
  if (key < kNoKey && key >= INT32_MIN) {
    Item* item = db.byOriginal(static_cast<Key>(key));
    // A missing item or one of another kind is not an error yet; it falls through to the general
    // lookup below.
    if (item && item->kind == Kind::Segment) {
      db.open().push(FrameKind::Segment, static_cast<Segment*>(item), item);
      return;
    }
  }
  // Reached by renumbered keys and by whatever the short route could not settle. Only this route
  // passes the routine name on.
  if (Segment* seg = segmentForKey(key, "ZC_Open_Segment_By_Key")) openSegment(*seg);
} ZC_FAILS()

[[gnu::hot]] void ZC_Close_Segment(void) ZC_GUARDED {
  OpenStack& open = Database::get().open();
  // popTop succeeds when a segment is the innermost open frame. Otherwise closeSegment decides
  // what happens, with the routine name at hand.
  if (!open.popTop(FrameKind::Segment)) closeSegment("ZC_Close_Segment");
} ZC_FAILS()

[[gnu::hot]] ZC_KEY ZC_Create_Segment(const char* path) ZC_GUARDED {
  // Unlike ZC_Open_Segment, this never pushes the new segment on the open stack, so there is
  // nothing to close afterwards.
  static const char* const kRoutine = "ZC_Create_Segment";
  if (!needText(path, kRoutine)) return -1;
  // "" is the usual path: no length to take, nothing to parse.
  if (!*path) return keyOf(createAnonymousSegment());
  return keyOf(createSegmentAt(path, kRoutine));
} ZC_FAILS(-1)

void ZC_Show_Open_Segment_Count(int* count) ZC_GUARDED {
  if (count) *count = Database::get().open().segmentCount();
} ZC_FAILS()

void ZC_Show_Open_Segment(ZC_KEY* key) ZC_GUARDED {
  if (key) *key = keyOf(Database::get().open().currentSegment());
} ZC_FAILS()

void ZC_Delete_Segment(const char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Delete_Segment";
  if (!needText(path, kRoutine)) return;
  // A path that finds no segment deletes nothing.
  if (Segment* seg = findSegmentAt(path, kRoutine)) deleteItem(*seg, kRoutine);
} ZC_FAILS()

void ZC_Delete_By_Key(ZC_KEY key) ZC_GUARDED {
  if (Item* item = itemForKey(key, "ZC_Delete_By_Key")) deleteItem(*item, "ZC_Delete_By_Key");
} ZC_FAILS()

void ZCX_Delete_By_Keys(long count, const ZC_KEY* keys) ZC_GUARDED {
  static const char* const kRoutine = "ZCX_Delete_By_Keys";
  // The count must be known to be positive before the cast below, where a negative one would
  // become a huge size to reserve.
  if (count <= 0 || !keys) return;
  // Every key is looked up before anything goes: a deletion may free what a later key names.
  std::vector<Item*> items;
  items.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i)
    if (Item* item = itemForKey(keys[i], kRoutine)) items.push_back(item);
  // Keys that found no item were left out, so one bad key does not keep the others from being
  // deleted. The list goes over in one call instead of one deletion per key.
  deleteItems(std::move(items), kRoutine);
} ZC_FAILS()

long ZCX_Show_Creation_Mark(void) ZC_GUARDED {
  // The value is meant to be handed back later as the mark of ZCX_Delete_Made_Since, which
  // compares against the same sequence.
  return static_cast<long>(Database::get().sequence());
} ZC_FAILS(0)

void ZCX_Delete_Made_Since(ZC_KEY key, long mark, ZC_KEY except) ZC_GUARDED {
  static const char* const kRoutine = "ZCX_Delete_Made_Since";
  Segment* seg = segmentForKey(key, kRoutine);
  // Here -1 means that nothing is to be spared, so it must not go through the lookup like a real
  // key.
  const Item* kept = except == -1 ? nullptr : segmentForKey(except, kRoutine);
  // A segment to spare that was named but not found stops the whole call. Going on with kept null
  // would delete the very thing the caller wanted to keep.
  if (seg && (except == -1 || kept)) deleteMadeSince(*seg, static_cast<uint64_t>(mark), kept, kRoutine);
} ZC_FAILS()

void ZCX_Delete_Included_Segments(ZC_KEY key, int with_segment) ZC_GUARDED {
  if (Segment* seg = segmentForKey(key, "ZCX_Delete_Included_Segments"))
    deleteIncluded(*seg, with_segment != 0, "ZCX_Delete_Included_Segments");
} ZC_FAILS()

void ZC_Rename_Segment(const char* old_path, const char* new_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Rename_Segment";
  if (!needText(old_path, kRoutine) || !needText(new_path, kRoutine)) return;
  if (Segment* seg = findSegmentAt(old_path, kRoutine)) renameSegment(*seg, new_path, kRoutine);
} ZC_FAILS()

void ZC_Move_Segment(const char* old_path, const char* new_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Move_Segment";
  if (!needText(old_path, kRoutine) || !needText(new_path, kRoutine)) return;
  // Moving is renaming to another path, so this shares renameSegment with ZC_Rename_Segment and
  // differs only in the routine name it passes.
  if (Segment* seg = findSegmentAt(old_path, kRoutine)) renameSegment(*seg, new_path, kRoutine);
} ZC_FAILS()

void ZC_Move_By_Key(ZC_KEY key, const char* new_owner_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Move_By_Key";
  if (!needText(new_owner_path, kRoutine)) return;
  Item* item = itemForKey(key, kRoutine);
  if (!item) return;
  // Only the root has no owner, so this test singles it out without comparing against the root
  // itself.
  if (!item->owner) {
    reportError(category::kSegments, specific::kBadArgument, kError, "the root segment cannot move",
                kRoutine);
    return;
  }
  // The new owner is looked up and not created: a path that finds nothing leaves the item where it
  // is.
  if (Segment* owner = findSegmentAt(new_owner_path, kRoutine)) moveItem(*item, *owner, kRoutine);
} ZC_FAILS()

ZC_KEY ZC_Copy_Segment(const char* old_path, const char* new_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Copy_Segment";
  if (!needText(old_path, kRoutine) || !needText(new_path, kRoutine)) return -1;
  Segment* seg = findSegmentAt(old_path, kRoutine);
  // The null argument is the place for a key mapping, which ZC_Copy_Segment_With_Mapping fills and
  // this call does without.
  return seg ? keyOf(copySegment(*seg, new_path, nullptr, kRoutine)) : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Copy_Segment_With_Mapping(const char* old_path, const char* new_path, int count,
                                    const ZC_KEY* keys_in, ZC_KEY* keys_out) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Copy_Segment_With_Mapping";
  if (!needText(old_path, kRoutine) || !needText(new_path, kRoutine)) return -1;
  // With a count of 0 both lists may be null, as neither is read or written. The negative test
  // also protects the vector size below.
  if (count < 0 || (count > 0 && (!keys_in || !keys_out))) {
    reportError(category::kSegments, specific::kBadArgument, kError, "bad key list", kRoutine);
    return -1;
  }
  Segment* seg = findSegmentAt(old_path, kRoutine);
  if (!seg) return -1;
  // The keys are resolved before the copy, with the caller's segment open.
  Database& db = Database::get();
  // A key that cannot be resolved leaves kNoKey in its slot, so the positions still line up with
  // keys_in and keys_out.
  std::vector<Key> originals(count, kNoKey);
  for (int i = 0; i < count; ++i)
    if (Item* item = itemForKey(keys_in[i], kRoutine, true)) originals[i] = item->original;
  // Maps the original key of each source item to the original key of its copy. If keys_in[0] names
  // the item with original key -12 and its copy got -40, the entry is -12 to -40 and keys_out[0]
  // receives the key of item -40.
  std::unordered_map<Key, Key> mapping;
  Segment* copy = copySegment(*seg, new_path, &mapping, kRoutine);
  for (int i = 0; i < count; ++i) {
    // Each slot starts as -1 and keeps it if the copy failed, the input key was unknown or the
    // item lies outside the copied segment.
    keys_out[i] = -1;
    auto it = copy ? mapping.find(originals[i]) : mapping.end();
    // The mapping gives an original key, but the caller gets the item's current key, hence the
    // second lookup.
    if (it != mapping.end())
      if (Item* made = db.byOriginal(it->second)) keys_out[i] = made->key();
  }
  return keyOf(copy);
} ZC_FAILS(-1)

ZC_KEY ZC_Copy_Geometry(ZC_KEY key, const char* segment_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Copy_Geometry";
  if (!needText(segment_path, kRoutine)) return -1;
  Item* item = itemForKey(key, kRoutine);
  if (!item) return -1;
  // Segments are turned away because they have their own copy calls, which take a new path and not
  // a segment to copy into.
  if (item->kind == Kind::Segment) {
    reportError(category::kKeys, specific::kWrongKind, kError, "a segment is no geometry", kRoutine);
    return -1;
  }
  // The receiving segment must exist already; it is not made on demand.
  Segment* into = findSegmentAt(segment_path, kRoutine);
  if (!into) return -1;
  return keyOf(Database::get().copy(*item, *into));
} ZC_FAILS(-1)

void ZC_Optimize_Segment_Tree(const char* path, const char* options) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Optimize_Segment_Tree";
  if (!needText(path, kRoutine)) return;
  // Options may be null, unlike the path; textOf turns that into an empty option string.
  if (Segment* seg = findSegmentAt(path, kRoutine)) optimizeSegmentTree(*seg, textOf(options), kRoutine);
} ZC_FAILS()

void ZC_Optimize_Segment_Tree_By_Key(ZC_KEY key, const char* options) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Optimize_Segment_Tree_By_Key";
  if (Segment* seg = segmentForKey(key, kRoutine)) optimizeSegmentTree(*seg, textOf(options), kRoutine);
} ZC_FAILS()

void ZC_Show_Optimized_Mapping(const char* segment, const char* direction, ZC_KEY in_owner, ZC_KEY in_key,
                               int in_region, ZC_KEY* out_owner, ZC_KEY* out_key,
                               int* out_region) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Optimized_Mapping";
  // Set before any check, so every early return below leaves the caller with -1, -1 and 0 and not
  // with old values.
  if (out_owner) *out_owner = -1;
  if (out_key) *out_key = -1;
  if (out_region) *out_region = 0;
  if (!needText(segment, kRoutine) || !needText(direction, kRoutine)) return;
  const std::string way = CanonicalName(direction);
  if (way != "forward" && way != "backward") {
    reportError(category::kSegments, specific::kBadArgument, kError,
                "direction \"" + textOf(direction) + "\" is neither \"forward\" nor \"backward\"", kRoutine);
    return;
  }
  // With an in_owner other than -1 the key decides and the segment path is not used, although it
  // must still be non-null to get past the check above.
  const Segment* owner = in_owner == -1 ? findSegmentAt(segment, kRoutine) : segmentForKey(in_owner, kRoutine);
  // ZC_KEY can hold values that Key cannot. Without the range test the cast could land on an
  // unrelated key.
  if (!owner || in_key < INT32_MIN || in_key > INT32_MAX) return;
  MappedItem mapped;
  // A direction other than "forward" can only be "backward" here, so one bool is enough. If no
  // mapping is found the defaults stay in place.
  if (!optimizedMapping(way == "forward", owner, static_cast<Key>(in_key), in_region, mapped)) return;
  if (out_owner) *out_owner = mapped.owner;
  if (out_key) *out_key = mapped.key;
  if (out_region) *out_region = mapped.region;
} ZC_FAILS()

void ZC_Flush_Contents(const char* path, const char* filter) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Flush_Contents";
  // Here a null filter is an error, while the search calls accept it as empty.
  if (!needText(path, kRoutine) || !needText(filter, kRoutine)) return;
  flushContents(path, filter, kRoutine);
} ZC_FAILS()

ZC_KEY ZC_Include_Segment(const char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Include_Segment";
  // The receiving segment is checked before the target is created. In the other order, a call with
  // nothing open would leave a new segment behind and still fail.
  if (!needText(path, kRoutine) || !insertSegment(kRoutine)) return -1;
  Segment* target = createSegmentAt(path, kRoutine);
  return target ? keyOf(includeSegment(*target, kRoutine)) : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Include_Segment_By_Key(ZC_KEY segment) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Include_Segment_By_Key";
  // A key can only name a segment that exists, so nothing is created here and the early
  // insertSegment check of the path version is not needed.
  Segment* target = segmentForKey(segment, kRoutine);
  return target ? keyOf(includeSegment(*target, kRoutine)) : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Show_Include_Segment(ZC_KEY include_key, char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Include_Segment";
  // Clears the caller's buffer first, so a bad key or a wrong kind yields an empty path.
  writeText(path, "", kRoutine);
  Item* item = itemForKey(include_key, kRoutine);
  if (!item) return -1;
  if (item->kind != Kind::Include) {
    reportError(category::kKeys, specific::kWrongKind, kError, "the key is no include", kRoutine);
    return -1;
  }
  // The cast relies on the kind test just above; no run-time type check backs it up.
  Segment* target = static_cast<Include*>(item)->target;
  writeText(path, segmentPath(*target), kRoutine);
  return target->key();
} ZC_FAILS(-1)

ZC_KEY ZC_Style_Segment(const char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Style_Segment";
  if (!needText(path, kRoutine) || !insertSegment(kRoutine)) return -1;
  Segment* target = createSegmentAt(path, kRoutine);
  // The null third argument means no condition at all, which differs from the empty condition
  // ZC_Conditional_Style_By_Key can pass.
  return target ? keyOf(styleSegment(target, "", nullptr, kRoutine)) : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Style_Segment_By_Key(ZC_KEY segment) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Style_Segment_By_Key";
  Segment* target = segmentForKey(segment, kRoutine);
  return target ? keyOf(styleSegment(target, "", nullptr, kRoutine)) : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Conditional_Style_By_Key(ZC_KEY segment, const char* condition) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Conditional_Style_By_Key";
  Segment* target = segmentForKey(segment, kRoutine);
  if (!target) return -1;
  const std::string cond = textOf(condition);
  // A null condition arrives as an empty string whose address is still passed, so styleSegment
  // always gets a condition from this call.
  return keyOf(styleSegment(target, "", &cond, kRoutine));
} ZC_FAILS(-1)

ZC_KEY ZC_Show_Style_Segment(ZC_KEY style_key, char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Style_Segment";
  writeText(path, "", kRoutine);
  Item* item = itemForKey(style_key, kRoutine);
  if (!item) return -1;
  if (item->kind != Kind::Style) {
    reportError(category::kKeys, specific::kWrongKind, kError, "the key is no style", kRoutine);
    return -1;
  }
  Segment* target = static_cast<Style*>(item)->target;
  if (!target) return -1;  // a named style: its segment is found through the definition
  writeText(path, segmentPath(*target), kRoutine);
  return target->key();
} ZC_FAILS(-1)

ZC_KEY ZC_Show_Conditional_Style(ZC_KEY style_key, char* path, char* condition) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Conditional_Style";
  writeText(condition, "", kRoutine);
  // The other query does the lookup, fills path and reports a bad key or a wrong kind.
  ZC_KEY target = ZC_Show_Style_Segment(style_key, path);
  // The kind is tested again because the call above tells failure only by -1, which it also gives
  // for a named style. Such a style still gets its condition written.
  if (Item* item = itemForKey(style_key, kRoutine, true))
    if (item->kind == Kind::Style) writeText(condition, static_cast<Style*>(item)->condition, kRoutine);
  return target;
} ZC_FAILS(-1)

void ZC_Show_Named_Style_Segment(ZC_KEY style_key, char* name) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Named_Style_Segment";
  writeText(name, "", kRoutine);
  Item* item = itemForKey(style_key, kRoutine);
  if (!item) return;
  if (item->kind != Kind::Style) {
    reportError(category::kKeys, specific::kWrongKind, kError, "the key is no style", kRoutine);
    return;
  }
  writeText(name, static_cast<Style*>(item)->namedStyle, kRoutine);
} ZC_FAILS()

ZC_KEY ZC_Reference_Geometry_By_Key(ZC_KEY key) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Reference_Geometry_By_Key";
  Item* target = itemForKey(key, kRoutine);
  if (!target) return -1;
  // Geometry, segments and other references may be targets. The remaining kinds are refused, with
  // the kind's word in the message.
  if (!target->isGeometry() && target->kind != Kind::Segment && target->kind != Kind::Reference) {
    reportError(category::kKeys, specific::kWrongKind, kError,
                std::string("a ") + kindWord(target->kind) + " cannot be referenced", kRoutine);
    return -1;
  }
  return keyOf(referenceItem(*target, kRoutine));
} ZC_FAILS(-1)

ZC_KEY ZC_Show_Reference_Geometry(ZC_KEY reference_key) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Reference_Geometry";
  Item* item = itemForKey(reference_key, kRoutine);
  if (!item) return -1;
  if (item->kind != Kind::Reference) {
    reportError(category::kKeys, specific::kWrongKind, kError, "the key is no reference", kRoutine);
    return -1;
  }
  // A reference stores its target's original key, not a pointer, so the target is looked up afresh
  // on each query. If the lookup finds nothing the result is -1.
  return keyOf(Database::get().byOriginal(static_cast<Reference*>(item)->target));
} ZC_FAILS(-1)

void ZC_Show_Reference_Keys_Count(ZC_KEY reference_key, int* count) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Reference_Keys_Count";
  if (count) *count = 0;
  Item* item = itemForKey(reference_key, kRoutine);
  if (!item) return;
  if (item->kind != Kind::Reference) {
    reportError(category::kKeys, specific::kWrongKind, kError, "the key is no reference", kRoutine);
    return;
  }
  // A reference holds exactly one target key, so the count is 1 for any reference and 0 after an
  // error.
  if (count) *count = 1;
} ZC_FAILS()

void ZC_Define_Alias(const char* alias, const char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Define_Alias";
  if (!needText(alias, kRoutine) || !needText(path, kRoutine)) return;
  // ZC_UnDefine_Alias passes its argument through the same function; both must agree or an alias
  // could not be removed by the name it was defined with.
  std::string name = CanonicalName(alias);
  // "?home" passes, while "?" is too short, "home" lacks the mark and "?a/b" has a slash, which
  // would split the alias into two path components.
  if (name.size() < 2 || name[0] != '?' || name.find('/') != std::string::npos) {
    reportError(category::kSegments, specific::kBadPath, kError,
                "an alias is \"?\" and a name: \"" + std::string(alias) + "\"", kRoutine);
    return;
  }
  // The expansion must parse now, so that a bad one is reported where it was made.
  ParsedPath parsed;
  std::string error;
  if (!parsePath(path, parsed, &error)) {
    reportError(category::kSegments, specific::kBadPath, kError, error, kRoutine);
    return;
  }
  // What is stored is the trimmed text; the parsed form served only as a check. Defining an alias
  // again replaces its earlier path.
  Database::get().aliases()[name] = Trim(path);
} ZC_FAILS()

void ZC_UnDefine_Alias(const char* alias) ZC_GUARDED {
  // Removing an alias that was never defined changes nothing and is not reported.
  if (alias) Database::get().aliases().erase(CanonicalName(alias));
} ZC_FAILS()

void ZC_Show_Pathname_Expansion(const char* path, char* expansion) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Pathname_Expansion";
  writeText(expansion, "", kRoutine);
  if (!needText(path, kRoutine)) return;
  ParsedPath parsed;
  std::string error;
  if (!parsePath(path, parsed, &error)) {
    reportError(category::kSegments, specific::kBadPath, kError, error, kRoutine);
    return;
  }
  PathOptions options;
  options.allowSubtree = true;
  // A subtree path is not resolved, since the segment's own path would lose the wildcard at the
  // end. It takes the lexical route, as does a path whose segment does not exist.
  Segment* seg = parsed.subtree() ? nullptr : resolveParsed(parsed, options, nullptr);
  writeText(expansion, seg ? segmentPath(*seg) : lexicalExpansion(parsed), kRoutine);
} ZC_FAILS()

void ZC_Show_Segment(ZC_KEY key, char* path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Segment";
  writeText(path, "", kRoutine);
  Item* item = itemForKey(key, kRoutine);
  if (!item) return;
  // Any other item gives the path of the segment it lies in.
  if (Segment* seg = segmentOf(*item)) writeText(path, segmentPath(*seg), kRoutine);
} ZC_FAILS()

void ZC_Show_Owner(const char* path, char* owner_path) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Owner";
  writeText(owner_path, "", kRoutine);
  if (!needText(path, kRoutine)) return;
  Segment* seg = findSegmentAt(path, kRoutine);
  // The root has no owner, so its result stays the empty string written above.
  if (seg && seg->owner) writeText(owner_path, segmentPath(*seg->owner), kRoutine);
} ZC_FAILS()

void ZC_Show_Owner_By_Key(ZC_KEY key, ZC_KEY* owner) ZC_GUARDED {
  if (owner) *owner = -1;
  Item* item = itemForKey(key, "ZC_Show_Owner_By_Key");
  // For the root keyOf turns the missing owner into -1, so it needs no case of its own.
  if (item && owner) *owner = keyOf(item->owner);
} ZC_FAILS()

void ZC_Show_Owner_Original_Key(ZC_KEY key, ZC_KEY* owner) ZC_GUARDED {
  if (owner) *owner = -1;
  Item* item = itemForKey(key, "ZC_Show_Owner_Original_Key");
  // Differs from ZC_Show_Owner_By_Key once the owner has been renumbered: this gives the key it
  // had from the start, the other the key it has now.
  if (item && item->owner && owner) *owner = item->owner->original;
} ZC_FAILS()

void ZC_Show_Key_Type(ZC_KEY key, char* type) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Key_Type";
  writeText(type, "", kRoutine);
  if (Item* item = itemForKey(key, kRoutine, true)) writeText(type, kindWord(item->kind), kRoutine);
} ZC_FAILS()

void ZC_Show_Key_Status(ZC_KEY key, char* status) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Show_Key_Status";
  Item* item = itemForKey(key, kRoutine, true);
  // An unknown key is an answer here, not a failure. The letters are those ZC_Renumber_Key passes
  // on as the scope, and any other value counts as not renumbered.
  const char* word = !item ? "invalid"
                     : item->renumScope == 'l' ? "local"
                     : item->renumScope == 'g' ? "global"
                                               : "original";
  writeText(status, word, kRoutine);
} ZC_FAILS()

ZC_KEY ZC_Show_Original_Key(ZC_KEY key) ZC_GUARDED {
  Item* item = itemForKey(key, "ZC_Show_Original_Key", true);
  return item ? item->original : -1;
} ZC_FAILS(-1)

ZC_KEY ZC_Renumber_Key(ZC_KEY old_key, ZC_KEY new_key, const char* scope) ZC_GUARDED {
  static const char* const kRoutine = "ZC_Renumber_Key";
  Item* item = itemForKey(old_key, kRoutine);
  if (!item) return -1;
  const std::string word = CanonicalName(textOf(scope));
  // Each accepted word sets this and the last branch returns, so it is never read unset. With
  // "irrelevant" an item keeps the scope it has: one renumbered locally stays 'l', one never
  // renumbered gets 'g'.
  char s;
  if (word == "local" || word == "l") s = 'l';
  else if (word == "global" || word == "g") s = 'g';
  else if (word == "irrelevant" || word == "i") s = item->renumScope ? item->renumScope : 'g';
  else {
    reportError(category::kKeys, specific::kBadArgument, kError,
                "scope \"" + textOf(scope) + "\" is none of local, global, irrelevant", kRoutine);
    return -1;
  }
  Database& db = Database::get();
  // A new key of -1 takes the renumbering back, with scope 0 for none. The scope word has been
  // checked by then, so it must be valid even though it has no effect here.
  if (new_key == -1) return db.renumber(*item, kNoKey, 0);
  // Negative values are kept apart for original keys, which is how ZC_Open_Segment_By_Key can tell
  // the two by sign. The upper limit makes the cast to Key exact.
  if (new_key < 0 || new_key > INT32_MAX) {
    reportError(category::kKeys, specific::kBadArgument, kError,
                "renumbered keys are 0 or more: " + std::to_string(new_key), kRoutine);
    return -1;
  }
  // A local key is unique only within an owner, and the root has none to give it a scope.
  if (s == 'l' && !item->owner) {
    reportError(category::kKeys, specific::kBadArgument, kError, "the root has no local scope",
                kRoutine);
    return -1;
  }
  Key result = db.renumber(*item, static_cast<Key>(new_key), s);
  // kNoKey is the sign that the number is taken, and it is also what the caller gets back.
  if (result == kNoKey)
    reportError(category::kKeys, specific::kDuplicate, kError,
                "key " + std::to_string(new_key) + " is already used in that scope", kRoutine);
  return result;
} ZC_FAILS(-1)

}  // extern "C"
