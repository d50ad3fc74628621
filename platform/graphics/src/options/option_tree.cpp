/*
 * Folds parsed option items into a tree of named nodes, finds and removes nodes by query, and
 * writes the tree back as text. Merging runs from Merge through MergeInto, which picks or appends
 * the node, to ApplyOptionItem, which sets it and goes back to MergeInto for nested lists. Names
 * from items and queries pass through the same synonym function, so that both sides compare one
 * spelling. Lookups hand out pointers into the node vectors, and a later append or erase in the
 * same vector can leave them dangling.
 */
#include "options/option_tree.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvar {

namespace {

// With StandardSynonym, "lod" and "level of detail" end on one node, because the name is mapped
// before the scan. A null function keeps the name. The reference to a new node stays valid during
// ApplyOptionItem, which grows only that node's kids and not this vector.
void MergeInto(std::vector<OptNode>& into, const OptionItem& item, SynonymFn syn) {
  std::string name = syn ? syn(item.name) : item.name;
  for (auto& n : into)
    if (n.name == name) {
      ApplyOptionItem(n, item, syn);
      return;
    }
  OptNode& n = into.emplace_back();
  n.name = std::move(name);
  ApplyOptionItem(n, item, syn);
}

void JoinKids(const std::vector<OptNode>& kids, std::string& out) {
  bool first = true;
  for (const auto& k : kids) {
    if (!first) out += ',';
    first = false;
    out += OptionTree::ShowItem(k);
  }
}

// A node is tested before its kids, and its whole subtree before its next sibling. A deep match
// under an early node therefore beats a later sibling, which is why callers scan the top level
// first.
const OptNode* DepthFirst(const std::vector<OptNode>& nodes, const std::string& name) {
  for (const auto& n : nodes) {
    if (n.name == name) return &n;
    if (const OptNode* f = DepthFirst(n.kids, name)) return f;
  }
  return nullptr;
}

bool IsStateWord(const OptionItem& it, int& state) {
  // An item with a value or a "no" in front is no state word, so it becomes an ordinary kid.
  if (it.value != OptionItem::Value::None || it.no) return false;
  if (it.name == "on" || it.name == "yes" || it.name == "true") {
    state = 1;
    return true;
  }
  if (it.name == "off" || it.name == "no" || it.name == "false") {
    state = 0;
    return true;
  }
  return false;
}

}  // namespace

std::string StandardSynonym(const std::string& c) {
  static const std::pair<const char*, const char*> kTable[] = {
      {"hsra", "hidden surface removal algorithm"},
      {"hlro", "hidden line removal options"},
      {"lod", "level of detail"},
      {"lodo", "level of detail options"},
      {"backplane cull", "backplane culling"},
      {"transparency options", "transparency"},
      {"anti-aliasing", "anti-alias"},
      {"force grayscale", "force gray scale"},
  };
  for (const auto& [from, to] : kTable)
    if (c == from) return to;
  return c;
}

void ApplyOptionItem(OptNode& n, const OptionItem& item, SynonymFn syn) {
  // Each item overwrites the flag, so setting the name again without force clears it.
  n.force = item.force;
  auto dropValue = [&n] {
    // Kids and state stay, so a new scalar or a plain "no x" does not lose the kids set earlier.
    n.hasScalar = false;
    n.scalar.clear();
    n.tuple.clear();
  };
  if (item.no && item.value == OptionItem::Value::None) {
    n.state = 0;
    dropValue();
    return;
  }
  switch (item.value) {
    case OptionItem::Value::None:
      n.state = 1;
      dropValue();
      break;
    case OptionItem::Value::Scalar:
      if (item.IsOn() || item.IsOff()) {
        n.state = item.IsOn() ? 1 : 0;
        dropValue();
      } else {
        dropValue();
        n.hasScalar = true;
        n.scalar = item.scalar;
        n.state = 1;
      }
      break;
    case OptionItem::Value::Tuple:
      dropValue();
      n.tuple = item.tuple;
      n.state = 1;
      break;
    case OptionItem::Value::List:
      dropValue();
      // Only an unset node is turned on here; one that is already off stays off.
      if (item.list.empty() && n.state < 0) n.state = 1;  // "x = ()"
      for (const auto& sub : item.list) {
        int st = -1;
        // State words set this node instead of making a kid, and the last one wins: "(on,a,off)"
        // leaves state 0 and one kid "a".
        if (IsStateWord(sub, st)) n.state = st;
        else MergeInto(n.kids, sub, syn);
      }
      break;
  }
  // Runs after the switch, which may have set the state to 1: an item with both "no" and a value
  // keeps the value but ends up off.
  if (item.no) n.state = 0;
}

