/*
 * Switches the scene's filter for overlapping text on or off and marks the geometry as changed.
 */
#include "core/ZBaseView.h"

#include "rendering/ZImHideOverlappedText.h"
#include "zelvar/zc.h"

void ZBaseView::SetHideOverlappedText(bool hide) {
  m_bHideOverlappedText = hide;
  ZC_Open_Segment_By_Key(GetSceneKey());
  if (hide) ZImHideOverlappedText::FilterOn();
  else ZImHideOverlappedText::FilterOff();
  ZC_Close_Segment();
  SetGeometryChanged();
}
