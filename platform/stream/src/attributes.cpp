// Attribute and user-data records: a segment's attributes follow its open record; an item's follow
// the item between attribute-begin and -end records. Each holds what the graphics system shows and is
// applied again with the matching set call.
#include "attributes.h"
#include "gfx.h"
#include "record_io.h"
#include "walker.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace zsf;

namespace {

// One row for each text attribute class. A null show makes shown_text answer an empty string, so
// the class is not planned for writing; a null set makes TK_Text_Attribute::Read refuse the class.
struct TextClass {
  void (*show)(char*);
  void (*set)(const char*);
  bool (*numberShown)();  // the numeric form of the same attribute, written instead when present
};

// These three only ask whether a numeric value is shown; the value itself is dropped, because
// shown_numbers fetches it again for the number record.
bool line_weight_shown() { float w; return ZC_Show_Line_Weight(&w); }
bool edge_weight_shown() { float w; return ZC_Show_Edge_Weight(&w); }
bool marker_size_shown() { float w; return ZC_Show_Marker_Size(&w); }

// Indexed by TKE_Text_Attribute_Class.
const TextClass kTextClasses[TKE_Attr_Text_Class_Count] = {
    {ZC_Show_Color, ZC_Set_Color, nullptr},
    {ZC_Show_Visibility, ZC_Set_Visibility, nullptr},
    {ZC_Show_Selectability, ZC_Set_Selectability, nullptr},
    {ZC_Show_Heuristics, ZC_Set_Heuristics, nullptr},
    {ZC_Show_Rendering_Options, ZC_Set_Rendering_Options, nullptr},
    {ZC_Show_Text_Font, ZC_Set_Text_Font, nullptr},
    {ZC_Show_Conditions, ZC_Set_Conditions, nullptr},
    {ZC_Show_Callback, ZC_Set_Callback, nullptr},
    {ZC_Show_Line_Pattern, ZC_Set_Line_Pattern, nullptr},
    {ZC_Show_Edge_Pattern, ZC_Set_Edge_Pattern, nullptr},
    {ZC_Show_Marker_Symbol, ZC_Set_Marker_Symbol, nullptr},
    {ZC_Show_Window_Pattern, ZC_Set_Window_Pattern, nullptr},
    {ZC_Show_Text_Alignment, ZC_Set_Text_Alignment, nullptr},
    {nullptr, nullptr, nullptr},  // driver options: drivers are not written
    {ZC_Show_Handedness, ZC_Set_Handedness, nullptr},
    {ZC_Show_Window_Frame, ZC_Set_Window_Frame, nullptr},
    {ZC_Show_Streaming_Mode, ZC_Set_Streaming_Mode, nullptr},
    {ZC_Show_Geometry_Options, ZC_Set_Geometry_Options, nullptr},
    {ZC_Show_Variable_Line_Weight, ZC_Set_Variable_Line_Weight, line_weight_shown},
    {ZC_Show_Variable_Edge_Weight, ZC_Set_Variable_Edge_Weight, edge_weight_shown},
    {ZC_Show_Variable_Marker_Size, ZC_Set_Variable_Marker_Size, marker_size_shown},
    {ZC_Show_Color_Map, ZC_Set_Color_Map, nullptr},
    {ZC_Show_User_Options, ZC_Set_User_Options, nullptr},
    {ZC_Show_Face_Pattern, ZC_Set_Face_Pattern, nullptr},
};

// An empty result means there is nothing to write as text. When a line weight is shown as a
// number, for example, the variable line weight class comes back empty here and the number class
// carries the attribute, so it isn't written twice.
std::string shown_text(int cls) {
  const TextClass& c = kTextClasses[cls];
  if (!c.show || (c.numberShown && c.numberShown())) return std::string();
  if (cls == TKE_Attr_User_Options) {
    // User options are sized by asking for their length first, instead of relying on the fixed
    // kTextSize buffer; the extra byte holds the terminator.
    int length = 0;
    ZC_Show_User_Options_Length(&length);
    if (length <= 0) return std::string();
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    ZC_Show_User_Options(text.data());
    return text.data();
  }
  char text[kTextSize] = "";
  c.show(text);
  return text;
}

// Values of a number class; false when the attribute is not set locally.
bool shown_numbers(int cls, std::vector<double>& v) {
  // Sixteen floats hold the largest class, the modelling matrix; n tells how many of them the
  // chosen class filled.
  float f[16];
  bool set = false;
  std::size_t n = 1;
  switch (cls) {
    case TKE_Attr_Line_Weight: set = ZC_Show_Line_Weight(f); break;
    case TKE_Attr_Edge_Weight: set = ZC_Show_Edge_Weight(f); break;
    case TKE_Attr_Marker_Size: set = ZC_Show_Marker_Size(f); break;
    case TKE_Attr_Text_Spacing: set = ZC_Show_Text_Spacing(f); break;
    case TKE_Attr_Text_Path_Vector: set = ZC_Show_Text_Path(&f[0], &f[1], &f[2]); n = 3; break;
    // Existence is asked first, and the short circuit skips the show call when the open object has
    // no window of its own. The modelling matrix below is handled the same way.
    case TKE_Attr_Window: set = ZC_Show_Existence("window") > 0 && ZC_Show_Window(&f[0], &f[1], &f[2], &f[3]); n = 4; break;
    case TKE_Attr_Modelling_Matrix:
      set = ZC_Show_Existence("modelling matrix") > 0 && ZC_Show_Modelling_Matrix(f);
      n = 16;
      break;
    default: return false;
  }
  if (!set) return false;
  v.assign(f, f + n);
  return true;
}

// Applies one number class to the open object and answers false, with nothing set, for an unknown
// class or a wrong count of values.
bool apply_numbers(int cls, const std::vector<double>& v) {
  float f[16] = {};
  // Missing values stay zero and values past the sixteenth are not copied, so f cannot overrun;
  // the count check below then refuses both cases.
  for (std::size_t i = 0; i < v.size() && i < 16; ++i) f[i] = static_cast<float>(v[i]);
  std::size_t want = cls == TKE_Attr_Text_Path_Vector ? 3 : cls == TKE_Attr_Window ? 4
                     : cls == TKE_Attr_Modelling_Matrix ? 16 : 1;
  // The count must match exactly: a window with 3 or 5 values is refused before any set call, and
  // classes not named above take 1.
  if (v.size() != want) return false;
  switch (cls) {
    case TKE_Attr_Line_Weight: ZC_Set_Line_Weight(f[0]); break;
    case TKE_Attr_Edge_Weight: ZC_Set_Edge_Weight(f[0]); break;
    case TKE_Attr_Marker_Size: ZC_Set_Marker_Size(f[0]); break;
    case TKE_Attr_Text_Spacing: ZC_Set_Text_Spacing(f[0]); break;
    case TKE_Attr_Text_Path_Vector: ZC_Set_Text_Path(f[0], f[1], f[2]); break;
    case TKE_Attr_Window: ZC_Set_Window(f[0], f[1], f[2], f[3]); break;
    case TKE_Attr_Modelling_Matrix: ZC_Set_Modelling_Matrix(f); break;
    default: return false;
  }
  return true;
}

}  // namespace

