/*
 * Keeps a graph's title, frame settings, labels and legend as segments below one graph segment,
 * and reads most properties back from there instead of storing copies. Labels and legend entries
 * are known to callers by an id, which is a position in a node array; a node holds the key of the
 * item's segment and the key of its text. Setters open the segment concerned, change it, close it
 * again and, where the layout may depend on the change, call DrawLegend or DrawFrame. DrawLegend
 * is the one place that stacks the legend rows. Positions may come in polar form but are stored as
 * Cartesian.
 */
#include "graphs/ZBaseGraph.h"

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "graphs/detail/ZGraphText.h"
#include "zelvar/zc.h"

#include <cmath>

using namespace zv_graphs;
using zv_detail::ZOpenKey;

namespace {

constexpr double kPi = 3.141592653589793;

const char* const kNoLabel = "Warning: Specified label does not exist!";
const char* const kNoEntry = "Warning: Specified legend entry does not exist!";

void Warn(const char* message) { ZDB::ReportError(message, 1, 0, 0); }

// Converts in place, which works because ConvertPoints reads a point completely before it writes
// it.
ZPoint Cartesian(ZPoint p, ZGraphPointFormat format) {
  if (format != ZGraphPointCartesian) ZBaseGraph::ConvertPoints(1, &p, format, &p, ZGraphPointCartesian);
  return p;
}

// A non-null utext wins over text. With both null an empty narrow text is inserted, so the caller
// still gets a key to keep.
long InsertText(ZPoint at, const char* text, const unsigned short* utext) {
  return utext ? ZC_Insert_Unicode_Text(at.x, at.y, at.z, utext) : ZC_Insert_Text(at.x, at.y, at.z, text ? text : "");
}

// True for an id inside the array whose slot is still filled. Removed items leave a null slot, and
// so does the placeholder in slot 0.
template <class Node>
bool Named(VArray<Node*>& nodes, int id) {
  return id >= 0 && id < nodes.Count() && nodes[id] != nullptr;
}

}  // namespace

// The null placeholder takes slot 0, so the first entry of a new graph's legend gets id 1.
ZGraphLegend::ZGraphLegend() : m_LegendKey(-1), m_TitleKey(-1) { m_Entries.Append(nullptr); }

ZBaseGraph::ZBaseGraph(long segmentKey)
    : m_GraphKey(segmentKey),
      m_bFrameVisible(false),
      m_bPreserveData(false),
      m_bAutomaticUpdates(true),
      m_bDrawing(false) {
  // The helper keeps the graph segment open until the constructor returns, so the attributes below
  // land on it and are inherited by the segments beneath.
  ZOpenKey graph(m_GraphKey);
  ZC_Set_Visibility("faces=on, markers=on, lines=on, edges=off");
  ZC_Set_Marker_Symbol("@");
  ZC_Set_Marker_Size(0.25f);
  ZC_Set_Text_Font("size=0.1 oru");
  ZC_Set_Text_Alignment("**");
  ZC_Open_Segment("Labels");
  ZC_Open_Segment("Title");
  // Overrides the inherited text size of 0.1 for the title alone.
  ZC_Set_Text_Font("size=0.25 oru");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Occupies id 0, so label ids start at 1.
  m_Labels.Append(nullptr);
}

// With m_bPreserveData set, the segments outlive this object and just the nodes are freed.
// Otherwise the labels and the legend go first, while their keys are still valid, and the graph
// segment that contains them goes last.
ZBaseGraph::~ZBaseGraph() {
  if (m_bPreserveData) {
    for (int i = 0; i < m_Labels.Count(); ++i) delete m_Labels[i];
    for (int i = 0; i < m_Legend.m_Entries.Count(); ++i) delete m_Legend.m_Entries[i];
    return;
  }
  for (int i = 0; i < m_Labels.Count(); ++i) RemoveLabel(i);
  RemoveLegend();
  ZC_Delete_By_Key(m_GraphKey);
}

