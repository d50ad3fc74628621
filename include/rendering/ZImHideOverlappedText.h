#pragma once
// ZImHideOverlappedText: a draw-time text filter. While attached to a segment, the texts drawn in
// its tree are held back and drawn after the tree, nearest first, each only when its screen
// rectangle overlaps no text drawn before it. Annotation notes are held back too and drawn last,
// unfiltered. One filtered update at a time (the working lists are static).
#include "../foundation/ZExport.h"
#include "zelvar/zic.h"

class Z_API ZImHideOverlappedText {
 public:
  // On the open segment.
  static void FilterOn();
  static void FilterOff();
  static bool IsFilterOn() { return m_bFilterOn; }
  static void RegisterCallbacks();

 private:
  static void defer_text(const zic_rendition_s* r, const ZIC_Text_Info_s* info);
  static void defer_annotation(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
  static void update(const zic_rendition_s* r, const ZIC_Segment_Info_s* info);
  static void draw_text(const zic_rendition_s* r);

  static bool m_bFilterOn;
};
