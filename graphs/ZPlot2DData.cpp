// The data sets of a plot: a shell of points per set, and the lines, polygon and bars drawn from it.
#include "graphs/ZPlot2D.h"

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "graphs/detail/ZGraphText.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <vector>

using namespace zv_graphs;
using zv_detail::ZOpenKey;

namespace {
const char* const kNoDataSet = "Warning: Specified data set does not exist!";
}  // namespace

// Ids are list indices. Slot 0 and the slots of removed sets hold null, so such ids are reported
// in the same way as ids out of range, and callers need just a null test.
ZGraphDataSetNode* ZPlot2D::DataSet(int id) {
  if (id >= 0 && id < m_DataSets.Count() && m_DataSets[id]) return m_DataSets[id];
  ZDB::ReportError(kNoDataSet, 1, 0, 0);
  return nullptr;
}

// Into the open segment: the points as a shell without faces, and their colours.
void ZPlot2D::InsertPoints(int count, const ZPoint* points, ZGraphPointFormat format, const ZPoint* colors) {
  // Leaves the segment without points; AddDataSet and ReplaceDataSet use the same test to store a
  // count of 0.
  if (count <= 0 || !points) return;
  std::vector<ZPoint> cartesian;
  const ZPoint* p = points;
  // Converted into a buffer of its own, so the caller's array stays as it was and the shell holds
  // Cartesian coordinates whatever the input format.
  if (format != ZGraphPointCartesian) {
    cartesian.resize(count);
    ConvertPoints(count, points, format, cartesian.data(), ZGraphPointCartesian);
    p = cartesian.data();
  }
  // The points are passed as one run of floats, which needs ZPoint to hold x, y and z next to each
  // other.
  const long shell = ZC_Insert_Shell(count, &p[0].x, 0, nullptr);
  if (!colors) return;
  ZC_Open_Geometry(shell);
  // The vertex number equals the point's index, so the colour array must have at least count
  // entries.
  for (int i = 0; i < count; ++i) {
    ZC_Open_Vertex(i);
    ZC_Set_Color_By_Value("geometry", "RGB", colors[i].x, colors[i].y, colors[i].z);
    ZC_Close_Vertex();
  }
  ZC_Close_Geometry();
}

int ZPlot2D::AddDataSet(int count, const ZPoint* points, ZGraphPointFormat format, const ZPoint* colors) {
  const int id = m_DataSets.Count();
  const std::string tag = Format("Z_data_set_id=%d", id);
  ZGraphDataSetNode* node = new ZGraphDataSetNode;
  node->m_PointCount = count > 0 && points ? count : 0;
  node->m_Format = format;
  // The plot type sets just the starting state; lines and bars can be switched for each set later
  // on.
  node->m_bLineVisible = m_PlotType == ZGraphPlotLines;
  node->m_bBarVisible = m_PlotType == ZGraphPlotBars;
  m_DataSets.Append(node);
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Points");
    node->m_SegmentKey = ZC_Open_Segment("");
    InsertPoints(count, points, format, colors);
    ZC_Set_Visibility(m_PlotType == ZGraphPlotPoints ? "markers=on" : "markers=off");
    ZC_Set_User_Options(tag.c_str());
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // Called after the block has closed the segments, since DrawData opens the set again by its key.
  DrawData(id);
  return id;
}

void ZPlot2D::ReplaceDataSet(int id, int count, const ZPoint* points, ZGraphPointFormat format,
                             const ZPoint* colors) {
  ZGraphDataSetNode* node = DataSet(id);
  if (!node) return;
  {
    ZOpenKey set(node->m_SegmentKey);
    // The old points have to go before the new ones come in, because ReadDataSet takes the first
    // shell it finds.
    ZC_Flush_Contents(".", "geometry");
    InsertPoints(count, points, format, colors);
  }
  // Must be updated before DrawData, which sizes its buffer and its loops by this count.
  node->m_PointCount = count > 0 && points ? count : 0;
  DrawData(id);
}

// Empties the slot but keeps the list's length, so the ids of the other sets stay valid. An
// unknown id returns quietly, which the destructor relies on. The lines, polygon and bars lie
// inside the deleted segment.
void ZPlot2D::RemoveDataSet(int id) {
  if (id < 0 || id >= m_DataSets.Count() || !m_DataSets[id]) return;
  ZC_Delete_By_Key(m_DataSets[id]->m_SegmentKey);
  delete m_DataSets[id];
  m_DataSets[id] = nullptr;
}