// m_bDrawing is raised just for the duration of the call, to mark a redraw that was asked for
// explicitly. DrawLegend checks MayDraw() before it touches anything.
void ZBaseGraph::Update() {
  m_bDrawing = true;
  DrawLegend();
  m_bDrawing = false;
}

// Polar points carry the radius in x and the angle in y; z passes through unchanged. Cartesian (3,
// 4) becomes radius 5 with an angle of about 0.927 radians or 53.13 degrees. Equal formats copy
// the point. in and out may be the same array, since the coordinates are read into locals before
// out[i] is written.
void ZBaseGraph::ConvertPoints(unsigned int count, const ZPoint* in, ZGraphPointFormat from, ZPoint* out,
                               ZGraphPointFormat to) {
  if (!in || !out) return;
  for (unsigned int i = 0; i < count; ++i) {
    const double a = in[i].x, b = in[i].y;
    const float z = in[i].z;
    double first = a, second = b;
    if (from == ZGraphPointCartesian && to == ZGraphPointPolarRadians) {
      first = std::sqrt(a * a + b * b);
      second = std::atan2(b, a);
    } else if (from == ZGraphPointCartesian && to == ZGraphPointPolarDegrees) {
      first = std::sqrt(a * a + b * b);
      second = std::atan2(b, a) * 180 / kPi;
    } else if (from == ZGraphPointPolarRadians && to == ZGraphPointCartesian) {
      first = a * std::cos(b);
      second = a * std::sin(b);
    } else if (from == ZGraphPointPolarRadians && to == ZGraphPointPolarDegrees) {
      second = b * 180 / kPi;
    } else if (from == ZGraphPointPolarDegrees && to == ZGraphPointCartesian) {
      first = a * std::cos(b * kPi / 180);
      second = a * std::sin(b * kPi / 180);
    } else if (from == ZGraphPointPolarDegrees && to == ZGraphPointPolarRadians) {
      second = b * kPi / 180;
    }
    out[i] = ZPoint(static_cast<float>(first), static_cast<float>(second), z);
  }
}

// Gets the key by opening the segment and closing it again. Opening is also how segments are
// created here, so a getter may bring "Frame" into being before any frame setter has run.
long ZBaseGraph::SubsegmentKey(const char* name) {
  ZOpenKey graph(m_GraphKey);
  const long key = ZC_Open_Segment(name);
  ZC_Close_Segment();
  return key;
}

// ---- title ----

long ZBaseGraph::TitleTextKey() {
  // The title's text key is looked up afresh for each request, because ReplaceTitle and
  // SetPlotTitleLocation delete the old text and insert a new one. The result is -1 when there is
  // no title.
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels");
  ZC_Open_Segment("Title");
  // Lists the segment that is open at this moment, so it has to run before the two closes.
  const std::vector<long> texts = ContentsOfOpen("text");
  ZC_Close_Segment();
  ZC_Close_Segment();
  return texts.empty() ? -1 : texts.front();
}

// A non-null utitle selects the 16-bit form. The alignment is set just for a narrow title; a
// 16-bit one keeps the alignment the segment already has.
void ZBaseGraph::ReplaceTitle(const char* title, const unsigned short* utitle, ZPoint at) {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels/Title");
  if (!utitle) ZC_Set_Text_Alignment("*v");
  // Removes the previous text but not the segment's font and colour, so a new title keeps the look
  // of the old one and TitleTextKey finds a single text.
  ZC_Flush_Contents(".", "text");
  if (utitle)
    ZC_Insert_Unicode_Text(at.x, at.y, at.z, utitle);
  else
    ZC_Insert_Text(at.x, at.y, at.z, title ? title : "");
  ZC_Close_Segment();
}

void ZBaseGraph::GetPlotTitle(char* title) {
  const long key = TitleTextKey();
  CopyOut(key == -1 ? std::string() : TextOf(key), title);
}

