// The local attributes of one item (segment, geometry, reference). Every class is optional: unset
// means "inherit". Set calls merge or replace by the class's rule; the net value along a chain of
// items is computed in attrs/net.h.
//
//   switch sets      VisibilitySpec: visibility and selectability ("everything=off, faces=on")
//   option classes   heuristics, rendering options, driver options, text font, geometry options
//   values           camera, window, handedness, text, line/edge/marker, matrix, streaming mode
//   sets             conditions, conditional actions, callbacks
//   sub-elements     colour and visibility of an open face, vertex or edge of a geometry
//   layout           the classes readers set per item in place, the rest in one block (RareAttributes)
//   queries          HasLocal (existence filters), lock keys of "attribute lock"
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "attrs/colors.h"
#include "attrs/on_demand.h"
#include "core/database.h"
#include "core/small_alloc.h"
#include "options/filters.h"
#include "options/option_tree.h"

namespace zelvar {

struct Item;

// Visibility or selectability: items in set order; "everything = v" and a bare on/off first drop
// every item set before, "edges = v" and "lights = v" drop their sub-kinds.
class VisibilitySpec {
 public:
  struct Entry {
    std::string item;  // "everything", "faces", "edges=perimeters", "lights=edges", "cut geometry=faces"
    bool on = true;
    bool force = false;
  };

  // Unknown item words are an error (nothing changes).
  bool SetText(std::string_view text, OptionError* err = nullptr);
  void Apply(const Entry& e);
  bool UnsetOne(std::string_view name);
  // "off", "on", or "everything=off,faces=on,edges=(perimeters=on)"
  std::string Show() const;
  // State of one item ("faces", "edges = perimeters"), falling back to its parent and "everything";
  // -1 when nothing here decides it.
  int Lookup(std::string_view item) const;
  bool Forced(std::string_view item) const;
  bool Empty() const { return entries.empty(); }

  // Canonical item ("face" → "faces", "edges = perimeter" → "edges=perimeters"); "" when unknown.
  static std::string CanonicalItem(std::string_view item);

  std::vector<Entry> entries;
};

// The stored camera; the maths and the camera calls live in src/math.
struct CameraValue {
  float position[3] = {0, 0, -5};
  float target[3] = {0, 0, 0};
  float up[3] = {0, 1, 0};
  float width = 2, height = 2;
  std::string projection = "orthographic";  // "perspective", "stretched", "oblique …"
  float oblique[2] = {0, 0};
  float nearLimit = 0;
};

// One element of a geometry opened as a sub-frame (face, vertex, edge, region).
struct SubElementAttrs {
  int kind = 0;  // FrameKind value
  int a = 0, b = 0;
  std::optional<ColorSpec> color;
  OnDemand<VisibilitySpec> visibility;
  bool Empty() const { return !color && !visibility; }
};

// The attributes of single faces, vertices and edges, in the order they were first set. Past a few
// they are found through an index, so that a reader setting one on each of many faces pays for each
// once rather than for a walk of all those set before; and they stay where they were made as more come.
class SubElementList {
 public:
  using iterator = std::deque<SubElementAttrs>::iterator;
  using const_iterator = std::deque<SubElementAttrs>::const_iterator;
  // Iteration may change the attributes, not kind, a or b (Filter renumbers).
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  const SubElementAttrs* Find(int kind, int a, int b) const;
  // Made, unset, when missing.
  SubElementAttrs& Get(int kind, int a, int b);
  // Keeps, in order, the entries for which keep(entry) is true; keep may renumber the entry's a and b.
  template <class Keep>
  void Filter(Keep keep) {
    size_t out = 0;
    for (size_t i = 0; i < items_.size(); ++i)
      if (keep(items_[i])) {
        if (out != i) items_[out] = std::move(items_[i]);
        ++out;
      }
    items_.erase(items_.begin() + ptrdiff_t(out), items_.end());
    Reindex();
  }

