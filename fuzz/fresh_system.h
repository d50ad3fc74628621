#pragma once
// A fresh graphics system for each input on the process's one global object (making the global object
// anew costs more than most inputs). The reset drops the library's draw-time callbacks, the colour map
// and brings back the default picture; they are put back as a new global object would have left them.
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
