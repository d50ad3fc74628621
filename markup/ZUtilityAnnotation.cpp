/*
 * Finds annotation notes in a scene, binds to them, and keeps each note's background shape fitted
 * to its text. SetNote comes first: it stores the note's segment key, converts the older segment
 * layout and reads the leader line and text, after which Resize and the background methods work
 * from that key. The recursive functions first collect the notes below a segment and then bind and
 * change them one by one. WindowResizeCallback drives this for both the model and the markup
 * segment whenever it is called with a view.
 */
#include "markup/ZUtilityAnnotation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZObjectManager.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZSceneWalk.h"
#include "rendering/ZImManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Scenes come from files: a tree (or an include cycle) deeper than this is not walked further.
constexpr int kMaxResizeDepth = 256;

long OwnerOf(long key) {
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

// First item of a type in the segment at path below the open segment, or -1.
long FirstItem(const char* path, const char* type) {
  // Opening a path creates the segments it lacks, so the check keeps a lookup from adding empty
  // ones to the note.
  if (!ZC_QShow_Existence(path, "self")) return -1;
  long found = -1;
  ZC_Open_Segment(path);
  ZC_Begin_Contents_Search(".", type);
  char itemType[64];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(itemType, &key)) found = key;
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return found;
}

// Direct subsegments and includes of the open segment.
void Children(std::vector<long>& segments, std::vector<long>& includes) {
  ZC_Begin_Contents_Search(".", "segments, includes");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) {
    if (std::strcmp(type, "segment") == 0) segments.push_back(key);
    else if (std::strcmp(type, "include") == 0) includes.push_back(key);
  }
  ZC_End_Contents_Search();
}

// Direct subsegments and includes of a segment, gathered before anything is changed; false for a
// missing segment or one deeper than a scene walk goes.
bool WalkChildren(long segment, int depth, std::vector<long>& segments, std::vector<long>& includes) {
  // The starting segment has depth 0, so depth 256 is still read and 257 is refused.
  if (depth > kMaxResizeDepth || segment == -1 || !ZC_Show_Existence_By_Key(segment, "self")) return false;
  ZC_Open_Segment_By_Key(segment);
  Children(segments, includes);
  ZC_Close_Segment();
  return true;
}

// A pixel count read back from a scene: a plain non-negative integer, else -1.
int PixelOption(const char* name) {
  char value[4096] = "";
  if (!ZUtility::ShowOneUserOption(name, value, sizeof value)) return -1;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Text without leading digits, a negative number or one above 1000000 gives -1, which Resize
  // takes as no fixed size.
  if (end == value || n < 0 || n > 1000000) return -1;
  return static_cast<int>(n);
}

void DefineLineStyle() {
  static const char kCap[] = {10, 0, 0, -1, 4, 0, 0, 16, 8, 16, -8, 0, 0, 0};
  // The glyph is defined before the line style, which refers to it by name as its start cap.
  ZC_Define_Glyph("ZUtilityAnnotation lcap_def", sizeof kCap, kCap);
  ZC_Define_Line_Style("ZUtilityAnnotation line style", "start cap = ZUtilityAnnotation lcap_def,");
}

}  // namespace

bool ZUtilityAnnotation::IsAnnotation(long key) {
  if (key == -1) return false;
  char name[ZObjectManager::ZObjectTextSize];
  if (ZObjectManager::FindZObjectSegment(key, name) == -1) return false;
  return std::strcmp(name, "Annotation") == 0 || std::strcmp(name, "`Annotation`") == 0;
}

// Stricter than IsAnnotation: the name must match without backquotes, and the type must match as
// well.
bool ZUtilityAnnotation::IsAnnotationOfType(long key, const char* typeText) {
  if (key == -1) return false;
  char name[ZObjectManager::ZObjectTextSize];
  char type[ZObjectManager::ZObjectTextSize];
  if (ZObjectManager::FindZObjectSegment(key, name, type) == -1) return false;
  return std::strcmp(name, "Annotation") == 0 && std::strcmp(type, typeText) == 0;
}

bool ZUtilityAnnotation::IsNote(long key) { return IsAnnotationOfType(key, "ZUtilityAnnotation"); }

long ZUtilityAnnotation::GetKey(long key) {
  if (!IsNote(key)) return -1;
  return ZObjectManager::FindZObjectSegment(key);
}

