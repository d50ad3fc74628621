// Net attributes: what is in effect at the end of a chain of items, computed root-first so that
// styles, conditions and attribute locks act in order.
//
//   key paths   ExpandKeyPath: (count, keys ending in -1) → the chain of items, root first
//   levels      CollectLevels: per chain item, the attribute sets that act there (styles, then own)
//   classes     NetColor, NetVisibility, NetOptions … one walk per query, linear in the chain
#pragma once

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

// One item of the chain and the attribute sets acting there, weakest first.
struct NetLevel {
  const Item* item = nullptr;
  std::vector<const AttributeSet*> sets;
  std::vector<const UserData*> users;   // own user data only (styles do not carry it)
};

class Net {
 public:
  explicit Net(std::vector<const Item*> chainRootFirst);

  const std::vector<NetLevel>& levels() const { return levels_; }
  // The conditions in effect at the end of the chain (lower case).
  const std::vector<std::string>& conditions() const { return conditions_; }

  ColorSpec Color() const;
  // Colour of one target and channel with map indices resolved; false when none is set.
  bool ColorOf(const std::string& target, const std::string& channel, ColorValue& out) const;
  ColorMap ColorMapValue() const;  // the built-in map when nothing sets one
  VisibilitySpec Visibility() const;
  VisibilitySpec Selectability() const;
  // What the two start from above the root.
  static const VisibilitySpec& VisibilityDefaults();
  static const VisibilitySpec& SelectabilityDefaults();
  OptionTree Heuristics() const;
  OptionTree RenderingOptions() const;
  OptionTree DriverOptions() const;
  OptionTree TextFont() const;
  std::string Handedness() const;  // "" when set nowhere
  std::optional<std::string> StringValue(OnDemand<std::string> RareAttributes::*member,
                                         const char* lockKey) const;
  std::optional<float> FloatValue(OnDemand<float> RareAttributes::*member, const char* lockKey) const;
  std::optional<std::array<float, 3>> TextPath() const;
  // A size set as a number or as a text with units ("3 pixels"): the nearer setting wins.
  std::optional<std::string> SizeText(OnDemand<std::string> RareAttributes::*text,
                                      OnDemand<float> RareAttributes::*plain, const char* lockKey) const;
  std::optional<CameraValue> Camera() const;
  std::vector<std::pair<std::string, std::string>> Callbacks() const;

  // User options: the innermost setting of each name wins, names in the order met from inside out.
  std::vector<std::pair<std::string, std::string>> UserOptions() const;
  bool UserIndex(long tag, long& value) const;

 private:
  std::vector<NetLevel> levels_;
  std::vector<std::string> conditions_;
  std::vector<std::vector<std::string>> locks_;    // per level
  std::vector<std::vector<std::string>> ignores_;  // per level
  // Drawing asks for many targets of one chain; the colour and map walks run once.
  mutable std::optional<ColorSpec> colorCache_;
  mutable std::optional<ColorMap> mapCache_;

  template <class F> void Walk(F&& apply) const;
};

// A colour map of ten entries used until one is set.
const ColorMap& DefaultColorMap();

}  // namespace zelvar