// Picks what the next attribute applies to: the item named by an attribute-begin record if there
// is one, else the segment of the current nesting level. The scope is a member, so callers keep
// this object alive across their set calls and test ok() before the first of them.
AttributeTarget::AttributeTarget(BStreamFileToolkit& tk) {
  if (tk.AttributeTarget() != -1) {
    m_item.reset(new ItemScope(tk.AttributeTarget()));
    m_ok = m_item->ok();
  } else {
    m_context.reset(new ContextScope(tk));
    m_ok = m_context->ok();
  }
}

AttributeTarget::~AttributeTarget() = default;

namespace {

TK_Status no_target(BStreamFileToolkit& tk) { return tk.Error("the object an attribute record belongs to is gone"); }

}  // namespace

// ---- brackets ----

TK_Status TK_Attribute_Bracket::Write(BStreamFileToolkit& tk) { ZSF_WRITE((void)o); }
// The record has no fields; its opcode alone tells begin from end.
TK_Status TK_Attribute_Bracket::Read(BStreamFileToolkit& tk) { ZSF_READ("attribute bracket", (void)in); }
// Begin turns the last item into the attribute target, and end sets the target back to -1, so that
// later attribute records go to the segment again. An item's records thus run: item, begin,
// attributes, end.
TK_Status TK_Attribute_Bracket::Execute(BStreamFileToolkit& tk) {
  if (m_opcode == TKE_Begin_Attributes) {
    // Without this check the target would stay -1, and the attributes would silently land on the
    // segment.
    if (tk.LastItem() == -1) return tk.Error("attributes of no item");
    tk.SetAttributeTarget(tk.LastItem());
  } else {
    tk.SetAttributeTarget(-1);
  }
  return TK_Normal;
}

