/*
 * Turns option text into an item's attributes and answers queries about them. Setters parse the
 * whole text before changing stored values, so a text that fails leaves the previous values as
 * they were. Frequently used attributes sit directly on AttributeSet; the others live in a
 * RareAttributes record that EditRare makes on first need and for which Rare substitutes a shared
 * empty one when reading. Visibility is an ordered list of entries that Apply keeps free of
 * duplicates and Lookup searches from the exact item out to everything. Filter queries enter at
 * HasLocalAttribute, which answers user words from the item's user data and hands the rest to
 * HasLocal.
 */
#include "attrs/attribute_set.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "attrs/user_data.h"
#include "core/database.h"
#include "core/item.h"

namespace zelvar {

namespace {

// Set once any item has been given a callback: until then, no net callback can be found anywhere
// and draws skip the walk for one.
std::atomic<bool> gCallbacksEverSet{false};

// One accepted spelling and the canonical word it stands for. Each canonical word in the tables
// below is also listed as a spelling of itself, so a lookup of an already canonical word gives it
// back unchanged; CanonicalItem's quick path relies on that.
struct Word {
  const char* from;
  const char* to;
};

// Top-level visibility words. A new canonical word needs a row mapping it to itself as well as its
// singular or alternative spellings.
constexpr Word kVisTop[] = {
    {"everything", "everything"}, {"geometry", "geometry"},
    {"face", "faces"},            {"faces", "faces"},
    {"edge", "edges"},            {"edges", "edges"},
    {"line", "lines"},            {"lines", "lines"},
    {"polyline", "lines"},        {"polylines", "lines"},
    {"marker", "markers"},        {"markers", "markers"},
    {"vertex", "vertices"},       {"vertices", "vertices"},
    {"text", "text"},             {"image", "images"},
    {"images", "images"},         {"light", "lights"},
    {"lights", "lights"},         {"cutting plane", "cutting planes"},
    {"cutting planes", "cutting planes"}, {"cut geometry", "cut geometry"},
    {"cut edge", "cut edges"},    {"cut edges", "cut edges"},
    {"cut face", "cut faces"},    {"cut faces", "cut faces"},
    {"shadow", "shadows"},        {"shadows", "shadows"},
    {"window", "windows"},        {"windows", "windows"},
    {"string cursor", "string cursors"}, {"string cursors", "string cursors"},
};

constexpr Word kEdgeSubs[] = {
    {"everything", "everything"},       {"perimeter", "perimeters"},   {"perimeters", "perimeters"},
    {"hard", "hard"},                   {"hard edges", "hard"},        {"generic", "generics"},
    {"generics", "generics"},           {"interior silhouette", "interior silhouettes"},
    {"interior silhouettes", "interior silhouettes"}, {"silhouette", "silhouettes"},
    {"silhouettes", "silhouettes"},     {"mesh quads", "mesh quads"},  {"nonculled", "nonculled"},
};

constexpr Word kLightSubs[] = {
    {"face", "faces"},     {"faces", "faces"},     {"edge", "edges"},       {"edges", "edges"},
    {"marker", "markers"}, {"markers", "markers"}, {"vertex", "vertices"},  {"vertices", "vertices"},
};

constexpr Word kCutSubs[] = {
    {"face", "faces"}, {"faces", "faces"}, {"edge", "edges"}, {"edges", "edges"},
};

// The word is canonicalised before the comparison, so the spellings in a table must be in the form
// CanonicalName returns. An empty result means the word is unknown, which is why no row may map to
// an empty string.
template <size_t N>
std::string LookupWord(const Word (&table)[N], std::string_view w) {
  std::string c = CanonicalName(w);
  for (const auto& e : table)
    if (c == e.from) return e.to;
  return std::string();
}

// TOP must already be canonical: "edge" would find no table where "edges" does. Tops other than
// these three have no sub-items, so whatever follows them is reported as unknown by an empty
// result.
std::string SubItem(const std::string& top, std::string_view w) {
  if (top == "edges") return LookupWord(kEdgeSubs, w);
  if (top == "lights") return LookupWord(kLightSubs, w);
  if (top == "cut geometry") return LookupWord(kCutSubs, w);
  return std::string();
}

// What "geometry" stands for. Apply and UnsetOne spread over these six, so no entry named
// "geometry" is stored, and their order here is the order in which the entries are added.
const char* const kGeometryItems[] = {"faces", "edges", "lines", "markers", "text", "vertices"};

// Reads an item as a switch: a bare name is on, a bare name with "no" is off, and an on or off
// value decides for itself. The comma expressions set ON and return true. With a value that is
// neither, the result is false and ON keeps what the caller gave it.
bool StateOf(const OptionItem& it, bool& on) {
  if (it.no && it.value == OptionItem::Value::None) return on = false, true;
  if (it.value == OptionItem::Value::None) return on = true, true;
  if (it.IsOn()) return on = true, true;
  if (it.IsOff()) return on = false, true;
  return false;
}

// Recognises an item whose name is itself the state, as in the text "off" or the list in
// "edges=(off)". It has to be tried before the name is looked up as a visibility word, since "off"
// is in none of the tables.
bool IsBareState(const OptionItem& it, bool& on) {
  if (it.value != OptionItem::Value::None || it.no) return false;
  if (it.name == "on" || it.name == "yes" || it.name == "true") return on = true, true;
  if (it.name == "off" || it.name == "no" || it.name == "false") return on = false, true;
  return false;
}

// Always returns false, so a parser can report and leave in one statement. ERR may be null when
// the caller wants no message.
bool VisFail(OptionError* err, std::string_view text, const std::string& why) {
  if (err) {
    err->category = kCategoryOptionText;
    err->severity = kSeverityWarning;
    err->message = why + " in \"" + std::string(text) + "\"";
  }
  return false;
}

// Lock classes are compared by exact word in KeysOf, so the other spellings of color are folded
// into one here; other classes pass through untouched.
std::string CanonClass(const std::string& w) {
  if (w == "colors" || w == "colour" || w == "colours") return "color";
  return w;
}

}  // namespace

// ---- VisibilitySpec --------------------------------------------------------------------------------

std::string VisibilitySpec::CanonicalItem(std::string_view item) {
  // The draw and pick walks ask with canonical words ("faces", "cut geometry=edges") for every
  // segment: those come back as they are, without a parse each time.
  const size_t eq = item.find('=');
  // Without a '=' eq is npos, and substr then takes the whole item as the head.
  const std::string_view head = item.substr(0, eq);
  for (const auto& e : kVisTop) {
    if (head != e.to) continue;
    if (eq == std::string_view::npos) return std::string(item);
    const std::string_view sub = item.substr(eq + 1);
    // The sub-item must equal its own canonical form, because the item is returned exactly as
    // given: "edges=generics" passes, while "edges=generic" goes on to the parse and comes back as
    // "edges=generics".
    if (!sub.empty() && SubItem(e.to, sub) == sub) return std::string(item);
    break;
  }
  OptionList list;
  if (!ParseOptionList(item, list) || list.size() != 1) return std::string();
  const OptionItem& it = list[0];
  std::string top = LookupWord(kVisTop, it.name);
  if (top.empty()) return std::string();
  const OptionItem* sub = nullptr;
  if (it.value == OptionItem::Value::List && it.list.size() == 1) sub = &it.list[0];
  // A scalar that reads as on or off is a state and not a sub-item, so the result is then the top
  // word alone. Any other scalar must be a known sub-item of the top, or the whole item is
  // unknown.
  if (it.value == OptionItem::Value::Scalar && !it.IsOn() && !it.IsOff()) {
    std::string s = SubItem(top, it.scalar);
    return s.empty() ? std::string() : top + "=" + s;
  }
  // Also reached for a list of several sub-items, which has no single canonical name and falls
  // back to its top word.
  if (!sub) return top;
  std::string s = SubItem(top, sub->name);
  return s.empty() ? std::string() : top + "=" + s;
}

namespace {

// The entries a visibility text sets, in order; false (ERR filled) for an unknown item or value.
bool ParseVisibility(std::string_view text, std::vector<VisibilitySpec::Entry>& todo, OptionError* err) {
  OptionList list;
  if (!ParseOptionList(text, list, err)) return false;
  for (const auto& it : list) {
    bool on = true;
    if (IsBareState(it, on)) {
      todo.push_back({"everything", on, it.force});
      continue;
    }
    std::string top = LookupWord(kVisTop, it.name);
    if (top.empty()) return VisFail(err, text, "unknown visibility item \"" + it.text + "\"");
    // States are tried before sub-kinds, so that an on or off value is not looked up as the name
    // of a sub-item.
    if (StateOf(it, on)) {
      todo.push_back({top, on, it.force});
      continue;
    }
    // "edges = interior silhouettes" names one sub-kind without parentheses.
    if (it.value == OptionItem::Value::Scalar) {
      std::string s = SubItem(top, it.scalar);
      if (s.empty()) return VisFail(err, text, "bad value for \"" + it.text + "\"");
      todo.push_back({top + "=" + s, true, it.force});
      continue;
    }
    if (it.value != OptionItem::Value::List) return VisFail(err, text, "bad value for \"" + it.text + "\"");
    for (const auto& sub : it.list) {
      bool subOn = true;
      if (IsBareState(sub, subOn)) {
        // A bare state inside the parentheses applies to the top item itself: "edges=(off)" sets
        // edges off. Force given on the outer item carries over to each entry made from its list.
        todo.push_back({top, subOn, sub.force || it.force});
        continue;
      }
      std::string s = SubItem(top, sub.name);
      if (s.empty()) return VisFail(err, text, "unknown item \"" + sub.text + "\" of \"" + it.text + "\"");
      if (!StateOf(sub, subOn)) return VisFail(err, text, "bad value for \"" + sub.text + "\"");
      todo.push_back({top + "=" + s, subOn, sub.force || it.force});
    }
  }
  return true;
}

}  // namespace

// Entries are applied only after the whole text has parsed, so a bad item late in the text changes
// nothing. They add to what is already set; the order in the text matters because a later entry
// replaces the earlier ones it covers.
bool VisibilitySpec::SetText(std::string_view text, OptionError* err) {
  // A view sets the same few texts on every segment it makes: each is parsed once.
  thread_local KeptByText<std::vector<Entry>> kept(256, 256);
  const std::vector<Entry>* todo =
      kept.Get(text, [err](std::string_view t, std::vector<Entry>& out) { return ParseVisibility(t, out, err); });
  if (!todo) return false;
  for (const auto& e : *todo) Apply(e);
  return true;
}

// Adds one entry and removes those it overrides, which keeps at most one entry per item and the
// newest at the end. E must not refer to an element of entries, since the list is cleared or
// shifted before E is copied in.
void VisibilitySpec::Apply(const Entry& e) {
  if (e.item == "geometry") {
    for (const char* g : kGeometryItems) Apply({g, e.on, e.force});
    return;
  }
  if (e.item == "everything") {
    // Whatever was set before is covered by everything, so an everything entry ends up first in
    // the list and the entries after it are exceptions to it.
    entries.clear();
    entries.push_back(e);
    return;
  }
  // Applied per level of every segment's net while drawing and picking: no string is built here.
  const std::string& name = e.item;
  const bool top = name.find('=') == std::string::npos;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& x) {
                                 if (x.item == name) return true;
                                 // Setting a top item also drops its sub-items: "edges" removes
                                 // "edges=hard". The test for '=' right after the name keeps the
                                 // match to whole words, and a sub-item such as "edges=hard"
                                 // removes only its own earlier entry.
                                 return top && x.item.size() > name.size() && x.item[name.size()] == '=' &&
                                        x.item.compare(0, name.size(), name) == 0;
                               }),
                entries.end());
  entries.push_back(e);
}

