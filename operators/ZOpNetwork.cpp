/*
 * Lets the user draw a network: the left button places and drags nodes, and the right button draws
 * lines between them, labelled with their length in feet and inches. The links live in the segment
 * tree as user data: a marker names its node, a line names its label, and a node holds a count and
 * one record for each connection. When a node moves, its records lead to the lines that must
 * follow. Because keys are stored as data, new entities get keys from a counter kept in the
 * network segment, and keys read back are checked before use.
 */
#include "operators/ZOpNetwork.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZEntityPick.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

// User data of the network: 64-bit integers, big-endian.
constexpr long kCounterIndex = -100;
// On a line: the key of its text label, or -1 before it has one.
constexpr long kLabelIndex = -101;
// On a marker: the key of the node segment it stands for.
constexpr long kMarkerNodeIndex = -102;
// On a node: how many connection records it has. The records themselves sit at indices 0 up to
// count - 1.
constexpr long kCountIndex = -103;

void putInt64(std::int64_t v, unsigned char* out) {
  // The lowest byte goes last, so 258 ends in the bytes 1 and 2. Shifting as unsigned keeps
  // negative values well defined, and -1 becomes eight bytes of 0xff.
  for (int i = 7; i >= 0; --i, v = std::int64_t(std::uint64_t(v) >> 8)) out[i] = static_cast<unsigned char>(v & 0xff);
}

std::int64_t getInt64(const unsigned char* in) {
  // Collected as unsigned, because shifting into the sign bit of a signed value is not portable.
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return std::int64_t(v);
}

void setInt(long index, std::int64_t value) {
  unsigned char bytes[8];
  putInt64(value, bytes);
  ZC_Set_User_Data(index, bytes, 8);
}

// The value at index of the open item, or false when it is absent or not exactly 8 bytes.
bool showInt(long index, std::int64_t& value) {
  unsigned char bytes[8];
  if (ZC_Show_One_User_Data(index, bytes, 8) != 8) return false;
  value = getInt64(bytes);
  return true;
}

// Keys read back from the tree must be keys at all (32-bit).
bool keyRange(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX && v != -1; }

bool hasType(long key, const char* type) {
  char word[64] = "";
  // The status is asked first, since a stored key may name something already deleted.
  ZC_Show_Key_Status(key, word);
  if (std::strcmp(word, "invalid") == 0) return false;
  ZC_Show_Key_Type(key, word);
  return std::strcmp(word, type) == 0;
}

// The label of a line of the open network segment, -1 when none.
long labelOf(long line) {
  std::int64_t label = -1;
  ZC_Open_Geometry(line);
  const bool found = showInt(kLabelIndex, label);
  ZC_Close_Geometry();
  // A label of -1, as set on a new line, fails keyRange and so counts as none.
  return found && keyRange(label) && hasType(long(label), "text") ? long(label) : -1;
}

}  // namespace