// ---- text attributes ----

TK_Status TK_Text_Attribute::Interpret(BStreamFileToolkit& tk, long key, int variant) {
  // The variant indexes kTextClasses, so it is checked before shown_text uses it.
  if (variant < 0 || variant >= TKE_Attr_Text_Class_Count) return tk.Error("attribute class");
  ItemScope item(key);
  m_class = static_cast<unsigned char>(variant);
  m_text = shown_text(variant);
  return TK_Normal;
}
TK_Status TK_Text_Attribute::Write(BStreamFileToolkit& tk) { ZSF_WRITE(o.u8(m_class); o.str(m_text)); }
// The class is checked here because Execute indexes the table and calls set without another test.
// The check waits for in.ok(), so a class byte that was not read properly is not judged. Class 13,
// the row without functions, is refused like one past the end.
TK_Status TK_Text_Attribute::Read(BStreamFileToolkit& tk) {
  ZSF_READ("text attribute", {
    m_class = static_cast<unsigned char>(in.u8());
    in.str(m_text);
    if (in.ok() && (m_class >= TKE_Attr_Text_Class_Count || !kTextClasses[m_class].set))
      return tk.Error("unknown attribute class in stream");
  });
}
TK_Status TK_Text_Attribute::Execute(BStreamFileToolkit& tk) {
  AttributeTarget target(tk);
  if (!target.ok()) return no_target(tk);
  kTextClasses[m_class].set(m_text.c_str());
  return TK_Normal;
}
// One handler object serves its opcode for the whole stream, so the fields have to go back to
// their empty state between records.
void TK_Text_Attribute::Reset() {
  BBaseOpcodeHandler::Reset();
  m_class = 0;
  m_text.clear();
}

// ---- number attributes ----

TK_Status TK_Number_Attribute::Interpret(BStreamFileToolkit& tk, long key, int variant) {
  ItemScope item(key);
  m_class = static_cast<unsigned char>(variant);
  m_values.clear();
  m_integer = 0;
  // The user value travels as an integer, since a double cannot hold every 64-bit value exactly:
  // 2^53 + 1 would come back as 2^53. m_values stays empty in that case.
  if (variant == TKE_Attr_User_Value) {
    long v = 0;
    ZC_Show_User_Value(&v);
    m_integer = v;
  } else if (!shown_numbers(variant, m_values)) {
    // Planning adds only classes whose numbers are shown, so this is reached when the value can no
    // longer be fetched at writing time.
    return tk.Error("attribute not set");
  }
  return TK_Normal;
}
// Both the values and the integer are written whatever the class, which lets Read take the fields
// in a fixed order without looking at the class.
TK_Status TK_Number_Attribute::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.u8(m_class); o.vec(m_values); o.i64(m_integer));
}
TK_Status TK_Number_Attribute::Read(BStreamFileToolkit& tk) {
  ZSF_READ("number attribute", {
    m_class = static_cast<unsigned char>(in.u8());
    in.vec(m_values);
    m_integer = in.i64();
  });
}
TK_Status TK_Number_Attribute::Execute(BStreamFileToolkit& tk) {
  AttributeTarget target(tk);
  if (!target.ok()) return no_target(tk);
  if (m_class == TKE_Attr_User_Value) {
    ZC_Set_User_Value(static_cast<long>(m_integer));
    return TK_Normal;
  }
  // Read accepts any class and any count of values; apply_numbers is where a bad combination is
  // found and turned into an error.
  if (!apply_numbers(m_class, m_values)) return tk.Error("bad number attribute in stream");
  return TK_Normal;
}
void TK_Number_Attribute::Reset() {
  BBaseOpcodeHandler::Reset();
  m_class = 0;
  m_values.clear();
  m_integer = 0;
}

// ---- user data ----

