// Net attributes: what is in effect at the end of a chain of items, computed root-first so that
// styles, conditions and attribute locks act in order.
//
//   key paths   ExpandKeyPath: (count, keys ending in -1) → the chain of items, root first
//   nodes       NetNode: one item of a chain with the attribute sets acting there (styles, then own),
//               sharing its owner's node; each class's value is worked out once a node, from its
//               owner's, so a walk that extends the node of a segment for each item below it pays
//               for an item's own attributes and not for its path
//   classes     NetColor, NetVisibility, NetOptions … on a node
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/item.h"

namespace zelvar {

// count 0: the open item and its owners. Otherwise keys[0..count) innermost first; a -1 ends the path
// early. Includes climb to their target and continue at the includer; an ancestor key climbs to it;
// any other key is a jump. Returns false (chain empty) when a key names nothing.
bool ExpandKeyPath(int count, const long* keys, std::vector<const Item*>& chainRootFirst);
// The item and its owners up to the root, root first.
std::vector<const Item*> OwnerChain(const Item& item);

// Resolves a named style to its segment; set by the module that keeps named-style definitions.
using NamedStyleResolver = const Segment* (*)(const std::string& name, const Segment* scope);
void SetNamedStyleResolver(NamedStyleResolver resolver);

struct NetNode;
using NetNodePtr = std::shared_ptr<const NetNode>;

class Net {
 public:
  explicit Net(const std::vector<const Item*>& chainRootFirst);
  // The net at a node; null is the net above the root (the defaults). The node must be current.
  explicit Net(NetNodePtr node) : node_(std::move(node)) {}

  // The node one item further down the chain. Shares `parent` when the item sets nothing a net class
  // reads (most geometry, an include with only a matrix).
  static NetNodePtr Extend(const NetNodePtr& parent, const Item& item);
  static NetNodePtr Build(const std::vector<const Item*>& chainRootFirst);
  // While a walker asks about one segment after another by key path (a library walk is open), Build
  // keeps the nodes of the chain it built last for the next: a deep chain then costs its new levels.
  // User data changes no scene version, so nothing is kept outside such a walk.
  static void KeepLastChain(bool keep);
  // False once the scene has changed since the node was made: its sets may be gone, build it again.
  static bool Current(const NetNodePtr& node);
  // How many times what a style target contributes was worked out (rather than known from a walk
  // before it, at the same depth of styles and under the same conditions), since the process started;
  // a target of a few styles of unstyled segments, worked out for what a look-up costs, is not counted.
  static uint64_t StyleResolutions();

  const NetNodePtr& node() const { return node_; }
  // Whether an attribute lock is in effect below the chain; of one key ("visibility").
  bool Locked() const;
  bool LockedFor(const std::string& key) const;
  // The conditions in effect at the end of the chain (lower case).
  const std::vector<std::string>& conditions() const;

  // The class values below are kept by the node: a reference lasts as long as this net's node.
  const ColorSpec& Color() const;
  // Colour of one target and channel with map indices resolved; false when none is set.
  bool ColorOf(const std::string& target, const std::string& channel, ColorValue& out) const;
  ColorMap ColorMapValue() const;  // the built-in map when nothing sets one
  const VisibilitySpec& Visibility() const;
  const VisibilitySpec& Selectability() const;
  // What the two start from above the root.
  static const VisibilitySpec& VisibilityDefaults();
  static const VisibilitySpec& SelectabilityDefaults();
  // Whether the last level sets visibility or selectability (a style's included): when not, both are
  // as its owner has them.
  bool SetsSwitches() const;
  const OptionTree& Heuristics() const;
  const OptionTree& RenderingOptions() const;
  const OptionTree& DriverOptions() const;
  const OptionTree& TextFont() const;
  std::string Handedness() const;  // "" when set nowhere
  std::optional<std::string> StringValue(OnDemand<std::string> RareAttributes::*member,
                                         const char* lockKey) const;
  std::optional<float> FloatValue(OnDemand<float> RareAttributes::*member, const char* lockKey) const;
  std::optional<std::array<float, 3>> TextPath() const;
  // A size set as a number or as a text with units ("3 pixels"): the nearer setting wins.
  std::optional<std::string> SizeText(OnDemand<std::string> RareAttributes::*text,
                                      OnDemand<float> RareAttributes::*plain, const char* lockKey) const;
  std::optional<CameraValue> Camera() const;
  const std::vector<std::pair<std::string, std::string>>& Callbacks() const;
  // The colour map set along the chain, or null for the built-in one.
  const ColorMap* SetColorMap() const;

  // User options: the innermost setting of each name wins, names in the order met from inside out.
  std::vector<std::pair<std::string, std::string>> UserOptions() const;
  bool UserIndex(long tag, long& value) const;

 private:
  NetNodePtr node_;
};

// A colour map of ten entries used until one is set.
const ColorMap& DefaultColorMap();

}  // namespace zelvar
