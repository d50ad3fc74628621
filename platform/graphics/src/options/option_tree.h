// A merged option setting (heuristics, rendering, driver, system options, text font, …): the parsed
// texts of every Set call folded into one tree that shows back as a text the Set call accepts again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "options/option_parser.h"

namespace zelvar {

struct OptNode {
  std::string name;  // canonical (synonyms mapped to their display name)
  int state = -1;    // -1 unset, 0 off, 1 on
  bool force = false;
  bool hasScalar = false;
  std::string scalar;               // value text as written (quotes kept)
  std::vector<std::string> tuple;   // ordered numbers, replaced whole
  std::vector<OptNode> kids;        // in first-set order

  bool Empty() const { return state < 0 && !hasScalar && tuple.empty() && kids.empty(); }
};

// Maps a canonical name to the name it is stored and shown under (synonyms); null = identity.
using SynonymFn = std::string (*)(const std::string&);

// The synonyms every option class shares ("hsra", "lod", "anti-aliasing", …).
std::string StandardSynonym(const std::string& canonical);

class OptionTree {
 public:
  explicit OptionTree(SynonymFn syn = StandardSynonym) : syn_(syn) {}

  // Folds a parsed list in, item by item; later items win.
  void Merge(const OptionList& list);
  // Parses and merges; on a malformed text nothing changes and ERR says why.
  bool MergeText(std::string_view text, OptionError* err = nullptr);

  // The node a query addresses: "a", "a = b", "a = (b)"; a single name not at the top is searched
  // depth-first among the kids. Null when absent or the query does not parse.
  const OptNode* Find(std::string_view query) const;
  OptNode* Find(std::string_view query);
  // The value of one node (no enclosing parentheses); "" when absent.
  std::string ShowOne(std::string_view query) const;
  bool Has(std::string_view query) const { return Find(query) != nullptr; }
  // The node at a path of canonical names (as FilterItem::ValuePath gives); depth-first for a single
  // leading name, like Find.
  const OptNode* FindByPath(const std::vector<std::string>& path) const;
  // Folds another tree in as if its text had been set after this one (net values, styles).
  void MergeTree(const OptionTree& other);
  // Removes the addressed node; absent nodes are fine. Returns whether something was removed.
  bool UnsetOne(std::string_view query);
  void Clear() { items.clear(); }
  bool Empty() const { return items.empty(); }

  // "name,no name,name=scalar,name=(1,2),name=(on,kid,…)" in first-set order.
  std::string ShowWhole() const;

  // Helpers for per-class code.
  OptNode& Child(const std::string& canonicalName);  // finds or appends at the top
  static std::string ShowValue(const OptNode& n);
  static std::string ShowItem(const OptNode& n);

  std::vector<OptNode> items;

 private:
  SynonymFn syn_;
  std::string Canon(const std::string& n) const { return syn_ ? syn_(n) : n; }
  void MergeItem(std::vector<OptNode>& into, const OptionItem& item);
  bool QueryPath(std::string_view query, std::vector<std::string>& path) const;
  OptNode* FindPath(const std::vector<std::string>& path, std::vector<OptNode>** owner, size_t* index);
};

// Merge rules shared with per-class code: applies ITEM to node N.
void ApplyOptionItem(OptNode& n, const OptionItem& item, SynonymFn syn);

}  // namespace zelvar