TK_Status TK_User_Data::Interpret(BStreamFileToolkit&, long key, int) {
  ItemScope item(key);
  m_entries.clear();
  int count = 0;
  // The first call, with a null array, only gets the count; the second fills an array of that
  // size.
  ZC_Show_User_Data_Indices(&count, nullptr);
  if (count <= 0) return TK_Normal;
  std::vector<long> indices(static_cast<std::size_t>(count));
  ZC_Show_User_Data_Indices(&count, indices.data());
  for (long index : indices) {
    // Asked with no buffer, the call is expected to answer the needed size as a negative number,
    // so -24 becomes 24. An answer of zero or above yields an entry with its index and no bytes.
    long size = -ZC_Show_One_User_Data(index, nullptr, 0);
    Entry e{index, std::vector<char>(static_cast<std::size_t>(size > 0 ? size : 0))};
    if (size > 0) ZC_Show_One_User_Data(index, e.bytes.data(), size);
    m_entries.push_back(std::move(e));
  }
  return TK_Normal;
}
TK_Status TK_User_Data::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE({
    o.u32(static_cast<std::uint32_t>(m_entries.size()));
    for (const Entry& e : m_entries) {
      o.i64(e.index);
      o.vec(e.bytes);
    }
  });
}
// Entries are appended, and the loop tests in.ok() on each pass, so a failed read ends it at once
// instead of running on to the count given in the stream.
TK_Status TK_User_Data::Read(BStreamFileToolkit& tk) {
  ZSF_READ("user data", {
    std::uint32_t count = 0;
    in.count(count, 12);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
      // The index is read before the bytes, in the order Write puts them.
      Entry e{static_cast<long>(in.i64()), {}};
      in.vec(e.bytes);
      m_entries.push_back(std::move(e));
    }
  });
}
TK_Status TK_User_Data::Execute(BStreamFileToolkit& tk) {
  AttributeTarget target(tk);
  if (!target.ok()) return no_target(tk);
  for (const Entry& e : m_entries)
    ZC_Set_User_Data(e.index, e.bytes.data(), static_cast<long>(e.bytes.size()));
  return TK_Normal;
}
// Read only appends to m_entries, so entries left from an earlier record would otherwise be
// applied again.
void TK_User_Data::Reset() {
  BBaseOpcodeHandler::Reset();
  m_entries.clear();
}

// ---- segment cameras: the name field holds the projection text as the graphics system shows it ----

namespace {
// Turns the projection text into a byte: 0 for a text starting with "o", 1 for "p", 2 for the
// rest, and 0x0C or 0x0D for the oblique forms. The numbers in parentheses go to oblique, which is
// left untouched when there are none.
unsigned char projection_byte(const std::string& text, float oblique[2]) {
  unsigned char b = text.compare(0, 1, "o") == 0 ? 0 : text.compare(0, 1, "p") == 0 ? 1 : 2;
  if (text.find("oblique") != std::string::npos) {
    std::size_t at = text.find('(');
    if (at != std::string::npos) {
      char* end = nullptr;
      // strtof leaves end at the first character it did not use. For "(30,45)" that is the comma,
      // so the second number is read from the character after it; without a comma directly there,
      // oblique[1] keeps its value.
      oblique[0] = std::strtof(text.c_str() + at + 1, &end);
      if (end && *end == ',') oblique[1] = std::strtof(end + 1, nullptr);
    }
    // Skips the 7 letters of "oblique" and one separator. In "oblique perspective" the rest starts
    // with "p", which gives 1 + 0x0C = 0x0D. This replaces the 0 that the leading "o" of "oblique"
    // gave above.
    std::string kind = text.substr(text.find("oblique") + 8);
    b = static_cast<unsigned char>((kind.compare(0, 1, "o") == 0 ? 0 : 1) + 0x0C);
  }
  return b;
}
}  // namespace

// The settings lie in one array: three triples at 0, 3 and 6, then single values at 9 and 10.
// Execute passes the same offsets back, so the two must change together.
TK_Status TK_Camera::Interpret(BStreamFileToolkit& tk, long key, int) {
  ItemScope item(key);
  char projection[kTextSize] = "";
  float* s = m_settings;
  if (!ZC_Show_Camera(s, s + 3, s + 6, s + 9, s + 10, projection)) return tk.Error("segment has no camera");
  m_name = projection;
  m_projection = projection_byte(m_name, m_oblique);
  return TK_Normal;
}

TK_Status TK_Camera::Execute(BStreamFileToolkit& tk) {
  if (m_opcode != TKE_Segment_Camera) return TK_Normal;  // named cameras are for the library's handlers
  AttributeTarget target(tk);
  if (!target.ok()) return no_target(tk);
  const float* s = m_settings;
  static const char* const kByByte[] = {"orthographic", "perspective", "stretched"};
  // The text is preferred because it also carries the oblique numbers. Without it the byte picks a
  // plain projection, and the remainder keeps the index in range: 0x0C is 12 and gives 0,
  // orthographic; 0x0D is 13 and gives 1, perspective.
  const char* projection = !m_name.empty() ? m_name.c_str() : kByByte[m_projection % 3];
  ZC_Set_Camera(s, s + 3, s + 6, s[9], s[10], projection);
  return TK_Normal;
}