void ZBaseGraph::GetPlotUnicodeTitle(unsigned short* title) {
  const long key = TitleTextKey();
  // Without a title the caller receives a lone terminator, as the narrow getter hands out an empty
  // string.
  CopyOut(key == -1 ? std::vector<unsigned short>{0} : UnicodeTextOf(key), title);
}

void ZBaseGraph::SetPlotTitleColor(const char* color) {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels");
  ZC_Open_Segment("Title");
  ZC_Set_Color(Format("text=%s", color ? color : "").c_str());
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZBaseGraph::GetPlotTitleColor(char* color) {
  CopyOut(NetColor(SubsegmentKey("Labels/Title"), "text"), color);
}

void ZBaseGraph::SetPlotTitleTextFont(const char* font) {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels/Title");
  ZC_Set_Text_Font(font ? font : "");
  ZC_Close_Segment();
}

void ZBaseGraph::GetPlotTitleTextFont(char* font) {
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels/Title");
  char buf[4096] = "";
  ZC_Show_Text_Font(buf);
  ZC_Close_Segment();
  CopyOut(buf, font);
}

void ZBaseGraph::SetPlotTitleLocation(ZPoint location) {
  const long key = TitleTextKey();
  if (key == -1) return;
  // The title goes back as it was stored, narrow or 16-bit.
  int length = 0;
  ZC_Show_Text_Length(key, &length);
  // The storage is 16-bit so that either encoding can be read from it. A length of 5 gives 4
  // units, that is 8 zeroed bytes.
  std::vector<unsigned short> raw(static_cast<size_t>(length) / 2 + 2, 0);
  char encoding[32] = "";
  float x, y, z;
  ZC_Show_Text_With_Encoding(key, &x, &y, &z, encoding, raw.data());
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels/Title");
  // The text and its encoding must have been read by now, because raw holds the remaining copy
  // once the key is deleted.
  ZC_Delete_By_Key(key);
  if (std::string(encoding) == "unicode")
    ZC_Insert_Unicode_Text(location.x, location.y, location.z, raw.data());
  else
    ZC_Insert_Text(location.x, location.y, location.z, reinterpret_cast<const char*>(raw.data()));
  ZC_Close_Segment();
}

ZPoint ZBaseGraph::GetPlotTitleLocation() {
  const long key = TitleTextKey();
  if (key == -1) return ZPoint();
  ZPoint at;
  TextOf(key, &at.x, &at.y, &at.z);
  return at;
}

// ---- frame ----

void ZBaseGraph::SetFrameVisibility(bool visible) {
  // The flag is stored before DrawFrame runs, so the redraw sees the new state.
  m_bFrameVisible = visible;
  DrawFrame();
}

void ZBaseGraph::SetFramePattern(const char* pattern) {
  {
    // The inner block closes the graph segment before DrawFrame is called, so drawing does not
    // start with this segment still open. The colour and weight setters do the same.
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Frame");
    ZC_Set_Line_Pattern(pattern ? pattern : "");
    // Lines and edges get the same pattern, which makes the frame look alike whichever of the two
    // it is drawn with and lets GetFramePattern read the line pattern alone.
    ZC_Set_Edge_Pattern(pattern ? pattern : "");
    ZC_Close_Segment();
  }
  DrawFrame();
}

void ZBaseGraph::GetFramePattern(char* pattern) { CopyOut(NetLinePattern(SubsegmentKey("Frame")), pattern); }

void ZBaseGraph::SetFrameColor(const char* color) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Frame");
    const char* c = color ? color : "";
    // One name feeds both parts: "red" gives "lines=red, edges=red".
    ZC_Set_Color(Format("lines=%s, edges=%s", c, c).c_str());
    ZC_Close_Segment();
  }
  DrawFrame();
}

void ZBaseGraph::GetFrameColor(char* color) { CopyOut(NetColor(SubsegmentKey("Frame"), "lines"), color); }

