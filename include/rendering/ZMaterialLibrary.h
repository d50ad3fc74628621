#pragma once
// ZMaterialLibrary: the material library a host hands to ZDB, which deletes it at shut-down.
#include "../foundation/ZExport.h"

class Z_API ZMaterialLibrary {
 public:
  ZMaterialLibrary() {}
  virtual ~ZMaterialLibrary() {}
};