int ZPlot2D::GetDataSetSize(int id) {
  ZGraphDataSetNode* node = DataSet(id);
  return node ? node->m_PointCount : -1;
}

ZGraphPointFormat ZPlot2D::GetDataSetFormat(int id) {
  ZGraphDataSetNode* node = DataSet(id);
  return node ? node->m_Format : ZGraphPointCartesian;
}

// The caller's array must have room for as many points as GetDataSetSize returns; fewer may be
// written if the segment now holds fewer.
void ZPlot2D::GetDataSet(int id, ZPoint* points) {
  ZGraphDataSetNode* node = DataSet(id);
  if (node && points) ReadDataSet(*node, points, node->m_PointCount);
}

// Markers when the segment holds any (a host's edit), else the first shell's points. The segment may
// have been changed since the count was stored, so nothing is written past room.
int ZPlot2D::ReadDataSet(const ZGraphDataSetNode& node, ZPoint* points, int room) {
  ZOpenKey set(node.m_SegmentKey);
  const std::vector<long> markers = ContentsOfOpen("markers");
  if (!markers.empty()) {
    const int n = static_cast<int>(markers.size());
    if (n != node.m_PointCount)
      ZDB::ReportError("Warning: Data set size mismatch.  Data set may have improperly modified.", 1, 0, 0);
    // The k-th marker found goes to place n - 1 - k, as far as there is room.
    for (int k = 0; k < n; ++k) {
      const int place = n - 1 - k;
      // Places past the room are skipped rather than ending the loop, since the first markers
      // found belong to the highest places. With 5 markers and room for 3, k = 0 and 1 are skipped
      // and k = 2, 3, 4 fill places 2, 1, 0.
      if (place >= room) continue;
      ZC_Show_Marker(markers[k], &points[place].x, &points[place].y, &points[place].z);
    }
    const int written = std::min(n, room);
    // Markers are stored in Cartesian coordinates, so they are turned back in place into the
    // format the set was added with.
    if (node.m_Format != ZGraphPointCartesian)
      ConvertPoints(written, points, ZGraphPointCartesian, points, node.m_Format);
    return written;
  }
  const std::vector<long> shells = ContentsOfOpen("shells");
  if (shells.empty()) return 0;
  int count = 0, faceLength = 0;
  ZC_Show_Shell_Size(shells.front(), &count, &faceLength);
  if (count <= 0) return 0;
  std::vector<float> xyz(static_cast<size_t>(count) * 3);
  // One more than needed, so the buffer is not empty for a shell without faces, as InsertPoints
  // makes them.
  std::vector<int> faces(static_cast<size_t>(faceLength) + 1);
  ZC_Show_Shell(shells.front(), &count, xyz.data(), &faceLength, faces.data());
  const int written = std::min(count, room);
  for (int i = 0; i < written; ++i) points[i] = ZPoint(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  return written;
}

// Rebuilds what is derived from a set's points. The points' shell and the attributes on the
// segment are the source and stay; the polylines and subsegments are thrown away and drawn anew.
void ZPlot2D::DrawData(int id) {
  ZGraphDataSetNode* node = DataSet(id);
  if (!node) return;
  const int n = node->m_PointCount;
  std::vector<ZPoint> points(n > 0 ? n : 0);
  if (n > 0) ReadDataSet(*node, points.data(), n);
  const float oy = m_PlotOrigin.y, oz = m_PlotOrigin.z;

  ZOpenKey set(node->m_SegmentKey);
  if (!ContentsOfOpen("polylines").empty()) ZC_Flush_Contents(".", "polylines");
  // The polygon and each bar sit in unnamed subsegments, so this one flush removes them all.
  if (!ContentsOfOpen("segment").empty()) ZC_Flush_Contents(".", "segment");
  const int m = NetColorMapCount(node->m_SegmentKey);
  // Comes after the flushes, so a set replaced by an empty one also loses its old lines and bars.
  if (n <= 0) return;
  if (node->m_bLineVisible) ZC_Insert_Polyline(n, &points[0].x);
  // Fewer than three points enclose no area, so the polygon is left out although its flag stays
  // on.
  if (node->m_bPolygonVisible && n >= 3) {
    ZC_Open_Segment("");
    ZC_Set_Visibility("faces");
    std::vector<int> face(static_cast<size_t>(n) + 1);
    // The face list begins with the number of corners, followed by the point indices in order: 4
    // points give 4, 0, 1, 2, 3.
    face[0] = n;
    for (int i = 0; i < n; ++i) face[i + 1] = i;
    ZC_Insert_Shell(n, &points[0].x, n + 1, face.data());
    ZC_Close_Segment();
  }
  if (node->m_bBarVisible) {
    const float w = static_cast<float>(node->m_BarWidth);
    for (int i = 0; i < n; ++i) {
      const float x = points[i].x, y = points[i].y;
      // Centred on the point and reaching from the plot origin's y to the point's y. With x = 3,
      // width 1, origin y 0 and y = 5 the corners are (2.5, 0), (3.5, 0), (2.5, 5) and (3.5, 5),
      // in the row order the mesh expects.
      const float bar[] = {x - w / 2, oy, oz, x + w / 2, oy, oz, x - w / 2, y, oz, x + w / 2, y, oz};
      ZC_Open_Segment("");
      const long mesh = ZC_Insert_Mesh(2, 2, bar);
      // Keeps the mesh corners from showing as markers in a set whose own markers are on.
      ZC_Set_Visibility("no markers");
      // An empty colour map gives no index to take.
      if (m > 0) ZC_Set_Color_By_Index("faces", i % m);
      // The diagonal of the bar's two triangles is not an edge of the bar.
      ZC_Open_Geometry(mesh);
      // Vertex 1 is the lower right corner and vertex 2 the upper left, so the order of the points
      // in the array above must not change without this pair.
      ZC_Open_Edge(1, 2);
      ZC_Set_Visibility("edges=off");
      ZC_Close_Edge();
      ZC_Close_Geometry();
      ZC_Close_Segment();
    }
  }
}

// ---- attributes ----

namespace {
// Runs one attribute call with the set's segment open; the key object lives to the end of the
// function, so the segment closes after the call. A null node is ignored, as DataSet has already
// reported it. Setters that need nothing more than this do not redraw, because DrawData leaves the
// segment's attributes in place.
template <class Set>
void OnSet(ZGraphDataSetNode* node, Set set) {
  if (!node) return;
  ZOpenKey segment(node->m_SegmentKey);
  set();
}
}  // namespace

void ZPlot2D::SetPointColor(int id, const char* color) {
  OnSet(DataSet(id), [&] { ZC_Set_Color(Format("markers=%s", color ? color : "").c_str()); });
}
void ZPlot2D::GetPointColor(int id, char* color) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetColor(n->m_SegmentKey, "markers"), color);
}
void ZPlot2D::SetPointSymbol(int id, const char* symbol) {
  OnSet(DataSet(id), [&] { ZC_Set_Marker_Symbol(symbol ? symbol : ""); });
}
void ZPlot2D::GetPointSymbol(int id, char* symbol) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetMarkerSymbol(n->m_SegmentKey), symbol);
}
void ZPlot2D::SetPointSize(int id, double size) {
  OnSet(DataSet(id), [&] { ZC_Set_Marker_Size(static_cast<float>(size)); });
}
// Returns -1 for an unknown set, as do the line weight and bar width getters.
float ZPlot2D::GetPointSize(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n ? NetMarkerSize(n->m_SegmentKey) : -1;
}
void ZPlot2D::SetPointVisibility(int id, bool visible) {
  OnSet(DataSet(id), [&] { ZC_Set_Visibility(visible ? "markers=on" : "markers=off"); });
}
bool ZPlot2D::GetPointVisibility(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n && IsOn(NetVisibility(n->m_SegmentKey, "markers"));
}
// Kept as a flag in the node, not as a visibility attribute: it decides whether DrawData inserts a
// polyline at all, so a change needs a redraw and the getter reads the flag.
void ZPlot2D::SetLineVisibility(int id, bool visible) {
  if (ZGraphDataSetNode* n = DataSet(id)) {
    n->m_bLineVisible = visible;
    DrawData(id);
  }
}
bool ZPlot2D::GetLineVisibility(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n && n->m_bLineVisible;
}
void ZPlot2D::SetLinePattern(int id, const char* pattern) {
  OnSet(DataSet(id), [&] { ZC_Set_Line_Pattern(pattern ? pattern : ""); });
}
void ZPlot2D::GetLinePattern(int id, char* pattern) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetLinePattern(n->m_SegmentKey), pattern);
}
void ZPlot2D::SetLineColor(int id, const char* color) {
  OnSet(DataSet(id), [&] { ZC_Set_Color(Format("lines=%s", color ? color : "").c_str()); });
}
void ZPlot2D::GetLineColor(int id, char* color) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetColor(n->m_SegmentKey, "lines"), color);
}
void ZPlot2D::SetLineWeight(int id, float weight) {
  OnSet(DataSet(id), [&] { ZC_Set_Line_Weight(weight); });
}
float ZPlot2D::GetLineWeight(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n ? NetLineWeight(n->m_SegmentKey) : -1;
}
// Works by flag and redraw like the line; a set may show lines, bars and polygon at the same time.
void ZPlot2D::SetBarVisibility(int id, bool visible) {
  if (ZGraphDataSetNode* n = DataSet(id)) {
    n->m_bBarVisible = visible;
    DrawData(id);
  }
}
bool ZPlot2D::GetBarVisibility(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n && n->m_bBarVisible;
}
void ZPlot2D::SetBarColorMap(int id, const char* map) {
  ZGraphDataSetNode* n = DataSet(id);
  if (!n) return;
  OnSet(n, [&] { ZC_Set_Color_Map(map ? map : ""); });
  // Bars store an index taken modulo the map's length, so a map of another length calls for new
  // indices. With 3 colours, bars 0 to 4 use 0, 1, 2, 0, 1.
  DrawData(id);
}
void ZPlot2D::GetBarColorMap(int id, char* map) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetColorMap(n->m_SegmentKey), map);
}
void ZPlot2D::SetBarColorMapByValue(int id, int count, const ZPoint* values, const char* space) {
  ZGraphDataSetNode* n = DataSet(id);
  if (!n) return;
  // An empty or null list keeps the present map; the redraw below happens either way.
  if (count > 0 && values) OnSet(n, [&] { ZC_Set_Color_Map_By_Value(space ? space : "RGB", count, &values[0].x); });
  DrawData(id);
}
// The outputs may be null, so the count can be fetched first and the values array sized from it.
// An unknown id writes nothing, not even the count.
void ZPlot2D::GetBarColorMapByValue(int id, int* count, ZPoint* values, char* space) {
  ZGraphDataSetNode* n = DataSet(id);
  if (!n) return;
  int entries = NetColorMapCount(n->m_SegmentKey);
  // The three spare floats keep the buffer from being empty when the map has no entries.
  std::vector<float> rgb(static_cast<size_t>(entries > 0 ? entries : 0) * 3 + 3);
  char shown[64] = "";
  ZC_PShow_Net_Color_Map_By_Value(1, &n->m_SegmentKey, shown, &entries, rgb.data());
  if (count) *count = entries;
  if (space) CopyOut(shown, space);
  if (values)
    for (int i = 0; i < entries; ++i) values[i] = ZPoint(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}
void ZPlot2D::SetBarWidth(int id, double width) {
  if (ZGraphDataSetNode* n = DataSet(id)) {
    n->m_BarWidth = width;
    // The width is built into each bar's corner points, so they have to be computed again.
    DrawData(id);
  }
}
double ZPlot2D::GetBarWidth(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n ? n->m_BarWidth : -1;
}
void ZPlot2D::SetBarEdgeVisibility(int id, bool visible) {
  // Set on the set's segment; the diagonal edge that DrawData hides carries its own setting inside
  // each bar's mesh.
  OnSet(DataSet(id), [&] { ZC_Set_Visibility(visible ? "edges=on" : "edges=off"); });
}
bool ZPlot2D::GetBarEdgeVisibility(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n && IsOn(NetVisibility(n->m_SegmentKey, "edges"));
}
void ZPlot2D::SetPolygonVisibility(int id, bool visible) {
  if (ZGraphDataSetNode* n = DataSet(id)) {
    // With fewer than three points the flag is stored, but the polygon first appears once the set
    // has enough points and is drawn again.
    n->m_bPolygonVisible = visible;
    DrawData(id);
  }
}
bool ZPlot2D::GetPolygonVisibility(int id) {
  ZGraphDataSetNode* n = DataSet(id);
  return n && n->m_bPolygonVisible;
}
void ZPlot2D::SetPolygonColor(int id, const char* color) {
  // Goes on the set's segment as the face colour; a bar that takes a colour from the map sets its
  // own in its subsegment.
  OnSet(DataSet(id), [&] { ZC_Set_Color(Format("faces=%s", color ? color : "").c_str()); });
}
void ZPlot2D::GetPolygonColor(int id, char* color) {
  if (ZGraphDataSetNode* n = DataSet(id)) CopyOut(NetColor(n->m_SegmentKey, "faces"), color);
}
