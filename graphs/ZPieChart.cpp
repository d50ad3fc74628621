/*
 * Draws a pie chart into a segment of the graphics database and keeps it in step with a list of
 * slices. A slice node holds its value, the key of its own subsegment under "Pie" and the key of
 * an optional label, and its id is its index in the list. Adding a slice or changing the origin,
 * radius or colour map leads to DrawPie, which works out the angles afresh from the running total.
 * The setters close the segments they opened before they call DrawPie, because it opens each slice
 * by key itself.
 */
#include "graphs/ZPieChart.h"

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "graphs/detail/ZGraphText.h"
#include "zelvar/zc.h"

#include <cmath>
#include <vector>

using namespace zv_graphs;
using zv_detail::ZOpenKey;

namespace {
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

ZPieChart::ZPieChart(long segmentKey) : ZBaseGraph(segmentKey), m_Total(0), m_Radius(1.0) {
  // Fills index 0 with null, so the first slice gets id 1 and id 0 counts as no slice.
  m_Slices.Append(nullptr);
}

ZPieChart::~ZPieChart() {
  for (int i = 0; i < m_Slices.Count(); ++i) {
    // With preserved data just the nodes are freed and the drawn segments stay in the database;
    // otherwise RemovePieSlice deletes both. It skips null slots, so index 0 and slices removed
    // earlier do no harm here.
    if (m_bPreserveData) {
      delete m_Slices[i];
      m_Slices[i] = nullptr;
    } else {
      RemovePieSlice(i);
    }
  }
}

// The lookup behind the label methods: an id out of range, or one whose slot was emptied by a
// removal, gives a warning and null, and the callers then do nothing.
ZGraphPieSlice* ZPieChart::Slice(int id) {
  if (id >= 0 && id < m_Slices.Count() && m_Slices[id]) return m_Slices[id];
  ZDB::ReportError("Warning: Specified pie slice does not exist.", 1, 0, 0);
  return nullptr;
}

long ZPieChart::PieKey() { return SubsegmentKey("Pie"); }

// Centred over the pie and 1.35 radii above its centre, which clears the labels at 1.1 radii. With
// origin y = 1 and radius 2 the title sits at y = 3.7.
ZPoint ZPieChart::TitlePoint() const {
  return ZPoint(m_PlotOrigin.x, static_cast<float>(m_PlotOrigin.y + 1.35 * m_Radius), m_PlotOrigin.z);
}

void ZPieChart::SetPlotTitle(const char* title) { ReplaceTitle(title, nullptr, TitlePoint()); }

void ZPieChart::SetPlotUnicodeTitle(unsigned short* title) {
  static const unsigned short empty[1] = {0};
  // The first argument is null here, so a null title is replaced by a terminated empty string to
  // keep one of the two texts present.
  ReplaceTitle(nullptr, title ? title : empty, TitlePoint());
}

void ZPieChart::Update() {
  ZBaseGraph::Update();
  m_bDrawing = true;
  DrawFrame();
  DrawPie();
  m_bDrawing = false;
}

void ZPieChart::Redraw() {
  DrawPie();
  DrawFrame();
  // The title point depends on both origin and radius, so the title has to move along with the
  // wedges and the frame.
  SetPlotTitleLocation(TitlePoint());
}

void ZPieChart::SetPlotOrigin(ZPoint origin) {
  m_PlotOrigin = origin;
  Redraw();
}

void ZPieChart::SetPieRadius(double radius) {
  m_Radius = radius;
  Redraw();
}

void ZPieChart::SetPieColorMap(const char* map) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Pie");
    ZC_Set_Color_Map(map ? map : "");
    ZC_Close_Segment();
  }
  // DrawPie picks face colours as an index modulo the map's length, so a new map needs a redraw
  // even though no angle changed.
  DrawPie();
}

void ZPieChart::GetPieColorMap(char* map) { CopyOut(NetColorMap(PieKey()), map); }

void ZPieChart::SetPieColorMapByValue(int count, const ZPoint* values, const char* space) {
  if (count > 0 && values) {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Pie");
    // The values are passed on as one run of floats, so ZPoint must hold x, y and z one after the
    // other.
    ZC_Set_Color_Map_By_Value(space ? space : "RGB", count, &values[0].x);
    ZC_Close_Segment();
  }
  DrawPie();
}

