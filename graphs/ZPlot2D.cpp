/*
 * Draws the axes, grid, frame and title of a two-dimensional plot into named subsegments of the
 * graph's segment. Setters store a value in an axis record or set an attribute on a segment, and
 * many then call the draw methods, which flush the old geometry and rebuild it from the stored
 * values. Attributes such as colours and weights stay on the segments between draws, because those
 * flushes name geometry alone. The axis and grid ranges together form the plotted box, from which
 * the frame and the aspect ratio are worked out. The data set list is created and freed here too,
 * and its sets are redrawn when an axis range changes.
 */
#include "graphs/ZPlot2D.h"

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "graphs/detail/ZGraphText.h"
#include "zelvar/zc.h"

#include <cmath>
#include <cstdio>

using namespace zv_graphs;
using zv_detail::ZOpenKey;

namespace {

constexpr double kPi = 3.141592653589793;
// No tick, grid line, circle or spoke loop makes more than this many items.
constexpr int kMaxItems = 10000;

// Takes doubles so that callers compute in full precision and the narrowing to float happens in
// one place.
void Line(double x1, double y1, double z1, double x2, double y2, double z2) {
  ZC_Insert_Line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1), static_cast<float>(x2),
                 static_cast<float>(y2), static_cast<float>(z2));
}

std::string TickLabel(double value, int precision) {
  if (precision >= 0) return Format("%.*f", precision, value);
  return std::fmod(std::fabs(value), 1.0) > 0 ? Format("%.3f", value) : Format("%.0f", value);
}

double ClampedAcos(double v) { return v < -1 ? kPi : v > 1 ? 0 : std::acos(v); }
double ClampedAsin(double v) { return v < -1 ? -kPi / 2 : v > 1 ? kPi / 2 : std::asin(v); }

}  // namespace

ZPlot2D::ZPlot2D(long segmentKey, ZGraphPlotType type)
    : ZBaseGraph(segmentKey), m_PlotType(type), m_GridType(ZGraphGridNone), m_AspectRatio(0) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Grid");
    ZC_Set_Color("lines=gray, edges=gray");
    ZC_Set_Line_Pattern("...");
    ZC_Set_Edge_Pattern("...");
    ZC_Close_Segment();
    // The axis keys must be stored before DrawAxes below, as DrawAxis opens each axis by its key.
    m_XAxis.m_SegmentKey = ZC_Open_Segment("Axes/X-Axis");
    ZC_Close_Segment();
    m_YAxis.m_SegmentKey = ZC_Open_Segment("Axes/Y-Axis");
    ZC_Close_Segment();
  }
  DrawAxes();
  // Fills index 0 with null, so data set ids start at 1.
  m_DataSets.Append(nullptr);
}

ZPlot2D::~ZPlot2D() {
  for (int i = 0; i < m_DataSets.Count(); ++i) {
    // With preserved data the nodes are freed but their segments remain; otherwise RemoveDataSet
    // deletes both and passes over null slots.
    if (m_bPreserveData) {
      delete m_DataSets[i];
      m_DataSets[i] = nullptr;
    } else {
      RemoveDataSet(i);
    }
  }
}

// Null for a selection that is neither x nor y. Setters then change no axis, and getters return -1
// or false or leave their outputs alone.
ZGraphAxis* ZPlot2D::Axis(ZGraphAxisSelection axis) {
  return axis == ZGraphXAxis ? &m_XAxis : axis == ZGraphYAxis ? &m_YAxis : nullptr;
}

// Centred over the x axis range and half a unit above the top of the y axis range: x from 0 to 10
// and y up to 10 give (5, 10.5).
ZPoint ZPlot2D::TitlePoint() const {
  return ZPoint(static_cast<float>((m_XAxis.m_Min + m_XAxis.m_Max) / 2), static_cast<float>(m_YAxis.m_Max + 0.5),
                m_PlotOrigin.z);
}

