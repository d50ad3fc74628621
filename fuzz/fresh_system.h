#pragma once
// A fresh graphics system for each input on the process's one global object (making the global object
// anew costs more than most inputs). The reset brings back the default error handlers and picture and
// drops the library's draw-time callbacks and the colour map: all is set as a new global object would.
#include "core/ZDB.h"
#include "quiet_errors.h"
#include "rendering/ZImManager.h"
#include "zelvar/zc.h"

namespace fuzz {

inline void FreshSystem() {
  static const bool made = [] {
    QuietErrors();
    (new ZDB)->Init();  // lives as long as the process
    return true;
  }();
  (void)made;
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

}  // namespace fuzz