void ZBaseGraph::SetFrameWeight(float weight) {
  {
    ZOpenKey graph(m_GraphKey);
    ZC_Open_Segment("Frame");
    ZC_Set_Line_Weight(weight);
    ZC_Set_Edge_Weight(weight);
    ZC_Close_Segment();
  }
  DrawFrame();
}

float ZBaseGraph::GetFrameWeight() { return NetLineWeight(SubsegmentKey("Frame")); }

// ---- labels ----

bool ZBaseGraph::ValidLabel(int id) {
  // Reports a bad id as well as rejecting it. RemoveLabel calls Named directly instead, and so
  // stays silent.
  if (Named(m_Labels, id)) return true;
  Warn(kNoLabel);
  return false;
}

// Shared by the narrow and the 16-bit form. The id is the count before the append, so it equals
// the node's index. The node keeps two keys: the segment's for attributes and removal, the text's
// for contents and location.
int ZBaseGraph::InsertLabel(const char* text, const unsigned short* utext, ZPoint location,
                            ZGraphPointFormat format, float pathX, float pathY, float pathZ) {
  const int id = m_Labels.Count();
  const std::string tag = Format("Z_label_id=%d", id);
  ZGraphLabelNode* node = new ZGraphLabelNode;
  m_Labels.Append(node);
  ZOpenKey graph(m_GraphKey);
  ZC_Open_Segment("Labels");
  node->m_SegmentKey = ZC_Open_Segment("");
  node->m_TextKey = InsertText(Cartesian(location, format), text, utext);
  ZC_Set_Text_Path(pathX, pathY, pathZ);
  // Writes the id into the segment itself, for example "Z_label_id=3" for label 3.
  ZC_Set_User_Options(tag.c_str());
  ZC_Close_Segment();
  ZC_Close_Segment();
  return id;
}

int ZBaseGraph::AddLabel(const char* text, ZPoint location, ZGraphPointFormat format, float pathX, float pathY,
                         float pathZ) {
  return InsertLabel(text, nullptr, location, format, pathX, pathY, pathZ);
}

int ZBaseGraph::AddUnicodeLabel(const unsigned short* text, ZPoint location, ZGraphPointFormat format,
                                float pathX, float pathY, float pathZ) {
  static const unsigned short empty[1] = {0};
  // A null pointer would send InsertText down the narrow path, so an empty 16-bit string stands in
  // for it.
  return InsertLabel(nullptr, text ? text : empty, location, format, pathX, pathY, pathZ);
}

void ZBaseGraph::RemoveLabel(int id) {
  // The destructor relies on this quiet return, as it passes every index, including slot 0 and
  // labels already removed.
  if (!Named(m_Labels, id)) return;
  ZC_Delete_By_Key(m_Labels[id]->m_SegmentKey);
  delete m_Labels[id];
  // The slot is cleared, not closed up, so the ids of the other labels stay valid and this one is
  // not handed out again.
  m_Labels[id] = nullptr;
}

void ZBaseGraph::GetLabelContents(int id, char* text) {
  if (ValidLabel(id)) CopyOut(TextOf(m_Labels[id]->m_TextKey), text);
}

void ZBaseGraph::GetLabelUnicodeContents(int id, unsigned short* text) {
  if (ValidLabel(id)) CopyOut(UnicodeTextOf(m_Labels[id]->m_TextKey), text);
}

// Swaps the text while the label's segment, and with it font, colour, alignment and path, stays. A
// non-null text selects the narrow form; otherwise utext is used, with an empty string in place of
// null.
void ZBaseGraph::ReplaceLabelText(int id, const char* text, const unsigned short* utext) {
  if (!ValidLabel(id)) return;
  ZGraphLabelNode* node = m_Labels[id];
  ZPoint at;
  // The position has to be fetched before the old text is deleted, since the new one is inserted
  // there.
  TextOf(node->m_TextKey, &at.x, &at.y, &at.z);
  ZOpenKey label(node->m_SegmentKey);
  ZC_Delete_By_Key(node->m_TextKey);
  static const unsigned short empty[1] = {0};
  node->m_TextKey = InsertText(at, text, text ? nullptr : (utext ? utext : empty));
}