void ZPlot2D::SetPlotTitle(const char* title) { ReplaceTitle(title, nullptr, TitlePoint()); }

void ZPlot2D::SetPlotUnicodeTitle(unsigned short* title) {
  static const unsigned short empty[1] = {0};
  ReplaceTitle(nullptr, title ? title : empty, TitlePoint());
}

void ZPlot2D::SetPlotOrigin(ZPoint origin) {
  m_PlotOrigin = origin;
  DrawAxes();
}

void ZPlot2D::Update() {
  ZBaseGraph::Update();
  m_bDrawing = true;
  DrawAxes();
  DrawGrid();
  DrawFrame();
  m_bDrawing = false;
  // Applied last, and only when a ratio was set, since the scale is worked out from the ranges in
  // force at this moment.
  if (m_AspectRatio > 0) SetAspectRatio(m_AspectRatio);
}

// ---- axes ----

void ZPlot2D::DrawAxis(const ZGraphAxis& a, bool horizontal) {
  ZOpenKey axis(a.m_SegmentKey);
  // Comes before the visibility test, so an axis that has been hidden loses its old line, ticks
  // and labels.
  ZC_Flush_Contents(".", "geometry");
  if (!a.m_bVisible) return;
  const double ox = m_PlotOrigin.x, oy = m_PlotOrigin.y, oz = m_PlotOrigin.z;
  // Along the axis o is the origin's coordinate; across it c.
  const double o = horizontal ? ox : oy;
  const double c = horizontal ? oy : ox;
  auto at = [&](double along, double across, double& x, double& y) {
    x = horizontal ? along : across;
    y = horizontal ? across : along;
  };
  ZC_Set_Text_Alignment(horizontal ? "^" : "<");
  double x1, y1, x2, y2;
  at(a.m_Min, c, x1, y1);
  // The line runs over the axis range but sits at the origin's coordinate across it, so moving the
  // origin shifts the x axis up or down and the y axis left or right.
  at(a.m_Max, c, x2, y2);
  Line(x1, y1, oz, x2, y2, oz);
  const double f = a.m_TickFrequency, s = a.m_TickSize;
  // A frequency of zero, a negative one or NaN leaves the bare axis line; the negated test is what
  // catches NaN.
  if (!(f > 0)) return;
  // Turns the distance from the origin into the labelled value. Linear with factor 2 makes a
  // distance of 3 read 6; a base of 10 makes a distance of 2 read 100. The tick's position is not
  // affected, only its text.
  auto g = [&](double t) { return a.m_Scale == ZGraphAxisLinear ? a.m_FactorOrBase * t : std::pow(a.m_FactorOrBase, t); };
  auto tick = [&](double along, double value) {
    double tx1, ty1, tx2, ty2;
    at(along, c - s / 2, tx1, ty1);
    at(along, c + s / 2, tx2, ty2);
    Line(tx1, ty1, oz, tx2, ty2, oz);
    if (!a.m_bLabelsVisible) return;
    double lx, ly;
    // The tick reaches s / 2 to each side of the axis, so a label at distance s starts half a tick
    // size beyond its end: below the x axis, and on the greater-x side of the y axis.
    at(along, horizontal ? c - s : c + s, lx, ly);
    ZC_Insert_Text(static_cast<float>(lx), static_cast<float>(ly), static_cast<float>(oz),
                   TickLabel(value, a.m_Precision).c_str());
  };
  int items = 0;
  // Steps outwards from the origin in both directions at once and goes on while either side can
  // still lie in range. No tick is made at the origin itself, as t starts at f.
  for (double t = f; (o + t <= a.m_Max || o - t >= a.m_Min) && items < kMaxItems; t += f) {
    // The origin may lie outside the range, so each side is tested by itself. With origin 0, range
    // 5 to 10 and step 1, the steps 1 to 4 draw nothing and the first tick is at 5. The counter
    // rises just for ticks in range.
    if (o + t >= a.m_Min && o + t <= a.m_Max && items++ < kMaxItems) tick(o + t, g(t) + o);
    // The mirrored side subtracts the scaled value from the origin: with origin 1, factor 2 and
    // distance 3 the ticks stand at 4 and -2 and read 7 and -5.
    if (o - t >= a.m_Min && o - t <= a.m_Max && items++ < kMaxItems) tick(o - t, o - g(t));
    if (t + f == t) break;  // a step too small to move on
  }
}

