// Making and editing notes, the leader's draw-time callbacks and the scene-wide font change.
#include "markup/ZUtilityAnnotation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "foundation/ZCamera.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "rendering/ZImManager.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Units of a text: a 16-bit text counts two bytes a unit.
constexpr int kUnitBytes = 2;

// The text of a note made without one. kNoteText + 4 points at the terminator and serves below as
// an empty string, so the offset must follow the length of the word.
const unsigned short kNoteText[] = {'N', 'o', 't', 'e', 0};

void DefineNoteLineStyle() {
  static const char kCap[] = {10, 0, 0, -1, 4, 0, 0, 16, 8, 16, -8, 0, 0, 0};
  // The line style refers to this glyph by name, so the two strings must stay in step.
  ZC_Define_Glyph("ZUtilityAnnotation lcap_def", sizeof kCap, kCap);
  ZC_Define_Line_Style("ZUtilityAnnotation line style", "start cap = ZUtilityAnnotation lcap_def,");
}

// With "mask transform" open: the rendering option that keeps the text facing the viewer, chosen by
// the units of the font size set on "../text".
void SetMaskTransform() {
  char font[4096] = "";
  ZC_Open_Segment("../text");
  if (ZC_Show_Existence("text font")) ZC_Show_One_Text_Font("size", font);
  ZC_Close_Segment();
  float size = 0;
  char units[256] = "";
  {
    // The "C" locale makes %f accept a decimal point whatever the user's locale is; the braces
    // limit the switch to the parsing.
    zv_detail::ZLocaleSwitch cLocale;
    // Both parts must be read for the units to count: "0.03 oru" gives "oru", while a bare number
    // or an empty font leaves units empty and takes the second option below. The width 255 leaves
    // room for the terminator.
    if (std::sscanf(font, "%f %255s", &size, units) < 2) units[0] = '\0';
  }
  if (ZC_Show_Existence("rendering options = mask transform")) ZC_UnSet_One_Rendering_Option("mask transform");
  if (std::strcmp(units, "oru") == 0)
    ZC_Set_Rendering_Options("mask transform = (camera = (rotate, perspective), modelling matrix = (rotate, scale))");
  else
    ZC_Set_Rendering_Options("mask transform = (rotate, scale, perspective)");
}

// A vector user option "(x, y, z)" of the open segment, read in the "C" locale; zero when missing.
ZPoint VectorOption(const char* name) {
  ZPoint v(0, 0, 0);
  const std::string filter = std::string("user options = ") + name;
  if (!ZC_Show_Existence(filter.c_str())) return v;
  char value[4096] = "";
  if (!ZUtility::ShowOneUserOption(name, value, sizeof value)) return v;
  float x = 0, y = 0, z = 0;
  {
    zv_detail::ZLocaleSwitch cLocale;
    // All three numbers must be present, or the result stays zero. For example "(0, 3, 4)" passes
    // and comes back normalized as (0, 0.6, 0.8).
    if (std::sscanf(value, " (%f , %f , %f )", &x, &y, &z) != 3) return v;
  }
  // The scan also accepts "nan" and "inf", which must not reach the normalization.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return v;
  const float in[3] = {x, y, z};
  float out[3] = {0, 0, 0};
  // A zero vector has no direction to normalize, so callers get zero as their sign that nothing
  // usable was stored.
  if (x == 0 && y == 0 && z == 0) return v;
  ZC_Compute_Normalized_Vector(in, out);
  return ZPoint(out[0], out[1], out[2]);
}

bool IsItemOf(long key, const char* type) {
  if (key == -1) return false;
  // Starts empty, so a key whose type cannot be read matches no type name.
  char actual[64] = "";
  ZC_Show_Key_Type(key, actual);
  return std::strcmp(actual, type) == 0;
}

}  // namespace

// ---- making notes ----

long ZUtilityAnnotation::Insert(ZPoint target, ZPoint position, long host, ZBaseView* view, long style,
                                int background, bool arrow, long* path, int count) {
  return InsertWithEncoding(kNoteText, target, position, host, view, style, background, arrow, path, count);
}

long ZUtilityAnnotation::Insert(const char* text, ZPoint target, ZPoint position, long host, ZBaseView* view,
                                long style, int background, bool arrow, long* path, int count) {
  Z_UTF16 wide(text ? text : "");
  // The converted text belongs to wide, which lives until the call has returned. A null or
  // unconvertible text becomes an empty note, not the default word.
  return InsertWithEncoding(wide.text() ? wide.text() : kNoteText + 4, target, position, host, view, style,
                            background, arrow, path, count);
}

