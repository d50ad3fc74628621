#pragma once
// The current hit of a graphics-system selection as the selection operators hand it to the set:
// the scene-object segment that holds it, or the reference that shows it, and its include path.
#include <string>
#include <vector>

#include "core/ZObjectManager.h"
#include "zelvar/zc.h"

namespace zoperators {

struct SelectionHit {
  long key = -1;               // -1: skip the hit
  std::vector<long> includes;  // outermost first
  bool emptyPath = false;      // the graphics system gave no key path
};

inline std::string KeyType(long key) {
  char type[256] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  return type;
}

// exactInclude: only keys of type "include" join the path (else every type holding "include").
// displayKeys: the path comes from ZC_Show_Selection_Keys, whose keys without an original key are skipped.
inline SelectionHit ReadSelectionHit(bool exactInclude, bool displayKeys = false) {
  SelectionHit hit;
  long original = -1;
  ZC_Show_Selection_Original_Key(&original);
  hit.key = ZObjectManager::FindZObjectSegment(original);
  if (hit.key == -1) return hit;
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  if (count <= 0) {
    hit.emptyPath = true;
    return hit;
  }
  std::vector<ZC_KEY> keys(static_cast<size_t>(count));
  if (displayKeys)
    ZC_Show_Selection_Keys(&count, keys.data());
  else
    ZC_Show_Selection_Original_Keys(&count, keys.data());
  if (count < static_cast<int>(keys.size())) keys.resize(static_cast<size_t>(count < 0 ? 0 : count));
  // The path runs from the hit out to the display: walked back, the outermost include comes first.
  for (size_t i = keys.size(); i-- > 0;) {
    long k = keys[i];
    if (displayKeys && k >= 0 && ZC_Show_Original_Key(k) == -1) continue;
    const std::string type = KeyType(k);
    if (exactInclude ? type == "include" : type.find("include") != std::string::npos)
      hit.includes.push_back(k);
    else if (type == "reference")
      hit.key = k;
  }
  return hit;
}

}  // namespace zoperators