void ZPlot2D::DrawAxes() {
  if (!MayDraw()) return;
  DrawAxis(m_XAxis, true);
  DrawAxis(m_YAxis, false);
}

// The grid, frame and title follow the new range as well as the axes, since the frame spans the
// union of axis and grid ranges and the title is placed from the axis limits.
void ZPlot2D::SetAxisRange(ZGraphAxisSelection axis, double min, double max) {
  if (ZGraphAxis* a = Axis(axis)) {
    a->m_Min = min;
    a->m_Max = max;
  }
  DrawAxes();
  DrawGrid();
  DrawFrame();
  SetPlotTitleLocation(TitlePoint());
  // Null slots are skipped here, because DrawData would report a warning for each of them.
  for (int i = 0; i < m_DataSets.Count(); ++i)
    if (m_DataSets[i]) DrawData(i);
}

void ZPlot2D::GetAxisRange(ZGraphAxisSelection axis, double* min, double* max) {
  if (ZGraphAxis* a = Axis(axis)) {
    if (min) *min = a->m_Min;
    if (max) *max = a->m_Max;
  }
}

void ZPlot2D::SetAxisScale(ZGraphAxisSelection axis, ZGraphAxisScale scale, double value) {
  if (axis == ZGraphXAxis) {
    ZGraphAxis& a = m_XAxis;
    // For the x axis a repeated pair of scale and value changes nothing, and a factor or base that
    // is zero or negative falls back to 1 or 10.
    if (!(scale == a.m_Scale && value == a.m_FactorOrBase)) {
      a.m_Scale = scale;
      if (scale == ZGraphAxisLinear)
        a.m_FactorOrBase = value > 0 ? value : 1;
      else if (scale == ZGraphAxisLogarithmic)
        a.m_FactorOrBase = value > 0 ? value : 10;
      else
        a.m_FactorOrBase = value;
    }
  } else if (axis == ZGraphYAxis) {
    // A new factor or base for the y axis's current scale takes a change of scale first.
    ZGraphAxis& a = m_YAxis;
    if (scale != a.m_Scale) {
      a.m_Scale = scale;
      // Unlike the x axis, only zero is replaced here, so a negative value is stored as given.
      if (scale == ZGraphAxisLinear)
        a.m_FactorOrBase = value == 0 ? 1 : value;
      else if (scale == ZGraphAxisLogarithmic)
        a.m_FactorOrBase = value == 0 ? 10 : value;
      else
        a.m_FactorOrBase = value;
    }
  }
  DrawAxes();
}

// An unknown axis reads as linear and leaves the output untouched, so the returned scale alone
// does not show that the selection was valid.
ZGraphAxisScale ZPlot2D::GetAxisScale(ZGraphAxisSelection axis, double* factorOrBase) {
  ZGraphAxis* a = Axis(axis);
  if (!a) return ZGraphAxisLinear;
  if (factorOrBase) *factorOrBase = a->m_FactorOrBase;
  return a->m_Scale;
}

void ZPlot2D::SetAxisVisibility(ZGraphAxisSelection axis, bool visible) {
  if (ZGraphAxis* a = Axis(axis)) a->m_bVisible = visible;
  DrawAxes();
}

bool ZPlot2D::GetAxisVisibility(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_bVisible : false;
}

