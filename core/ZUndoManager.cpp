#include "core/ZUndoManager.h"

ZUndoManager::~ZUndoManager() = default;