// Returns whether an entry was really removed, so a known item that was not set gives false just
// as an unknown one does. Unsetting a top item takes its sub-items along, while unsetting a
// sub-item leaves the top entry in place.
bool VisibilitySpec::UnsetOne(std::string_view name) {
  std::string item = CanonicalItem(name);
  if (item.empty()) return false;
  size_t before = entries.size();
  if (item == "geometry") {
    // Each call shortens the same list, so comparing with the size taken before the loop tells
    // whether one of the six was set.
    for (const char* g : kGeometryItems) UnsetOne(g);
    return entries.size() != before;
  }
  std::string prefix = item + "=";
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& x) {
                                 return x.item == item || x.item.compare(0, prefix.size(), prefix) == 0;
                               }),
                entries.end());
  return entries.size() != before;
}

// Shortens to plain "off" or "on" when everything has that state, no entry contradicts it and none
// is forced. Otherwise entries are written in stored order: everything off followed by edges=hard
// on and forced gives "everything=off,edges=(hard=on!)". An empty list gives an empty text.
std::string VisibilitySpec::Show() const {
  bool everythingOff = false, everythingOn = false, anyOn = false, anyOff = false, anyForce = false;
  for (const auto& e : entries) {
    if (e.item == "everything") (e.on ? everythingOn : everythingOff) = true;
    else (e.on ? anyOn : anyOff) = true;
    anyForce = anyForce || e.force;
  }
  if (!anyForce && everythingOff && !anyOn) return "off";
  if (!anyForce && everythingOn && !anyOff) return "on";
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ',';
    size_t eq = e.item.find('=');
    std::string v = std::string(e.on ? "on" : "off") + (e.force ? "!" : "");
    if (eq == std::string::npos) out += e.item + "=" + v;
    else out += e.item.substr(0, eq) + "=(" + e.item.substr(eq + 1) + "=" + v + ")";
  }
  return out;
}