void ZPlot2D::SetAxisColor(ZGraphAxisSelection axis, const char* color) {
  if (ZGraphAxis* a = Axis(axis)) {
    ZOpenKey segment(a->m_SegmentKey);
    ZC_Set_Color(Format("lines=%s", color ? color : "").c_str());
  }
  DrawAxes();
}

void ZPlot2D::GetAxisColor(ZGraphAxisSelection axis, char* color) {
  if (ZGraphAxis* a = Axis(axis)) CopyOut(NetColor(a->m_SegmentKey, "lines"), color);
}

void ZPlot2D::SetAxisWeight(ZGraphAxisSelection axis, float weight) {
  if (ZGraphAxis* a = Axis(axis)) {
    ZOpenKey segment(a->m_SegmentKey);
    ZC_Set_Line_Weight(weight);
  }
  DrawAxes();
}

float ZPlot2D::GetAxisWeight(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? NetLineWeight(a->m_SegmentKey) : -1;
}

// A frequency of 0 or less removes the ticks and their labels but keeps the axis line.
void ZPlot2D::SetAxisTickFrequency(ZGraphAxisSelection axis, double frequency) {
  if (ZGraphAxis* a = Axis(axis)) a->m_TickFrequency = frequency;
  DrawAxes();
}

double ZPlot2D::GetAxisTickFrequency(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_TickFrequency : -1;
}

// A negative precision hands the choice of decimals to TickLabel, which decides for each value.
void ZPlot2D::SetAxisPrecision(ZGraphAxisSelection axis, int precision) {
  if (ZGraphAxis* a = Axis(axis)) a->m_Precision = precision;
  DrawAxes();
}

int ZPlot2D::GetAxisPrecision(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_Precision : -1;
}

void ZPlot2D::SetAxisTickSize(ZGraphAxisSelection axis, double size) {
  if (ZGraphAxis* a = Axis(axis)) a->m_TickSize = size;
  DrawAxes();
}

double ZPlot2D::GetAxisTickSize(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_TickSize : -1;
}

// In a rectangular grid this is the distance between lines. In a polar grid the x frequency is the
// distance between rings and the y frequency the angle between spokes in radians. Zero or less
// draws none of that axis's lines.
void ZPlot2D::SetAxisGridFrequency(ZGraphAxisSelection axis, double frequency) {
  if (ZGraphAxis* a = Axis(axis)) a->m_GridFrequency = frequency;
  DrawGrid();
}

double ZPlot2D::GetAxisGridFrequency(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_GridFrequency : -1;
}

void ZPlot2D::SetAxisGridRange(ZGraphAxisSelection axis, double min, double max) {
  if (ZGraphAxis* a = Axis(axis)) {
    a->m_GridMin = min;
    a->m_GridMax = max;
  }
  DrawGrid();
  // The frame is redrawn too, because a grid range wider than the axis range pushes it outwards.
  DrawFrame();
}

void ZPlot2D::GetAxisGridRange(ZGraphAxisSelection axis, double* min, double* max) {
  if (ZGraphAxis* a = Axis(axis)) {
    if (min) *min = a->m_GridMin;
    if (max) *max = a->m_GridMax;
  }
}

void ZPlot2D::SetAxisLabelVisibility(ZGraphAxisSelection axis, bool visible) {
  if (ZGraphAxis* a = Axis(axis)) a->m_bLabelsVisible = visible;
}

bool ZPlot2D::GetAxisLabelVisibility(ZGraphAxisSelection axis) {
  ZGraphAxis* a = Axis(axis);
  return a ? a->m_bLabelsVisible : false;
}

void ZPlot2D::SetAxisLabelTextFont(ZGraphAxisSelection axis, const char* font) {
  if (ZGraphAxis* a = Axis(axis)) {
    ZOpenKey segment(a->m_SegmentKey);
    ZC_Set_Text_Font(font ? font : "");
  }
}

void ZPlot2D::GetAxisLabelTextFont(ZGraphAxisSelection axis, char* font) {
  if (ZGraphAxis* a = Axis(axis)) CopyOut(NetTextFont(a->m_SegmentKey), font);
}

