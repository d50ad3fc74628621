/*
 * Lists an item, and for a segment the live items below it, as indented text with each item's
 * kind, key and target. The walk keeps its own stack of segments and appends to one string; line()
 * writes an item's entry and can add a second line naming the attributes set on it. Includes,
 * styles and references are shown with their target but not followed, so a cycle through them
 * cannot make the listing endless.
 */
#include "system/tree_dump.h"

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "zelvar/shown_text.h"

#include <algorithm>
#include <vector>

namespace zelvar {

namespace {

std::string keyText(const Item& item) { return "[" + std::to_string(item.key()) + "]"; }

// A line's indent and the paths it names grow with the depth: past these a deep tree's listing would
// grow with the square of its depth. Deeper lines carry their depth instead of more indent, and a
// long path keeps its end and the key of what it names.
constexpr int kIndentLevels = 64;
constexpr size_t kPathText = 512;

// Depth 3 gives six spaces; depth 70 gives 128 spaces and "(70) ".
std::string indentText(int depth) {
  std::string indent(static_cast<size_t>(std::min(depth, kIndentLevels)) * 2, ' ');
  if (depth > kIndentLevels) indent += "(" + std::to_string(depth) + ") ";
  return indent;
}

std::string targetText(const Segment& target) {
  std::string path = segmentPath(target);
  if (path.size() <= kPathText) return path;
  // The last 512 bytes are kept, then shortened to the next slash so that they start at a whole
  // component. With no slash there, or one only at the very end, the cut stays inside a component.
  // The key tells apart long paths that end alike.
  size_t from = path.size() - kPathText;
  const size_t slash = path.find('/', from);
  if (slash != std::string::npos && slash + 1 < path.size()) from = slash;
  return "..." + path.substr(from) + " " + keyText(target);
}

void attributeLine(const Item& item, const std::string& indent, std::string& out) {
  std::vector<std::string> names;
  if (const AttributeSet* a = item.attrs.get()) {
    if (a->color) names.push_back("color");
    if (a->colorMap) names.push_back("color map");
    if (a->visibility) names.push_back("visibility");
    const RareAttributes& r = a->Rare();
    if (r.selectability) names.push_back("selectability");
    if (a->heuristics) names.push_back("heuristics");
    if (a->rendering) names.push_back("rendering options");
    if (r.driverOptions) names.push_back("driver options");
    if (r.textFont) names.push_back("text font");
    if (r.camera) names.push_back("camera");
    if (r.window) names.push_back("window");
    if (r.handedness) names.push_back("handedness");
    if (a->modellingMatrix) names.push_back("modelling matrix");
    if (!r.conditions.empty()) names.push_back("conditions");
    if (!r.callbacks.empty()) names.push_back("callbacks");
  }
  // ShownText is needed here too: line() converts only the part it wrote itself, before this text
  // is added.
  if (const UserData* u = item.user.get())
    for (const auto& [name, value] : u->options) names.push_back("user option \"" + ShownText(name) + "\"");
  if (names.empty()) return;
  out += indent + "  attributes:";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : " ") + names[i];
  out += '\n';
}

void line(const Item& item, int depth, bool attributes, std::string& out) {
  const std::string indent = indentText(depth);
  out += indent;
  // Names, paths and conditions come from files: the line is shown as a terminal may print it.
  const size_t start = out.size();
  switch (item.kind) {
    case Kind::Segment: {
      const Segment& s = static_cast<const Segment&>(item);
      // A segment without an owner is shown as "/", having no component of its own.
      out += (s.owner ? componentText(s) : std::string("/")) + " " + keyText(item);
      break;
    }
    case Kind::Include:
    case Kind::Style: {
      const Segment* target = item.kind == Kind::Include ? static_cast<const Include&>(item).target
                                                         : static_cast<const Style&>(item).target;
      out += std::string(kindWord(item.kind)) + " " + keyText(item) + " -> ";
      // The name wins over a target; with neither, nothing follows the arrow.
      if (item.kind == Kind::Style && !static_cast<const Style&>(item).namedStyle.empty())
        out += "named \"" + static_cast<const Style&>(item).namedStyle + "\"";
      else if (target)
        out += targetText(*target);
      if (item.kind == Kind::Style && static_cast<const Style&>(item).conditional)
        out += " if \"" + static_cast<const Style&>(item).condition + "\"";
      break;
    }
    case Kind::Reference: {
      // The target is looked up when the line is written, so one that is not found reads
      // "nothing".
      const Item* target = Database::get().byOriginal(static_cast<const Reference&>(item).target);
      out += "reference " + keyText(item) + " -> " +
             (target ? std::string(kindWord(target->kind)) + " " + keyText(*target) : "nothing");
      break;
    }
    default:
      out += std::string(kindWord(item.kind)) + " " + keyText(item);
      break;
  }
  // Converted from start on, which leaves the indent as made; the line break is added afterwards
  // so that it is not converted with the text.
  out.replace(start, std::string::npos, ShownText(out.c_str() + start, out.size() - start));
  out += '\n';
  if (attributes) attributeLine(item, indent, out);
}

}  // namespace

std::string dumpTree(const Item& item, bool attributes) {
  std::string out;
  // Iterative: deep trees must not exhaust the stack.
  struct Frame {
    const Segment* seg;
    size_t next;
  };
  line(item, 0, attributes, out);
  if (item.kind != Kind::Segment) return out;
  std::vector<Frame> frames{{static_cast<const Segment*>(&item), 0}};
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.seg->children.size()) {
      frames.pop_back();
      continue;
    }
    // next moves on before the push below, which may reallocate frames and leave f dangling; f
    // must not be used after it.
    const Item& child = *f.seg->children[f.next++];
    // A dead child is skipped with everything under it.
    if (child.dead) continue;
    // The stack's size is the child's depth: 1 for the root's children, while only the root's
    // frame is there.
    line(child, static_cast<int>(frames.size()), attributes, out);
    if (child.kind == Kind::Segment) frames.push_back({static_cast<const Segment*>(&child), 0});
  }
  return out;
}

}  // namespace zelvar
