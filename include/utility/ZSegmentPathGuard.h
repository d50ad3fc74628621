#pragma once
// ZSegmentPathGuard: the checks a segment name or path taken from a file or a peer must pass before the
// library creates, deletes, moves or styles a segment there. A hostile document could otherwise name
// the view's driver, the model itself or whole subtrees through wildcards and aliases.
#include <string>

#include "../foundation/ZExport.h"

class Z_API ZSegmentPathGuard {
 public:
  // A name relative to a segment: "/"-separated components, each non-empty, not ".", "..", "...",
  // "...." or "*" (blanks around a component do not count, as the graphics system drops them), without
  // quotes or control characters; no leading "/", "\" or "?".
  static bool IsSafeRelativeName(const char* name);
  // An absolute path whose components pass the same test and that names root or (strictly) a segment
  // below it. Names compare without regard to case, as the graphics system compares them.
  static bool IsBelow(const char* path, long root, bool strictly);
  // IsBelow for any of the roots that is not -1.
  static bool IsBelowAny(const char* path, const long* roots, int count, bool strictly);
  // An outside name (a file name, a directory) as one quoted path component or option value, in the
  // first of ', " and ` it does not hold, so nothing in it can end the item early, add a component or
  // another option. False, and the caller refuses the name, when it holds all three quotes or a
  // control character (the path and option parsers refuse those).
  static bool QuoteName(const std::string& name, std::string& out);
  // The same name as one path component, as it stands where the path parser reads it as that name
  // (no quote, blank, "/" or control character, not led by "?" or "@", not ".", "..", "...", "...." or
  // "*": the graphics system then finds it without unquoting), else quoted as QuoteName quotes it.
  // Names that differ only in case give one segment: a caller whose names are case-sensitive tells
  // them apart itself.
  static bool NameComponent(const std::string& name, std::string& out);
};
