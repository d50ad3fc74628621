/*
 * Holds the one system option tree, merges option texts into it and answers whether an error
 * passes its class filters. The tree starts from a default text, and a database reset puts that
 * text back. A new text is parsed and all its names are checked before the first change, so a
 * rejected text leaves the tree as it was. A default driver in the text also moves the database's
 * picture alias, and the error filter reads the tree afresh at each call.
 */
#include "system/system_options.h"

#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "system/error_handlers.h"
#include "system/errors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zelvar {

namespace {

constexpr const char* kDefaults =
    "info = on, warnings = on, errors = on, fatal errors = on, bounding volumes, update control";

const char* const kKnown[] = {"info",          "warnings", "errors", "fatal errors",
                              "bounding volumes", "update control", "event checker",
                              "default driver", "debug",    "window size"};

bool isErrorClass(const std::string& name) {
  return name == "info" || name == "warnings" || name == "errors" || name == "fatal errors";
}

OptionTree& tree() {
  static OptionTree options = [] {
    OptionTree t;
    t.MergeText(kDefaults);
    return t;
  }();
  // A second static, so that the hook is registered once; the hook goes through tree() again and
  // so refills the same object.
  static const bool hooked = [] {
    Database::addResetHook([] {
      tree().Clear();
      tree().MergeText(kDefaults);
    });
    return true;
  }();
  (void)hooked;
  return options;
}

// "default driver = type": "?Picture" moves to "/driver/<type>/window0" while it is still the
// untouched start-up segment.
void applyDefaultDriver(const std::string& type) {
  Database& db = Database::get();
  auto& aliases = db.aliases();
  auto it = aliases.find("?picture");
  if (it == aliases.end() || type.empty()) return;
  const std::string target = "/driver/" + pathComponentFor(type) + "/window0";
  Segment* old = resolvePath(it->second, PathOptions{}, nullptr);
  // Destroyed only while nothing has been put in it: no children, attributes, user data or driver.
  // A segment already in use stays, and just the alias moves.
  if (old && old->children.empty() && !old->attrs && !old->user && !old->extras().driver) db.destroy(*old);
  PathOptions options;
  options.create = true;
  if (resolvePath(target, options, nullptr)) it->second = target;
}

bool matchesCode(const std::string& text, int category, int specific) {
  int c = 0, s = 0;
  char extra = 0;
  // The %c catches trailing text: "12/5" gives two conversions and can match, "12/5x" gives three
  // and does not.
  return std::sscanf(text.c_str(), "%d/%d%c", &c, &s, &extra) == 2 && c == category && s == specific;
}

}  // namespace

const OptionTree& systemOptions() { return tree(); }

bool defineSystemOptions(std::string_view text, const char* routine) {
  OptionList list;
  OptionError err;
  if (!ParseOptionList(text, list, &err)) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return false;
  }
  for (const OptionItem& item : list) {
    bool known = false;
    for (const char* k : kKnown) known = known || item.name == k;
    if (!known) {
      reportError(category::kSystem, specific::kUnknownName, kError,
                  "\"" + item.text + "\" is no system option", routine);
      return false;
    }
  }
  OptionTree& options = tree();
  for (const OptionItem& item : list) {
    if (isErrorClass(item.name)) {
      // Replaced whole, in its place.
      OptionTree fresh;
      // Built in an empty tree, so nothing of the old node, such as its disabled codes, is carried
      // over.
      fresh.Merge(OptionList{item});
      auto it = std::find_if(options.items.begin(), options.items.end(),
                             [&](const OptNode& n) { return n.name == item.name; });
      if (it != options.items.end() && fresh.items.size() == 1) {
        *it = fresh.items.front();
        continue;
      }
    }
    // An error class that has no node in the tree yet also comes here, since there is nothing to
    // replace.
    options.Merge(OptionList{item});
    if (item.name == "default driver" && item.value == OptionItem::Value::Scalar)
      applyDefaultDriver(item.scalar);
  }
  return true;
}

bool errorPassesFilter(int category, int specific, int severity) {
  static const char* const kClass[] = {"info", "warnings", "errors", "fatal errors"};
  // What the filter does not know passes: a severity outside 0 to 3, or a class without a node.
  if (severity < 0 || severity > 3) return true;
  const OptNode* node = tree().Find(kClass[severity]);
  if (!node) return true;
  if (node->state == 0) return false;
  for (const OptNode& kid : node->kids) {
    if (kid.name != "disable") continue;
    // The node may hold its codes as a scalar, a tuple or child names, so all three are compared;
    // "12/5" stands for category 12, specific 5.
    if (kid.hasScalar && matchesCode(kid.scalar, category, specific)) return false;
    for (const std::string& t : kid.tuple)
      if (matchesCode(t, category, specific)) return false;
    for (const OptNode& code : kid.kids)
      if (matchesCode(code.name, category, specific)) return false;
  }
  return true;
}

}  // namespace zelvar