ZOpNetwork::ZOpNetwork(ZBaseView* view)
    : ZBaseOperator(view, 0, 1), m_NetworkKey(-1), m_NodesKey(-1), m_CurrentNode(-1), m_CurrentLine(-1) {
  m_bOpStarted = true;
  if (!view) return;
  ZOpenKey model(view->GetModelKey());
  m_NetworkKey = ZC_Open_Segment("NetworkKey");
  // Only markers can be selected, which is why a pick gives a node's marker and not a line or a
  // label.
  ZC_Set_Selectability("off, markers = on");
  ZC_Set_Visibility("off, lines = on, text = on");
  ZC_Set_Text_Alignment("**");
  ZC_Set_Heuristics("quick moves = on");
  m_NodesKey = ZC_Open_Segment("nodes");
  // The parent shows just lines and text; this makes the node markers visible again.
  ZC_Set_Visibility("on");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

ZOpNetwork::~ZOpNetwork() {
  if (m_NetworkKey != -1 && hasType(m_NetworkKey, "segment")) {
    ZOpenKey network(m_NetworkKey);
    ZC_UnSet_Heuristics();
  }
  m_bOpStarted = false;
}

void ZOpNetwork::FormatLength(float length, char* out, int size) {
  // The whole part is feet and the rest is turned into inches: 5.25 gives 5' 3.0".
  const double feet = std::floor(double(length));
  zv_detail::ZLocaleSwitch c_numbers;
  std::snprintf(out, size_t(size), "%g' %.1f\"", feet, (double(length) - feet) * 12);
}

long ZOpNetwork::GetNextKey() {
  ZOpenKey network(m_NetworkKey);
  int count = 0;
  ZC_Show_User_Data_Indices(&count, nullptr);
  // Without a usable stored value the counter starts at 2, so the first call returns 1 and stores
  // 3, and the next call returns 2.
  std::int64_t counter = 2;
  if (count == 0 || !showInt(kCounterIndex, counter)) counter = 2;
  // A counter out of the key range (a damaged file) gives keys the renumbering refuses.
  setInt(kCounterIndex, std::int64_t(std::uint64_t(counter) + 1));
  // A result of -1 tells My_Renumber_Key to keep the key it has.
  return counter - 1 >= 0 && counter - 1 <= INT32_MAX ? long(counter - 1) : -1;
}

long ZOpNetwork::My_Renumber_Key(long key) {
  // Only keys below -1 are renumbered; -1 and keys that already have a number pass through
  // unchanged.
  if (key >= -1) return key;
  const long next = GetNextKey();
  if (next < 0) return key;
  // A key already taken (a damaged counter) keeps the system's key.
  const long renumbered = ZC_Renumber_Key(key, next, "local");
  return renumbered == -1 ? key : renumbered;
}

long ZOpNetwork::My_KInsert_Node(float x, float y, float z) {
  // The node gets its final key at once, because the marker stores that key a few lines below.
  const long node = My_Renumber_Key(ZC_Open_Segment(""));
  ZC_Open_Segment("");
  // The marker stays at the origin, and the position lies in the node's matrix alone. Moving a
  // node therefore never touches the marker.
  const long marker = ZC_Insert_Marker(0, 0, 0);
  ZC_Open_Geometry(marker);
  setInt(kMarkerNodeIndex, node);
  ZC_Close_Geometry();
  ZC_Close_Segment();
  ZC_Translate_Object(x, y, z);
  ZC_Set_User_Options("type = network node");
  setInt(kCountIndex, 0);
  ZC_Close_Segment();
  return node;
}

// Accepts a marker or a node segment and returns the node's key, or -1 for anything else. Callers
// also use it as a test: a key that comes back unchanged is a node.
long ZOpNetwork::Get_Node_Key(long key) {
  if (key == -1) return -1;
  if (hasType(key, "marker")) {
    std::int64_t node = -1;
    ZC_Open_Geometry(key);
    const bool found = showInt(kMarkerNodeIndex, node);
    ZC_Close_Geometry();
    // Only a key that names a node here.
    return found && keyRange(node) && long(node) != key && Get_Node_Key(long(node)) == long(node) ? long(node) : -1;
  }
  if (!hasType(key, "segment")) return -1;
  ZOpenKey open(key);
  if (ZC_Show_Existence("user options = type") == 0) return -1;
  char value[4096] = "";
  ZC_Show_One_User_Option("type", value);
  return std::strcmp(value, "network node") == 0 ? key : -1;
}

void ZOpNetwork::My_Open_Node(long node) { ZC_Open_Segment_By_Key(Get_Node_Key(node)); }

void ZOpNetwork::My_Close_Node() { ZC_Close_Segment(); }

bool ZOpNetwork::Show_Node_Position(long node, float& x, float& y, float& z) {
  float m[16];
  if (ZC_Show_Modelling_Matrix_By_Key(node, m) == -1) return false;
  // The translation sits in elements 12 to 14 of the 4x4 matrix.
  x = m[12];
  y = m[13];
  z = m[14];
  return true;
}

void ZOpNetwork::My_Edit_Node(long node, float x, float y, float z) {
  ZC_Open_Segment_By_Key(node);
  // The old matrix is dropped first, so x, y and z are an absolute position and not an offset.
  ZC_UnSet_Modelling_Matrix();
  ZC_Translate_Object(x, y, z);
  ZC_Close_Segment();
}

long ZOpNetwork::My_KInsert_Line(float x1, float y1, float z1, float x2, float y2, float z2) {
  const long line = My_Renumber_Key(ZC_Insert_Line(x1, y1, z1, x2, y2, z2));
  ZC_Open_Geometry(line);
  // Set before My_Line_Common runs, as that reads the label key to find an old label to delete.
  setInt(kLabelIndex, -1);
  ZC_Close_Geometry();
  My_Line_Common(line, x1, y1, z1, x2, y2, z2);
  return line;
}

void ZOpNetwork::My_Edit_Line(long line, float x1, float y1, float z1, float x2, float y2, float z2) {
  ZC_Edit_Line(line, x1, y1, z1, x2, y2, z2);
  My_Line_Common(line, x1, y1, z1, x2, y2, z2);
}

void ZOpNetwork::My_Line_Common(long line, float x1, float y1, float z1, float x2, float y2, float z2) {
  // The label is replaced, not edited, as both its text and its place depend on the ends. A line
  // from (0, 0, 0) to (3, 4, 0) gets 5' 0.0" at (1.5, 2, 0). The network segment must be open,
  // because the new text goes into the open segment.
  const long old = labelOf(line);
  if (old != -1) ZC_Delete_By_Key(old);
  const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  char text[64];
  FormatLength(std::sqrt(dx * dx + dy * dy + dz * dz), text, int(sizeof text));
  const long label = My_Renumber_Key(ZC_Insert_Text((x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2, text));
  ZC_Open_Geometry(line);
  setInt(kLabelIndex, label);
  ZC_Close_Geometry();
}

void ZOpNetwork::My_Delete_Line(long line) {
  ZOpenKey network(m_NetworkKey);
  if (!hasType(line, "line")) return;
  // The label's key is stored on the line, so it has to be read before the line is deleted.
  const long label = labelOf(line);
  if (label != -1) ZC_Delete_By_Key(label);
  ZC_Delete_By_Key(line);
}

// The node under the pointer (with "nodes" open), -1 for none.
long ZOpNetwork::pickNode(ZEventInfo& e) {
  const long hit = zoperators::PickEntity(m_pView, e.GetMouseWindowPos(), "");
  ZOpenKey nodes(m_NodesKey);
  // The pick returns the marker, and this turns it into the node that the marker names.
  return Get_Node_Key(hit);
}

int ZOpNetwork::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView || m_NodesKey == -1) return 0;
  m_CurrentNode = pickNode(e);
  // A press on empty space creates a node and makes it current, so the same drag can move it.
  if (m_CurrentNode == -1) {
    ZOpenKey nodes(m_NodesKey);
    const ZPoint& p = e.GetMouseWorldPos();
    m_CurrentNode = My_KInsert_Node(p.x, p.y, p.z);
  }
  m_pView->Update();
  return 0;
}

