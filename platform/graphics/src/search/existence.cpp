/*
 * Counts how often an item satisfies a filter, for the item itself and, on request, for the
 * segments below it. Each filter word that is not negated is counted by itself and the counts are
 * summed, so a child segment counts twice under the words "everything" and "segment". Unlike a
 * contents search, a negated word takes nothing away here. When a face, vertex or edge is open,
 * the words ask about that part of the item, except in the segments below.
 */
#include "attrs/attribute_set.h"
#include "bounding/bounding.h"
#include "geom/geometry.h"
#include "options/filters.h"
#include "search/match.h"
#include "search/search.h"
#include "system/errors.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvar {

namespace {

void segmentsBelow(const Segment& seg, std::vector<const Segment*>& out) {
  std::vector<std::pair<const Segment*, size_t>> frames{{&seg, 0}};
  while (!frames.empty()) {
    // These bindings refer into the vector, so next is advanced before the push below, which may
    // move the frames.
    auto& [s, next] = frames.back();
    if (next >= s->children.size()) {
      frames.pop_back();
      continue;
    }
    const Item& child = *s->children[next++];
    if (child.kind != Kind::Segment || child.dead) continue;
    out.push_back(static_cast<const Segment*>(&child));
    frames.push_back({static_cast<const Segment*>(&child), 0});
  }
}

// An attribute of the open face, vertex or edge.
bool subHas(const Item& item, const OpenFrame& sub, const FilterItem& f) {
  if (f.word == "normal") {
    const ShellData* shell = shellDataOf(&item);
    if (!shell) return false;
    const ShellExtras& x = shell->extras();
    // The set flags can be shorter than the shell's vertex or face list, so an index past their
    // end means no normal was set.
    if (sub.kind == FrameKind::Vertex)
      return sub.a >= 0 && size_t(sub.a) < x.vertexNormalSet.size() && x.vertexNormalSet[sub.a];
    if (sub.kind == FrameKind::Face)
      return sub.a >= 0 && size_t(sub.a) < x.faceNormalSet.size() && x.faceNormalSet[sub.a];
    return false;
  }
  if (!item.attrs) return false;
  const SubElementAttrs* s = item.attrs->FindSub(static_cast<int>(sub.kind), sub.a, sub.b);
  if (!s) return false;
  if (f.word == "color") return s->color.has_value();
  if (f.word == "visibility") return s->visibility.has_value();
  return false;
}

long countOne(const Item& item, const FilterItem& f, const OpenFrame* sub) {
  const std::string& w = f.word;
  // Tested before the open part, so "self" gives 1 for an open face, vertex or edge too.
  if (w == "self") return 1;
  if (sub && (sub->kind == FrameKind::Face || sub->kind == FrameKind::Vertex ||
              sub->kind == FrameKind::Edge))
    return subHas(item, *sub, f) ? 1 : 0;
  if (w == "includers" || w == "includer") {
    if (item.kind != Kind::Segment) return 0;
    long n = 0;
    for (const Item* r : static_cast<const Segment&>(item).extras().referrers)
      if (r->kind == Kind::Include && !r->dead) ++n;
    return n;
  }
  if (w == "bounding") return itemBox(item).empty ? 0 : 1;
  if (w == "vertex normals") {
    const ShellData* shell = shellDataOf(&item);
    if (!shell) return 0;
    for (uint8_t set : shell->extras().vertexNormalSet)
      if (set) return 1;
    return 0;
  }
  // Counts direct children only; deeper levels come from existence calling this for each segment
  // below. If the item holds segment A and A holds segment B, "segment" with subtree gives 1 + 1 +
  // 0 = 2.
  if (isKindWord(w)) {
    if (item.kind != Kind::Segment) return 0;
    long n = 0;
    for (const auto& child : static_cast<const Segment&>(item).children)
      if (!child->dead && itemMatchesKindWord(*child, w)) ++n;
    return n;
  }
  // Attribute words, and bare option names ("static model").
  return HasLocalAttribute(item, f) ? 1 : 0;
}

}  // namespace

long existence(Item* item, bool subtree, std::string_view filterText, const OpenFrame* sub,
               const char* routine) {
  OptionError err;
  const std::shared_ptr<const Filter> parsed = ParseFilterKept(filterText, &err);
  if (!parsed) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return 0;
  }
  const Filter& filter = *parsed;
  // Tested after parsing, so a malformed filter is reported even when there is no item.
  if (!item) return 0;
  std::vector<const Segment*> below;
  if (subtree && item->kind == Kind::Segment) segmentsBelow(static_cast<const Segment&>(*item), below);
  long total = 0;
  for (const FilterItem& f : filter.items) {
    if (f.except) continue;
    total += countOne(*item, f, sub);
    if (filter.firstMatch && total > 0) return 1;
    // "self" stands for the item alone; the segments below would each add 1.
    if (f.word == "self") continue;
    for (const Segment* s : below) {
      total += countOne(*s, f, nullptr);
      if (filter.firstMatch && total > 0) return 1;
    }
  }
  return total;
}

}  // namespace zelvar
