#include "system/error_handlers.h"

namespace zelvar {

bool errorPassesFilter(int, int, int) { return true; }

}  // namespace zelvar