// Each output may be null. A caller can pass null values first to learn the count, then call again
// with room for that many points.
void ZPieChart::GetPieColorMapByValue(int* count, ZPoint* values, char* space) {
  long key = PieKey();
  int entries = NetColorMapCount(key);
  // Three floats for each entry, with three to spare so that data() points at real storage even
  // for an empty map.
  std::vector<float> rgb(static_cast<size_t>(entries > 0 ? entries : 0) * 3 + 3);
  char shown[64] = "";
  ZC_PShow_Net_Color_Map_By_Value(1, &key, shown, &entries, rgb.data());
  if (count) *count = entries;
  if (space) CopyOut(shown, space);
  if (values)
    for (int i = 0; i < entries; ++i) values[i] = ZPoint(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

void ZPieChart::SetPieEdgeVisibility(bool visible) {
  // Set on the graph's own segment, above "Pie"; the "Frame" segment sets its own edges=on in
  // DrawFrame.
  ZOpenKey graph(m_GraphKey);
  ZC_Set_Visibility(Format("edges=%s", visible ? "on" : "off").c_str());
}

bool ZPieChart::GetPieEdgeVisibility() { return IsOn(NetVisibility(m_GraphKey, "edges")); }

void ZPieChart::SetPieEdgeColor(const char* color) {
  ZOpenKey graph(m_GraphKey);
  ZC_Set_Color(Format("edges=%s", color ? color : "").c_str());
}

void ZPieChart::GetPieEdgeColor(char* color) { CopyOut(NetColor(m_GraphKey, "edges"), color); }

// The id is taken before the append, so it equals the new node's index. Removal empties a slot
// without shrinking the list, so an id is not handed out twice.
int ZPieChart::AddPieSlice(double value) {
  const int id = m_Slices.Count();
  const std::string tag = Format("Z_pie_slice_id=%d", id);
  ZGraphPieSlice* slice = new ZGraphPieSlice;
  slice->m_Value = value;
  m_Slices.Append(slice);
  // Every angle is a share of this total, so one new slice changes all wedges. Values 1 and 3 give
  // a total of 4, a quarter turn and three quarters; adding a 4 halves both.
  m_Total += value;
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Pie");
    slice->m_SegmentKey = ZC_Open_Segment("");
    ZC_Set_User_Options(tag.c_str());
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  DrawPie();
  return id;
}

// Safe to repeat: an unknown or already removed id returns without the warning that Slice gives.
// The value and the key are read from the node before it is deleted.
void ZPieChart::RemovePieSlice(int id) {
  if (id < 0 || id >= m_Slices.Count() || !m_Slices[id]) return;
  m_Total -= m_Slices[id]->m_Value;
  ZC_Delete_By_Key(m_Slices[id]->m_SegmentKey);
  delete m_Slices[id];
  m_Slices[id] = nullptr;
}

void ZPieChart::InsertLabel(int id, const char* text, const unsigned short* utext) {
  ZGraphPieSlice* slice = Slice(id);
  if (!slice) return;
  {
    ZOpenKey segment(slice->m_SegmentKey);
    static const unsigned short empty[1] = {0};
    // The position (0, 0, 0) is temporary; DrawPie moves the text to its wedge. A null text
    // selects the Unicode call, which is how AddPieSliceUnicodeLabel gets there.
    slice->m_LabelKey = text ? ZC_Insert_Text(0, 0, 0, text) : ZC_Insert_Unicode_Text(0, 0, 0, utext ? utext : empty);
  }
  DrawPie();
}

void ZPieChart::AddPieSliceLabel(int id, const char* text) { InsertLabel(id, text ? text : "", nullptr); }
void ZPieChart::AddPieSliceUnicodeLabel(int id, const unsigned short* text) { InsertLabel(id, nullptr, text); }

void ZPieChart::RemovePieSliceLabel(int id) {
  ZGraphPieSlice* slice = Slice(id);
  // A label key of -1 means the slice has no label, and the other methods test for the same value.
  if (!slice || slice->m_LabelKey == -1) return;
  ZC_Delete_By_Key(slice->m_LabelKey);
  slice->m_LabelKey = -1;
}

void ZPieChart::GetPieSliceLabelContents(int id, char* text) {
  ZGraphPieSlice* slice = Slice(id);
  // A slice without a label yields an empty string, while an unknown id leaves the caller's buffer
  // untouched.
  if (slice) CopyOut(slice->m_LabelKey == -1 ? std::string() : TextOf(slice->m_LabelKey), text);
}

void ZPieChart::GetPieSliceUnicodeLabelContents(int id, unsigned short* text) {
  ZGraphPieSlice* slice = Slice(id);
  if (slice)
    CopyOut(slice->m_LabelKey == -1 ? std::vector<unsigned short>{0} : UnicodeTextOf(slice->m_LabelKey), text);
}

void ZPieChart::SetPieSliceLabelTextFont(int id, const char* font) {
  ZGraphPieSlice* slice = Slice(id);
  if (!slice) return;
  ZOpenKey segment(slice->m_SegmentKey);
  ZC_Set_Text_Font(font ? font : "");
}

void ZPieChart::GetPieSliceLabelTextFont(int id, char* font) {
  ZGraphPieSlice* slice = Slice(id);
  if (!slice) return;
  ZOpenKey segment(slice->m_SegmentKey);
  char buf[4096] = "";
  ZC_Show_Text_Font(buf);
  CopyOut(buf, font);
}

// Walks the live slices in id order and lays the wedges counterclockwise from angle 0, each
// starting where the last one ended.
void ZPieChart::DrawPie() {
  if (!MayDraw()) return;
  const double ox = m_PlotOrigin.x, oy = m_PlotOrigin.y, oz = m_PlotOrigin.z, r = m_Radius;
  // Without a total every angle would be undefined: the wedges go, labels stay.
  const bool wedges = m_Total != 0 && std::isfinite(m_Total);
  double end = 0;
  int k = 0;
  auto at = [&](double angle, float* p) {
    p[0] = static_cast<float>(ox + r * std::cos(angle));
    p[1] = static_cast<float>(oy + r * std::sin(angle));
    p[2] = static_cast<float>(oz);
  };
  for (int i = 0; i < m_Slices.Count(); ++i) {
    const ZGraphPieSlice* slice = m_Slices[i];
    if (!slice) continue;
    const double start = end;
    // With values 1 and 3 the first wedge runs from 0 to pi/2 and the second from there to 2 pi.
    // Without wedges the angle stays 0, so all labels gather to the right of the centre.
    end = wedges ? start + slice->m_Value * kTwoPi / m_Total : start;
    float p0[3], pm[3], p1[3];
    at(start, p0);
    // The middle point of the arc does two jobs: it is the second of the wedge's three points and
    // gives the direction of the label.
    at((start + end) / 2, pm);
    at(end, p1);
    ZOpenKey segment(slice->m_SegmentKey);
    // Clears the old wedge and its colours but spares the text and its font, as the stored label
    // key must stay valid for the move below.
    ZC_Flush_Contents(".", "geometry, colors, no text, no text font");
    if (slice->m_LabelKey != -1)
      ZC_Move_Text(slice->m_LabelKey, static_cast<float>(ox + 1.1 * (pm[0] - ox)),
                   static_cast<float>(oy + 1.1 * (pm[1] - oy)), static_cast<float>(oz));
    const int m = NetColorMapCount(slice->m_SegmentKey);
    if (wedges) {
      const long wedge = ZC_Insert_Circular_Wedge(p0, pm, p1);
      ZC_Set_Circular_Center_By_Key(wedge, static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(oz));
      // An empty colour map gives no index to take.
      if (m > 0) ZC_Set_Color_By_Index("faces", k % m);
    }
    // Counts live slices, not ids, so a removed slice leaves no gap in the colour sequence. With 3
    // colours the fourth live slice takes index 0 again.
    ++k;
  }
}

void ZPieChart::DrawFrame() {
  if (!MayDraw()) return;
  const float ox = m_PlotOrigin.x, oy = m_PlotOrigin.y, oz = m_PlotOrigin.z, r = static_cast<float>(m_Radius);
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Frame");
  // The old circle goes before the visibility test, so hiding the frame also clears what was drawn
  // before.
  ZC_Flush_Contents(".", "geometry");
  ZC_Set_Visibility("faces=off, edges=on");
  if (m_bFrameVisible) {
    // Points at 0, 90 and 180 degrees fix the circle; its centre is then set explicitly.
    const float p1[] = {ox + r, oy, oz}, p2[] = {ox, oy + r, oz}, p3[] = {ox - r, oy, oz};
    const long circle = ZC_Insert_Circle(p1, p2, p3);
    ZC_Set_Circular_Center_By_Key(circle, ox, oy, oz);
  }
  ZC_Close_Segment();
}
