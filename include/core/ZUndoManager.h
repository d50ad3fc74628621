#pragma once
// ZUndoManager: a view's undo history of camera and modelling-matrix changes.
#include "foundation/ZExport.h"

class Z_API ZUndoManager {
 public:
  ZUndoManager() = default;
  ZUndoManager(const ZUndoManager&) = delete;
  ZUndoManager& operator=(const ZUndoManager&) = delete;
  virtual ~ZUndoManager();
};
