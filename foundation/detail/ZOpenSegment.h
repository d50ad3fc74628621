#pragma once
// Opens a segment by key for the scope of the guard, so that every return path closes it.
#include "zelvar/zc.h"

namespace zv_detail {

class ZOpenKey {
 public:
  explicit ZOpenKey(long key) { ZC_Open_Segment_By_Key(key); }
  ~ZOpenKey() { ZC_Close_Segment(); }
  ZOpenKey(const ZOpenKey&) = delete;
  ZOpenKey& operator=(const ZOpenKey&) = delete;
};

}  // namespace zv_detail
