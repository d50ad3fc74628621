#pragma once
// Registered callback names (ZC_Define_Callback_Name), looked up when a callback point is drawn.

#include "zelvar/zc_callbacks.h"

#include <string_view>

namespace zelvar {

void defineCallbackName(std::string_view name, ZC_Void_Routine routine);
void undefineCallbackName(std::string_view name);
// The function registered under name, or null.
ZC_Void_Routine findCallbackName(std::string_view name);
// Whether the function is registered under some name (a function named by address is checked here).
bool isRegisteredRoutine(ZC_Void_Routine routine);
// The function an option text names: a registered name, or the address of a registered function
// ("0x…", parentheses allowed). Null for anything else, so no text makes us jump to an arbitrary address.
ZC_Void_Routine routineFromText(std::string_view text);

}  // namespace zelvar
