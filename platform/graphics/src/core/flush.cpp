// ZC_Flush_Contents: removes items and local attributes that a filter names.
#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "options/filters.h"
#include "search/match.h"
#include "system/errors.h"

#include <memory>

namespace zelvar {

namespace {

// The classes of the rare block (and the sub-elements' colours and visibilities) by filter word.
void unsetRareWord(RareAttributes& r, const std::string& word) {
  // Only the sub-elements' colours go here; the item's own colour, reached by the same word, is
  // reset in unsetAttributeWord before it calls this.
  if (word == "color") {
    for (SubElementAttrs& s : r.subElements) s.color.reset();
  } else if (word == "visibility") {
    for (SubElementAttrs& s : r.subElements) s.visibility.reset();
  } else if (word == "selectability") r.selectability.reset();
  else if (word == "driver options") r.driverOptions.reset();
  else if (word == "text font") r.textFont.reset();
  else if (word == "camera") r.camera.reset();
  else if (word == "window") r.window.reset();
  else if (word == "window frame") r.windowFrame.reset();
  else if (word == "window pattern") r.windowPattern.reset();
  else if (word == "handedness") r.handedness.reset();
  else if (word == "text alignment") r.textAlignment.reset();
  else if (word == "text path") r.textPath.reset();
  else if (word == "text spacing") r.textSpacing.reset();
  else if (word == "line weight") { r.lineWeight.reset(); r.variableLineWeight.reset(); }
  else if (word == "edge weight") { r.edgeWeight.reset(); r.variableEdgeWeight.reset(); }
  else if (word == "marker size") { r.markerSize.reset(); r.variableMarkerSize.reset(); }
  else if (word == "marker symbol") r.markerSymbol.reset();
  else if (word == "line pattern") r.linePattern.reset();
  else if (word == "edge pattern") r.edgePattern.reset();
  else if (word == "face pattern") r.facePattern.reset();
  else if (word == "streaming mode") r.streamingMode.reset();
  else if (word == "geometry options") r.geometryOptions.reset();
  else if (word == "condition") r.conditions.clear();
  else if (word == "conditional actions") r.conditionalActions.clear();
  else if (word == "callback") r.callbacks.clear();
}

// Removes one local attribute class by its filter word; false when the word names none.
bool unsetAttributeWord(Item& item, const std::string& word) {
  if (word == "user options" || word == "user index" || word == "user indices" || word == "user value" ||
      word == "user data") {
    // The result says whether the word is known, not whether something was removed, so an item
    // without user data still answers true.
    if (!item.user) return true;
    UserData& u = *item.user;
    // "user index" and "user indices" both reach the last else, which drops all the indices at
    // once. The block itself stays, even when each of its parts has become empty.
    if (word == "user options") u.options.clear();
    else if (word == "user value") u.hasValue = false;
    else if (word == "user data") u.data.clear();
    else u.indices.clear();
    return true;
  }
  if (!IsAttributeWord(word)) return false;
  if (!item.attrs) return true;
  AttributeSet& a = *item.attrs;
  // The other spellings of a class call the function again with the one the chains test. That is
  // one level deep, since none of the words passed on is tested for here.
  if (word == "heuristic") return unsetAttributeWord(item, "heuristics");
  if (word == "rendering option") return unsetAttributeWord(item, "rendering options");
  if (word == "driver option") return unsetAttributeWord(item, "driver options");
  if (word == "conditions") return unsetAttributeWord(item, "condition");
  if (word == "callbacks") return unsetAttributeWord(item, "callback");
  if (word == "conditional action") return unsetAttributeWord(item, "conditional actions");
  if (word == "color") a.color.reset();
  else if (word == "color map") a.colorMap.reset();
  else if (word == "visibility") a.visibility.reset();
  else if (word == "heuristics") a.heuristics.reset();
  else if (word == "rendering options") a.rendering.reset();
  else if (word == "modelling matrix") a.modellingMatrix.reset();
  // Not an else branch: a word may have a part in both places. "color" resets a.color above and
  // then each sub-element's colour in the rare block, when there is one.
  if (RareAttributes* r = a.FindRare()) unsetRareWord(*r, word);
  a.DropEmptySubs();
  return true;
}

// Works on the item's own attributes first and, for a segment, then on its driver and children.
// With subtree set, subsegments that the filter does not pick are kept and flushed in the same
// way.
void flushItem(Item& item, const Filter& filter, bool subtree) {
  Database& db = Database::get();
  if (filter.Has("everything") && !filter.Excepts("everything")) {
    // Every local attribute and all user data go, unless excepted by name.
    bool keptSome = false;
    // An excepted kind word concerns children only and does not count. "everything" with "shell"
    // excepted still drops both blocks whole, while with "color" excepted the classes must go one
    // by one.
    for (const FilterItem& f : filter.items)
      if (f.except && !isKindWord(f.word)) keptSome = true;
    if (!keptSome) {
      item.attrs.reset();
      item.user.reset();
    } else {
      // A class added to unsetRareWord or unsetAttributeWord belongs in this list too, or it would
      // survive "everything" as soon as one attribute is excepted.
      static const char* const kClasses[] = {
          "color", "color map", "visibility", "selectability", "heuristics", "rendering options",
          "driver options", "text font", "camera", "window", "window frame", "window pattern",
          "handedness", "text alignment", "text path", "text spacing", "line weight", "edge weight",
          "marker size", "marker symbol", "line pattern", "edge pattern", "face pattern", "streaming mode",
          "modelling matrix", "geometry options", "condition", "conditional actions", "callback",
          "user options", "user indices", "user value",
          "user data"};
      for (const char* c : kClasses)
        if (!filter.Excepts(c)) unsetAttributeWord(item, c);
    }
  } else {
    // Kind words choose among the children and "driver" names a segment's extension, so both are
    // left to the steps below.
    for (const FilterItem& f : filter.items)
      if (!f.except && !isKindWord(f.word) && f.word != "driver") unsetAttributeWord(item, f.word);
  }
  // Only a segment has a driver and children; the cast below relies on this test.
  if (item.kind != Kind::Segment) return;
  Segment& seg = static_cast<Segment&>(item);
  // existingExtras rather than editExtras, so that a segment without the block does not get one
  // just to have nothing removed.
  if (filter.Has("driver") && !filter.Excepts("driver"))
    if (SegmentExtras* x = seg.existingExtras()) x->driver.reset();
  // Children are sorted into two lists first, because destroying them unlinks them from
  // seg.children, which the loop is still walking.
  std::vector<Item*> doomed;
  std::vector<Segment*> below;
  for (auto& c : seg.children) {
    // Already unlinked, and waiting only for a running traversal to end before it is freed.
    if (c->dead) continue;
    // A picked subsegment goes with all it holds, so it is never also listed for the descent. With
    // "shell" and subtree set, a subsegment is not picked but entered, and the shells in it go.
    if (filterPicksItem(filter, *c))
      doomed.push_back(c.get());
    else if (subtree && c->kind == Kind::Segment)
      below.push_back(static_cast<Segment*>(c.get()));
  }
  db.destroyAll(doomed);
  // The dead flag is read again here, since destroyAll has run after the list was made.
  for (Segment* sub : below)
    if (!sub->dead) flushItem(*sub, filter, true);
}

}  // namespace

// Filter text, filter words and path are checked in that order, each failure being reported and
// ending the call, so that nothing is removed unless all three hold.
void flushContents(std::string_view path, std::string_view filterText, const char* routine) {
  OptionError err;
  // Held to the end of the function: the filter reference below points into it.
  const std::shared_ptr<const Filter> kept = ParseFilterKept(filterText, &err);
  if (!kept) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return;
  }
  const Filter& filter = *kept;
  // Excepted words are checked as well as plain ones, and the first unknown word stops the flush
  // before any known one has taken effect.
  for (const FilterItem& f : filter.items) {
    if (isKindWord(f.word) || IsAttributeWord(f.word) || f.word == "driver" ||
        f.word.rfind("user ", 0) == 0)
      continue;
    reportError(category::kOptionText, specific::kUnknownName, kError,
                "\"" + f.word + "\" names nothing to flush", routine);
    return;
  }
  Database& db = Database::get();
  ParsedPath parsed;
  std::string error;
  if (!parsePath(path, parsed, &error)) {
    reportError(category::kSegments, specific::kBadPath, kError, error, routine);
    return;
  }
  Item* target = nullptr;
  const bool subtree = parsed.subtree();
  // Stays true for a path without components too; one component of another type is enough to clear
  // it.
  bool onlyDots = true;
  for (const PathComponent& c : parsed.components)
    if (c.type != PathComponent::Dot && c.type != PathComponent::Ellipsis) onlyDots = false;
  // "." with a geometry open is that geometry.
  const OpenFrame* top = db.open().top();
  // Only a relative path qualifies, and only when the innermost open frame is neither a segment
  // nor an LOD. An ellipsis counts as well, but its subtree flag then has no effect on geometry,
  // as flushItem returns before it looks at children.
  if (!parsed.absolute && onlyDots && top && top->kind != FrameKind::Segment &&
      top->kind != FrameKind::LOD && top->item) {
    target = top->item;
  } else {
    PathOptions options;
    options.allowSubtree = true;
    target = resolveParsed(parsed, options, &error);
    if (!target) {
      reportError(category::kSegments, specific::kNotFound, kError, error, routine);
      return;
    }
  }
  flushItem(*target, filter, subtree);
  // Told once, after all removals and for the target's segment, rather than for each subsegment
  // visited.
  if (Segment* seg = segmentOf(*target)) db.changed(*seg);
}

}  // namespace zelvar
