// The older selection item: recolours the selected thing where it lives and keeps what it replaced
// in user options, so a saved scene can still be put back.
#include <cstring>

#include "core/ZSelectionItem.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZCNumber.h"
#include "markup/ZUtilityAnnotation.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

// The user index that marks a segment made by highlighting ('zhlk').
const long kHighlightTag = 0x7A686C6B;

// "a/b/c" gives "c"; a path without a slash comes back whole, and one ending in a slash gives an
// empty name.
std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The 'zhlk' index of a segment, when it names a live segment; -1 otherwise (a loaded scene may
// carry anything there).
long highlightLink(long segment) {
  long value = -1;
  // Checked before opening, so that a dead key or a piece of geometry is never opened as a
  // segment.
  if (KeyType(segment) != "segment") return -1;
  bool set = false;
  {
    OpenKey open(segment);
    set = ZC_Show_One_User_Index(kHighlightTag, &value);
  }
  // A segment that names itself is refused too: it cannot be the source it was copied from or the
  // owner its geometry came out of.
  return set && value != segment && KeyType(value) == "segment" ? value : -1;
}

void setColor(const char* targets, const ZPixelRGBA& c) {
  // Bytes become fractions: 255 gives 1.0 and 51 gives 0.2.
  ZC_Set_Color_By_Value(targets, "rgb", c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f);
}

// The set's highlight colours, transmission and weights, on the open segment.
void applyHighlight(ZSelectionSet* set) {
  ZPixelRGBA face, edge, marker;
  set->GetSelectionFaceColor(face);
  set->GetSelectionEdgeColor(edge);
  set->GetSelectionMarkerColor(marker);
  setColor("geometry", face);
  setColor("edges,lines", edge);
  setColor("markers", marker);
  // Alpha serves as transmission, so 0 is opaque and 128 becomes 0.5000. With all three at zero no
  // transmission is written. Lines take the edge value, as they do for colour and weight.
  if (face.a() || edge.a() || marker.a()) {
    const float f = face.a() / 256.0f, e = edge.a() / 256.0f, m = marker.a() / 256.0f;
    ZC_Set_Color(Z_FORMAT_TEXT("geometry = (transmission=(R=%1.4f G=%1.4f B=%1.4f)), edges = "
                               "(transmission=(R=%1.4f G=%1.4f B=%1.4f)), lines = (transmission=(R=%1.4f "
                               "G=%1.4f B=%1.4f)), markers = (transmission=(R=%1.4f G=%1.4f B=%1.4f))",
                               f, f, f, e, e, e, e, e, e, m, m, m)
                     .text());
  }
  // A negative weight or size is the set's "not set".
  const float weight = set->GetSelectionEdgeWeight();
  // A weight of 1.0 is skipped as well as a negative one, which leaves the segment's present
  // weight in force.
  if (weight >= 0.0f && weight != 1.0f) {
    ZC_Set_Edge_Weight(weight);
    ZC_Set_Line_Weight(weight);
  }
  const float size = set->GetSelectionMarkerSize();
  if (size >= 0.0f && size != 1.0f) ZC_Set_Marker_Size(size);
}

// A number saved as "(%f)" ("C" locale); false when the text holds none.
bool savedNumber(const std::string& text, float& out) {
  // "(2.500000)" is read from the 2 and parsing stops at the closing parenthesis. Text without a
  // number leaves end at p, and the comparison of v with itself turns away NaN.
  const char* p = text.c_str();
  while (*p == '(' || *p == ' ') ++p;
  char* end = nullptr;
  const double v = zv_detail::c_strtod(p, &end);
  if (end == p || !(v == v)) return false;
  out = static_cast<float>(v);
  return true;
}

// Trims the outer blanks, then takes off one pair of parentheses, undoing the "(%s)" that
// Highlight wraps around a saved colour: " (red) " gives "red".
std::string stripParentheses(std::string v) {
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  while (!v.empty() && v.back() == ' ') v.pop_back();
  if (v.size() >= 2 && v.front() == '(' && v.back() == ')') v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

ZOldSelItem::ZOldSelItem(long key, ZSelectionSet* set, const char* pathName, long includeKey, long includeOwner)
    : ZSelectionItem(key, set), m_PathName(pathName ? pathName : ""), m_IncludeKey(includeKey),
      m_IncludeOwner(includeOwner) {}

ZOldSelItem::~ZOldSelItem() = default;

// Picks the segment that carries the highlight: the owner for a note, for a "cutting grids"
// segment and for plain geometry, the owner's owner for a grid, and otherwise the segment itself.
// The result is -1 when there is no such owner, so callers test for it.
long ZOldSelItem::target(long key, const std::string& type) const {
  if (type == "segment") {
    if (ZUtilityAnnotation::IsNote(key)) return OwnerOf(key);
    return lastComponent(SegmentPath(key)) == "cutting grids" ? OwnerOf(key) : key;
  }
  if (type == "grid") return OwnerOf(OwnerOf(key));
  return OwnerOf(key);
}

// Geometry is moved into a "highlight" subsegment of its owner; segments and grids are restyled in
// place, after their own attributes have been saved as user options. The undo has a matching half
// for each: DeselectGeometry and DeselectSegment.
bool ZOldSelItem::Highlight() {
  ZSelectionSet* set = m_pSelectionSet;
  const std::string type = KeyType(m_Key);
  if (!set || type.empty()) return false;
  long into = target(m_Key, type);
  if (into == -1) return false;

  if (type != "segment" && type != "grid") {
    OpenKey owner(into);
    // Asked before the open below, which would make the segment exist. A second piece of geometry
    // from the same owner joins the segment already there, whose style and index are set.
    const bool made = !ZC_Show_Existence("segment = highlight");
    const long highlight = ZC_Open_Segment("highlight");
    if (made) {
      ZC_Set_User_Index(kHighlightTag, into);
      applyHighlight(set);
    }
    ZC_Close_Segment();
    // From here on the parent's name "highlight" is what tells DeselectGeometry that this geometry
    // was moved.
    ZC_Move_By_Key(m_Key, SegmentPath(highlight).c_str());
    return true;
  }

  // Both keys must still name what they did when the item was made; otherwise the segment is
  // restyled in place.
  if (m_PathName.find('<') != std::string::npos && m_IncludeKey != -1 && m_IncludeOwner != -1 &&
      KeyType(m_IncludeKey) == "include" && KeyType(m_IncludeOwner) == "segment") {
    // This instance alone is recoloured: it becomes a copy of its own.
    ZC_Delete_By_Key(m_IncludeKey);
    // Cleared so that a further Highlight does not delete by a dead key; DeselectSegment stores
    // the new include here.
    m_IncludeKey = -1;
    const std::string source = SegmentPath(into);
    OpenKey owner(m_IncludeOwner);
    const long copy = ZC_Copy_Segment(source.c_str(), "tmp");
    if (copy != -1) {
      OpenKey open(copy);
      // The copy remembers its source, which DeselectSegment needs in order to include it again in
      // place of the copy.
      ZC_Set_User_Index(kHighlightTag, into);
      m_Copy = copy;
      into = copy;
    }
  }

  OpenKey open(into);
  // The value 1 marks the segment as highlighted: IsHighlighted reads it and DeselectSegment sets
  // it back to 0.
  ZC_Set_User_Value(1);
  // Only attributes present on this segment are saved. A missing "orig" option therefore means
  // there was nothing to restore, and the undo leaves that attribute unset.
  if (ZC_Show_Existence("color")) {
    char color[4096] = "";
    ZC_Show_Color(color);
    color[sizeof color - 1] = '\0';
    ZC_Set_User_Options(Z_FORMAT_TEXT("origcolor = (%s)", color).text());
  }
  float value = 0;
  if (ZC_Show_Existence("line weight") && ZC_Show_Line_Weight(&value))
    ZC_Set_User_Options(Z_FORMAT_TEXT("origlineweight = (%f)", value).text());
  if (ZC_Show_Existence("edge weight") && ZC_Show_Edge_Weight(&value))
    ZC_Set_User_Options(Z_FORMAT_TEXT("origedgeweight = (%f)", value).text());
  if (ZC_Show_Existence("marker size") && ZC_Show_Marker_Size(&value)) {
    ZC_Set_User_Options(Z_FORMAT_TEXT("origmarkersize = (%f)", value).text());
    ZUtility::PushAttribute("marker size");
  }
  // Must follow the saving above: any earlier, and the highlight's own colours and weights would
  // be stored as the originals.
  applyHighlight(set);
  ZC_Set_Rendering_Options("attribute lock = color = (on, faces = no transmission)");
  ZC_Set_Rendering_Options("general displacement = -8");
  return true;
}

bool ZOldSelItem::UnHighlight() {
  // The result is true even when the key no longer names anything, since there is then nothing
  // left to undo.
  ZelvarRemove(m_Key);
  return true;
}

void ZOldSelItem::ZelvarRemove(long key) {
  const std::string type = KeyType(key);
  if (type.empty()) return;
  if (type == "segment" || type == "grid")
    DeselectSegment(key, m_PathName.c_str());
  else
    DeselectGeometry(key);
}

void ZOldSelItem::DeselectGeometry(long key) {
  const long highlight = OwnerOf(key);
  // Geometry outside a segment named "highlight" was not moved by Highlight, so it stays where it
  // is.
  if (highlight == -1 || lastComponent(SegmentPath(highlight)) != "highlight") return;
  long former = highlightLink(highlight);
  // Without a live link the highlight segment's own owner takes the geometry back.
  if (former == -1 || former != OwnerOf(highlight)) former = OwnerOf(highlight);
  if (former == -1) return;
  float matrix[16];
  bool hasMatrix = false;
  {
    OpenKey open(highlight);
    if (ZC_Show_Existence("modelling matrix")) {
      hasMatrix = ZC_Show_Modelling_Matrix(matrix);
      ZC_UnSet_Modelling_Matrix();
    }
  }
  long into = former;
  // The matrix belongs to this geometry alone. Setting it on former would move everything else in
  // there, so a segment opened inside former carries it and receives the geometry.
  if (hasMatrix && ZC_Show_Existence_By_Key(former, "geometry, subsegments, first match")) {
    OpenKey open(former);
    into = ZC_Open_Segment("");
    ZC_Set_Modelling_Matrix(matrix);
    ZC_Close_Segment();
  }
  ZC_Move_By_Key(key, SegmentPath(into).c_str());
  // Other selected geometry may still be in the highlight segment; it goes only when the last
  // piece has left.
  if (!ZC_Show_Existence_By_Key(highlight, "first match, geometry, subsegments")) ZC_Delete_By_Key(highlight);
}

void ZOldSelItem::DeselectSegment(long key, const char* pathName) {
  (void)pathName;
  const std::string type = KeyType(key);
  // The copy comes first because, while it lives, it is the one that was coloured and not the
  // source that m_Key leads to.
  long into = m_Copy != -1 && KeyType(m_Copy) == "segment" ? m_Copy : target(key, type);
  if (into == -1) return;
  if (into == m_Copy) {
    // Only the copy this item made is undone this way; a 'zhlk' found elsewhere is not ours.
    const long source = highlightLink(m_Copy);
    const long owner = OwnerOf(m_Copy);
    if (source != -1 && owner != -1) {
      float matrix[16];
      bool hasMatrix = false;
      {
        OpenKey open(m_Copy);
        // Read while the copy exists and written to the source below, so that a placement set on
        // the copy outlives its deletion.
        if (ZC_Show_Existence("modelling matrix")) hasMatrix = ZC_Show_Modelling_Matrix(matrix);
      }
      if (hasMatrix) {
        OpenKey open(source);
        ZC_Set_Modelling_Matrix(matrix);
      }
      {
        OpenKey open(owner);
        // Keeping the new include's key lets a later Highlight split this instance off again.
        m_IncludeKey = ZC_Include_Segment_By_Key(source);
      }
      ZC_Delete_By_Key(m_Copy);
      m_Copy = -1;
      return;
    }
    into = target(key, type);
    if (into == -1) return;
  }

  OpenKey open(into);
  // The highlight's attributes come off before the saved ones go back on, so one without a saved
  // value ends up unset. The root is left out of this and keeps its attributes unless a saved
  // value replaces them.
  if (SegmentPath(into) != "/") {
    if (ZC_Show_Existence("color")) ZC_UnSet_Color();
    if (ZC_Show_Existence("line weight")) ZC_UnSet_Line_Weight();
    if (ZC_Show_Existence("edge weight")) ZC_UnSet_Edge_Weight();
    if (ZC_Show_Existence("marker size")) ZC_UnSet_Marker_Size();
  }
  const std::string color = stripParentheses(LocalUserOption("origcolor"));
  if (!color.empty()) ZC_Set_Color(color.c_str());
  // Each saved value is removed once used; left behind, it would be restored again by a later
  // undo, even if the attribute had been taken off in between.
  if (ZC_Show_Existence("user option = origcolor")) ZC_UnSet_One_User_Option("origcolor");
  float value = 0;
  if (savedNumber(LocalUserOption("origlineweight"), value)) ZC_Set_Line_Weight(value);
  if (ZC_Show_Existence("user option = origlineweight")) ZC_UnSet_One_User_Option("origlineweight");
  if (savedNumber(LocalUserOption("origedgeweight"), value)) ZC_Set_Edge_Weight(value);
  if (ZC_Show_Existence("user option = origedgeweight")) ZC_UnSet_One_User_Option("origedgeweight");
  if (savedNumber(LocalUserOption("origmarkersize"), value)) ZC_Set_Marker_Size(value);
  if (ZC_Show_Existence("user option = origmarkersize")) ZC_UnSet_One_User_Option("origmarkersize");
  if (ZC_Show_Existence("rendering options = general displacement"))
    ZC_UnSet_One_Rendering_Option("general displacement");
  // On the root the lock is switched off explicitly; elsewhere the local setting is removed.
  if (SegmentPath(into) == "/")
    ZC_Set_Rendering_Options("no attribute lock");
  else if (ZC_Show_Existence("rendering options = attribute lock"))
    ZC_UnSet_One_Rendering_Option("attribute lock");
  ZC_Set_User_Value(0);
}

bool ZOldSelItem::IsHighlighted() {
  const std::string type = KeyType(m_Key);
  if (type.empty()) return false;
  // Looks where Highlight left its mark: on the copy if there is one, on the segment itself, or on
  // the owner of geometry, which after the move is the "highlight" segment.
  const long segment = m_Copy != -1 && KeyType(m_Copy) == "segment" ? m_Copy
                       : type == "segment"                            ? m_Key
                                                                      : OwnerOf(m_Key);
  if (segment == -1) return false;
  // Starts at 0 so that a segment without a user value does not read as highlighted.
  long value = 0;
  {
    OpenKey open(segment);
    ZC_Show_User_Value(&value);
  }
  if (value == 1) return true;
  long link = -1;
  // An index on any segment further up counts as well, so something inside a highlighted copy
  // reports true. Only its presence matters here, not where it leads.
  for (long s = segment; s != -1; s = OwnerOf(s)) {
    OpenKey open(s);
    if (ZC_Show_One_User_Index(kHighlightTag, &link)) return true;
  }
  return false;
}

bool ZOldSelItem::Delete() {
  // Undone first, while the key still exists, so that moved geometry leads back to its "highlight"
  // segment and that can be cleaned up.
  UnHighlight();
  if (KeyExists(m_Key)) ZC_Delete_By_Key(m_Key);
  m_Key = -1;
  return true;
}
