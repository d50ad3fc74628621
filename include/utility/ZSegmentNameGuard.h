#pragma once
// ZSegmentNameGuard: checks outside names (from peers or files) before they become segment names,
// so that a name cannot reach a segment other than the one meant: no absolute path, no alias ("?"),
// no "." or ".." component, no wildcard, quote or anonymous-segment form, no control character.
#include "../foundation/ZExport.h"

class Z_API ZSegmentNameGuard {
 public:
  // Longest component accepted.
  static constexpr int MaxComponentLength = 1024;
  // True when name is a relative path of 1 to maxComponents plain components separated by "/".
  static bool IsRelativeName(const char* name, int maxComponents = 1);
};
