#pragma once
// The system options: error class filters, "bounding volumes", "update control", "event checker",
// and the host settings "default driver", "debug", "window size".

#include "options/option_tree.h"

#include <string_view>

namespace zelvar {

const OptionTree& systemOptions();
// Merges a text; the four error classes are replaced whole. False (reported) on a malformed text or
// an unknown option name; nothing changes then.
bool defineSystemOptions(std::string_view text, const char* routine);

}  // namespace zelvar