// Returns 1 for on, 0 for off and -1 for an unknown item or one that no entry covers. With edges
// off and edges=hard on, "edges=hard" gives 1, "edges=generics" falls back to edges and gives 0,
// and "faces" gives -1. Callers must therefore not treat the result as a plain truth value.
int VisibilitySpec::Lookup(std::string_view item) const {
  std::string q = CanonicalItem(item);
  if (q.empty()) return -1;
  // The item, its top word (the item again when it has none), then everything.
  const std::string_view tries[] = {q, std::string_view(q).substr(0, q.find('=')), "everything"};
  for (const std::string_view t : tries)
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->item == t) return it->on ? 1 : 0;
  return -1;
}

// The newest entry for the item or for everything decides. As an everything entry clears the list
// when applied, an item entry found beside it was set later and takes precedence.
bool VisibilitySpec::Forced(std::string_view item) const {
  std::string q = CanonicalItem(item);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->item == q || it->item == "everything") return it->force;
  return false;
}

// ---- AttributeSet ----------------------------------------------------------------------------------

bool RareAttributes::Empty() const {
  return !selectability && !driverOptions && !textFont && !geometryOptions && !camera && !window && !windowFrame &&
         !windowPattern && !handedness && !textAlignment && !textPath && !textSpacing && !lineWeight &&
         !edgeWeight && !markerSize && !variableLineWeight && !variableEdgeWeight && !variableMarkerSize &&
         !markerSymbol && !linePattern && !edgePattern && !facePattern && !streamingMode && conditions.empty() &&
         conditionalActions.empty() && callbacks.empty() && subElements.empty();
}