void ZUtilityAnnotation::SetNote(long key, ZBaseView* view) { SetNote(key, view ? view->GetViewKey() : -1L); }

// Refused keys return before any member changes, so an earlier binding stays in place. The view
// argument has no effect on the binding.
void ZUtilityAnnotation::SetNote(long key, long) {
  if (key == -1) return;
  if (!ZUtility::IsSegmentKey(key)) {
    // An item of the background shape: the note is four levels above its segment.
    key = OwnerOf(key);
    // From the background segment the climb passes mask transform, matrix and conditions and ends
    // at the note, which makes four steps. A missing owner ends it early with -1.
    for (int i = 0; i < 4 && key != -1; ++i) key = OwnerOf(key);
    if (key == -1) return;
  }
  // Only a note is bound: the segment found must be an annotation's own object segment.
  if (!IsAnnotation(key) || ZObjectManager::FindZObjectSegment(key) != key) return;
  // The key must be set before upgradeOldNote, which uses it for the path and the background. The
  // upgrade must in turn run before the line lookup, because it renames the arrow segment to the
  // xarrow searched for here.
  m_NoteKey = key;
  m_TextKey = -1;
  ZC_Open_Segment_By_Key(m_NoteKey);
  upgradeOldNote();
  const long line = FirstItem("conditions/xarrow", "line");
  if (line != -1) {
    // The leader line starts at the target and ends at the note's position; without a line both
    // members keep their values.
    ZC_Show_Line(line, &m_Target.x, &m_Target.y, &m_Target.z, &m_Position.x, &m_Position.y, &m_Position.z);
  }
  m_TextKey = FirstItem("conditions/matrix/text", "text");
  ZC_Close_Segment();
}

// Runs with the note open.
void ZUtilityAnnotation::upgradeOldNote() {
  // The old segment name marks a note that still needs converting. The rename below removes it, so
  // later bindings return here.
  if (!ZC_QShow_Existence("conditions/arrow", "self")) return;
  if (ZC_Show_Existence("heuristics = quick moves")) ZC_UnSet_One_Heuristic("quick moves");
  DefineLineStyle();
  char notePath[4096] = "";
  ZC_Show_Segment(m_NoteKey, notePath);
  const std::string conditions = std::string(notePath) + "/conditions";
  ZC_Rename_Segment((conditions + "/arrow").c_str(), (conditions + "/xarrow").c_str());
  ZImManager* manager = ZImManager::GetCurrentZImManager();
  // This must follow the rename, as opening xarrow earlier would create a new empty segment under
  // that name.
  ZC_Open_Segment("conditions/xarrow");
  manager->SetCallback("draw dc polyline", "ZIMUtility_drawline");
  ZC_Close_Segment();
  ZC_Open_Segment("conditions/matrix/mask transform/background");
  manager->SetCallback("draw dc marker", "ZIMUtility_drawmarker");
  // Replaces the old background geometry with the box shape. It opens the background by key
  // through m_NoteKey, so the segment open here does not matter to it.
  SetBackgroundType(1);
  ZC_Close_Segment();
}

long ZUtilityAnnotation::GetBackgroundSegmentKey() {
  ZC_Open_Segment_By_Key(m_NoteKey);
  // Missing parts of the path are created on opening, so this also serves a note that has no
  // background yet.
  const long key = ZC_Open_Segment("conditions/matrix/mask transform/background");
  ZC_Close_Segment();
  ZC_Close_Segment();
  return key;
}