// ---- planning ----

void zsf_plan_attributes(std::vector<ZTK_Walker::Step>& out, long key, bool item) {
  // Every step added here names the same key; the variant carries the attribute class that
  // Interpret receives later.
  auto add = [&](unsigned char op, int variant) {
    out.push_back(ZTK_Walker::Step{ZTK_Walker::Record, op, false, false, variant, key, std::string(), -1, 0});
  };
  // The object stays open for the whole function, since the show calls below ask about whatever is
  // open. If it cannot be opened, nothing is planned.
  ItemScope open(key);
  if (!open.ok()) return;
  // Classes are collected before any step is added, so that an object without attributes gets no
  // records and an item gets no empty pair of brackets.
  std::vector<int> text, numbers;
  for (int cls = 0; cls < TKE_Attr_Text_Class_Count; ++cls)
    if (!shown_text(cls).empty()) text.push_back(cls);
  std::vector<double> v;
  for (int cls = 0; cls < TKE_Attr_Number_Class_Count; ++cls)
    if (cls != TKE_Attr_User_Value && shown_numbers(cls, v)) numbers.push_back(cls);
  // The user value is asked for apart from the loop, as shown_numbers does not handle it. Zero
  // counts as not set and gets no record.
  long userValue = 0;
  ZC_Show_User_Value(&userValue);
  if (userValue != 0) numbers.push_back(TKE_Attr_User_Value);
  int dataCount = 0;
  ZC_Show_User_Data_Indices(&dataCount, nullptr);
  float camera[11];
  char projection[kTextSize];
  // Cameras are planned for segments only; for an item the test stops at the first operand.
  bool hasCamera = !item && ZC_Show_Existence("camera") > 0 && ZC_Show_Camera(camera, camera + 3, camera + 6, camera + 9, camera + 10, projection);
  // User indices and a shell's own data; a segment's local definitions.
  std::vector<ZTK_Walker::Step> extra;
  // These steps go to a list of their own, so that they count in the emptiness test below and
  // still come after the begin bracket.
  zsf_plan_item_data(extra, key);
  if (!item) zsf_plan_local_definitions(extra, key);
  if (text.empty() && numbers.empty() && dataCount <= 0 && !hasCamera && extra.empty()) return;
  // An item with a color and a numeric line weight, and nothing else, gets four steps: begin, text
  // attribute, number attribute, end. A segment gets the same records without brackets, since its
  // attributes apply to the segment itself.
  if (item) add(TKE_Begin_Attributes, 0);
  for (int cls : text) add(TKE_Text_Attribute, cls);
  for (int cls : numbers) add(TKE_Number_Attribute, cls);
  if (dataCount > 0) add(TKE_User_Data, 0);
  if (hasCamera) add(TKE_Segment_Camera, 0);
  out.insert(out.end(), extra.begin(), extra.end());
  if (item) add(TKE_End_Attributes, 0);
}

// Each handler passes into the toolkit's ownership. The two brackets need separate objects, both
// because each keeps its own opcode and because the toolkit deletes every installed handler.
void zsf_install_attribute_handlers(BStreamFileToolkit& tk) {
  tk.SetOpcodeHandler(TKE_Begin_Attributes, new TK_Attribute_Bracket(TKE_Begin_Attributes));
  tk.SetOpcodeHandler(TKE_End_Attributes, new TK_Attribute_Bracket(TKE_End_Attributes));
  tk.SetOpcodeHandler(TKE_Text_Attribute, new TK_Text_Attribute);
  tk.SetOpcodeHandler(TKE_Number_Attribute, new TK_Number_Attribute);
  tk.SetOpcodeHandler(TKE_User_Data, new TK_User_Data);
  tk.SetOpcodeHandler(TKE_Reference, new TK_Reference);
  tk.SetOpcodeHandler(TKE_Reopen_Segment, new TK_Reopen_Segment);
  tk.SetOpcodeHandler(TKE_Named_Style, new TK_Named_Style);
  tk.SetOpcodeHandler(TKE_User_Index, new TK_User_Index);
  tk.SetOpcodeHandler(TKE_Subitem_Data, new TK_Subitem_Data);
  tk.SetOpcodeHandler(TKE_Shell_LOD, new TK_Shell_LOD);
  zsf_install_definition_handlers(tk);
}