 private:
  struct KeyHash {
    size_t operator()(const std::array<int, 3>& k) const {
      return std::hash<uint64_t>()((uint64_t(uint32_t(k[1])) << 32 | uint32_t(k[2])) * 31 + uint32_t(k[0]));
    }
  };
  static constexpr size_t kScanned = 8;  // up to this many are found by a walk, with no index
  static constexpr int kKinds = 8;       // kinds with a table by index
  void Reindex();
  void Note(const SubElementAttrs& s, uint32_t at);
  std::deque<SubElementAttrs> items_;
  // Past kScanned: a face or vertex (b = 0) by its index in a table per kind, one more than its
  // place (0: none); what the tables do not hold (edges, indices far beyond the count) by hash.
  std::vector<uint32_t> byIndex_[kKinds];
  std::unordered_map<std::array<int, 3>, uint32_t, KeyHash> others_;
};

// The classes few items set, kept behind one pointer of their set: a reader's node pays for its
// colour, heuristics and matrix, and not for all the rest.
struct RareAttributes {
  OnDemand<VisibilitySpec> selectability;
  OnDemand<OptionTree> driverOptions;
  OnDemand<OptionTree> textFont;
  OnDemand<OptionTree> geometryOptions;  // "camera relative" on lights
  OnDemand<CameraValue> camera;
  OnDemand<std::array<float, 4>> window;  // left, right, bottom, top
  OnDemand<std::string> windowFrame;
  OnDemand<std::string> windowPattern;
  OnDemand<std::string> handedness;       // "left" | "right"
  OnDemand<std::string> textAlignment;
  OnDemand<std::array<float, 3>> textPath;
  OnDemand<float> textSpacing;
  OnDemand<float> lineWeight;
  OnDemand<float> edgeWeight;
  OnDemand<float> markerSize;
  OnDemand<std::string> variableLineWeight;  // "3 pixels", "0.1 wsu"
  OnDemand<std::string> variableEdgeWeight;
  OnDemand<std::string> variableMarkerSize;
  OnDemand<std::string> markerSymbol;
  OnDemand<std::string> linePattern;
  OnDemand<std::string> edgePattern;
  OnDemand<std::string> facePattern;  // stored and inherited; the renderer fills faces solid
  OnDemand<std::string> streamingMode;
  std::vector<std::string> conditions;                   // lower case, in set order
  std::vector<std::pair<std::string, std::string>> conditionalActions;  // action, condition
  std::vector<std::pair<std::string, std::string>> callbacks;           // point, callback name
  SubElementList subElements;

  bool Empty() const;
};

class AttributeSet {
 public:
  ZELVAR_SMALL_OBJECT_ALLOCATION
  // The classes readers set on item after item are kept in place.
  std::optional<ColorSpec> color;
  SharedOnDemand<OptionTree> heuristics;  // readers set one text on many items: the parsed tree is shared
  OnDemand<ColorMap> colorMap;
  OnDemand<VisibilitySpec> visibility;
  OnDemand<OptionTree> rendering;
  // Row vectors, translation at 12-14. In place: files give a matrix to segment after segment, and
  // a heap block for each cost more than setting it.
  std::optional<std::array<float, 16>> modellingMatrix;

  // The other classes: all unset while none was ever set (reading makes no block).
  const RareAttributes& Rare() const;
  // Makes the block on first call.
  RareAttributes& EditRare();
  // Null while no rare class was ever set, so an unset has nothing to do.
  RareAttributes* FindRare() { return rare_ ? &*rare_ : nullptr; }

  bool Empty() const;

  // The attributes of an open face (kind = FrameKind::Face, a = index), vertex or edge (a, b).
  SubElementAttrs& Sub(int kind, int a, int b);
  const SubElementAttrs* FindSub(int kind, int a, int b) const;
  void DropEmptySubs();