void OptionTree::Merge(const OptionList& list) {
  for (const auto& it : list) MergeInto(items, it, syn_);
}

bool OptionTree::MergeText(std::string_view text, OptionError* err) {
  const OptionList* list = ParseOptionListKept(text, err);
  if (!list) return false;
  Merge(*list);
  return true;
}

// The reference lasts only until another top-level node is appended or erased, so finish with one
// child before asking for the next.
OptNode& OptionTree::Child(const std::string& canonicalName) {
  std::string name = Canon(canonicalName);
  for (auto& n : items)
    if (n.name == name) return n;
  items.push_back(OptNode{});
  items.back().name = name;
  return items.back();
}

namespace {

// A bare name already in its canonical spelling ("exclude bounding"), as the library's own queries
// are: lower-case words, single blanks, no "no " in front. Such a text parses to itself alone.
bool IsCanonicalBareName(std::string_view q) {
  // The empty test must come first, as front and back need a character. Refusing a leading blank
  // also keeps q[i - 1] below from reading before the start.
  if (q.empty() || q.front() == ' ' || q.back() == ' ' || q.compare(0, 3, "no ") == 0) return false;
  for (size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    if (c == ' ' ? q[i - 1] == ' ' : !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

bool OptionTree::QueryPath(std::string_view query, std::vector<std::string>& path) const {
  // Asked per segment while drawing and picking: the parse would allocate for every call.
  if (IsCanonicalBareName(query)) {
    path.push_back(Canon(std::string(query)));
    return true;
  }
  OptionList list;
  if (!ParseOptionList(query, list) || list.size() != 1) return false;
  const OptionItem* it = &list[0];
  // Each one-item list leads one level down and a closing scalar counts as a last name: "a = (b =
  // c)" gives a, b, c. A list of two or more items ends the path at its own name.
  for (;;) {
    path.push_back(Canon(it->name));
    if (it->value == OptionItem::Value::List && it->list.size() == 1) {
      it = &it->list[0];
      continue;
    }
    if (it->value == OptionItem::Value::Scalar) path.push_back(Canon(CanonicalName(it->scalar)));
    return true;
  }
}

OptNode* OptionTree::FindPath(const std::vector<std::string>& path, std::vector<OptNode>** owner, size_t* index) {
  if (path.empty()) return nullptr;
  std::vector<OptNode>* level = &items;
  OptNode* node = nullptr;
  size_t at = 0;
  for (size_t i = 0; i < level->size(); ++i)
    if ((*level)[i].name == path[0]) {
      node = &(*level)[i];
      at = i;
      break;
    }
  if (!node) {
    // a single leading name may live deeper ("threshold" inside "level of detail options")
    const OptNode* f = DepthFirst(items, path[0]);
    if (!f) return nullptr;
    node = const_cast<OptNode*>(f);
    // find its owner list for unset
    std::vector<std::vector<OptNode>*> stack{&items};
    level = nullptr;
    // Compares addresses, not names, since the same name may occur under several parents and only
    // the vector holding this very node will do.
    while (!stack.empty() && !level) {
      auto* v = stack.back();
      stack.pop_back();
      for (size_t i = 0; i < v->size(); ++i) {
        if (&(*v)[i] == node) {
          level = v;
          at = i;
          break;
        }
        stack.push_back(&(*v)[i].kids);
      }
    }
  }
  for (size_t p = 1; p < path.size(); ++p) {
    // Only the first name may be found at any depth; each later one must be a direct kid. Level
    // moves along with node so that owner and index describe the last match.
    level = &node->kids;
    node = nullptr;
    for (size_t i = 0; i < level->size(); ++i)
      if ((*level)[i].name == path[p]) {
        node = &(*level)[i];
        at = i;
        break;
      }
    if (!node) return nullptr;
  }
  if (owner) *owner = level;
  if (index) *index = at;
  return node;
}

const OptNode* OptionTree::FindByPath(const std::vector<std::string>& path) const {
  std::vector<std::string> canon;
  for (const auto& p : path) canon.push_back(Canon(p));
  return const_cast<OptionTree*>(this)->FindPath(canon, nullptr, nullptr);
}

namespace {

void MergeNodes(std::vector<OptNode>& into, const std::vector<OptNode>& from) {
  for (const auto& src : from) {
    OptNode* dst = nullptr;
    for (auto& n : into)
      if (n.name == src.name) {
        dst = &n;
        break;
      }
    if (!dst) {
      into.push_back(src);
      continue;
    }
    dst->force = src.force;
    // An unset source state keeps the old one, while the value below is replaced even by none.
    if (src.state >= 0) dst->state = src.state;
    // as when the text was set: a new state, value or list replaces the old value
    dst->hasScalar = src.hasScalar;
    dst->scalar = src.scalar;
    dst->tuple = src.tuple;
    MergeNodes(dst->kids, src.kids);
  }
}

}  // namespace

void OptionTree::MergeTree(const OptionTree& other) { MergeNodes(items, other.items); }

OptNode* OptionTree::Find(std::string_view query) {
  if (IsCanonicalBareName(query)) {
    // The library's own queries, asked per segment while drawing and picking: each name's synonym is
    // looked up once, and the node found with no path made for it.
    struct Known {
      SynonymFn syn;
      std::string query, name;
    };
    thread_local std::vector<Known> known;
    const Known* k = nullptr;
    for (const Known& e : known)
      if (e.syn == syn_ && e.query == query) k = &e;
    if (!k) {
      // Bounds the memory of each thread. No entry is in use at this point, and k is taken only
      // after the push, which may move the vector.
      if (known.size() >= 64) known.clear();
      std::string q(query);
      known.push_back({syn_, q, Canon(q)});
      k = &known.back();
    }
    for (OptNode& n : items)
      if (n.name == k->name) return &n;
    // a single leading name may live deeper ("threshold" inside "level of detail options")
    return const_cast<OptNode*>(DepthFirst(items, k->name));
  }
  std::vector<std::string> path;
  if (!QueryPath(query, path)) return nullptr;
  return FindPath(path, nullptr, nullptr);
}

const OptNode* OptionTree::Find(std::string_view query) const {
  return const_cast<OptionTree*>(this)->Find(query);
}

std::string OptionTree::ShowOne(std::string_view query) const {
  const OptNode* n = Find(query);
  return n ? ShowValue(*n) : std::string();
}

bool OptionTree::UnsetOne(std::string_view query) {
  std::vector<std::string> path;
  if (!QueryPath(query, path)) return false;
  std::vector<OptNode>* owner = nullptr;
  size_t index = 0;
  if (!FindPath(path, &owner, &index) || !owner) return false;
  // Takes the node's kids with it and shifts later siblings, so node pointers obtained before are
  // stale.
  owner->erase(owner->begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// A scalar hides everything else, and a tuple hides state and kids. Otherwise state 1 with kid "a"
// gives "on,a", and an unset node without kids gives "".
std::string OptionTree::ShowValue(const OptNode& n) {
  std::string out;
  if (n.hasScalar) return n.scalar;
  if (!n.tuple.empty()) {
    for (size_t i = 0; i < n.tuple.size(); ++i) {
      if (i) out += ',';
      out += n.tuple[i];
    }
    return out;
  }
  if (n.state == 0) out = "off";
  else if (n.state == 1) out = "on";
  if (!n.kids.empty()) {
    if (!out.empty()) out += ',';
    JoinKids(n.kids, out);
  }
  return out;
}

// The off state moves into the list when there are kids: state 0 gives "no a" alone, but
// "a=(off,b)" with a kid "b".
std::string OptionTree::ShowItem(const OptNode& n) {
  std::string out;
  const std::string name = QuotedName(n.name);
  if (n.hasScalar) out = name + "=" + n.scalar;
  else if (!n.tuple.empty()) out = name + "=(" + ShowValue(n) + ")";
  else if (!n.kids.empty()) out = name + "=(" + ShowValue(n) + ")";
  else if (n.state == 0) out = "no " + name;
  else out = name;
  if (n.force) out += '!';
  return out;
}

std::string OptionTree::ShowWhole() const {
  std::string out;
  JoinKids(items, out);
  return out;
}

}  // namespace zelvar
