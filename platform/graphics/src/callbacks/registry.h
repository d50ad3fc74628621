#pragma once
// Registered callback names (ZC_Define_Callback_Name), looked up when a callback point is drawn.

#include "zelvar/zc_callbacks.h"

#include <string_view>

namespace zelvar {

// point: a callback point whose arguments the routine takes; empty for any point.
void defineCallbackName(std::string_view name, ZC_Void_Routine routine, std::string_view point = {});
void undefineCallbackName(std::string_view name);
// The function registered under name, or null.
ZC_Void_Routine findCallbackName(std::string_view name);
// The same when the function may be called at point; *mismatch tells a name refused for the point.
ZC_Void_Routine findCallbackFor(std::string_view name, std::string_view point, bool* mismatch);
// The argument family of a callback point (points of one family take the same arguments); -1 unknown.
int callbackPointFamily(std::string_view point);
// Whether the function is registered under some name (a function named by address is checked here).
bool isRegisteredRoutine(ZC_Void_Routine routine);
// The function an option text names: a registered name, or the address of a registered function
// ("0x…", parentheses allowed). Null for anything else, so no text makes us jump to an arbitrary address.
ZC_Void_Routine routineFromText(std::string_view text);

}  // namespace zelvar