  // Heuristics and rendering options go through these, which add each class's value rules
  // ("selection level = geometry" is "entity"; "attribute lock = color" is a list of one lock).
  bool SetHeuristics(std::string_view text, OptionError* err = nullptr);
  bool SetHeuristics(const char* text, OptionError* err = nullptr);  // not null
  // On a set without heuristics, the text set last on such a set (a reader's per-node text): shared
  // at once, true. False, nothing changed, for any other text or set: SetHeuristics then reads it.
  bool SetKeptHeuristics(const char* text);  // not null
  bool SetRenderingOptions(std::string_view text, OptionError* err = nullptr);
  bool SetConditions(std::string_view text, OptionError* err = nullptr);
  bool UnsetOneCondition(std::string_view name);
  bool HasCondition(const std::string& lowerName) const;
  bool SetCallbacks(std::string_view text, OptionError* err = nullptr);
  bool UnsetOneCallback(std::string_view point);
  std::string ShowCallbacks() const;
  std::string ShowOneCallback(std::string_view point) const;

  // Whether the item has this attribute locally: "color", "color = faces = transmission",
  // "heuristics = quick moves", "rendering options = attribute lock = marker size", "static model".
  bool HasLocal(const FilterItem& f) const;

  // Lock keys set here by "attribute lock" and "ignore subsegment locks" ("color", "color=face",
  // "color=face=transmission", "visibility=lines", "marker size").
  std::vector<std::string> LockKeys() const;
  std::vector<std::string> IgnoreLockKeys() const;

 private:
  OnDemand<RareAttributes> rare_;
};

// One class wherever the set keeps it, in place or in the rare block: the set, unset, show and net
// code that serves several classes alike takes one of these for a member pointer.
template <class Slot>
class AttributeField {
 public:
  AttributeField(Slot AttributeSet::*inSet) : inSet_(inSet) {}
  AttributeField(Slot RareAttributes::*inRare) : inRare_(inRare) {}

  const Slot& Of(const AttributeSet& a) const { return inSet_ ? a.*inSet_ : a.Rare().*inRare_; }
  Slot& Edit(AttributeSet& a) const { return inSet_ ? a.*inSet_ : a.EditRare().*inRare_; }
  // Null when the class lives in a block that was never made.
  Slot* Find(AttributeSet& a) const {
    if (inSet_) return &(a.*inSet_);
    RareAttributes* r = a.FindRare();
    return r ? &(r->*inRare_) : nullptr;
  }

  friend bool operator==(const AttributeField& x, const AttributeField& y) {
    return x.inSet_ == y.inSet_ && x.inRare_ == y.inRare_;
  }

 private:
  Slot AttributeSet::*inSet_ = nullptr;
  Slot RareAttributes::*inRare_ = nullptr;
};

// False while no item of this process has ever had a callback set (the set never resets).
bool AnyCallbacksEverSet();

// Whether the item has the attribute or user data a filter item names (existence counts and
// contents searches ask this for attribute words). Words that are no attribute give false.
bool HasLocalAttribute(const Item& item, const FilterItem& f);
// True for the filter words this module answers ("color", "user options", "modelling matrix", …).
bool IsAttributeWord(const std::string& singularWord);

// Makes the item's attributes (it has none yet). Out of line: once an item.
AttributeSet& MakeAttributes(Item& item);

// The item's attributes, made on first use, unannounced: for callers that announce a wider change
// themselves (Database::changed stamps the segment too).
[[gnu::hot]] inline AttributeSet& AttributesOf(Item& item) {
  return item.attrs ? *item.attrs : MakeAttributes(item);
}

// Announces that the item's attributes were set or unset.
[[gnu::hot]] inline void NoteAttributeChange(Item& item) {
  Segment* seg = item.kind == Kind::Segment ? static_cast<Segment*>(&item) : item.owner;
  if (seg) Database::attributesChanged(*seg);
}

// The item's attributes, made on first use. Callers change them, so the change is announced
// (redraw marks) here, once for every setter. Inline: readers call it per node.
[[gnu::hot]] inline AttributeSet& EnsureAttributes(Item& item) {
  AttributeSet& a = AttributesOf(item);
  NoteAttributeChange(item);
  return a;
}

}  // namespace zelvar