// Lets readers skip the null test without allocating a record. For a set without rare attributes
// the reference is to the shared empty record, so it does not show what a later EditRare adds.
const RareAttributes& AttributeSet::Rare() const {
  static const RareAttributes kNone;
  return rare_ ? *rare_ : kNone;
}

// Creates the record even if the caller then stores nothing in it. Code that only reads or removes
// should use Rare or test rare_ first.
RareAttributes& AttributeSet::EditRare() {
  if (!rare_) rare_.emplace();
  return *rare_;
}

// A rare record whose fields have all been unset counts as empty, since unsetting leaves the
// record itself in place. The direct attributes count by their presence alone.
bool AttributeSet::Empty() const {
  return !color && !colorMap && !visibility && !heuristics && !rendering && !modellingMatrix &&
         (!rare_ || rare_->Empty());
}

// Up to kScanned entries are searched one by one; beyond that the index built by Reindex and Note
// is used. A table slot holds the position plus one, with 0 meaning none. A miss in the table
// still has to try others_, because an index too large for the table when it was noted was put
// there.
const SubElementAttrs* SubElementList::Find(int kind, int a, int b) const {
  if (items_.size() > kScanned) {
    if (b == 0 && kind >= 0 && kind < kKinds && a >= 0 && size_t(a) < byIndex_[kind].size() && byIndex_[kind][a])
      return &items_[byIndex_[kind][a] - 1];
    auto it = others_.find({kind, a, b});
    return it == others_.end() ? nullptr : &items_[it->second];
  }
  for (const auto& s : items_)
    if (s.kind == kind && s.a == a && s.b == b) return &s;
  return nullptr;
}

// Finds the entry or appends a new one carrying only its key. The const_cast is sound because the
// list is not const here.
SubElementAttrs& SubElementList::Get(int kind, int a, int b) {
  if (const SubElementAttrs* found = Find(kind, a, b)) return const_cast<SubElementAttrs&>(*found);
  items_.push_back(SubElementAttrs{});
  auto& s = items_.back();
  s.kind = kind;
  s.a = a;
  s.b = b;
  // On crossing the threshold nothing has been indexed yet, so all entries are noted at once; from
  // then on only the new one is. Find depends on this, as it stops scanning as soon as the list is
  // longer than kScanned.
  if (items_.size() == kScanned + 1) Reindex();
  else if (items_.size() > kScanned) Note(s, uint32_t(items_.size() - 1));
  return s;
}

// A table grows with the entries, so an index far beyond their count (a region's number) costs no
// table of its size.
void SubElementList::Note(const SubElementAttrs& s, uint32_t at) {
  // With 100 entries the limit is 2 * 100 + 64 = 264, so index 263 goes in the table and 264 in
  // others_. Negative indices, a nonzero b and kinds out of range also go to others_, which keeps
  // the table access in bounds.
  if (s.b == 0 && s.kind >= 0 && s.kind < kKinds && s.a >= 0 && size_t(s.a) < 2 * items_.size() + 64) {
    std::vector<uint32_t>& table = byIndex_[s.kind];
    // Growing to at least twice the size keeps rising indices from resizing each time: a table of
    // 10 asked for index 12 becomes max(13, 20) = 20 slots, the new ones 0 for none.
    if (size_t(s.a) >= table.size()) table.resize(std::max(size_t(s.a) + 1, 2 * table.size()), 0);
    table[size_t(s.a)] = at + 1;
  } else {
    others_.emplace(std::array<int, 3>{s.kind, s.a, s.b}, at);
  }
}