// ---- references ----

TK_Status TK_Reference::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  // Keys differ between the writing and the reading session, so the stream carries the index the
  // walk plans for the geometry. The reference's target is looked up by its original key; a
  // negative index means the walk does not write it.
  m_index = tk.PlannedIndex(ZC_Show_Original_Key(ZC_Show_Reference_Geometry(key)));
  if (m_index < 0) return tk.Error("reference to an object outside the written tree");
  return TK_Normal;
}
TK_Status TK_Reference::Write(BStreamFileToolkit& tk) { ZSF_WRITE(o.i32(m_index); zsf::put_key(o, *this)); }
TK_Status TK_Reference::Read(BStreamFileToolkit& tk) {
  ZSF_READ("reference", m_index = in.i32(); zsf::get_key(in, *this));
}
TK_Status TK_Reference::Execute(BStreamFileToolkit& tk) {
  long target = -1;
  // Only objects already created have an index on reading, so a reference can point back in the
  // stream but not ahead.
  if (tk.IndexToKey(m_index, target) != TK_Normal) return tk.Error("reference to an object not read so far");
  // A reference is a new object rather than an attribute, so it goes into the segment of the
  // current level and ignores any attribute target.
  ContextScope context(tk);
  if (!context.ok()) return no_target(tk);
  return created(tk, *this, ZC_Reference_Geometry_By_Key(target), "reference");
}
void TK_Reference::Reset() {
  TK_Keyed_Record::Reset();
  // -1 marks no index, the same value PlannedIndex answers for an object outside the walk.
  m_index = -1;
}

// Only the index is kept: the segment has been created by an earlier record, so no key fields are
// needed here.
TK_Status TK_Reopen_Segment::Interpret(BStreamFileToolkit& tk, long key, int) {
  m_index = tk.PlannedIndex(key);
  if (m_index < 0) return tk.Error("reopened segment outside the written tree");
  return TK_Normal;
}
TK_Status TK_Reopen_Segment::Write(BStreamFileToolkit& tk) { ZSF_WRITE(o.i32(m_index)); }
TK_Status TK_Reopen_Segment::Read(BStreamFileToolkit& tk) { ZSF_READ("reopen segment", m_index = in.i32()); }
TK_Status TK_Reopen_Segment::Execute(BStreamFileToolkit& tk) {
  // Checked before the push, so the stack holds at most 256 segments through this record; with 256
  // open, one more is refused.
  if (tk.SegmentDepth() >= 256) return tk.Error("segments nested too deep in stream");
  long key = -1;
  // An index may also belong to geometry, which cannot hold further records, so the key's type is
  // checked. The short circuit avoids asking for the type of a key that was not found.
  if (tk.IndexToKey(m_index, key) != TK_Normal || zsf::key_type(key) != "segment")
    return tk.Error("reopened segment names no segment read so far");
  // Nothing is opened here. Later records find the segment through ContextSegment until a close
  // record pops it.
  tk.PushSegment(key);
  return TK_Normal;
}
void TK_Reopen_Segment::Reset() {
  BBaseOpcodeHandler::Reset();
  m_index = -1;
}

// ---- named styles ----

TK_Status TK_Named_Style::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char name[kTextSize] = "";
  // The style is written by its segment's name, not by a stream index, so the styled segment need
  // not be part of the written tree.
  ZC_Show_Named_Style_Segment(key, name);
  m_name = name;
  return TK_Normal;
}
TK_Status TK_Named_Style::Write(BStreamFileToolkit& tk) { ZSF_WRITE(o.str(m_name); zsf::put_key(o, *this)); }
TK_Status TK_Named_Style::Read(BStreamFileToolkit& tk) {
  ZSF_READ("named style", in.str(m_name); zsf::get_key(in, *this));
}
// Like a reference, the style is created in the current level's segment, and the result is handed
// to created() together with the key fields read from the stream.
TK_Status TK_Named_Style::Execute(BStreamFileToolkit& tk) {
  ContextScope context(tk);
  if (!context.ok()) return no_target(tk);
  return created(tk, *this, ZC_Named_Style_Segment(m_name.c_str()), "named style");
}
void TK_Named_Style::Reset() {
  TK_Keyed_Record::Reset();
  m_name.clear();
}