int ZOpNetwork::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_pView || m_CurrentNode == -1) return 0;
  ZPoint at;
  std::vector<std::pair<long, ZPoint>> lines;
  {
    ZOpenKey nodes(m_NodesKey);
    if (Get_Node_Key(m_CurrentNode) != m_CurrentNode || !Show_Node_Position(m_CurrentNode, at.x, at.y, at.z)) {
      // The node has gone or has no position, so the rest of this drag is ignored.
      m_CurrentNode = -1;
      return 0;
    }
    ZPoint p = e.GetMouseWorldPos();
    ZUtility::AdjustPositionToPlane(m_pView, p, at);
    My_Edit_Node(m_CurrentNode, p.x, p.y, p.z);
    at = p;
    // Only the records present, each checked before its keys are used.
    std::int64_t count = 0;
    int present = 0;
    {
      ZOpenKey node(m_CurrentNode);
      if (!showInt(kCountIndex, count)) count = 0;
      ZC_Show_User_Data_Indices(&present, nullptr);
    }
    // A wrong count cannot make the loop run past the data present. With three connections a node
    // has four entries, the count among them, so the limit is 3; a negative count gives no pass at
    // all.
    const std::int64_t limit = std::min<std::int64_t>(count, present);
    for (std::int64_t i = 0; i < limit; ++i) {
      unsigned char record[16];
      long size;
      {
        ZOpenKey node(m_CurrentNode);
        size = ZC_Show_One_User_Data(long(i), record, 16);
      }
      // Anything but a full pair of 8-byte keys is not a connection record.
      if (size != 16) continue;
      const std::int64_t line = getInt64(record), other = getInt64(record + 8);
      ZPoint o;
      if (!keyRange(line) || !keyRange(other) || Get_Node_Key(long(other)) != long(other) ||
          !Show_Node_Position(long(other), o.x, o.y, o.z))
        continue;
      // Only noted here. The lines belong to the network segment, which is opened for editing once
      // "nodes" is closed.
      lines.emplace_back(long(line), o);
    }
  }
  {
    ZOpenKey network(m_NetworkKey);
    for (const auto& l : lines)
      if (hasType(l.first, "line")) My_Edit_Line(l.first, l.second.x, l.second.y, l.second.z, at.x, at.y, at.z);
  }
  m_pView->Update();
  return 0;
}