// Builds the whole segment tree first: the note holds "conditions", which holds "xarrow" for the
// leader and "matrix" for the text and its background. MoveText, SetBackgroundType and
// SetTextWithEncoding then fill it, so the segment names used here and there must agree. When the
// host is missing it returns -1 and leaves the fields unchanged.
long ZUtilityAnnotation::InsertWithEncoding(const unsigned short* text, ZPoint target, ZPoint position, long host,
                                            ZBaseView* view, long style, int background, bool arrow, long* path,
                                            int count) {
  if (host == -1 || !ZC_Show_Existence_By_Key(host, "self")) return -1;
  // A null path counts as empty, so the range copied from it below is always a real one.
  if (count < 0 || !path) count = 0;
  ZC_Open_Segment_By_Key(host);
  m_NoteKey = ZC_Open_Segment("");
  // A text key left from an earlier note must not be read as this note's; with -1 the text length
  // is zero until the text is inserted.
  m_TextKey = -1;
  ZC_Set_Rendering_Options("no simple shadow, display lists = off, no frame buffer effects");
  ZC_Set_Heuristics("no static model");
  ZC_Set_Visibility("shadows = off");
  ZC_Set_Conditional_Action("prune segment=segment", "disable_annotation_highlighting");
  ZObjectManager::SetZObjectSegment("Annotation");
  ZObjectManager::SetZObjectInfo(GetType());

  ZC_Open_Segment("conditions");
  // Needs m_NoteKey, from which the condition gets its name, and "conditions" as the open segment.
  SetConditionalVisibility(view, path, count);
  ZC_Create_Segment("matrix");
  ZC_Open_Segment("xarrow");
  // Without an arrow the leader is only hidden. Its segment still exists, so MoveText can update
  // the line as usual.
  if (!arrow) ZC_Set_Visibility("off");
  ZC_Set_Marker_Size(0.3f);
  ZC_Close_Segment();
  ZC_Set_Heuristics("exclude bounding");
  ZC_Set_Visibility("no lights");
  DefineNoteLineStyle();
  ZC_Set_Line_Pattern("ZUtilityAnnotation line style");

  // Everything below is in world coordinates whatever transforms the host inherits.
  float net[16], inverse[16];
  std::vector<ZC_KEY> keys;
  if (count > 0) {
    keys.assign(path, path + count);
    ZC_PShow_Net_Modelling_Matrix(count, keys.data(), net);
  } else {
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
  }
  // The inverse cancels what the host contributes: under a host moved by (5,0,0) the note gets a
  // move by (-5,0,0), and a leader point at (1,0,0) stays there. A matrix without an inverse
  // leaves the note uncorrected.
  if (ZC_Compute_Matrix_Inverse(net, inverse)) ZC_Set_Modelling_Matrix(inverse);

  ZC_Set_Heuristics("culling = off, no backplane cull");
  if (style != -1 && ZC_Show_Existence_By_Key(style, "self")) {
    char relative[4096] = "";
    // The style is referred to by a path relative to the note; an empty result means there is no
    // path to use and the note goes unstyled.
    ZUtility::Find_Relative_Path(m_NoteKey, style, relative, sizeof relative);
    if (relative[0]) ZC_Style_Segment(relative);
  }
  ZC_Set_Rendering_Options("no lighting");
  ZC_Set_Selectability("off");
  ZC_Set_Line_Weight(1.0f);
  ZC_Set_Edge_Weight(1.0f);
  // This opens the note by its key inside the open "conditions", so the colors land on the note
  // itself. OnNote closes what it opened, and the following calls are back in "conditions".
  SetColor("faces = (white, mirror=black), lines = red, edges = red, text = black, transmission=black");

  ZC_Open_Segment("matrix");
  ZC_Set_Rendering_Options("face displacement = 8");
  ZC_Open_Segment("text");
  ZC_Set_Text_Alignment("**");
  if (view) {
    char font[4096] = "";
    // The text starts with the font in force in the view's scene. "transforms = off" is set after
    // it, so that nothing in the copied font can override it.
    const ZC_KEY scene = view->GetSceneKey();
    ZC_PShow_Net_Text_Font(1, &scene, font);
    if (font[0]) ZC_Set_Text_Font(font);
  }
  ZC_Set_Text_Font("transforms = off");
  ZC_Close_Segment();
  ZC_Open_Segment("mask transform");
  ZC_Open_Segment("background");
  ZC_Set_Heuristics("no backplane culling");
  ZC_Close_Segment();
  ZC_Set_Selectability("text = on, faces = on");
  // Must follow the font settings above, since it reads the size units from the sibling "text"
  // segment.
  SetMaskTransform();
  ZC_Close_Segment();  // mask transform
  ZC_Close_Segment();  // matrix
  ZC_Close_Segment();  // conditions
  ZC_Close_Segment();  // note
  ZC_Close_Segment();  // host

  // Set before MoveText, whose two-argument form takes only the position and draws the leader from
  // m_Target.
  m_Target = target;
  m_Position = position;
  ZCamera camera;
  if (view) view->GetCamera(&camera);
  // Without a view no camera is passed, so no direction options are written and GetFacing and
  // GetUp return zero.
  MoveText(position, view ? &camera : nullptr);
  SetBackgroundType(background);
  SetTextWithEncoding(text ? text : kNoteText + 4);
  return GetKey();
}

