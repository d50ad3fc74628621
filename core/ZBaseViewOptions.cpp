// The view options that building the tree sets: window colour, level of detail, display lists,
// selection level and proximity, and the shell-selection bracket.
#include <cstdio>
#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/ZImManager.h"
#include "zelvar/zc.h"

namespace {

// Ends out as an empty string before it looks at the key, because GetLodMode and
// GetDisplayListMode pass uninitialised buffers. For a key of -1 or 0 their searches then find
// nothing and report false.
void netRenderingOption(long key, const char* name, char* out) {
  out[0] = '\0';
  if (key == -1 || key == 0) return;
  ZC_PShow_One_Net_Rendering_Opti(1, &key, name, out);
}

}  // namespace

void ZBaseView::SetWindowColor(const ZPoint& color, bool emitMessage) {
  if (emitMessage) emitWindowColors(color, color, 100);
  Z_FORMAT_TEXT text("windows=(r=%f g=%f b=%f)", color.x, color.y, color.z);
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Color(text.text());
  ZC_Set_Window_Pattern("solid");
  // A draw window callback left on the segment would go on handling the window's drawing in place
  // of the plain fill, so it is removed while the segment is still open.
  ZImManager::GetCurrentZImManager()->UnSetOneCallback("draw window");
  ZC_Close_Segment();
}

void ZBaseView::SetWindowMaterial(const char* material, bool emitMessage) {
  // Returns before the message and the segment are touched, so a null material changes nothing.
  if (!material) return;
  if (emitMessage && m_EmitMessage) {
    emitMessageText(Z_FORMAT_TEXT("Z_SET_WINDOW_MATERIAL %s", material).text());
  }
  Z_FORMAT_TEXT text("windows=%s", material);
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Color(text.text());
  ZC_Set_Window_Pattern("solid");
  ZImManager::GetCurrentZImManager()->UnSetOneCallback("draw window");
  ZC_Close_Segment();
}

void ZBaseView::SetLodMode(bool on) {
  if (m_SceneKey == -1) return;
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_Set_Rendering_Options(on ? "lod, lodo=(preprocess)" : "no lod");
  ZC_Close_Segment();
}

bool ZBaseView::GetLodMode() {
  char value[1024];
  netRenderingOption(m_SceneKey, "lod", value);
  return std::strstr(value, "on") != nullptr;
}

// m_DisplayListType picks the kind when turning on: 1 gives geometry, 2 gives segment. With
// another type option stays null and the view keeps its setting, while turning off works whatever
// the type.
void ZBaseView::SetDisplayListMode(bool on) {
  const char* option = nullptr;
  if (!on)
    option = "no display lists";
  else if (m_DisplayListType == 1)
    option = "display lists = geometry";
  else if (m_DisplayListType == 2)
    option = "display lists = segment";
  if (!option) return;
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Rendering_Options(option);
  ZC_Close_Segment();
}

bool ZBaseView::GetDisplayListMode() {
  char value[1024];
  netRenderingOption(m_ViewKey, "display lists", value);
  // Type 1 also accepts a plain "on"; type 2 needs the word segment.
  if (m_DisplayListType == 1) return std::strstr(value, "geometry") || std::strstr(value, "on");
  if (m_DisplayListType == 2) return std::strstr(value, "segment") != nullptr;
  return false;
}

void ZBaseView::SetViewSelectionLevel(ZViewSelectionLevel level) {
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Heuristics(level == 0   ? "selection level = entity"
                    : level == 1 ? "selection level = segment"
                                 : "selection level = segment tree");
  ZC_Close_Segment();
}

// Reverses SetViewSelectionLevel. "geometry" counts as entity, and a value that matches none of
// the names, an empty one included, reads as 2.
ZViewSelectionLevel ZBaseView::GetViewSelectionLevel() {
  char value[1024] = "";
  long key = m_ViewKey;
  ZC_PShow_One_Net_Heuristic(1, &key, "selection level", value);
  if (!std::strcmp(value, "entity") || !std::strcmp(value, "geometry")) return 0;
  if (!std::strcmp(value, "segment")) return 1;
  return 2;
}

void ZBaseView::SetDefaultSelectionProximity(float proximity) {
  m_DefaultSelectionProximity = proximity;
  Z_FORMAT_TEXT text("selection proximity = %f", proximity);
  ZC_Open_Segment_By_Key(m_ViewKey);
  ZC_Set_Driver_Options(text.text());
  ZC_Close_Segment();
}

void ZBaseView::EndShellSelection() {
  // The flag lets the bracket be closed once; a second call does nothing.
  if (!m_bShellSelectionActive) return;
  ZC_End_Shell_Selection();
  m_bShellSelectionActive = false;
}