void ZUtilityAnnotation::SetBackgroundType(long type) {
  ZC_Open_Segment_By_Key(GetBackgroundSegmentKey());
  // The type is kept in the scene as user index 0. A value other than 0, 1 or 2 is stored too, but
  // leaves the background without a shape.
  ZC_Set_User_Index(0, type);
  ZC_Flush_Contents(".", "geometry");
  if (type == 0) {
    const float centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    // The radius is just over the square root of 2, the distance from the centre to a corner of
    // the box used for type 1, so the circle encloses that box.
    ZC_Insert_Circle_By_Radius(centre, 1.42f, normal);
  } else if (type == 1) {
    const float box[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    ZC_Insert_Polygon(4, box);
  } else if (type == 2) {
    float cloud[180 * 3];
    for (int i = 0; i < 180; ++i) {
      const float a = static_cast<float>(i) / 180.0f * 2.0f * 3.1415926535f;
      // The radius swings between 1.25 and 1.45 with ten bumps around the circle. At i = 0 it is
      // 1.45, at i = 9 the cosine term is zero and it is 1.25, and at i = 18 it is 1.45 again.
      const float r = 1.25f + std::fabs(std::cos(5.0f * a)) / 5.0f;
      cloud[i * 3] = r * std::cos(a);
      cloud[i * 3 + 1] = r * std::sin(a);
      cloud[i * 3 + 2] = 0;
    }
    ZC_Insert_Polygon(180, cloud);
    // The outline dips between the bumps, so the polygon is not convex and has to be declared as
    // such.
    ZC_Set_Heuristics("concave polygons");
  }
  ZC_Close_Segment();
}

void ZUtilityAnnotation::Resize(long pathKey, long window) { Resize(1, &pathKey, window); }

// Measures the text in the given window, adjusts the font if the note has a fixed pixel size, then
// scales the background to match. A count of 0 with a null path is valid and means nothing lies
// between the text and the window.
void ZUtilityAnnotation::Resize(int count, const long* path, long window) {
  if (m_NoteKey == -1 || count < 0 || (count > 0 && !path)) return;
  ZC_Open_Segment_By_Key(m_NoteKey);
  const long textSegment = ZC_Open_Segment("conditions/matrix/text");
  ZC_Close_Segment();
  ZC_Close_Segment();
  std::vector<ZC_KEY> keys;
  // The path runs from the innermost segment outwards: text, the caller's keys, then the window.
  // One caller key makes n equal to 3.
  keys.push_back(textSegment);
  keys.insert(keys.end(), path, path + count);
  keys.push_back(window);
  const int n = static_cast<int>(keys.size());

  // The text as stored (16-bit units or UTF-8); a missing text item measures as empty.
  std::vector<unsigned short> text(2, 0);
  const char* encoding = "unicode";
  char textType[64] = "";
  if (m_TextKey != -1) ZC_Show_Key_Type(m_TextKey, textType);
  if (std::strcmp(textType, "text") == 0) {
    int bytes = 0;
    ZC_Show_Text_Length(m_TextKey, &bytes);
    if (bytes < 0) bytes = 0;
    // The two extra units leave room for an odd last byte and a terminating zero: a length of 5
    // gives 4 units, or 8 bytes.
    text.assign(static_cast<size_t>(bytes) / 2 + 2, 0);
    float x, y, z;
    char stored[64] = "";
    ZC_Show_Text_With_Encoding(m_TextKey, &x, &y, &z, stored, text.data());
    if (std::strcmp(stored, "unicode") != 0) encoding = "utf8";
  }
  int width = 0, height = 0;
  {
    char info[256] = "";
    ZC_Show_Device_Info_By_Key(window, "pixels", info);
    // An unreadable size becomes 0 by 0, and the steps below that divide by the width or height
    // are then skipped.
    if (std::sscanf(info, "%d,%d", &width, &height) != 2 || width < 0 || height < 0) width = height = 0;
  }

  // Numbers are read from and written into option strings until the end of the function, so a
  // locale with a decimal comma would break both directions.
  zv_detail::ZLocaleSwitch cLocale;
  ZC_Open_Segment_By_Key(m_NoteKey);
  float size = 0;
  char units[256] = "";
  ZC_Open_Segment_By_Key(textSegment);
  {
    char font[4096] = "";
    ZC_Show_One_Text_Font("size", font);
    // The unit is kept as text so that a changed size can be written back in the same unit. An
    // unreadable size becomes 0, which prevents a font change below.
    if (std::sscanf(font, "%f %255s", &size, units) < 1) size = 0;
  }
  float ex = 0, ey = 0, cx = 0, cy = 0;
  ZC_Compute_Text_Extent_Enc_Path(n, keys.data(), encoding, text.data(), &ex, &ey);
  // The extent of one "X" in the same font is added as a margin around the text.
  ZC_Compute_Text_Extent_By_Path(n, keys.data(), "X", &cx, &cy);
  ZC_Close_Segment();
  ex += cx;
  ey += cy;

  const int xp = PixelOption("xpixels");
  const int yp = PixelOption("ypixels");
  if (xp >= 0 && yp >= 0) {
    // A fixed pixel size describes the whole box, so the margin is taken off again before
    // comparing.
    ex -= cx;
    ey -= cy;
    if (width && height) {
      // Pixel counts become fractions of the window, the form the extents are compared in: 200
      // pixels in a window 800 wide gives 0.25.
      const float fx = static_cast<float>(xp) / width, fy = static_cast<float>(yp) / height;
      // Differences up to 0.01 in both directions are tolerated, so the font is not rewritten for
      // tiny changes.
      if (std::fabs(ex - fx) > 0.01f || std::fabs(ey - fy) > 0.01f) {
        // An empty text has no extent to scale from.
        float resized = 0;
        if (std::fabs(ey - fy) > std::fabs(ex - fx)) {
          if (ex > 0) resized = size * fx / ex;
        } else if (ey > 0) {
          resized = size * fy / ey;
        }
        resized /= 2;
        // The font stays as it was when the text size or the extent used is zero, or when the
        // division overflows.
        if (resized > 0 && std::isfinite(resized)) {
          char font[300];
          std::snprintf(font, sizeof font, "size=%f %s", resized, units);
          ZC_Open_Segment_By_Key(textSegment);
          ZC_Set_Text_Font(font);
          ZC_Close_Segment();
        }
      }
      // The background takes the fixed size whether or not the font was changed.
      ex = fx;
      ey = fy;
    }
  }

  ZC_Open_Segment("conditions/matrix/mask transform/background");
  // The scale from the previous resize is removed first, so that the new one does not build on it.
  ZC_UnSet_Modelling_Matrix();
  // The box shape runs from -1 to 1, so the values worked out here act as half its width and half
  // its height. If a conversion below fails, they stay unconverted.
  float v[3] = {ex, ey, 0};
  float out[3] = {ex, ey, 0};
  if (std::strcmp(units, "oru") == 0) {
    if (ZC_Compute_Coordinates_By_Path(n, keys.data(), "local window", v, "viewpoint", out)) {
      v[0] = out[0];
      v[1] = out[1];
    }
  } else {
    if (ZC_Compute_Coordinates_By_Path(n, keys.data(), "local window", v, "projection", out)) {
      v[0] = out[0];
      v[1] = out[1];
    }
    float fw = 0, fh = 0;
    ZC_PShow_Net_Camera_Field(n, keys.data(), &fw, &fh);
    // Without a window size or a camera field there is no aspect to correct for.
    if (fw > 0 && fh > 0 && width > 0 && height > 0) {
      // Corrects for camera and window having different proportions. With a 4 by 2 field r is 0.5,
      // and in a square window a is 1, so (0.2, 0.1) is halved to (0.1, 0.05) and dividing x by r
      // gives (0.2, 0.05).
      const float r = fh / fw, a = static_cast<float>(height) / width;
      if (r < a) {
        v[0] /= a / r;
        v[1] /= a / r;
      }
      v[0] /= r;
    }
  }
  // Conversion can flip a sign, and a negative factor would mirror the shape. The z factor may be
  // 0 because the shapes lie flat at z = 0.
  ZC_Scale_Object(std::fabs(v[0]), std::fabs(v[1]), 0);
  ZC_Close_Segment();
  char scale[128];
  std::snprintf(scale, sizeof scale, "text scale = (%g, %g)", std::fabs(v[0]), std::fabs(v[1]));
  ZC_Open_Segment_By_Key(textSegment);
  // The same factors are stored on the text segment as a user option, so the text carries the
  // scale of its background.
  ZC_Set_User_Options(scale);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

namespace {

// The note segments below segment and below what it includes, in walk order, each once. Each
// segment is walked once: a segment included many times holds the same notes, and shared includes
// nest (2^depth uses).
struct NoteWalk {
  zv_detail::ZSegmentsSeen segments, notes;
  std::vector<long> found;

  void walk(long segment, int depth) {
    // The segment is marked before its children are read, so a cycle of includes ends when it gets
    // back here.
    if (segment == -1 || !segments.First(segment)) return;
    std::vector<long> subsegments, includes;
    if (!WalkChildren(segment, depth, subsegments, includes)) return;
    for (long sub : subsegments) {
      // The walk stops at an annotation and does not look inside it. Only children are tested, so
      // a note passed as the starting segment is not reported itself.
      if (!ZUtilityAnnotation::IsAnnotation(sub)) {
        walk(sub, depth + 1);
        continue;
      }
      const long note = ZObjectManager::FindZObjectSegment(sub);
      if (notes.First(note)) found.push_back(note);
    }
    for (long include : includes) {
      char path[4096] = "";
      walk(ZC_Show_Include_Segment(include, path), depth + 1);
    }
  }
};

std::vector<long> notesBelow(long segment) {
  NoteWalk notes;
  notes.walk(segment, 0);
  // A member of a local object is not moved implicitly on return, so std::move avoids copying the
  // list.
  return std::move(notes.found);
}

}  // namespace

// The list of notes is complete before the first one is changed, so edits cannot disturb the walk.
void ZUtilityAnnotation::recursive_resize(long segment, int count, const long* path, long window) {
  for (long key : notesBelow(segment)) {
    ZUtilityAnnotation note;
    note.SetNote(key, window);
    if (note.GetKey() == -1) continue;
    ZC_Open_Segment_By_Key(note.GetKey());
    ZC_Open_Segment("conditions/matrix");
    char range[256] = "";
    ZC_PShow_One_Net_Rendering_Opti(0, nullptr, "depth range", range);
    // These defaults are the full range and stay in place if the string is empty or unreadable.
    float nearDepth = 0, farDepth = 1;
    {
      zv_detail::ZLocaleSwitch cLocale;
      std::sscanf(range, "%f,%f", &nearDepth, &farDepth);
    }
    // An unset range is the full one: the note is not drawn on top.
    const bool onTop = !(nearDepth == 0 && farDepth == 1);
    // In both cases the text gets a larger negative value than the matrix segment around it, -8
    // against -2 or -64 against -8, which separates it in depth from the background behind it.
    ZC_Set_Rendering_Options(onTop ? "general displacement = -2" : "general displacement = -8");
    ZC_Open_Segment("text");
    ZC_Set_Rendering_Options(onTop ? "general displacement = -8" : "general displacement = -64");
    ZC_Close_Segment();
    ZC_Close_Segment();
    ZC_Close_Segment();
    // Resize opens the note by key itself, so it runs after the three segments above are closed.
    note.Resize(count, path, window);
  }
}

void ZUtilityAnnotation::recursive_change_font(long segment, int, long*, long, const char* font) {
  for (long key : notesBelow(segment)) {
    ZUtilityAnnotation note;
    // Binding also converts notes in the older layout before their font is changed.
    note.SetNote(key, -1L);
    note.SetTextFont(font);
  }
}

// Segments refer to these callbacks by name, so the strings must match those passed to SetCallback
// in upgradeOldNote.
void ZUtilityAnnotation::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZIMUtility_drawline", reinterpret_cast<void*>(&drawLineCallback), "draw dc polyline");
  m->RegisterOneCallback("ZIMUtility_drawlineclip", reinterpret_cast<void*>(&drawLineCallbackClip),
                         "draw dc polyline");
  m->RegisterOneCallback("ZIMUtility_drawlinedummy", reinterpret_cast<void*>(&ZUtilityAnnotationMeasure::drawLineCallbackDummy),
                         "draw dc polyline");
  m->RegisterOneCallback("ZIMUtility_drawmarker", reinterpret_cast<void*>(&drawMarkerCallback), "draw dc marker");
}

// The data pointer must be the ZBaseView the callback was registered for; null returns false with
// nothing changed.
bool ZUtilityAnnotation::WindowResizeCallback(int, void*, void* data) {
  auto* view = static_cast<ZBaseView*>(data);
  if (!view) return false;
  ZC_Open_Segment_By_Key(view->GetOverwriteKey());
  const long markup = ZC_Open_Segment("markup");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Notes in the model are measured through the include link if the view has one, otherwise
  // through the model key itself.
  const long link = view->GetIncludeLinkKey() != -1 ? view->GetIncludeLinkKey() : view->GetModelKey();
  recursive_resize(view->GetModelKey(), 1, &link, view->GetViewKey());
  // The markup segment lies below the view's own overwrite segment, so its notes need no key
  // between text and window.
  recursive_resize(markup, 0, nullptr, view->GetViewKey());
  view->Update();
  return true;
}
