#pragma once

#include "core/item.h"

#include <string>

namespace zelvar {

// The listing behind ZCX_Dump_Tree.
std::string dumpTree(const Item& item, bool attributes);

}  // namespace zelvar
