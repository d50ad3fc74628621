#pragma once
// ZUtilityAnnotationMeasure: a measurement note, the distance between two points. Two extension
// lines run from the measured points to a dimension line parallel to them, which is broken where the
// text box sits. The note keeps the whole structure of an annotation note; its type text is
// "ZUtilityAnnotationMeasure".
#include "ZUtilityAnnotation.h"

class Z_API ZUtilityAnnotationMeasure : public ZUtilityAnnotation {
 public:
  ZUtilityAnnotationMeasure() {}

  const char* GetType() override { return "ZUtilityAnnotationMeasure"; }
  // first and second: the measured points; the text stands at their midpoint.
  long Insert(ZPoint first, ZPoint second, long host, ZBaseView* view, long style, int background, bool arrow,
              long* path, int count) override;
  long Insert(const char* text, ZPoint first, ZPoint second, long host, ZBaseView* view, long style,
              int background, bool arrow, long* path, int count) override;
  long InsertWithEncoding(const unsigned short* text, ZPoint first, ZPoint second, long host, ZBaseView* view,
                          long style, int background, bool arrow, long* path, int count) override;
  // Binds the measurement and reads both measured points and the dimension line back.
  void SetNote(long key, ZBaseView* view) override;
  using ZUtilityAnnotation::SetNote;
  using ZUtilityAnnotation::MoveText;
  // New measured points; the text goes to their midpoint.
  virtual void MoveText(ZPoint first, ZPoint second);
  // The text moves; the dimension line follows it, parallel to the measured segment.
  virtual void MoveText(ZPoint textPoint);

  void ShowFirstPoint(ZPoint& p) const { p = m_First; }
  void ShowSecondPoint(ZPoint& p) const { p = m_Second; }
  void ShowLineStart(ZPoint& p) const { p = m_LineStart; }
  void ShowLineEnd(ZPoint& p) const { p = m_LineEnd; }
  void ShowTextPoint(ZPoint& p) const { p = m_TextPoint; }

  static bool IsMeasurement(long key);
  static void mid_point(const ZPoint& a, const ZPoint& b, ZPoint& out);
  // The extension lines: the first two device points as one line, whatever the count.
  static void drawLineCallbackDummy(const zic_rendition_s* r, int count, const zic_dc_point* points);

 private:
  void Redraw();
  void SetPoints(const ZPoint& first, const ZPoint& second);

  ZPoint m_First, m_Second, m_LineStart, m_LineEnd, m_TextPoint;
};