// Rebuilds the index from items_ alone, which is needed whenever positions in it shift. A short
// list is left with no index, because Find scans it.
void SubElementList::Reindex() {
  for (auto& table : byIndex_) table.clear();
  others_.clear();
  if (items_.size() <= kScanned) return;
  for (size_t i = 0; i < items_.size(); ++i) Note(items_[i], uint32_t(i));
}

SubElementAttrs& AttributeSet::Sub(int kind, int a, int b) { return EditRare().subElements.Get(kind, a, b); }

const SubElementAttrs* AttributeSet::FindSub(int kind, int a, int b) const {
  return Rare().subElements.Find(kind, a, b);
}

// Looks for an empty entry first, so the list is filtered only when there is something to drop.
void AttributeSet::DropEmptySubs() {
  if (!rare_) return;
  auto& subs = rare_->subElements;
  if (std::any_of(subs.begin(), subs.end(), [](const SubElementAttrs& s) { return s.Empty(); }))
    subs.Filter([](const SubElementAttrs& s) { return !s.Empty(); });
}

namespace {

// The kept parse of TEXT, or a copy of it with REWRITE applied when some item needs it.
template <class Needs, class Rewrite>
bool ParseForMerge(std::string_view text, OptionError* err, OptionList& copy, const OptionList*& list, Needs needs,
                   Rewrite rewrite) {
  list = ParseOptionListKept(text, err);
  if (!list) return false;
  if (std::none_of(list->begin(), list->end(), needs)) return true;
  copy = *list;
  for (auto& it : copy)
    if (needs(it)) rewrite(it);
  list = &copy;
  return true;
}

}  // namespace

namespace {

// The selection level "geometry" is stored as "entity", so code reading the tree has just one of
// the two words to handle. INTO is not merged into when the text does not parse.
bool MergeHeuristics(std::string_view text, OptionError* err, OptionTree& into) {
  OptionList copy;
  const OptionList* list = nullptr;
  if (!ParseForMerge(
          text, err, copy, list,
          [](const OptionItem& it) {
            return it.name == "selection level" && it.value == OptionItem::Value::Scalar &&
                   EqualsIgnoreCase(it.scalar, "geometry");
          },
          [](OptionItem& it) { it.scalar = "entity"; }))
    return false;
  into.Merge(*list);
  return true;
}

}  // namespace

namespace {

// A reader sets the same text on item after item: the tree it makes from nothing is kept by text and
// shared by the items. Only the thread that owns the scene sets attributes, so one cache serves.
[[gnu::hot]] KeptByText<SharedOnDemand<OptionTree>>& FreshHeuristics() {
  static KeptByText<SharedOnDemand<OptionTree>> fresh(64, 256);
  return fresh;
}

// Only for an item with no heuristics yet: the assignment replaces the tree where a merge would be
// needed. Text stays a template parameter so that a const char* reaches the cache as a pointer and
// is not turned into a string_view first.
template <class Text>
[[gnu::hot]] bool SetFreshHeuristics(SharedOnDemand<OptionTree>& heuristics, Text text, OptionError* err) {
  const SharedOnDemand<OptionTree>* made =
      FreshHeuristics().Get(text, [err](std::string_view t, SharedOnDemand<OptionTree>& tree) {
        return MergeHeuristics(t, err, tree.emplace());
      });
  if (!made) return false;
  heuristics = *made;
  return true;
}

}  // namespace

// Existing heuristics are merged into through Edit, since the tree may be one that other items
// share from the cache.
[[gnu::hot]] bool AttributeSet::SetHeuristics(std::string_view text, OptionError* err) {
  if (heuristics) return MergeHeuristics(text, err, heuristics.Edit());
  return SetFreshHeuristics(heuristics, text, err);
}

[[gnu::hot]] bool AttributeSet::SetHeuristics(const char* text, OptionError* err) {
  if (heuristics) return MergeHeuristics(text, err, heuristics.Edit());
  return SetFreshHeuristics(heuristics, text, err);
}

// False means only that this shortcut does not apply, because the item already has heuristics or
// no kept tree was found; it says nothing about the text. Nothing has changed then, and the caller
// still has to use SetHeuristics.
[[gnu::hot]] bool AttributeSet::SetKeptHeuristics(const char* text) {
  if (heuristics) return false;
  const SharedOnDemand<OptionTree>* made = FreshHeuristics().Last(text);
  if (!made) return false;
  heuristics = *made;
  return true;
}