// With "conditions" open.
void ZUtilityAnnotation::SetConditionalVisibility(ZBaseView* view, long* path, int count) {
  // Everything is switched off first and only the listed kinds are switched back on.
  static const char kVisible[] = "off, cutting planes=on, faces=on, lines=on, edge=on, text=on, markers = on";
  // Paired with "update control" at the end of the method; a return added in between would leave
  // the option switched off.
  ZC_Define_System_Options("no update control");
  char condition[64];
  // The note's key makes the condition name its own. The casts print the key as an unsigned 32-bit
  // number, so -2 becomes "annotation_4294967294".
  std::snprintf(condition, sizeof condition, "annotation_%lu",
                static_cast<unsigned long>(static_cast<unsigned int>(m_NoteKey)));
  const long modelKey = view ? view->GetModelKey() : -1;
  bool conditioned = false;
  // The last key of the path is not visited: with count 3 only entries 0 and 1 are. The walk also
  // ends at the model's key, and keys of annotations are passed over.
  for (int i = 0; path && i + 1 < count; ++i) {
    const long key = path[i];
    if (IsAnnotation(key)) continue;
    if (key == modelKey) break;
    if (!IsItemOf(key, "include")) continue;
    ZC_KEY owner = -1;
    // The condition goes on the segment that holds the include, so it is in force only along paths
    // through that include.
    ZC_Show_Owner_Original_Key(key, &owner);
    if (owner == -1) continue;
    ZC_Open_Segment_By_Key(owner);
    ZC_Set_Conditions(condition);
    ZC_Close_Segment();
    conditioned = true;
  }
  // With a condition set, the note itself is switched off and the visible settings are kept in a
  // side segment that is styled in under the condition. The note then shows only where the
  // condition holds. Without one, the settings go straight on "conditions".
  if (conditioned) {
    ZC_Open_Segment("conditional visibility");
    ZC_Set_Visibility(kVisible);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(m_NoteKey);
    ZC_Set_Visibility("off");
    ZC_Close_Segment();
    ZC_Open_Segment("conditional visibility");
    // Creating "." yields the key of the segment that is already open, which is what the
    // conditional style needs.
    const long styleSource = ZC_Create_Segment(".");
    ZC_Close_Segment();
    ZC_Conditional_Style_By_Key(styleSource, condition);
  } else {
    ZC_Set_Visibility(kVisible);
  }
  ZC_Define_System_Options("update control");
}

// ---- text ----