// Null becomes an empty narrow string here; passed on as null it would select the 16-bit form.
void ZBaseGraph::SetLabelContents(int id, const char* text) { ReplaceLabelText(id, text ? text : "", nullptr); }

void ZBaseGraph::SetLabelUnicodeContents(int id, const unsigned short* text) {
  ReplaceLabelText(id, nullptr, text);
}

void ZBaseGraph::SetLabelTextFont(int id, const char* font) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  ZC_Set_Text_Font(font ? font : "");
}

void ZBaseGraph::GetLabelTextFont(int id, char* font) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  char buf[4096] = "";
  ZC_Show_Text_Font(buf);
  CopyOut(buf, font);
}

void ZBaseGraph::SetLabelTextColor(int id, const char* color) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  ZC_Set_Color(Format("text=%s", color ? color : "").c_str());
}

void ZBaseGraph::GetLabelTextColor(int id, char* color) {
  if (ValidLabel(id)) CopyOut(NetColor(m_Labels[id]->m_SegmentKey, "text"), color);
}

void ZBaseGraph::SetLabelTextAlignment(int id, const char* alignment) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  ZC_Set_Text_Alignment(alignment ? alignment : "");
}

void ZBaseGraph::GetLabelTextAlignment(int id, char* alignment) {
  if (ValidLabel(id)) CopyOut(NetTextAlignment(m_Labels[id]->m_SegmentKey), alignment);
}

void ZBaseGraph::SetLabelLocation(int id, ZPoint location, ZGraphPointFormat format) {
  if (!ValidLabel(id)) return;
  const ZPoint at = Cartesian(location, format);
  // Moves the existing text, so m_TextKey stays valid, unlike a change of contents, which replaces
  // the key.
  ZC_Move_Text(m_Labels[id]->m_TextKey, at.x, at.y, at.z);
}

// The result is Cartesian whatever format the location was given in: a label placed at polar (2,
// 90 degrees) comes back as about (0, 2). A bad id warns and yields a default point.
ZPoint ZBaseGraph::GetLabelLocation(int id) {
  ZPoint at;
  if (ValidLabel(id)) TextOf(m_Labels[id]->m_TextKey, &at.x, &at.y, &at.z);
  return at;
}

void ZBaseGraph::SetLabelTextPath(int id, float x, float y, float z) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  ZC_Set_Text_Path(x, y, z);
}

// Each output pointer may be null. With a bad id none of them is written.
void ZBaseGraph::GetLabelTextPath(int id, float* x, float* y, float* z) {
  if (!ValidLabel(id)) return;
  ZOpenKey label(m_Labels[id]->m_SegmentKey);
  float px = 0, py = 0, pz = 0;
  ZC_Show_Text_Path(&px, &py, &pz);
  if (x) *x = px;
  if (y) *y = py;
  if (z) *z = pz;
}

// ---- legend ----