void ZPlot2D::SetAxisLabelTextColor(ZGraphAxisSelection axis, const char* color) {
  if (ZGraphAxis* a = Axis(axis)) {
    ZOpenKey segment(a->m_SegmentKey);
    ZC_Set_Color(Format("text=%s", color ? color : "").c_str());
  }
}

void ZPlot2D::GetAxisLabelTextColor(ZGraphAxisSelection axis, char* color) {
  if (ZGraphAxis* a = Axis(axis)) CopyOut(NetColor(a->m_SegmentKey, "text"), color);
}

void ZPlot2D::SetAxisLabelTextPath(ZGraphAxisSelection axis, float x, float y, float z) {
  if (ZGraphAxis* a = Axis(axis)) {
    ZOpenKey segment(a->m_SegmentKey);
    ZC_Set_Text_Path(x, y, z);
  }
}

void ZPlot2D::GetAxisLabelTextPath(ZGraphAxisSelection axis, float* x, float* y, float* z) {
  ZGraphAxis* a = Axis(axis);
  if (!a) return;
  ZOpenKey segment(a->m_SegmentKey);
  // Read into locals first, so that the caller may pass null for coordinates it does not need.
  float px = 0, py = 0, pz = 0;
  ZC_Show_Text_Path(&px, &py, &pz);
  if (x) *x = px;
  if (y) *y = py;
  if (z) *z = pz;
}

// ---- frame and aspect ratio ----

void ZPlot2D::PlottedBox(double& left, double& right, double& bottom, double& top) const {
  left = std::fmin(m_XAxis.m_Min, m_XAxis.m_GridMin);
  right = std::fmax(m_XAxis.m_Max, m_XAxis.m_GridMax);
  bottom = std::fmin(m_YAxis.m_Min, m_YAxis.m_GridMin);
  top = std::fmax(m_YAxis.m_Max, m_YAxis.m_GridMax);
}

void ZPlot2D::DrawFrame() {
  if (!MayDraw()) return;
  double left, right, bottom, top;
  PlottedBox(left, right, bottom, top);
  const double z = m_PlotOrigin.z;
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Frame");
  // Flushed whether or not the frame is visible, so switching it off leaves an empty segment.
  ZC_Flush_Contents(".", "geometry");
  ZC_Set_Visibility("lines=on");
  if (m_bFrameVisible) {
    Line(left, top, z, right, top, z);
    Line(left, bottom, z, left, top, z);
    Line(right, bottom, z, right, top, z);
    Line(left, bottom, z, right, bottom, z);
  }
  ZC_Close_Segment();
}

// Scales the graph so that its shown width divided by its height equals r. A ratio that is zero,
// negative or NaN is ignored and the current one stays.
void ZPlot2D::SetAspectRatio(double r) {
  if (!(r > 0)) return;
  // Stored before the size checks, so a ratio refused for a flat box is tried again by the next
  // Update.
  m_AspectRatio = r;
  ZOpenKey graph(m_GraphKey);
  // The former scale comes off first, so the new factors apply to the unscaled graph.
  if (ZC_Show_Existence("modelling matrix")) ZC_UnSet_Modelling_Matrix();
  double left, right, bottom, top;
  PlottedBox(left, right, bottom, top);
  const double w = right - left, h = top - bottom;
  if (w == 0) {
    ZDB::ReportError("Warning: Cannot set aspect ratio: graph has width of zero", 1, 0, 0);
    return;
  }
  if (h == 0) {
    ZDB::ReportError("Warning: Cannot set aspect ratio: graph has height of zero", 1, 0, 0);
    return;
  }
  double sx, sy;
  // For a box with positive sides no factor falls below 1, so the graph is stretched and not
  // shrunk. Width 5, height 10 and r = 2 give sx 4 and sy 1, shown as 20 by 10; r = 0.5 gives 2
  // and 2, shown as 10 by 20.
  if (w < h) {
    sx = r >= 1 ? r * h / w : h / w;
    sy = r >= 1 ? 1 : 1 / r;
  } else {
    // A box of 10 by 5 with r = 2 takes factors 2 and 2 and shows as 20 by 10; with r = 0.5 they
    // are 1 and 4, giving 10 by 20.
    sx = r >= 1 ? r : 1;
    sy = r >= 1 ? w / h : w / (r * h);
  }
  ZC_Scale_Object(static_cast<float>(sx), static_cast<float>(sy), 1);
}