bool AttributeSet::SetRenderingOptions(std::string_view text, OptionError* err) {
  OptionList copy;
  const OptionList* list = nullptr;
  // On and off are left as scalars because they switch the whole lock; any other scalar names one
  // thing to lock.
  auto needs = [](const OptionItem& it) {
    return (it.name == "attribute lock" || it.name == "ignore subsegment locks") &&
           it.value == OptionItem::Value::Scalar && !it.IsOn() && !it.IsOff();
  };
  if (!ParseForMerge(text, err, copy, list, needs, [](OptionItem& it) {
        // "attribute lock = color" is the list of one lock, so that locks add up and unset one by one
        OptionItem one;
        // The scalar is copied into the new item before it is cleared below, and its name is made
        // canonical so that merging finds the same lock whichever way it was spelled.
        one.text = it.scalar;
        one.name = CanonicalName(it.scalar);
        it.value = OptionItem::Value::List;
        it.list.assign(1, one);
        it.scalar.clear();
      }))
    return false;
  // Made only after the parse has succeeded, so a bad text does not leave an empty tree that would
  // count as a set attribute.
  if (!rendering) rendering.emplace();
  rendering->Merge(*list);
  return true;
}

// Adds the names in the text to those already set, and takes out those given with "no". Starting
// from a and b, removing a and then adding c and a marks slot 0 as gone and appends two names,
// which leaves b, c, a. The work is done on a copy, so an item with a value fails without changing
// the set.
bool AttributeSet::SetConditions(std::string_view text, OptionError* err) {
  OptionList list;
  if (!ParseOptionList(text, list, err)) return false;
  // Set order kept; each name found through a map, and one taken out is dropped at the end, so that a
  // text of many names costs their number, not its square.
  std::vector<std::string> next = Rare().conditions;
  next.reserve(next.size() + list.size());  // never moved while the map looks into it
  std::vector<bool> gone(next.size(), false);
  std::unordered_map<std::string_view, size_t> at;
  at.reserve(next.size() + list.size());
  for (size_t i = 0; i < next.size(); ++i) at.emplace(next[i], i);
  for (const auto& it : list) {
    if (it.value != OptionItem::Value::None) {
      if (err) {
        err->category = kCategoryOptionText;
        err->severity = kSeverityWarning;
        err->message = "a condition is a name, not \"" + it.text + "=" + it.raw + "\"";
      }
      return false;
    }
    auto pos = at.find(it.name);
    if (it.no) {
      if (pos != at.end()) {
        gone[pos->second] = true;
        // Taken out of the map as well, so that the same name later in the text counts as new and
        // is appended.
        at.erase(pos);
      }
    } else if (pos == at.end()) {
      at.emplace(it.name, next.size());
      next.push_back(it.name);
      gone.push_back(false);
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < next.size(); ++i) {
    if (gone[i]) continue;
    // Names move down over the gaps; the test avoids moving a string onto itself. The map's views
    // into these strings are stale from here on, so it must not be used again.
    if (kept != i) next[kept] = std::move(next[i]);
    ++kept;
  }
  next.resize(kept);
  EditRare().conditions = std::move(next);
  return true;
}

bool AttributeSet::UnsetOneCondition(std::string_view name) {
  if (!rare_) return false;
  auto& conditions = rare_->conditions;
  auto pos = std::find(conditions.begin(), conditions.end(), CanonicalName(name));
  if (pos == conditions.end()) return false;
  conditions.erase(pos);
  return true;
}

// Compares exactly, so the name must already be in canonical form; UnsetOneCondition does that
// conversion itself.
bool AttributeSet::HasCondition(const std::string& lowerName) const {
  const auto& conditions = Rare().conditions;
  return std::find(conditions.begin(), conditions.end(), lowerName) != conditions.end();
}

// Edits a copy of the callback list and stores it only once every item has been accepted. A point
// with "no" or without a value is removed, a point already present gets the new name in its old
// place, and a new point goes to the end.
bool AttributeSet::SetCallbacks(std::string_view text, OptionError* err) {
  OptionList list;
  if (!ParseOptionList(text, list, err)) return false;
  auto next = Rare().callbacks;
  for (const auto& it : list) {
    auto pos = std::find_if(next.begin(), next.end(), [&](const auto& p) { return p.first == it.name; });
    if (it.no || it.value == OptionItem::Value::None) {
      if (pos != next.end()) next.erase(pos);
      continue;
    }
    if (it.value != OptionItem::Value::Scalar) {
      if (err) {
        err->category = kCategoryOptionText;
        err->severity = kSeverityWarning;
        err->message = "a callback point takes one callback name in \"" + std::string(text) + "\"";
      }
      return false;
    }
    if (pos != next.end()) pos->second = it.scalar;
    else next.emplace_back(it.name, it.scalar);
  }
  auto& callbacks = EditRare().callbacks;
  callbacks = std::move(next);
  // Not put back when callbacks are unset, since other items may still have some.
  if (!callbacks.empty()) gCallbacksEverSet.store(true, std::memory_order_relaxed);
  return true;
}

// True means that a walk may find a callback, not that one is set now.
bool AnyCallbacksEverSet() { return gCallbacksEverSet.load(std::memory_order_relaxed); }

bool AttributeSet::UnsetOneCallback(std::string_view point) {
  if (!rare_) return false;
  auto& callbacks = rare_->callbacks;
  std::string p = CanonicalName(point);
  auto pos = std::find_if(callbacks.begin(), callbacks.end(), [&](const auto& x) { return x.first == p; });
  if (pos == callbacks.end()) return false;
  callbacks.erase(pos);
  return true;
}

std::string AttributeSet::ShowCallbacks() const {
  std::string out;
  for (const auto& [p, n] : Rare().callbacks) {
    if (!out.empty()) out += ',';
    out += p + "=" + n;
  }
  return out;
}

std::string AttributeSet::ShowOneCallback(std::string_view point) const {
  std::string p = CanonicalName(point);
  for (const auto& [q, n] : Rare().callbacks)
    if (q == p) return n;
  return std::string();
}

namespace {

// Lists what a lock node covers as keys: a bare class such as "color" for all of it, or
// "class=item" for a part. A visibility lock on "edge" gives "visibility=edges", in the canonical
// words that visibility entries use. Nodes with state 0 are switched off and skipped, and color or
// visibility words that are not recognised give no key.
std::vector<std::string> KeysOf(const OnDemand<OptionTree>& rendering, const char* nodeName) {
  std::vector<std::string> keys;
  if (!rendering) return keys;
  const OptNode* lock = nullptr;
  for (const auto& n : rendering->items)
    if (n.name == nodeName) lock = &n;
  if (!lock || lock->state == 0) return keys;
  for (const auto& kid : lock->kids) {
    if (kid.state == 0) continue;
    std::string cls = CanonClass(kid.name);
    bool isColor = cls == "color", isVis = cls == "visibility";
    auto subKey = [&](const std::string& word, const std::string* channelWord) {
      if (isColor) {
        std::string t = ColorTarget(word);
        if (t.empty()) return;
        std::string c = channelWord ? ColorChannel(*channelWord) : std::string();
        // One target word may expand to several, each of which gets its own key; the channel is
        // added only when there is one.
        for (const auto& x : ExpandTarget(t)) keys.push_back("color=" + x + (c.empty() ? "" : "=" + c));
      } else if (isVis) {
        std::string v = VisibilitySpec::CanonicalItem(word);
        if (!v.empty()) keys.push_back("visibility=" + v);
      } else {
        keys.push_back(cls + "=" + CanonicalName(word));
      }
    };
    if (kid.hasScalar) {
      subKey(kid.scalar, nullptr);
    } else if (!kid.kids.empty()) {
      for (const auto& gk : kid.kids) {
        if (gk.state == 0) continue;
        if (gk.hasScalar) subKey(gk.name, &gk.scalar);
        else subKey(gk.name, nullptr);
      }
    } else {
      keys.push_back(cls);
    }
  }
  return keys;
}

// An empty path asks whether anything is set in the tree at all; otherwise the path has to lead to
// a node. A tree that exists but is empty counts as not set.
template <class Slot>
bool TreeHas(const Slot& tree, const FilterItem& f) {
  if (!tree || tree->Empty()) return false;
  std::vector<std::string> path = f.ValuePath();
  if (path.empty()) return true;
  return tree->FindByPath(path) != nullptr;
}

}  // namespace

std::vector<std::string> AttributeSet::LockKeys() const { return KeysOf(rendering, "attribute lock"); }
std::vector<std::string> AttributeSet::IgnoreLockKeys() const { return KeysOf(rendering, "ignore subsegment locks"); }

// Tells whether the attribute named by the filter is set on this set itself; nothing is inherited
// here. Filters with a value ask about that part only, and a word matching no attribute is tried
// as the name of an option.
bool AttributeSet::HasLocal(const FilterItem& f) const {
  const std::string& w = f.word;
  const RareAttributes& r = Rare();
  if (w == "color") {
    if (!color || color->Empty()) return false;
    std::vector<std::string> path = f.ValuePath();
    if (path.empty()) return true;
    std::string t = ColorTarget(path[0]);
    std::string c = path.size() > 1 ? ColorChannel(path[1]) : std::string();
    // The first word may be a channel without a target, which is then looked up on geometry; a
    // word that is neither is not found.
    if (t.empty()) {
      c = ColorChannel(path[0]);
      if (c.empty()) return false;
      t = "geometry";
    }
    return color->Has(t, c);
  }
  if (w == "color map") return colorMap.has_value();
  if (w == "visibility" || w == "selectability") {
    const auto& v = w == "visibility" ? visibility : r.selectability;
    if (!v || v->Empty()) return false;
    std::vector<std::string> path = f.ValuePath();
    if (path.empty()) return true;
    // An item set to off is still set, so any result but -1 counts. Lookup's fallback applies too:
    // an entry for everything answers for each known item.
    return v->Lookup(path[0]) >= 0;
  }
  if (w == "heuristics" || w == "heuristic") return TreeHas(heuristics, f);
  if (w == "rendering options" || w == "rendering option") return TreeHas(rendering, f);
  if (w == "driver options" || w == "driver option") return TreeHas(r.driverOptions, f);
  if (w == "text font") return TreeHas(r.textFont, f);
  if (w == "geometry options") return TreeHas(r.geometryOptions, f);
  if (w == "camera") return r.camera.has_value();
  if (w == "window") return r.window.has_value();
  if (w == "window frame") return r.windowFrame.has_value();
  if (w == "window pattern") return r.windowPattern.has_value();
  if (w == "handedness") return r.handedness.has_value();
  if (w == "text alignment") return r.textAlignment.has_value();
  if (w == "text path") return r.textPath.has_value();
  if (w == "text spacing") return r.textSpacing.has_value();
  // A weight can be held as a fixed or as a variable value in separate fields, and either one
  // counts; edge weight and marker size work the same way.
  if (w == "line weight") return r.lineWeight.has_value() || r.variableLineWeight.has_value();
  if (w == "edge weight") return r.edgeWeight.has_value() || r.variableEdgeWeight.has_value();
  if (w == "marker size") return r.markerSize.has_value() || r.variableMarkerSize.has_value();
  if (w == "marker symbol") return r.markerSymbol.has_value();
  if (w == "line pattern") return r.linePattern.has_value();
  if (w == "edge pattern") return r.edgePattern.has_value();
  if (w == "face pattern") return r.facePattern.has_value();
  if (w == "streaming mode") return r.streamingMode.has_value();
  if (w == "modelling matrix") return modellingMatrix.has_value();
  if (w == "conditions" || w == "condition") {
    std::vector<std::string> path = f.ValuePath();
    if (path.empty()) return !r.conditions.empty();
    return HasCondition(path[0]);
  }
  if (w == "conditional actions" || w == "conditional action") return !r.conditionalActions.empty();
  if (w == "callbacks" || w == "callback") {
    std::vector<std::string> path = f.ValuePath();
    if (path.empty()) return !r.callbacks.empty();
    return !ShowOneCallback(path[0]).empty();
  }
  // a bare option name of a known class ("static model" is a heuristic)
  FilterItem bare;
  bare.item.value = OptionItem::Value::Scalar;
  bare.item.scalar = w;
  return TreeHas(heuristics, bare) || TreeHas(rendering, bare);
}

// Exact match against the words that HasLocal and HasLocalAttribute test for, so a word added to
// either belongs here as well. Bare option names such as "static model" are not in the list,
// though HasLocal can still find them.
bool IsAttributeWord(const std::string& w) {
  static const char* const kWords[] = {
      "color", "color map", "visibility", "selectability", "heuristics", "heuristic", "rendering options",
      "rendering option", "driver options", "driver option", "text font", "geometry options", "camera",
      "window", "window frame", "window pattern", "handedness", "text alignment", "text path", "text spacing",
      "line weight", "edge weight", "marker size", "marker symbol", "line pattern", "edge pattern",
      "face pattern", "streaming mode", "modelling matrix", "conditions", "condition", "conditional actions",
      "conditional action", "callbacks", "callback", "user options", "user value", "user index",
      "user indices", "user data",
  };
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// User words must be picked out first, because HasLocal knows nothing of user data and would try
// them as option names. An item without user data or without attributes simply has nothing set.
bool HasLocalAttribute(const Item& item, const FilterItem& f) {
  const std::string& w = f.word;
  if (w == "user options" || w == "user value" || w == "user index" || w == "user indices" || w == "user data") {
    if (!item.user) return false;
    const UserData& u = *item.user;
    if (w == "user options") {
      std::vector<std::string> path = f.ValuePath();
      if (path.empty()) return !u.options.empty();
      // A scalar is used whole apart from trimming, in place of the first word of the path.
      std::string name = f.item.value == OptionItem::Value::Scalar ? Trim(f.item.scalar) : path[0];
      return u.FindOption(name) != nullptr;
    }
    if (w == "user value") return u.hasValue;
    if (w == "user data") return !u.data.empty();
    return !u.indices.empty();
  }
  if (!item.attrs) return false;
  return item.attrs->HasLocal(f);
}

// Replaces whatever attributes the item had, so use it for an item that has none or is to start
// afresh. References to the earlier set must not be used afterwards.
[[gnu::hot]] AttributeSet& MakeAttributes(Item& item) {
  item.attrs.reset(new AttributeSet);
  return *item.attrs;
}

}  // namespace zelvar
