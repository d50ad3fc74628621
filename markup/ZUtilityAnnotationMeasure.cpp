/*
 * Draws a measuring note: a dimension line parallel to the span between two measured points, a
 * leader line from each point to its end of that line, and a text. The Insert variants store the
 * points and leave the segment tree to the base class. MoveText recomputes the line ends and the
 * text point, then Redraw rebuilds the geometry from those fields. SetNote goes the other way and
 * reads the fields back from the lines of an existing note.
 */
#include "markup/ZUtilityAnnotationMeasure.h"

#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "rendering/ZImManager.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

void ZUtilityAnnotationMeasure::mid_point(const ZPoint& a, const ZPoint& b, ZPoint& out) {
  out = ZPoint((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

void ZUtilityAnnotationMeasure::SetPoints(const ZPoint& first, const ZPoint& second) {
  // The dimension line starts out on the measured points themselves, so the leader lines have no
  // length until the text is moved away.
  m_First = m_LineStart = first;
  m_Second = m_LineEnd = second;
  mid_point(first, second, m_TextPoint);
}

long ZUtilityAnnotationMeasure::Insert(ZPoint first, ZPoint second, long host, ZBaseView* view, long style,
                                       int background, bool arrow, long* path, int count) {
  SetPoints(first, second);
  return ZUtilityAnnotation::Insert(first, second, host, view, style, background, arrow, path, count);
}

long ZUtilityAnnotationMeasure::Insert(const char* text, ZPoint first, ZPoint second, long host, ZBaseView* view,
                                       long style, int background, bool arrow, long* path, int count) {
  SetPoints(first, second);
  return ZUtilityAnnotation::Insert(text, first, second, host, view, style, background, arrow, path, count);
}

long ZUtilityAnnotationMeasure::InsertWithEncoding(const unsigned short* text, ZPoint first, ZPoint second, long host,
                                                   ZBaseView* view, long style, int background, bool arrow,
                                                   long* path, int count) {
  SetPoints(first, second);
  const long key =
      ZUtilityAnnotation::InsertWithEncoding(text, first, second, host, view, style, background, arrow, path, count);
  // The base class returns -1 when the host does not exist, and then there is no note segment to
  // open.
  if (key == -1) return key;
  ZC_Open_Segment_By_Key(key);
  ZC_Open_Segment("conditions/xarrow/leader lines");
  ZC_Set_Line_Pattern("- -");
  ZC_Close_Segment();
  ZC_Close_Segment();
  return key;
}

void ZUtilityAnnotationMeasure::SetNote(long key, ZBaseView* view) {
  ZUtilityAnnotation::SetNote(key, view);
  if (GetKey() == -1) return;
  std::vector<long> lines;
  ZC_Open_Segment_By_Key(GetKey());
  // Checked before opening, because opening a segment by name creates it when it is absent.
  if (ZC_QShow_Existence("conditions/xarrow/leader lines", "self")) {
    ZC_Open_Segment("conditions/xarrow/leader lines");
    lines = zutility::FindKeys(".", "lines");
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  // The first line is taken as the leader of the first point and the second as that of the other,
  // the order in which Redraw inserts them. With fewer lines the matching fields keep their
  // values.
  if (lines.size() >= 1)
    ZC_Show_Line(lines[0], &m_First.x, &m_First.y, &m_First.z, &m_LineStart.x, &m_LineStart.y, &m_LineStart.z);
  if (lines.size() >= 2)
    ZC_Show_Line(lines[1], &m_Second.x, &m_Second.y, &m_Second.z, &m_LineEnd.x, &m_LineEnd.y, &m_LineEnd.z);
}

void ZUtilityAnnotationMeasure::MoveText(ZPoint first, ZPoint second) {
  SetPoints(first, second);
  Redraw();
}

void ZUtilityAnnotationMeasure::MoveText(ZPoint textPoint) {
  m_TextPoint = textPoint;
  ZPoint mid;
  mid_point(m_First, m_Second, mid);
  // The text's offset from the midpoint shifts both ends alike. With points (0,0,0) and (4,0,0)
  // and the text at (2,3,0), d is (0,3,0) and the line runs from (0,3,0) to (4,3,0).
  const ZPoint d(textPoint.x - mid.x, textPoint.y - mid.y, textPoint.z - mid.z);
  m_LineStart = ZPoint(m_First.x + d.x, m_First.y + d.y, m_First.z + d.z);
  m_LineEnd = ZPoint(m_Second.x + d.x, m_Second.y + d.y, m_Second.z + d.z);
  Redraw();
}

void ZUtilityAnnotationMeasure::Redraw() {
  if (GetKey() == -1 || !ZC_Show_Existence_By_Key(GetKey(), "self")) return;
  ZImManager* manager = ZImManager::GetCurrentZImManager();
  ZC_Open_Segment_By_Key(GetKey());
  ZC_Open_Segment("conditions/xarrow");
  // The old dimension line and the leader lines below it go together; attributes such as the dash
  // pattern stay.
  ZC_Flush_Contents("...", "geometry");
  manager->SetCallback("draw dc polyline", "ZIMUtility_drawlineclip");
  ZC_Insert_Line(m_LineStart.x, m_LineStart.y, m_LineStart.z, m_LineEnd.x, m_LineEnd.y, m_LineEnd.z);
  ZC_Open_Segment("leader lines");
  manager->SetCallback("draw dc polyline", "ZIMUtility_drawlinedummy");
  ZC_Insert_Line(m_First.x, m_First.y, m_First.z, m_LineStart.x, m_LineStart.y, m_LineStart.z);
  ZC_Insert_Line(m_Second.x, m_Second.y, m_Second.z, m_LineEnd.x, m_LineEnd.y, m_LineEnd.z);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Open_Segment("conditions/matrix");
  // Cleared first, or each translation would add to the one before it.
  ZC_UnSet_Modelling_Matrix();
  ZC_Translate_Object(m_TextPoint.x, m_TextPoint.y, m_TextPoint.z);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

bool ZUtilityAnnotationMeasure::IsMeasurement(long key) { return IsAnnotationOfType(key, "ZUtilityAnnotationMeasure"); }

void ZUtilityAnnotationMeasure::drawLineCallbackDummy(const zic_rendition_s* r, int count,
                                                      const zic_dc_point* points) {
  if (!r || !points || count < 2) return;
  ZIC_Draw_DC_Polyline(r, 2, points);
}