void ZPlot2D::UnSetAspectRatio() {
  m_AspectRatio = 0;
  ZOpenKey graph(m_GraphKey);
  if (ZC_Show_Existence("modelling matrix")) ZC_UnSet_Modelling_Matrix();
}

// ---- grid ----

void ZPlot2D::SetGridType(ZGraphGridType type) {
  if (type == m_GridType) return;
  // The y frequency changes its meaning with the type, from a distance to an angle, so it gets a
  // fitting value. A step of pi/8 gives the spokes k = 1 to 15, as k = 16 reaches the full turn.
  if (type == ZGraphGridPolar)
    m_YAxis.m_GridFrequency = kPi / 8;
  else if (m_GridType == ZGraphGridPolar && type == ZGraphGridRectangular)
    m_YAxis.m_GridFrequency = 1.0;
  m_GridType = type;
  DrawGrid();
}

void ZPlot2D::SetGridVisibility(bool visible) {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Grid");
  // Only the hidden mark goes: the polar grid's own face and edge settings stay.
  if (visible)
    ZC_UnSet_One_Visibility("lines");
  else
    ZC_Set_Visibility("lines=off");
  ZC_Close_Segment();
}

bool ZPlot2D::GetGridVisibility() {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Grid");
  char value[4096] = "";
  ZC_Show_One_Visibility("lines", value);
  ZC_Close_Segment();
  // Any answer but "off" counts as visible, including the empty one left when nothing was written.
  return std::string(value) != "off";
}

void ZPlot2D::SetGridPattern(const char* pattern) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Grid");
    ZC_Set_Line_Pattern(pattern ? pattern : "");
    ZC_Close_Segment();
  }
  DrawGrid();
}

void ZPlot2D::GetGridPattern(char* pattern) { CopyOut(NetLinePattern(SubsegmentKey("Grid")), pattern); }

void ZPlot2D::SetGridColor(const char* color) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Grid");
    const char* c = color ? color : "";
    // The polar grid shows its full circles by their edges and its spokes as lines, so both get
    // the same colour, and GetGridColor can read either; it reads the lines.
    ZC_Set_Color(Format("lines=%s, edges=%s", c, c).c_str());
    ZC_Close_Segment();
  }
  DrawGrid();
}

void ZPlot2D::GetGridColor(char* color) { CopyOut(NetColor(SubsegmentKey("Grid"), "lines"), color); }

void ZPlot2D::DrawGrid() {
  if (!MayDraw()) return;
  const double xg0 = m_XAxis.m_GridMin, xg1 = m_XAxis.m_GridMax;
  const double yg0 = m_YAxis.m_GridMin, yg1 = m_YAxis.m_GridMax;
  const double oz = m_PlotOrigin.z;
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Grid");
  ZC_Flush_Contents(".", "geometry");
  ZC_Set_Rendering_Options("general displacement=4");
  if (m_GridType == ZGraphGridRectangular) {
    const double fx = m_XAxis.m_GridFrequency, fy = m_YAxis.m_GridFrequency;
    if (fx > 0)
      for (int i = 0; i < kMaxItems && xg0 + i * fx <= xg1; ++i) Line(xg0 + i * fx, yg0, oz, xg0 + i * fx, yg1, oz);
    if (fy > 0)
      for (int i = 0; i < kMaxItems && yg0 + i * fy <= yg1; ++i) Line(xg0, yg0 + i * fy, oz, xg1, yg0 + i * fy, oz);
  } else if (m_GridType == ZGraphGridPolar) {
    // Runs while "Grid" is still open, as DrawPolarGrid inserts into whatever segment is open.
    DrawPolarGrid(xg0, xg1, yg0, yg1);
  }
  ZC_Close_Segment();
}

