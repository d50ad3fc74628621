#pragma once
// A fresh graphics system for each input on the process's one global object (making the global object
// anew costs more than most inputs). The reset brings back the default error handlers and picture and
// drops the library's draw-time callbacks and the colour map: all is set as a new global object would.
#include "core/ZDB.h"
#include "core/ZTManager.h"
#include "quiet_errors.h"
#include "rendering/ZImManager.h"
#include "zelvar/zc.h"

namespace fuzz {

// A tick manager of the input's own. Nothing turns the wheel between inputs, so a shared one would
// keep every client an input retires, and libFuzzer would run each input that grew it again to look
// for a leak.
inline void FreshTicks() {
  delete ZDB::SetZTManager(new ZTManager(100));
}

inline void FreshSystem() {
  static const bool made = [] {
    QuietErrors();
    (new ZDB)->Init();  // lives as long as the process
    return true;
  }();
  (void)made;
  FreshTicks();
  ZC_Reset_System();
  QuietErrors();
  ZImManager::GetCurrentZImManager()->RegisterCallbacks();
  char expansion[4096] = "";
  ZC_Show_Pathname_Expansion("?Picture", expansion);
  if (expansion[0]) {
    ZC_Delete_Segment("?Picture");
    ZC_UnDefine_Alias("?Picture");
  }
  ZC_QSet_Color_Map("/", "black, white, green, red, blue, cyan, magenta, green yellow, gray, light gray");
}

// What the input made goes with it, its ticks and its tree: left to the next input's reset, they
// would count as this input's leak and have the fuzzer run it again to look for one.
inline void DropInput() {
  FreshTicks();
  ZC_Reset_System();
}

}  // namespace fuzz