void ZBaseGraph::AddLegend(ZPoint location, ZGraphPointFormat format) {
  // A graph has one legend at a time; a second request warns and leaves the existing one as it is.
  if (m_Legend.m_LegendKey != -1) {
    Warn("Warning: Legend already initialized!");
    return;
  }
  m_Legend.m_TitleKey = -1;
  {
    ZOpenKey graph(m_GraphKey);
    m_Legend.m_LegendKey = ZC_Open_Segment("Legend");
    const ZPoint at = Cartesian(location, format);
    // The location is a translation on the legend segment, so title and entries are laid out in
    // coordinates relative to the legend.
    ZC_Translate_Object(at.x, at.y, at.z);
    ZC_Set_Text_Font("size=0.125 oru");
    ZC_Set_Visibility("text, lines, faces, no markers");
    ZC_Open_Segment("Title");
    ZC_Set_Text_Font("size=0.2 oru");
    ZC_Set_Text_Alignment("<*");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  DrawLegend();
}

void ZBaseGraph::RemoveLegend() {
  if (m_Legend.m_LegendKey == -1) return;
  // Deleting the legend segment takes the title and entry segments below it along, so the loop has
  // just the nodes left to free.
  ZC_Delete_By_Key(m_Legend.m_LegendKey);
  m_Legend.m_LegendKey = -1;
  m_Legend.m_TitleKey = -1;
  for (int i = 0; i < m_Legend.m_Entries.Count(); ++i) delete m_Legend.m_Entries[i];
  m_Legend.m_Entries.SetCount(0);
}

void ZBaseGraph::SetLegendLocation(ZPoint location, ZGraphPointFormat format) {
  if (m_Legend.m_LegendKey == -1) return;
  ZOpenKey legend(m_Legend.m_LegendKey);
  // Translating adds to the matrix already there. Without this reset, a legend at x = 1 that is
  // sent to x = 3 would end up at 4.
  ZC_UnSet_Modelling_Matrix();
  const ZPoint at = Cartesian(location, format);
  ZC_Translate_Object(at.x, at.y, at.z);
}

ZPoint ZBaseGraph::GetLegendLocation() {
  if (m_Legend.m_LegendKey == -1) return ZPoint();
  ZOpenKey legend(m_Legend.m_LegendKey);
  // Starts as the identity, so a matrix that is not filled in reads as location (0, 0, 0).
  // Elements 12 to 14 hold the translation.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZC_Show_Modelling_Matrix(m);
  return ZPoint(m[12], m[13], m[14]);
}

// A non-null text selects the narrow form. An empty title removes the old text and leaves
// m_TitleKey at -1, which DrawLegend takes as no title, so the entries move up into its place.
void ZBaseGraph::SetLegendTitleText(const char* text, const unsigned short* utext) {
  if (m_Legend.m_LegendKey == -1) return;
  {
    ZOpenKey legend(m_Legend.m_LegendKey);
    if (m_Legend.m_TitleKey != -1) ZC_Delete_By_Key(m_Legend.m_TitleKey);
    m_Legend.m_TitleKey = -1;
    const bool empty = text ? !*text : (!utext || !*utext);
    if (!empty) {
      ZC_Open_Segment("Title");
      m_Legend.m_TitleKey = InsertText(ZPoint(), text, text ? nullptr : utext);
      ZC_Close_Segment();
    }
  }
  DrawLegend();
}

void ZBaseGraph::SetLegendTitle(const char* title) { SetLegendTitleText(title ? title : "", nullptr); }
void ZBaseGraph::SetLegendUnicodeTitle(const unsigned short* title) { SetLegendTitleText(nullptr, title); }

void ZBaseGraph::GetLegendTitle(char* title) {
  // Without a legend or a title the caller's buffer is left untouched, whereas GetPlotTitle writes
  // an empty string in that case.
  if (m_Legend.m_LegendKey != -1 && m_Legend.m_TitleKey != -1) CopyOut(TextOf(m_Legend.m_TitleKey), title);
}

void ZBaseGraph::GetLegendUnicodeTitle(unsigned short* title) {
  if (m_Legend.m_LegendKey != -1 && m_Legend.m_TitleKey != -1) CopyOut(UnicodeTextOf(m_Legend.m_TitleKey), title);
}

void ZBaseGraph::RemoveLegendTitle() {
  if (m_Legend.m_LegendKey == -1) return;
  if (m_Legend.m_TitleKey != -1) ZC_Delete_By_Key(m_Legend.m_TitleKey);
  m_Legend.m_TitleKey = -1;
  DrawLegend();
}

void ZBaseGraph::SetLegendTitleTextFont(const char* font) {
  if (m_Legend.m_LegendKey == -1) return;
  {
    ZOpenKey legend(m_Legend.m_LegendKey);
    ZC_Open_Segment("Title");
    ZC_Set_Text_Font(font ? font : "");
    ZC_Close_Segment();
  }
  // The distance from the title to the first entry depends on the title's size, so a font change
  // needs a new layout.
  DrawLegend();
}

void ZBaseGraph::GetLegendTitleTextFont(char* font) {
  if (m_Legend.m_LegendKey == -1) return;
  ZOpenKey legend(m_Legend.m_LegendKey);
  ZC_Open_Segment("Title");
  char buf[4096] = "";
  ZC_Show_Text_Font(buf);
  ZC_Close_Segment();
  CopyOut(buf, font);
}

void ZBaseGraph::SetLegendTextFont(const char* font) {
  if (m_Legend.m_LegendKey == -1) return;
  {
    ZOpenKey legend(m_Legend.m_LegendKey);
    // Set on the legend segment and inherited by the entries; the title has a size of its own from
    // AddLegend.
    ZC_Set_Text_Font(font ? font : "");
  }
  DrawLegend();
}

void ZBaseGraph::GetLegendTextFont(char* font) {
  if (m_Legend.m_LegendKey == -1) return;
  ZOpenKey legend(m_Legend.m_LegendKey);
  char buf[4096] = "";
  ZC_Show_Text_Font(buf);
  CopyOut(buf, font);
}

bool ZBaseGraph::ValidEntry(int id) { return m_Legend.m_LegendKey != -1 && Named(m_Legend.m_Entries, id); }

// Builds one row in its own segment: a line or a square as the symbol, with the text to its right.
// It returns the new id, or -1 when there is no legend. The row is built at the legend's origin
// and gets its height from DrawLegend afterwards.
int ZBaseGraph::InsertLegendEntry(const char* text, const unsigned short* utext, const char* color,
                                  ZGraphLegendEntryType type) {
  const int id = m_Legend.m_Entries.Count();
  const std::string tag = Format("Z_legend_entry_id=%d", id);
  const char* c = color ? color : "";
  const std::string colors = Format("faces=%s, lines=%s", c, c);
  if (m_Legend.m_LegendKey == -1) return -1;
  ZGraphLabelNode* node = new ZGraphLabelNode;
  m_Legend.m_Entries.Append(node);
  {
    ZOpenKey legend(m_Legend.m_LegendKey);
    node->m_SegmentKey = ZC_Open_Segment("");
    // The new segment inherits the legend's font, whose size scales the row. At 0.125 the symbol
    // spans x from 0 to 0.125 and the text begins at 0.25.
    const float s = static_cast<float>(SizeOf(NetOneTextFont(node->m_SegmentKey, "size")));
    node->m_TextKey = InsertText(ZPoint(2 * s, 0, 0), text, utext);
    ZC_Set_Text_Alignment("<*");
    ZC_Set_Color(colors.c_str());
    if (type == ZGraphLegendLine) {
      ZC_Insert_Line(0, 0, 0, s, 0, 0);
    } else {
      // Four corners of a 2 by 2 mesh, centred on y = 0: a size of 0.125 gives y from -0.0625 to
      // 0.0625.
      const float square[] = {0, -s / 2, 0, s, -s / 2, 0, 0, s / 2, 0, s, s / 2, 0};
      ZC_Insert_Mesh(2, 2, square);
    }
    ZC_Set_User_Options(tag.c_str());
    ZC_Close_Segment();
  }
  DrawLegend();
  return id;
}

int ZBaseGraph::AddLegendEntry(const char* text, const char* color, ZGraphLegendEntryType type) {
  return InsertLegendEntry(text ? text : "", nullptr, color, type);
}

int ZBaseGraph::AddLegendUnicodeEntry(const unsigned short* text, const char* color, ZGraphLegendEntryType type) {
  static const unsigned short empty[1] = {0};
  return InsertLegendEntry(nullptr, text ? text : empty, color, type);
}

void ZBaseGraph::RemoveLegendEntry(int id) {
  if (!ValidEntry(id)) return;
  ZC_Delete_By_Key(m_Legend.m_Entries[id]->m_SegmentKey);
  delete m_Legend.m_Entries[id];
  // The empty slot keeps the other ids valid, and the redraw moves the rows below up by one.
  m_Legend.m_Entries[id] = nullptr;
  DrawLegend();
}

// Reads what both entry getters share. A bad id warns and returns false, in which case the getters
// leave their outputs alone.
bool ZBaseGraph::ReadLegendEntry(int id, char* color, ZGraphLegendEntryType* type) {
  if (!ValidEntry(id)) {
    Warn(kNoEntry);
    return false;
  }
  const ZGraphLabelNode* node = m_Legend.m_Entries[id];
  // Faces and lines were given the same colour on insertion, so the face colour is right for a
  // line entry too.
  CopyOut(NetColor(node->m_SegmentKey, "face"), color);
  if (type) {
    // The type is not stored in the node. It is told from the segment's contents, where a line
    // means a line entry, and this requires the segment to be open.
    ZOpenKey entry(node->m_SegmentKey);
    *type = ContentsOfOpen("lines").empty() ? ZGraphLegendSquare : ZGraphLegendLine;
  }
  return true;
}

void ZBaseGraph::GetLegendEntry(int id, char* text, char* color, ZGraphLegendEntryType* type) {
  if (ReadLegendEntry(id, color, type)) CopyOut(TextOf(m_Legend.m_Entries[id]->m_TextKey), text);
}

void ZBaseGraph::GetLegendUnicodeEntry(int id, unsigned short* text, char* color, ZGraphLegendEntryType* type) {
  if (ReadLegendEntry(id, color, type)) CopyOut(UnicodeTextOf(m_Legend.m_Entries[id]->m_TextKey), text);
}

// Stacks the rows downwards from the legend's origin, with steps of 1.5 times the text size. With
// a title of 0.2 and entries of 0.125, the entries lie at y = -0.3, -0.4875, -0.675 and so on;
// without a title the first one lies at 0.
void ZBaseGraph::DrawLegend() {
  if (m_Legend.m_LegendKey == -1 || !MayDraw()) return;
  bool titleOru = true, entryOru = true;
  // Fetches the title segment's key and closes both segments again before the fonts are measured.
  const long titleKey = [&] {
    ZOpenKey legend(m_Legend.m_LegendKey);
    const long key = ZC_Open_Segment("Title");
    ZC_Close_Segment();
    return key;
  }();
  const double entrySize = SizeOf(NetOneTextFont(m_Legend.m_LegendKey, "size"), &entryOru);
  const double titleSize = SizeOf(NetOneTextFont(titleKey, "size"), &titleOru);
  const char* const kFontWarning = "Warning: Legend font should be specified in oru text size.";
  // A size in another unit just causes a warning; the layout goes on with the number as it is.
  if (!titleOru) Warn(kFontWarning);
  if (!entryOru) Warn(kFontWarning);
  double offset = m_Legend.m_TitleKey != -1 ? 1.5 * titleSize : 0;
  for (int i = 0; i < m_Legend.m_Entries.Count(); ++i) {
    const ZGraphLabelNode* node = m_Legend.m_Entries[i];
    // Removed entries take up no row, because the offset is not advanced for them.
    if (!node) continue;
    ZOpenKey entry(node->m_SegmentKey);
    // Clears the shift from the previous layout, so repeated redraws do not push the rows further
    // down.
    ZC_UnSet_Modelling_Matrix();
    ZC_Translate_Object(0, static_cast<float>(-offset), 0);
    offset += 1.5 * entrySize;
  }
}
