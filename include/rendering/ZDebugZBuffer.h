#pragma once
#include "../foundation/ZExport.h"

// A view's depth-buffer inspector; updating it draws nothing.
class Z_API ZDebugZBuffer {
 public:
  virtual ~ZDebugZBuffer() = default;
  void Update() {}
};
