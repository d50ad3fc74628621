#pragma once
// Every key a contents search of the open segment yields, taken before the caller changes the tree.
#include "zelvar/zc.h"

#include <vector>

namespace zutility {

inline std::vector<long> FindKeys(const char* path, const char* filter) {
  std::vector<long> keys;
  char type[64];
  ZC_KEY key = -1;
  ZC_Begin_Contents_Search(path, filter);
  while (ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  return keys;
}

}  // namespace zutility