void ZUtilityAnnotation::SetTextWithEncoding(const unsigned short* text) {
  if (m_NoteKey == -1) return;
  ZC_Open_Segment_By_Key(m_NoteKey);
  ZC_Open_Segment("conditions/matrix/text");
  // The old text goes first so that the segment holds a single text item, the one m_TextKey refers
  // to.
  ZC_Flush_Contents(".", "text");
  static const unsigned short kEmpty[] = {0};
  // Inserted at the origin, because the enclosing "matrix" segment carries the translation to
  // m_Position.
  m_TextKey = ZC_Insert_Unicode_Text(0, 0, 0, text ? text : kEmpty);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZUtilityAnnotation::SetText(const char* text) {
  Z_UTF16 wide(text ? text : "");
  static const unsigned short kEmpty[] = {0};
  SetTextWithEncoding(wide.text() ? wide.text() : kEmpty);
}

// The length is in bytes, two for each 16-bit unit, without the terminator. It is zero when
// m_TextKey is -1 or no longer names a text.
int ZUtilityAnnotation::GetTextLength() {
  if (!IsItemOf(m_TextKey, "text")) return 0;
  int length = 0;
  ZC_Show_Text_Length(m_TextKey, &length);
  return length < 0 ? 0 : length;
}

// The 16-bit text, terminated; empty without a text item.
std::vector<unsigned short> ZUtilityAnnotation::ReadText() {
  const int length = GetTextLength();
  // Two units more than the text needs, so a terminator always fits: the 8 bytes of "Note" give 6
  // units, 4 of them text.
  std::vector<unsigned short> text(static_cast<size_t>(length) / kUnitBytes + 2, 0);
  if (length > 0) {
    float x, y, z;
    char encoding[64] = "";
    ZC_Show_Text_With_Encoding(m_TextKey, &x, &y, &z, encoding, text.data());
    text[text.size() - 1] = 0;
  }
  return text;
}

// The caller must provide length + 2 bytes, 10 for "Note", because the terminator is copied too. A
// null out only asks for the length.
void ZUtilityAnnotation::GetTextWithEncoding(unsigned short* out, int& length) {
  length = GetTextLength();
  if (!out) return;
  const std::vector<unsigned short> text = ReadText();
  std::memcpy(out, text.data(), static_cast<size_t>(length) + kUnitBytes);
}

// For a text of 4 units the capacity passed on is 13, and out must really be that large. A null
// out yields only the length.
void ZUtilityAnnotation::GetText(char* out, int& length) {
  // The caller sized out for the text; its UTF-8 form is at most three bytes a unit.
  GetText(out, out ? (GetTextLength() / kUnitBytes) * 3 + 1 : 0, length);
}

void ZUtilityAnnotation::GetText(char* out, int capacity, int& length) {
  // This is the byte count of the 16-bit text, not the number of UTF-8 bytes written to out.
  length = GetTextLength();
  if (!out || capacity <= 0) return;
  const std::vector<unsigned short> text = ReadText();
  Z_UTF8 utf8(text.data());
  const char* bytes = utf8.text() ? utf8.text() : "";
  size_t n = std::strlen(bytes);
  if (n >= static_cast<size_t>(capacity)) {
    // One byte is kept for the terminator. For "aéé", 5 bytes long, a capacity of 5 gives n = 4;
    // that byte continues the second é, so n steps back to 3 and "aé" is written.
    n = static_cast<size_t>(capacity) - 1;
    // Never half a character.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, bytes, n);
  out[n] = '\0';
}

void ZUtilityAnnotation::AddChar(unsigned short c) {
  if (m_NoteKey == -1) return;
  std::vector<unsigned short> text = ReadText();
  size_t units = 0;
  while (units < text.size() && text[units]) ++units;
  // Drops the zero padding that ReadText leaves at the end; otherwise the new unit would land
  // behind a terminator and never show.
  text.resize(units);
  // Code 8 is backspace and removes the last unit; on an empty text it changes nothing.
  if (c == 8) {
    if (!text.empty()) text.pop_back();
  } else {
    text.push_back(c);
  }
  text.push_back(0);
  SetTextWithEncoding(text.data());
}

// 'A' is passed on as 0x41, but byte 0xE9 is -23 as a signed char and is passed on as 0xFFE9.
void ZUtilityAnnotation::AddChar(char c) {
  // Widened as a signed byte, as stored notes expect.
  AddChar(static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(c))));
}