// Draws rings around the plot origin and spokes out from it, both cut off at the grid's rectangle.
void ZPlot2D::DrawPolarGrid(double xg0, double xg1, double yg0, double yg1) {
  const double ox = m_PlotOrigin.x, oy = m_PlotOrigin.y, oz = m_PlotOrigin.z;
  ZC_Set_Visibility("face=off, edge=on");
  const double dx = std::fmax(xg1 - ox, ox - xg0), dy = std::fmax(yg1 - oy, oy - yg0);
  // The distance from the origin to the farthest corner of the rectangle; a larger ring cannot
  // touch it. With reaches of 4 and 3 this is 5.
  const double R = std::sqrt(dx * dx + dy * dy);
  const double fx = m_XAxis.m_GridFrequency, fy = m_YAxis.m_GridFrequency;

  enum { Right, Top, Left, Bottom };
  for (int k = 1; fx > 0 && k <= kMaxItems && k * fx <= R; ++k) {
    const double w = k * fx;
    const float z = static_cast<float>(oz);
    // The ring fits inside on all four sides, so a full circle will do and the clipping below is
    // skipped.
    if (ox + w <= xg1 && oy + w <= yg1 && ox - w >= xg0 && oy - w >= yg0) {
      const float p1[] = {static_cast<float>(ox + w), static_cast<float>(oy), z};
      const float p2[] = {static_cast<float>(ox), static_cast<float>(oy + w), z};
      const float p3[] = {static_cast<float>(ox - w), static_cast<float>(oy), z};
      ZC_Insert_Circle(p1, p2, p3);
      continue;
    }
    // The sides this ring touches or crosses, in counterclockwise order from the right. The tables
    // below use the same order, and each side is paired with the corner at its counterclockwise
    // end.
    const bool cuts[4] = {ox + w >= xg1, oy + w >= yg1, ox - w <= xg0, oy - w <= yg0};
    const double corner[4][2] = {{xg1, yg1}, {xg0, yg1}, {xg0, yg0}, {xg1, yg0}};
    const double ar = (xg1 - ox) / w, al = (xg0 - ox) / w, bt = (yg1 - oy) / w, bb = (yg0 - oy) / w;
    // Where the ring, followed counterclockwise, comes back into the rectangle through each side.
    // On the right this is the upper crossing, on the left the lower one.
    const double startAngle[4] = {ClampedAcos(ar), kPi - ClampedAsin(bt), 2 * kPi - ClampedAcos(al), ClampedAsin(bb)};
    // End angle by start side and end side.
    const double endAngle[4][4] = {
        {2 * kPi - ClampedAcos(ar), ClampedAsin(bt), ClampedAcos(al), kPi - ClampedAsin(bb)},
        {2 * kPi - ClampedAcos(ar), ClampedAsin(bt) + 2 * kPi, ClampedAcos(al), kPi - ClampedAsin(bb)},
        {2 * kPi - ClampedAcos(ar), ClampedAsin(bt) + 2 * kPi, ClampedAcos(al) + 2 * kPi, kPi - ClampedAsin(bb)},
        {-ClampedAcos(ar), ClampedAsin(bt), ClampedAcos(al), kPi - ClampedAsin(bb)}};
    // The point where the circle meets a side, at an angle.
    auto onSide = [&](int side, double angle, float* p) {
      // The crossing is put exactly on the side's own coordinate, so rounding in the sine or
      // cosine cannot leave it slightly off the border.
      double x = ox + w * std::cos(angle), y = oy + w * std::sin(angle);
      if (side == Right) x = xg1;
      if (side == Left) x = xg0;
      if (side == Top) y = yg1;
      if (side == Bottom) y = yg0;
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = 0;
    };
    for (int side = Right; side <= Bottom; ++side) {
      if (!cuts[side]) continue;
      const double cx = corner[side][0] - ox, cy = corner[side][1] - oy;
      // When the side's corner is not outside the ring, the re-entry point would lie past that
      // corner, so no arc begins here.
      if (!(std::sqrt(cx * cx + cy * cy) > w)) continue;
      int end = side;
      // The arc ends at the next cut side going counterclockwise. At step 4 the search is back at
      // the side itself, the case of a ring cut by one side alone.
      for (int step = 1; step <= 4; ++step) {
        const int next = (side + step) % 4;
        if (cuts[next]) {
          end = next;
          break;
        }
      }
      // Origin (0, 0), right side at x = 4, the others 10 away and w = 5: the start is acos(0.8) =
      // 0.64, the end 5.64 and the middle pi, so the arc runs from (4, 3) through (-5, 0) to (4,
      // -3).
      const double a0 = startAngle[side], a1 = endAngle[side][end], mid = (a0 + a1) / 2;
      float start[3], middle[3], finish[3];
      onSide(side, a0, start);
      onSide(end, a1, finish);
      middle[0] = static_cast<float>(ox + w * std::cos(mid));
      middle[1] = static_cast<float>(oy + w * std::sin(mid));
      middle[2] = 0;
      ZC_Insert_Circular_Arc(start, middle, finish);
    }
  }

  // The spokes start one step away from angle 0 and stop before the full turn.
  for (int k = 1; fy > 0 && k <= kMaxItems && k * fy < 2 * kPi; ++k) {
    const double t = k * fy;
    double x, y;
    if (t < kPi / 2) {
      // Tries the vertical side first, and when the hit lies above the rectangle takes the top
      // instead. With sides at 10 and 5 from the origin, a spoke at pi/4 would meet the right side
      // at y = 10, so it ends on top at (5, 5).
      y = oy + (xg1 - ox) * std::sin(t) / std::cos(t);
      if (y <= yg1) {
        x = xg1;
      } else {
        x = ox + (yg1 - oy) * std::cos(t) / std::sin(t);
        y = yg1;
      }
    } else if (std::fabs(t - kPi / 2) < 0.0001) {
      x = ox + std::cos(t) * (yg1 - oy) / std::sin(t);
      y = yg1;
    } else if (t < kPi) {
      // The same choice for the second quadrant, between the left side and the top.
      y = oy + (xg0 - ox) * std::sin(t) / std::cos(t);
      if (y <= yg1) {
        x = xg0;
      } else {
        x = ox + (yg1 - oy) * std::cos(t) / std::sin(t);
        y = yg1;
      }
    } else if (t < 3 * kPi / 2) {
      // Below the origin the test turns round: a hit under the lower limit moves the end from the
      // left side to the bottom.
      y = oy + (xg0 - ox) * std::sin(t) / std::cos(t);
      if (y >= yg0) {
        x = xg0;
      } else {
        x = ox + (yg0 - oy) * std::cos(t) / std::sin(t);
        y = yg0;
      }
    } else if (std::fabs(t - 3 * kPi / 2) < 0.0001) {
      x = ox + std::cos(t) * (yg0 - oy) / std::sin(t);
      y = yg0;
    } else {
      // The last quadrant, between the right side and the bottom.
      y = oy + (xg1 - ox) * std::sin(t) / std::cos(t);
      if (y >= yg0) {
        x = xg1;
      } else {
        x = ox + (yg0 - oy) * std::cos(t) / std::sin(t);
        y = yg0;
      }
    }
    Line(ox, oy, oz, x, y, 0);
  }
}