int ZOpNetwork::OnLButtonUp(ZEventInfo&) {
  m_CurrentNode = -1;
  return 0;
}

int ZOpNetwork::OnRButtonDown(ZEventInfo& e) {
  if (!m_pView || m_NodesKey == -1) return 0;
  const long node = pickNode(e);
  // After a press on empty space both stay at -1, and the move and release handlers then do
  // nothing.
  m_CurrentNode = m_CurrentLine = -1;
  if (node != -1) {
    ZOpenKey network(m_NetworkKey);
    m_CurrentNode = node;
    m_ptFirst = e.GetMouseWorldPos();
    // The line starts with no length at the pointer, and the drag pulls out its second end.
    m_CurrentLine = My_KInsert_Line(m_ptFirst.x, m_ptFirst.y, m_ptFirst.z, m_ptFirst.x, m_ptFirst.y, m_ptFirst.z);
  }
  m_pView->Update();
  return 0;
}

int ZOpNetwork::OnRButtonDownAndMove(ZEventInfo& e) {
  if (!m_pView || m_CurrentLine == -1) return 0;
  {
    ZOpenKey network(m_NetworkKey);
    if (!hasType(m_CurrentLine, "line")) return 0;
    const ZPoint& p = e.GetMouseWorldPos();
    My_Edit_Line(m_CurrentLine, m_ptFirst.x, m_ptFirst.y, m_ptFirst.z, p.x, p.y, p.z);
  }
  m_pView->Update();
  return 0;
}

void ZOpNetwork::addConnection(long node, long line, long other) {
  ZOpenKey open(node);
  std::int64_t count = 0;
  int present = 0;
  ZC_Show_User_Data_Indices(&present, nullptr);
  // A count that cannot be right goes after the records present.
  if (!showInt(kCountIndex, count) || count < 0 || count > INT32_MAX) count = present;
  unsigned char record[16];
  // A record holds the line in bytes 0 to 7 and the node at its other end in bytes 8 to 15.
  putInt64(line, record);
  putInt64(other, record + 8);
  // With a count of 2 the record goes to index 2 and the count becomes 3, so the indices stay
  // without gaps.
  ZC_Set_User_Data(long(count), record, 16);
  setInt(kCountIndex, count + 1);
}

int ZOpNetwork::OnRButtonUp(ZEventInfo& e) {
  if (!m_pView || m_CurrentLine == -1) return 0;
  const long end = pickNode(e);
  bool relay = false;
  ZPoint a, b;
  if (end == -1) {
    // A line released away from any node has nothing to join and is removed with its label.
    My_Delete_Line(m_CurrentLine);
  } else {
    ZOpenKey nodes(m_NodesKey);
    if (Get_Node_Key(m_CurrentNode) == m_CurrentNode && Show_Node_Position(m_CurrentNode, a.x, a.y, a.z) &&
        Show_Node_Position(end, b.x, b.y, b.z)) {
      // Both nodes record the line, each naming the other, so that dragging either one finds it.
      addConnection(end, m_CurrentLine, m_CurrentNode);
      addConnection(m_CurrentNode, m_CurrentLine, end);
      relay = true;
    }
  }
  if (relay) {
    ZOpenKey network(m_NetworkKey);
    // The drag used pointer positions; now that both nodes are known, the ends move to the nodes'
    // own positions.
    if (hasType(m_CurrentLine, "line")) My_Edit_Line(m_CurrentLine, a.x, a.y, a.z, b.x, b.y, b.z);
  } else if (end != -1) {
    // The start node has gone or a position could not be read, so no connection was stored for
    // this line.
    My_Delete_Line(m_CurrentLine);
  }
  m_CurrentNode = m_CurrentLine = -1;
  m_pView->Update();
  return 0;
}