void ZUtilityAnnotation::SetTextFont(const char* font) {
  if (m_NoteKey == -1 || !font) return;
  ZC_Open_Segment_By_Key(m_NoteKey);
  ZC_Open_Segment("conditions/matrix/text");
  ZC_Set_Text_Font(font);
  ZC_Set_Text_Font("transforms = off");
  ZC_Close_Segment();
  // The new font may use other size units, so the mask transform is chosen again after the font is
  // set.
  ZC_Open_Segment("conditions/matrix/mask transform");
  SetMaskTransform();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// ---- appearance ----

namespace {
// Runs set with the note's segment open, and does nothing when the note is gone. The callable must
// close whatever it opens, or the final close hits the wrong segment.
template <typename Set>
void OnNote(long key, Set set) {
  if (key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return;
  ZC_Open_Segment_By_Key(key);
  set();
  ZC_Close_Segment();
}
}  // namespace

void ZUtilityAnnotation::SetColor(const char* color) {
  if (!color) return;
  OnNote(GetKey(), [&] {
    ZC_Set_Color(color);
    ZC_Set_Rendering_Options("attribute lock=(no color)");
  });
}

void ZUtilityAnnotation::SetFacePattern(const char* pattern) {
  if (pattern) OnNote(GetKey(), [&] { ZC_Set_Face_Pattern(pattern); });
}

void ZUtilityAnnotation::SetLinePattern(const char* pattern) {
  if (pattern) OnNote(GetKey(), [&] { ZC_Set_Line_Pattern(pattern); });
}

void ZUtilityAnnotation::SetLineWeight(float weight) {
  OnNote(GetKey(), [&] { ZC_Set_Line_Weight(weight); });
}

void ZUtilityAnnotation::SetEdgeWeight(float weight) {
  OnNote(GetKey(), [&] { ZC_Set_Edge_Weight(weight); });
}

// The depth range brings the note to the front, while the "on top" user option is the record that
// GetOnTop reads, so both must change together.
void ZUtilityAnnotation::SetOnTop(bool onTop) {
  OnNote(GetKey(), [&] {
    if (onTop) {
      ZC_Set_Rendering_Options("depth range = (0.0,0.1)");
      ZC_Set_User_Options("on top = on");
    } else {
      if (ZC_Show_Existence("rendering options = depth range")) ZC_UnSet_One_Rendering_Option("depth range");
      if (ZC_Show_Existence("user options = on top")) ZC_UnSet_One_User_Option("on top");
    }
  });
}

bool ZUtilityAnnotation::GetOnTop() {
  bool onTop = false;
  OnNote(GetKey(), [&] {
    char value[4096] = "";
    if (ZC_Show_Existence("user options = on top") && ZUtility::ShowOneUserOption("on top", value, sizeof value))
      onTop = std::strcmp(value, "on") == 0;
  });
  return onTop;
}

// Stores the size as user options on the note, for example "xpixels=200,ypixels=50". The last
// argument is ignored.
void ZUtilityAnnotation::SetExtents(int xpixels, int ypixels, long) {
  OnNote(GetKey(), [&] {
    char option[96];
    std::snprintf(option, sizeof option, "xpixels=%d,ypixels=%d", xpixels, ypixels);
    ZC_Set_User_Options(option);
  });
}

void ZUtilityAnnotation::UnSetExtents() {
  OnNote(GetKey(), [&] {
    if (ZC_Show_Existence("user options = xpixels")) ZC_UnSet_One_User_Option("xpixels");
    if (ZC_Show_Existence("user options = ypixels")) ZC_UnSet_One_User_Option("ypixels");
  });
}

// ---- geometry ----

void ZUtilityAnnotation::MoveText(const ZPoint& target, const ZPoint& position, const ZCamera* camera) {
  m_Target = target;
  MoveText(position, camera);
}

void ZUtilityAnnotation::MoveText(const ZPoint& position, const ZCamera* camera) {
  // Stored before the check, so ShowPosition reports the new position even when there is no note
  // to redraw.
  m_Position = position;
  if (m_NoteKey == -1 || !ZC_Show_Existence_By_Key(m_NoteKey, "self")) return;
  ZC_Open_Segment_By_Key(m_NoteKey);
  ZC_Open_Segment("conditions/xarrow");
  // Without this each move would leave the previous leader line behind.
  ZC_Flush_Contents(".", "geometry");
  // The order matters to the draw callbacks, which take the first point as the target and the
  // second as the text end.
  ZC_Insert_Line(m_Target.x, m_Target.y, m_Target.z, m_Position.x, m_Position.y, m_Position.z);
  ZImManager::GetCurrentZImManager()->SetCallback("draw dc polyline", "ZIMUtility_drawline");
  if (camera) {
    char option[512];
    {
      zv_detail::ZLocaleSwitch cLocale;
      // A camera at (0,0,10) looking at the origin with up (0,1,0) gives "vector to camera = (0,
      // 0, 10),up direction = (0, 1, 0)". The "C" locale keeps decimal commas out, which would
      // clash with the separators and defeat the scan in VectorOption.
      std::snprintf(option, sizeof option, "vector to camera = (%g, %g, %g),up direction = (%g, %g, %g)",
                    camera->position.x - camera->target.x, camera->position.y - camera->target.y,
                    camera->position.z - camera->target.z, camera->up_vector.x, camera->up_vector.y,
                    camera->up_vector.z);
    }
    ZC_Set_User_Options(option);
  }
  ZC_Close_Segment();
  ZC_Open_Segment("conditions/matrix");
  // The translation is relative to the current matrix, so the old one must go before the new
  // position is set.
  ZC_UnSet_Modelling_Matrix();
  ZC_Translate_Object(m_Position.x, m_Position.y, m_Position.z);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZUtilityAnnotation::ShowPosition(float* x, float* y, float* z) {
  if (x) *x = m_Position.x;
  if (y) *y = m_Position.y;
  if (z) *z = m_Position.z;
}

void ZUtilityAnnotation::ShowTarget(float* x, float* y, float* z) {
  if (x) *x = m_Target.x;
  if (y) *y = m_Target.y;
  if (z) *z = m_Target.z;
}

namespace {
// A vector option of the note's leader segment.
ZPoint LeaderVector(long note, const char* name) {
  ZPoint v(0, 0, 0);
  if (note == -1 || !ZC_Show_Existence_By_Key(note, "self")) return v;
  ZC_Open_Segment_By_Key(note);
  // Tested first so that a mere query does not create the leader segment.
  if (ZC_QShow_Existence("conditions/xarrow", "self")) {
    ZC_Open_Segment("conditions/xarrow");
    v = VectorOption(name);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  return v;
}
}  // namespace

// The unit vector towards the camera as of the last move that was given a camera, or zero if none
// was.
ZPoint ZUtilityAnnotation::GetFacing() { return LeaderVector(m_NoteKey, "vector to camera"); }

ZPoint ZUtilityAnnotation::GetUp() { return LeaderVector(m_NoteKey, "up direction"); }

// ---- fonts ----

void ZUtilityAnnotation::ChangeAllFonts(ZBaseView* view, const char* font, long segment) {
  if (!view || !font) return;
  if (segment == -1) segment = view->GetModelKey();
  // Without an include link the model itself is the step towards the view, as the resize uses.
  long link = view->GetIncludeLinkKey() != -1 ? view->GetIncludeLinkKey() : view->GetModelKey();
  // The path handed to both passes is the single key in link, hence the count of 1; the font pass
  // runs before the resize.
  recursive_change_font(segment, 1, &link, view->GetViewKey(), font);
  recursive_resize(segment, 1, &link, view->GetViewKey());
}

// ---- draw-time callbacks ----

namespace {

// The four corners of the note's text box in device coordinates (y up), from the leader's segment
// at the innermost end of the rendition's path. False when the note's box cannot be found.
bool NoteBoxCorners(const zic_rendition_s* r, zic_dc_point corners[4]) {
  int count = 0;
  // The first call only asks for the length, the second fills the array; an empty or overlong path
  // is refused in between.
  ZIC_Show_Segment_Path(r, &count, nullptr);
  if (count <= 0 || count > 4096) return false;
  std::vector<ZC_KEY> path(static_cast<size_t>(count) + 1);
  ZIC_Show_Segment_Path(r, &count, path.data());
  // Innermost first: the line being drawn, then its segment.
  int at = 0;
  while (at < count && ZIC_Find_Relative_Segment(path[at], ".") == -1) ++at;
  if (at >= count) return false;
  const ZC_KEY owner = path[at];
  // Found by its place relative to "xarrow", so this works only for lines lying directly in that
  // segment. A line in a segment below it has no such sibling and gets false.
  const ZC_KEY background = ZIC_Find_Relative_Segment(owner, "../matrix/mask transform/background");
  if (background == -1) return false;
  // The background stands in for the leader's own segment; the owners above it stay.
  std::vector<ZC_KEY> keys{background};
  // For a path of line, "xarrow", "conditions" and note, at is 1 and the keys become background,
  // "conditions", note.
  keys.insert(keys.end(), path.begin() + at + 1, path.begin() + count);
  float m[16];
  if (!ZIC_Compute_Transform_By_Path(r, static_cast<int>(keys.size()), keys.data(), "object", "outer pixels", m))
    return false;
  // The box spans -1 to 1 in the background's own coordinates. The corners run bottom left, bottom
  // right, top right, top left, and the callbacks rely on that order.
  const float unit[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  float out[12];
  ZIC_Compute_Transformed_Points(4, unit, m, out);
  // Outer pixels count y downwards and device coordinates upwards. In a window 600 pixels high,
  // top is 599, so row 0 becomes 599 and row 599 becomes 0.
  const float top = static_cast<float>(ZIC_Show_Device_Pixels_Y(r) - 1);
  for (int i = 0; i < 4; ++i) {
    corners[i] = {out[i * 3], top - out[i * 3 + 1], out[i * 3 + 2]};
    if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y) || !std::isfinite(corners[i].z)) return false;
  }
  return true;
}

}  // namespace

void ZUtilityAnnotation::drawLineCallback(const zic_rendition_s* r, int count, const zic_dc_point* points) {
  if (!r || !points || count < 2) return;
  zic_dc_point c[4];
  if (!NoteBoxCorners(r, c)) return;
  const float xmin = std::fmin(c[0].x, c[1].x), xmax = std::fmax(c[0].x, c[1].x);
  const zic_dc_point& target = points[0];
  const zic_dc_point& text = points[1];
  const float bottom = c[1].y, top = c[2].y;
  // A target strictly inside the box is covered by the note, so no leader is drawn.
  if (xmin < target.x && target.x < xmax && bottom < target.y && target.y < top) return;
  zic_dc_point line[2];
  line[0] = target;
  // The leader ends at the box corner facing the target. With a box from (100,50) to (200,80), the
  // text at (150,65) and the target at (20,10), it ends at (100,50).
  line[1].x = text.x > target.x ? xmin : xmax;
  line[1].y = text.y > target.y ? bottom : top;
  line[1].z = text.z;
  ZIC_Draw_DC_Polyline(r, 2, line);
}

void ZUtilityAnnotation::drawLineCallbackClip(const zic_rendition_s* r, int count, const zic_dc_point* points) {
  if (!r || !points || count < 2) return;
  zic_dc_point c[4];
  if (!NoteBoxCorners(r, c)) return;
  // Converting a float outside the range of int is undefined, so the value is limited first; the
  // fraction is then cut off.
  auto whole = [](float v) { return static_cast<int>(std::fmax(-1e9f, std::fmin(v, 1e9f))); };
  const int xmin = whole(std::fmin(c[0].x, c[1].x)), xmax = whole(std::fmax(c[0].x, c[1].x));
  const int ymin = whole(std::fmin(c[1].y, c[2].y)), ymax = whole(std::fmax(c[1].y, c[2].y));
  zic_dc_point result[4];
  const int n = Clip_Line_Inverse(points, result, ymin, xmin, ymax, xmax);
  // The result comes in pairs of box hit and outer end, so n is 0, 2 or 4. Each pair is drawn from
  // the outer end towards the box.
  if (n > 0) {
    const zic_dc_point a[2] = {result[1], result[0]};
    ZIC_Draw_DC_Polyline(r, 2, a);
  }
  if (n > 2) {
    const zic_dc_point b[2] = {result[3], result[2]};
    ZIC_Draw_DC_Polyline(r, 2, b);
  }
}

// Draws nothing, so a marker routed here does not appear.
void ZUtilityAnnotation::drawMarkerCallback(const zic_rendition_s*, const zic_dc_point*) {}

// ---- clipping ----

namespace {

enum Edge { kRight, kLeft, kBottom, kTop };

// The intersection of the line p-o with one edge of the box, within the edge's span.
bool EdgeHit(Edge e, const zic_dc_point& p, const zic_dc_point& o, float ymin, float xmin, float ymax, float xmax,
             zic_dc_point& hit) {
  if (e == kRight || e == kLeft) {
    const float x = e == kRight ? xmax : xmin;
    if (o.x == p.x) return false;
    // t runs from p to o but is not limited to 0..1, so the hit may lie on the line's extension.
    // For p (0,5), o (10,5) and x = 4, t is 0.4 and the hit is (4,5). Equal coordinates were
    // refused above, as they would divide by zero.
    const float t = (x - p.x) / (o.x - p.x);
    hit = {x, p.y + t * (o.y - p.y), p.z + t * (o.z - p.z)};
    return ymin <= hit.y && hit.y <= ymax;
  }
  const float y = e == kBottom ? ymin : ymax;
  if (o.y == p.y) return false;
  const float t = (y - p.y) / (o.y - p.y);
  hit = {p.x + t * (o.x - p.x), y, p.z + t * (o.z - p.z)};
  return xmin <= hit.x && hit.x <= xmax;
}

// p when it lies beyond the edge's line as seen from the other end o, else o.
const zic_dc_point& FarEnd(Edge e, const zic_dc_point& p, const zic_dc_point& o, float edge) {
  switch (e) {
    case kRight: return edge >= o.x ? p : o;
    case kLeft: return edge <= o.x ? p : o;
    case kBottom: return edge <= o.y ? p : o;
    default: return edge >= o.y ? p : o;
  }
}

}  // namespace

// Returns the parts of a line outside the box, and out must have room for four points. For a box
// with x from 4 to 6 and y from 0 to 10, the line (0,5) to (10,5) gives (4,5), (0,5), (6,5),
// (10,5) and returns 4.
int ZUtilityAnnotation::Clip_Line_Inverse(const zic_dc_point* in, zic_dc_point* out, int ymin, int xmin, int ymax,
                                          int xmax) {
  if (!in || !out) return 0;
  const float y0 = static_cast<float>(ymin), x0 = static_cast<float>(xmin), y1 = static_cast<float>(ymax),
              x1 = static_cast<float>(xmax);
  int n = 0;
  for (int end = 0; end < 2; ++end) {
    const zic_dc_point& p = in[end];
    const zic_dc_point& o = in[1 - end];
    Edge tries[2];
    int count = 0;
    // A point exactly on an edge counts as inside. An end beyond a corner has two candidate edges,
    // and the second is tried when the hit on the first falls outside that edge's span.
    const bool right = p.x > x1, left = p.x < x0, above = p.y > y1, below = p.y < y0;
    if (right) {
      tries[count++] = kRight;
      if (above) tries[count++] = kTop;
      else if (below) tries[count++] = kBottom;
    } else if (left) {
      tries[count++] = kLeft;
      if (above) tries[count++] = kTop;
      else if (below) tries[count++] = kBottom;
    } else if (below) {
      tries[count++] = kBottom;
    } else if (above) {
      tries[count++] = kTop;
    }
    for (int i = 0; i < count; ++i) {
      zic_dc_point hit;
      if (!EdgeHit(tries[i], p, o, y0, x0, y1, x1, hit)) continue;
      const float edge = tries[i] == kRight ? x1 : tries[i] == kLeft ? x0 : tries[i] == kBottom ? y0 : y1;
      out[n++] = hit;
      out[n++] = FarEnd(tries[i], p, o, edge);
      // One hit for each end is enough, which keeps the result within four points.
      break;
    }
  }
  return n;
}

// Keeps the part of a line inside the box, one edge at a time. Returns 1 with both ends in out, or
// 0 with out untouched when fewer than two points survive an edge.
int ZUtilityAnnotation::Clip_Line(const zic_dc_point* in, zic_dc_point* out, int ymin, int xmin, int ymax, int xmax) {
  if (!in || !out) return 0;
  std::vector<zic_dc_point> pts(in, in + 2);
  struct Step {
    int axis;      // 0 x, 1 y
    float edge;
    bool keepBelow;  // keep coordinate <= edge
  };
  const Step steps[4] = {{0, static_cast<float>(xmax), true},
                         {0, static_cast<float>(xmin), false},
                         {1, static_cast<float>(ymin), false},
                         {1, static_cast<float>(ymax), true}};
  auto coord = [](const zic_dc_point& p, int axis) { return axis == 0 ? p.x : p.y; };
  for (const Step& s : steps) {
    std::vector<zic_dc_point> next;
    const zic_dc_point& a = pts[0];
    const zic_dc_point& b = pts[1];
    const float da = s.edge - coord(a, s.axis), db = s.edge - coord(b, s.axis);
    // Negative only when the ends lie strictly on opposite sides; an end on the edge itself gives
    // zero and needs no crossing point.
    if (da * db < 0) {
      const float t = (s.edge - coord(a, s.axis)) / (coord(b, s.axis) - coord(a, s.axis));
      zic_dc_point hit{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
      // Set exactly, so that rounding in the interpolation cannot leave the point just beyond the
      // edge.
      if (s.axis == 0) hit.x = s.edge;
      else hit.y = s.edge;
      // The crossing point goes in before the surviving end, so the direction may turn round:
      // cutting (0,5) to (10,5) at xmax 6 gives t = 0.6 and leaves (6,5), (0,5).
      next.push_back(hit);
    }
    for (const zic_dc_point* p : {&a, &b}) {
      const float v = coord(*p, s.axis);
      if (s.keepBelow ? v <= s.edge : v >= s.edge) next.push_back(*p);
    }
    if (next.size() < 2) return 0;
    next.resize(2);
    // Swapped only now, because a and b refer into pts until the step is finished.
    pts.swap(next);
  }
  out[0] = pts[0];
  out[1] = pts[1];
  return 1;
}
