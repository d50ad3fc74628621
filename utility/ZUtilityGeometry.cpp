/*
 * Builds simple geometry, keeps chosen segments at a constant screen size, moves points between
 * camera planes and handles file names, character widths and texture definitions. The insert
 * helpers write into whichever segment is open, so the caller opens the target first. A
 * constant-size segment is laid out as contents/geom, its position is stored there as the text
 * option gpos, and the draw callback reads that option back and rewrites the matrix of geom. That
 * callback is bound to its name by RegisterCallbacks. Output strings go to caller buffers whose
 * size includes the terminator.
 */
#include "utility/ZUtility.h"

#include "utility/ZUserOptions.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "core/ZBaseView.h"
#include "zelvar/zic.h"
#include "core/ZBaseModel.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF32.h"

#include <dirent.h>
#include <sys/stat.h>
#include "foundation/detail/ZLocaleSwitch.h"
#include "zelvar/zc.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Four character codes packed into one integer, highest byte first: 0x73, 0x75, 0x70, 0x70 give
// 0x73757070. CreateScaleIndependentSegment and ScaleSegment must use the same value to reach the
// same index.
const long kSuppTag = ('s' << 24) | ('u' << 16) | ('p' << 8) | 'p';

// Cuts the text to size - 1 characters and terminates it; a null buffer or a size below 1 is left
// alone. An embedded zero byte ends the copy early, because %s stops there.
void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  std::snprintf(out, size_t(size), "%s", text.c_str());
}

std::string PathOfKey(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

const long kHdsrTag = ('h' << 24) | ('d' << 16) | ('s' << 8) | 'r';

// Keeps the geometry of a scale-independent segment at one size on screen. The view is named on the
// driver by a handle checked against the live views: an address read from the scene is never used.
void ScaleSegment(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  long seg = ZIC_Show_Segment_Key(info);
  // The existence test comes first because the lookup below goes through a create call, which is
  // meant for segments that already have this layout.
  if (ZC_QShow_Existence(std::string(PathOfKey(seg) + "/contents/geom").c_str(), "self") == 0) return;
  long geom = ZUtility::GetScaleIndependentGeomSegmentKey(seg);
  ZC_Open_Segment_By_Key(geom);
  // Turns the index that CreateScaleIndependentSegment set to 1 into 0 once the segment reaches
  // the draw callback.
  ZC_Set_User_Index(kSuppTag, 0);
  ZC_Close_Segment();

  long handle = 0;
  ZBaseView* view = ZIC_Show_User_Index(r, ZBaseView::ViewIndexTag, &handle) ? ZBaseView::FromHandle(handle) : nullptr;
  if (!view) return;

  long path[256];
  // The path starts at seg, above geom, so the matrix written to geom at the previous draw is not
  // part of m and the scaling does not compound from frame to frame.
  int count = ZUtility::CalculateKeyPath(seg, view, path, 256);
  if (count <= 0) return;
  std::vector<ZC_KEY> keys(path, path + count);
  float m[16];
  ZC_PShow_Net_Modelling_Matrix(count, keys.data(), m);
  float l[3];
  // The length of each of the first three matrix rows is the scale the path already applies along
  // that axis; a row (0, 3, 4) gives 5. A zero length becomes 1, since these values are divisors
  // below.
  for (int i = 0; i < 3; ++i) {
    l[i] = std::sqrt(m[i * 4] * m[i * 4] + m[i * 4 + 1] * m[i * 4 + 1] + m[i * 4 + 2] * m[i * 4 + 2]);
    if (l[i] == 0) l[i] = 1;
  }
  char value[4096] = "";
  float g[3] = {0, 0, 0};
  if (ZIC_Show_One_User_Option_By_Key(geom, "gpos", value)) {
    zv_detail::ZLocaleSwitch c;
    // A value with fewer than three numbers falls back to the origin as a whole, so no half-read
    // position is used.
    if (std::sscanf(value, "%f %f %f", &g[0], &g[1], &g[2]) != 3) g[0] = g[1] = g[2] = 0;
  }
  ZC_KEY scene = view->GetSceneKey();
  float pos[3], tgt[3], up[3], w = 1, h = 1;
  char projection[4096] = "";
  ZC_PShow_Net_Camera(1, &scene, pos, tgt, up, &w, &h, projection);
  float d = std::sqrt((tgt[0] - pos[0]) * (tgt[0] - pos[0]) + (tgt[1] - pos[1]) * (tgt[1] - pos[1]) +
                      (tgt[2] - pos[2]) * (tgt[2] - pos[2]));
  float vp[3] = {0, 0, 0};
  ZC_Compute_Coordinates_By_Path(count, keys.data(), "object", g, "viewpoint", vp);
  long hdsr = 0;
  float s;
  // In perspective the factor grows with depth: with d = 10 and w = 4, d / w / 2.5 is 1, so a
  // point at depth 10 gets s = 10 and one at depth 20 gets 20. At the target's depth this equals
  // the parallel result, w * 2.5 = 10. A nonzero index under kHdsrTag overrides both with 1.
  if (ZIC_Show_User_Index(r, kHdsrTag, &hdsr) && hdsr != 0)
    s = 1;
  else if (projection[0] == 'p' && d > 0 && w > 0)
    s = vp[2] / (d / w / 2.5f);
  else
    s = w * 2.5f;
  float scale[16], move[16], out[16];
  // Dividing by l cancels the scale inherited along the path, leaving s as the net size on each
  // axis.
  ZC_Compute_Scale_Matrix(s / l[0], s / l[1], s / l[2], scale);
  ZC_Compute_Translation_Matrix(g[0], g[1], g[2], move);
  ZC_Compute_Matrix_Product(scale, move, out);
  ZC_Open_Segment_By_Key(geom);
  ZC_Set_Modelling_Matrix(out);
  ZC_Close_Segment();
  // Drawing comes last, after geom is closed again, so that it uses the matrix just set.
  ZIC_Draw_Segment(r, info);
}

void ActivityChange(long, int, int) {}

}  // namespace

// The casts hide the routines' signatures from the compiler, so a change to the parameters of
// ScaleSegment or ActivityChange must be matched by hand to what the graphics system passes for
// that callback.
void ZUtility::RegisterCallbacks() {
  ZC_Define_Callback_Name_For_Point("ZUtility_scale_segment", reinterpret_cast<ZC_Void_Routine>(&ScaleSegment),
                                    "draw segment");
  ZC_Define_Callback_Name("ZUtility_activity_change", reinterpret_cast<ZC_Void_Routine>(&ActivityChange));
}

// Writes the keys from the given one upward and returns how many there are. Meeting the model key
// appends the scene key, which joins the model's own tree to the view; meeting the view key or a
// segment without owner ends the path as it stands. For a segment in a group directly under the
// model the result is segment, group, model, scene, count 4. Bad arguments, or a path that does
// not fit in capacity, give 0.
int ZUtility::CalculateKeyPath(long key, ZBaseView* view, long* path, int capacity) {
  if (!view || !path || capacity <= 0) return 0;
  path[0] = key;
  char type[4096];
  for (int i = 1; i < capacity; ++i) {
    if (key == view->GetModelKey()) {
      path[i] = view->GetSceneKey();
      return i + 1;
    }
    if (key == view->GetViewKey()) return i;
    type[0] = '\0';
    ZC_Show_Key_Type(key, type);
    if (std::strcmp(type, "segment") == 0) {
      ZC_KEY owner = -1;
      ZC_Show_Owner_Original_Key(key, &owner);
      if (owner == -1) return i;
      key = owner;
      path[i] = key;
    } else {
      path[i] = view->GetSceneKey();
      return i + 1;
    }
  }
  return 0;
}

// Corners 0 to 3 go round the face at b's z and 4 to 7 repeat them at a's z, so corner i + 4 lies
// opposite corner i along z. The index tables of InsertBox and InsertWireframeBox depend on this
// order. A null a stands for (-1, -1, -1) and a null b for (1, 1, 1).
void ZUtility::GenerateCuboidPoints(const ZPoint* a, const ZPoint* b, ZPoint* out) {
  ZPoint A = a ? *a : ZPoint(-1, -1, -1), B = b ? *b : ZPoint(1, 1, 1);
  const ZPoint pts[8] = {{B.x, B.y, B.z}, {A.x, B.y, B.z}, {A.x, A.y, B.z}, {B.x, A.y, B.z},
                         {B.x, B.y, A.z}, {A.x, B.y, A.z}, {A.x, A.y, A.z}, {B.x, A.y, A.z}};
  for (int i = 0; i < 8; ++i) out[i] = pts[i];
}

long ZUtility::InsertBox(const ZPoint* a, const ZPoint* b) {
  ZPoint pts[8];
  // One missing corner discards the other too, so the result is the default cube of side 2 and not
  // a box stretched from a given corner to a default one.
  GenerateCuboidPoints(a && b ? a : nullptr, a && b ? b : nullptr, pts);
  // Each face is a corner count followed by its corner indices, so six faces of four corners take
  // 6 * 5 = 30 entries.
  static const int faces[30] = {4, 0, 1, 2, 3, 4, 7, 6, 5, 4, 4, 1, 5, 6, 2,
                                4, 4, 0, 3, 7, 4, 3, 2, 6, 7, 4, 4, 5, 1, 0};
  return ZC_Insert_Shell(8, &pts[0].x, 30, faces);
}

long ZUtility::InsertWireframeBox(const ZPoint* min, const ZPoint* max) {
  ZPoint c[8];
  GenerateCuboidPoints(min && max ? min : nullptr, min && max ? max : nullptr, c);
  // One unbroken line through all twelve edges. It needs 15 strokes, so three edges are drawn
  // twice: 7-4, 5-6 and 2-1.
  static const int order[16] = {3, 0, 4, 7, 6, 5, 1, 2, 3, 7, 4, 5, 6, 2, 1, 0};
  ZPoint line[16];
  for (int i = 0; i < 16; ++i) line[i] = c[order[i]];
  return ZC_Insert_Polyline(16, &line[0].x);
}

long ZUtility::InsertRectangle(const char* segment, float x0, float y0, float x1, float y1, float z, bool filled) {
  const float pts[15] = {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z, x0, y0, z};
  if (!filled) return ZC_QInsert_Polyline(segment, 5, pts);
  // The fifth point repeats the first to close the polyline; the face uses the first four and
  // closes by itself.
  static const int face[5] = {4, 0, 1, 2, 3};
  long key = ZC_QInsert_Shell(segment, 4, pts, 5, face);
  ZC_Open_Geometry(key);
  for (int i = 0; i < 4; ++i) {
    ZC_Open_Vertex(i);
    ZC_Set_Visibility("off");
    ZC_Close_Vertex();
  }
  ZC_Close_Geometry();
  return key;
}

// Returns the outer segment's key, while geometry meant to keep its size belongs in contents/geom.
// Those two names are also spelled out in ScaleSegment and GetScaleIndependentGeomSegmentKey and
// must change together. The three closes pair with the three opens, restoring the segment that was
// open before.
long ZUtility::CreateScaleIndependentSegment(const char* segment, bool mask) {
  long key = ZC_Open_Segment(segment);
  ZC_Open_Segment("contents");
  if (mask) ZC_Set_Rendering_Options("mask transform = (camera = scale, perspective, model = scale)");
  ZC_Open_Segment("geom");
  ZC_Set_User_Index(kSuppTag, 1);
  float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ZC_Set_Modelling_Matrix(id);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  return key;
}

long ZUtility::GetScaleIndependentGeomSegmentKey(long key) {
  ZC_Open_Segment_By_Key(key);
  long geom = ZC_Create_Segment("contents/geom");
  ZC_Close_Segment();
  return geom;
}

// The position is kept twice: as the translation of the outer segment and as text in the gpos
// option of geom, which ScaleSegment needs for its own matrix. Setting one without the other would
// let them drift apart. The point (1, 2, 3) is stored as "1.000000 2.000000 3.000000".
void ZUtility::SetScaleIndependentGeomPosition(long key, float x, float y, float z) {
  float m[16];
  ZC_Compute_Translation_Matrix(x, y, z, m);
  ZC_Open_Segment_By_Key(key);
  ZC_Set_Modelling_Matrix(m);
  ZC_Close_Segment();
  char option[256];
  {
    // The number format must not follow the host's locale: a decimal comma would stop the later
    // sscanf after the first whole number.
    zv_detail::ZLocaleSwitch c;
    std::snprintf(option, sizeof option, "gpos = %f %f %f", x, y, z);
  }
  ZC_Open_Segment_By_Key(GetScaleIndependentGeomSegmentKey(key));
  ZC_Set_User_Options(option);
  ZC_Close_Segment();
}

bool ZUtility::GetScaleIndependentGeomPosition(long key, float& x, float& y, float& z) {
  ZC_Open_Segment_By_Key(GetScaleIndependentGeomSegmentKey(key));
  ZUserOptions holder;
  // The option is read from the open segment, so both the read and the validity test come before
  // the close.
  std::string value = holder.Show_One_User_Option("gpos");
  bool valid = holder.IsValid();
  ZC_Close_Segment();
  if (!valid) return false;
  zv_detail::ZLocaleSwitch c;
  return std::sscanf(value.c_str(), "%f %f %f", &x, &y, &z) == 3;
}

void ZUtility::CreateZebraStripeTexture(int width, int height, int stripe, bool vertical, ZPixelRGB one,
                                        ZPixelRGB two) {
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3, 0);
  // The counter runs across the stripes: along x for vertical stripes, along y for horizontal.
  int across = vertical ? width : height;
  std::vector<char> isTwo(static_cast<size_t>(across));
  bool useTwo = true;
  int c = 0;
  for (int i = 0; i < across; ++i) {
    // The test runs before the count, so a band is stripe + 1 pixels wide: with stripe = 2 the
    // colour changes at pixels 3 and 6. The first band has the second colour, as useTwo starts
    // true.
    if (c > stripe) {
      useTwo = !useTwo;
      c = 1;
    } else {
      ++c;
    }
    isTwo[size_t(i)] = useTwo;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const ZPixelRGB& p = isTwo[size_t(vertical ? x : y)] ? two : one;
      unsigned char* px = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      px[0] = p.r();
      px[1] = p.g();
      px[2] = p.b();
    }
  ZC_Set_Visibility("images = off");
  // The image serves as the source of the texture, with image visibility turned off above. Its
  // name here must match the source named in the texture definition below.
  ZC_Insert_Image(0, 0, 0, "rgb, local, name = zebra,no down-sample", width, height, rgb.data());
  ZC_Define_Local_Texture("zebratexture", "source = zebra, parameterization source = reflection vector");
}

// "part.STP" gives "stp" and returns 3. A name without a dot is returned whole in lower case. The
// length is measured in the buffer, so it counts what was kept after truncation.
int ZUtility::FindFileNameExtension(const char* name, char* out, int size) {
  std::string n = name ? name : "";
  size_t dot = n.rfind('.');
  std::string ext = dot == std::string::npos ? n : n.substr(dot + 1);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  CopyOut(ext, out, size);
  return out && size > 0 ? int(std::strlen(out)) : 0;
}

void ZUtility::FindFileNameAndDirectory(const char* path, char* directory, int directorySize, char* name,
                                        int nameSize) {
  std::string p = path ? path : "";
  size_t sep = p.find_last_of("/\\");
  // The directory keeps its trailing separator: "a/b.txt" splits into "a/" and "b.txt". With no
  // separator, or just one at the very start, the directory is empty and the name is the whole
  // path.
  if (sep != std::string::npos && sep > 0) {
    CopyOut(p.substr(0, sep + 1), directory, directorySize);
    CopyOut(p.substr(sep + 1), name, nameSize);
  } else {
    CopyOut("", directory, directorySize);
    CopyOut(p, name, nameSize);
  }
}

// Form-style encoding: a space becomes a plus sign, letters, digits and _-*.@ stay, and other
// bytes turn into a percent sign with two hex digits, so "a b/" becomes "a+b%2F". The test for a
// nonzero byte matters because strchr also finds the terminator, which would let a zero byte
// through unescaped.
void ZUtility::URIencode(const char* bytes, int length, char* out, int size) {
  std::string text;
  static const char hex[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == ' ')
      text += '+';
    else if (std::isalnum(b) || (b && std::strchr("_-*.@", b)))
      text += char(b);
    else {
      text += '%';
      text += hex[b >> 4];
      text += hex[b & 15];
    }
  }
  CopyOut(text, out, size);
}

// The output is not terminated, since decoded data may itself contain zero bytes; count is how the
// caller learns its length. Decoding ends at a space, at a full buffer or at a malformed escape,
// keeping what came before. Hex digits above 9 are accepted in upper case, the form URIencode
// writes.
void ZUtility::URIdecode(const char* text, char* out, int size, int* count) {
  auto hexValue = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : (ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1); };
  int n = 0;
  for (const char* p = text; p && *p && *p != ' ' && n < size; ++p) {
    if (*p == '+') {
      out[n++] = ' ';
    } else if (*p == '%') {
      // The second digit is looked at after the first proved valid, so a text ending in a percent
      // sign is not read past its terminator. For "%2F" the byte is 2 * 16 + 15 = 47.
      int hi = p[1] ? hexValue(p[1]) : -1;
      int lo = hi >= 0 && p[2] ? hexValue(p[2]) : -1;
      if (hi < 0 || lo < 0) break;
      out[n++] = char(hi * 16 + lo);
      p += 2;
    } else {
      out[n++] = *p;
    }
  }
  if (count) *count = n;
}

bool ZUtility::CreateAxisCircle(ZPoint centre, float radius, int axis, bool viewpoint) {
  // Three points a third of a turn apart are enough to fix the circle. An axis outside 0 to 2
  // makes the generator fail, and nothing is inserted.
  ZPoint p[3];
  if (!ZUtilityGeometryCreation::GeneratePointsOnCircle(p, centre, radius, axis, 3, viewpoint)) return false;
  ZC_Insert_Circle(&p[0].x, &p[1].x, &p[2].x);
  return true;
}

// Builds an arrow along y with its apex at the origin: the cone widens to radius T at height O,
// and the stem runs from there to L + O, narrowing from R to R - K. Fewer than three sides insert
// nothing. The stem's far end is capped; the cone has side faces alone.
void ZUtility::InsertArrow(float L, float O, float R, float T, const char* label, const char* stemColor,
                           const char* tipColor, int n, float K, bool flip) {
  if (n < 3) return;
  std::vector<ZPoint> stem(size_t(2 * n));
  ZUtilityGeometryCreation::GeneratePointsOnCircle(stem.data(), ZPoint(0, L + O, 0), R - K, 1, n, false);
  ZUtilityGeometryCreation::GeneratePointsOnCircle(stem.data() + n, ZPoint(0, O, 0), R, 1, n, false);
  std::vector<int> sf;
  for (int i = 0; i < n; ++i) {
    int next = (i + 1) % n;
    // Points 0 to n - 1 are the far ring and n to 2n - 1 the ring at the cone. The modulo joins
    // the last side to the first: with n = 4 and i = 3 the face is 3, 7, 4, 0.
    sf.insert(sf.end(), {4, i, n + i, n + next, next});
  }
  sf.push_back(n);
  for (int i = 0; i < n; ++i) sf.push_back(i);
  std::vector<ZPoint> tip(size_t(n + 1));
  ZUtilityGeometryCreation::GeneratePointsOnCircle(tip.data(), ZPoint(0, O, 0), T, 1, n, false);
  tip[size_t(n)] = ZPoint(0, 0, 0);
  std::vector<int> tf;
  for (int i = 0; i < n; ++i) tf.insert(tf.end(), {3, i, (i + 1) % n, n});

  ZC_Open_Segment("inner");
  // The half turn reverses the arrow and the shift by its full length brings the tail to the
  // origin, so a height y ends up at L + O - y.
  if (flip) {
    ZC_Rotate_Object(180, 0, 0);
    ZC_Translate_Object(0, L + O, 0);
  }
  auto insert = [](const char* color, const std::vector<ZPoint>& pts, const std::vector<int>& faces) {
    if (color) {
      // An unnamed child holds the colour, so the stem's colour does not reach the tip or anything
      // else in the segment.
      ZC_Open_Segment("");
      ZC_Set_Color(color);
    }
    ZC_Insert_Shell(int(pts.size()), &pts[0].x, int(faces.size()), faces.data());
    if (color) ZC_Close_Segment();
  };
  insert(stemColor, stem, sf);
  insert(tipColor, tip, tf);
  ZC_Close_Segment();
  // The label is added after the inner segment is closed, so a flip neither turns nor moves it.
  if (label) {
    ZC_Set_Text_Font("name=stroked,size=12px");
    ZC_Insert_Text(0, L + O + 0.1f, 0, label);
    ZC_Set_Color("text = white");
  }
}

ZPoint ZUtility::GetCentroid(long key) {
  // The box centre comes back in the segment's own coordinates, so the conversion must run with
  // that same segment open. Passing &c.x hands over three floats and relies on x, y and z lying
  // next to each other.
  ZPoint c = GetTransformedCentroid(key, nullptr), w;
  ZC_Open_Segment_By_Key(key);
  ZC_Compute_Coordinates(".", "object", &c.x, "world", &w.x);
  ZC_Close_Segment();
  return w;
}

// The centre is the midpoint of the bounding box, not a centre of mass: corners (0, 0, 0) and (4,
// 2, 2) give (2, 1, 1). The matrix keeps its translation in elements 12 to 14, and there is no
// division by a fourth coordinate, so m must be affine.
ZPoint ZUtility::GetTransformedCentroid(long key, const float* m) {
  ZPoint mn, mx;
  ZC_Open_Segment_By_Key(key);
  ZC_Compute_Circumcuboid(".", &mn.x, &mx.x);
  ZC_Close_Segment();
  ZPoint c = (mn + mx) * 0.5f;
  if (m)
    c = ZPoint(c.x * m[0] + c.y * m[4] + c.z * m[8] + m[12], c.x * m[1] + c.y * m[5] + c.z * m[9] + m[13],
               c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14]);
  return c;
}

// Whether %p prints a leading 0x depends on the C library. One pointer is printed as a probe, and
// the result is the prefix to put in front so that the text has it exactly once.
const char* ZUtility::extra_pointer_format() {
  char probe[64];
  std::snprintf(probe, sizeof probe, "%p", static_cast<void*>(probe));
  return (probe[0] == '0' && (probe[1] == 'x' || probe[1] == 'X')) ? "" : "0x";
}

int ZUtility::ustrlen(const unsigned short* text) {
  int n = 0;
  while (text && text[n]) ++n;
  return n;
}

// The caller owns the array and must release it with delete[]. Bytes from 0x80 up are
// sign-extended, so 0xE9 becomes 0xFFE9; unicode_to_ascii keeps the low byte and so restores the
// original.
unsigned short* ZUtility::uconvert(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  unsigned short* out = new unsigned short[n + 1];
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(text[i])));
  out[n] = 0;
  return out;
}

void ZUtility::ascii_to_unicode(const char* text, unsigned short* out, int size) {
  if (!out || size <= 0) return;
  int i = 0;
  for (; text && text[i] && i < size - 1; ++i)
    out[i] = static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(text[i])));
  out[i] = 0;
}

// Keeps the low byte of each unit, so a character outside the byte range changes: 0x0141 comes out
// as 0x41, the letter A.
void ZUtility::unicode_to_ascii(const unsigned short* text, char* out, int size) {
  if (!out || size <= 0) return;
  int i = 0;
  for (; text && text[i] && i < size - 1; ++i) out[i] = static_cast<char>(text[i] & 0xff);
  out[i] = 0;
}

int ZUtility::FindFileNameExtension(const wchar_t* name, wchar_t* out, int size) {
  std::wstring n = name ? name : L"";
  size_t dot = n.rfind(L'.');
  std::wstring ext = n;
  if (dot != std::wstring::npos) {
    ext = n.substr(dot + 1);
    // ASCII letters only, whatever the host's locale: extensions name handlers.
    for (wchar_t& ch : ext) ch = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), zv_detail::c_locale()));
  }
  if (!out || size == 0) return 0;
  // A negative size means the caller vouches for enough room, and the whole extension is copied.
  // The 16-bit overload relies on this.
  size_t limit = size < 0 ? ext.size() : std::min(ext.size(), size_t(size) - 1);
  std::copy(ext.begin(), ext.begin() + long(limit), out);
  out[limit] = L'\0';
  return int(limit);
}

int ZUtility::FindFileNameExtension(const unsigned short* name, unsigned short* out, int size) {
  Z_UTF32 wide(name);
  const wchar_t* text = reinterpret_cast<const wchar_t*>(wide.text());
  // An extension is never longer than its name, so a buffer of the name's length plus a terminator
  // allows the unlimited copy below. The limit for out is then taken from the converted text, as a
  // character may need two 16-bit units.
  std::vector<wchar_t> ext(static_cast<size_t>(wide.length()) + 1, L'\0');
  FindFileNameExtension(text ? text : L"", ext.data(), -1);
  if (!out || size == 0) return 0;
  const Z_UTF16 units(ext.data());
  int limit = units.length();
  if (size > 0 && limit > size - 1) {
    limit = size - 1;
    // A high surrogate without its low half would be a broken character.
    if (limit > 0 && units.text()[limit - 1] >= 0xD800 && units.text()[limit - 1] <= 0xDBFF) --limit;
  }
  std::copy(units.text(), units.text() + limit, out);
  out[limit] = 0;
  return limit;
}

int ZUtility::FindUnicodeFileNameExtension(const unsigned short* name, char* out, int size) {
  int len = ustrlen(name), dot = -1;
  for (int i = 0; i < len; ++i)
    if (name[i] == '.') dot = i;
  std::string ext;
  // With no dot found, dot is still -1 and the copy starts at 0, returning the whole name. Each
  // unit is cut to its low byte before lowering.
  for (int i = dot + 1; i < len; ++i)
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i] & 0xff)));
  CopyOut(ext, out, size);
  return out && size > 0 ? int(std::strlen(out)) : 0;
}

// Outputs for items that do not occur in the definition are left untouched, so the caller sets its
// defaults beforehand. Null outputs are skipped, and the text buffers share the one size. "source
// = zebra, down sample" sets source to "zebra" and downSample to true.
void ZUtility::DecipherTextureString(const char* def, char* source, bool* downSample, bool* downSampleGiven,
                                     char* paramSource, char* interpolation, char* decimation, char* layout,
                                     char* tiling, bool* valueScaleGiven, bool*, float* scaleMin,
                                     float* scaleMax, char* modulation, int size) {
  if (!def) return;
  // Items "name = value" or a bare word, separated by ",".
  std::vector<std::pair<std::string, std::string>> items;
  const char* p = def;
  while (*p) {
    while (*p && (*p <= ' ' || *p > '~')) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != '=' && *p != ',') ++p;
    std::string name(start, size_t(p - start));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string value;
    // These words carry their meaning without a value, so anything after an equals sign is skipped
    // up to the next comma.
    bool bare = name == "down sample" || name == "no down sample" || name == "modulate" || name == "decal";
    if (*p == '=' && !bare) {
      const char* v = ++p;
      while (*p && *p != ',') ++p;
      value.assign(v, size_t(p - v));
      size_t b = value.find_first_not_of(' ');
      value = b == std::string::npos ? std::string() : value.substr(b);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    } else {
      while (*p && *p != ',') ++p;
    }
    if (*p == ',') ++p;
    items.emplace_back(name, value);
  }
  bool modulate = false, decal = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& n = items[i].first;
    const std::string& v = items[i].second;
    if (n == "down sample" || n == "no down sample" || n == "down-sampling") {
      bool on = n == "down-sampling" ? v == "on" : n == "down sample";
      if (downSample) *downSample = on;
      if (downSampleGiven) *downSampleGiven = true;
    } else if (n == "modulate") {
      modulate = true;
    } else if (n == "decal") {
      decal = true;
    } else if (n == "parameterization source") {
      CopyOut(v, paramSource, size);
    } else if (n == "interpolation filter") {
      CopyOut(v, interpolation, size);
    } else if (n == "decimation filter") {
      CopyOut(v, decimation, size);
    } else if (n == "layout") {
      CopyOut(v, layout, size);
    } else if (n == "tiling") {
      CopyOut(v, tiling, size);
    } else if (n == "source") {
      CopyOut(v, source, size);
    } else if (n == "value scale") {
      // The comma inside the pair has already split it: "value scale = (0, 10)" arrives as the
      // value "(0" and a next item named "10)". Joining them gives "(0,10)", from which 0 and 10
      // are read, and the extra increment keeps the second half from being handled as an item.
      std::string joined = v;
      if (i + 1 < items.size()) {
        joined += "," + items[i + 1].first;
        ++i;
      }
      float numbers[2] = {0, 0};
      int found = 0;
      zv_detail::ZLocaleSwitch c;
      for (size_t k = 0; k < joined.size() && found < 2; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(joined[k]))) continue;
        size_t e = joined.find_first_of(",)", k);
        numbers[found++] = static_cast<float>(std::atof(joined.substr(k, e - k).c_str()));
        k = e == std::string::npos ? joined.size() : e;
      }
      if (scaleMin) *scaleMin = numbers[0];
      if (scaleMax) *scaleMax = numbers[1];
      if (valueScaleGiven) *valueScaleGiven = true;
    }
    // Rewritten as items come in, so the two words combine in either order.
    if (modulate || decal)
      CopyOut(modulate && decal ? "decal + modulate" : (decal ? "decal" : "modulate"), modulation, size);
  }
}

void ZUtility::CalculateCornerImagePosition(ZBaseView* view, int width, int height, ZWindowCorner corner, float* x,
                                            float* y) {
  int hw = width / 2, hh = height / 2;
  ZC_Open_Segment_By_Key(view->GetViewKey());
  ZPoint px;
  if (corner == ZWindowCornerLowerRight || corner == ZWindowCornerUpperRight) {
    // The corner is converted to pixels and moved inward by half the image, giving the image's
    // centre. If the lower right corner is pixel (800, 600), a 100 by 50 image is centred at (750,
    // 575); for the upper right it is (750, 25), as pixel rows count downward from the top.
    const bool lower = corner == ZWindowCornerLowerRight;
    ZPoint win(1, lower ? -1.0f : 1.0f, 0);
    ZC_Compute_Coordinates(".", "local window", &win.x, "local pixels", &px.x);
    px.x -= float(hw);
    px.y = lower ? px.y - float(hh) : float(hh);
  }
  ZPoint out;
  ZC_Compute_Coordinates(".", "local pixels", &px.x, "local window", &out.x);
  ZC_Close_Segment();
  if (x) *x = out.x;
  if (y) *y = out.y;
}

namespace {

// AdjustPositionToPlane from the net camera alone, for the plain projections: projection depth is
// linear in the distance along the line of sight, so a constant depth is a plane across it. The
// wheel zoom calls this twice per step, and each trip through the graphics system's coordinate
// spaces costs more than the pick. False (point untouched) where only the graphics system knows.
bool adjustByCamera(long scene, ZPoint& point, const ZPoint& reference) {
  ZPoint P, T, U;
  float w = 0, h = 0;
  char projection[4096] = "";
  ZC_KEY key = scene;
  ZC_PShow_Net_Camera(1, &key, &P.x, &T.x, &U.x, &w, &h, projection);
  // The projection may be reported by its full name or its initial. Other kinds, whose line of
  // sight this arithmetic does not cover, go back to the caller's general route.
  const bool perspective = !std::strcmp(projection, "perspective") || !std::strcmp(projection, "p");
  const bool parallel = !std::strcmp(projection, "orthographic") || !std::strcmp(projection, "o") ||
                        !std::strcmp(projection, "stretched") || !std::strcmp(projection, "s");
  if (!perspective && !parallel) return false;
  const double fx = double(T.x) - P.x, fy = double(T.y) - P.y, fz = double(T.z) - P.z;
  const double d = std::sqrt(fx * fx + fy * fy + fz * fz);
  if (!(d > 0) || !std::isfinite(d)) return false;
  const double F[3] = {fx / d, fy / d, fz / d};
  const double eye[3] = {P.x, P.y, P.z};
  const double at[3] = {point.x, point.y, point.z};
  const double ref[3] = {reference.x, reference.y, reference.z};
  // Signed depths of the point and the reference, measured from the eye along the unit line of
  // sight.
  double vq = 0, vr = 0;
  for (int i = 0; i < 3; ++i) {
    vq += (at[i] - eye[i]) * F[i];
    vr += (ref[i] - eye[i]) * F[i];
  }
  double out[3];
  if (perspective) {
    // Along the line of sight through the point: the part across the view scales with the depth.
    // Depths at or behind the eye count as just in front of it, as in the graphics system.
    const double along = vq, nearest = 1e-6 * d;
    if (vq < nearest) vq = nearest;
    if (vr < nearest) vr = nearest;
    // With the eye at the origin looking along +z, the point (1, 0, 2) and a reference at depth 4,
    // the sideways part doubles and the result is (2, 0, 4). The point keeps its place on screen.
    for (int i = 0; i < 3; ++i) out[i] = eye[i] + (at[i] - eye[i] - F[i] * along) * (vr / vq) + F[i] * vr;
  } else {
    // Parallel lines of sight need just a shift along the view: the same point becomes (1, 0, 4).
    for (int i = 0; i < 3; ++i) out[i] = at[i] + F[i] * (vr - vq);
  }
  // The caller's point is written after the last check, so a refusal leaves the original for the
  // fallback.
  if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) return false;
  point = ZPoint(float(out[0]), float(out[1]), float(out[2]));
  return true;
}

}  // namespace

void ZUtility::AdjustPositionToPlane(ZBaseView* view, ZPoint& point, const ZPoint& reference) {
  if (adjustByCamera(view->GetSceneKey(), point, reference)) return;
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZPoint p, r;
  ZC_Compute_Coordinates(".", "world", &point.x, "projection", &p.x);
  ZC_Compute_Coordinates(".", "world", &reference.x, "projection", &r.x);
  // Replacing the depth alone keeps the point's place on screen while moving it to the reference's
  // plane.
  p.z = r.z;
  ZC_Compute_Coordinates(".", "projection", &p.x, "world", &point.x);
  ZC_Close_Segment();
}

// Sweeps a ring of radius R, centred at distance B from the z axis, round that axis in m
// positions, and sets a cone on the last one. With m = 3 and a step of 30 the rings stand at 0, 30
// and 60 and the cone at 60. With m = 1 there is a cone and no stem.
void ZUtility::InsertRotatedArrow(float, float H, float R, float T, float B, int m, float step,
                                  const char* stemColor, const char* tipColor, int n, float, bool) {
  if (n < 3 || m < 1) return;
  std::vector<ZPoint> base(static_cast<size_t>(n)), stem(static_cast<size_t>(m) * size_t(n));
  ZUtilityGeometryCreation::GeneratePointsOnCircle(base.data(), ZPoint(B, 0, 0), R, 1, n, false);
  float rot[16];
  for (int k = 0; k < m; ++k) {
    ZC_Compute_Rotation_Matrix(0, 0, float(k) * step, rot);
    for (int i = 0; i < n; ++i) {
      const ZPoint& p = base[size_t(i)];
      stem[size_t(k * n + i)] = ZPoint(p.x * rot[0] + p.y * rot[4] + p.z * rot[8] + rot[12],
                                       p.x * rot[1] + p.y * rot[5] + p.z * rot[9] + rot[13],
                                       p.x * rot[2] + p.y * rot[6] + p.z * rot[10] + rot[14]);
    }
  }
  std::vector<int> sf;
  for (int k = 0; k + 1 < m; ++k)
    for (int i = 0; i < n; ++i) {
      int next = (i + 1) % n;
      // Ring k starts at index k * n, so each face joins two neighbouring points of one ring to
      // the same two of the next.
      sf.insert(sf.end(), {4, k * n + i, k * n + next, (k + 1) * n + next, (k + 1) * n + i});
    }
  std::vector<ZPoint> tip(size_t(n + 1));
  ZUtilityGeometryCreation::GeneratePointsOnCircle(tip.data(), ZPoint(B, 0, 0), T, 1, n, false);
  tip[size_t(n)] = ZPoint(B, H, 0);
  ZC_Compute_Rotation_Matrix(0, 0, float(m - 1) * step, rot);
  for (ZPoint& p : tip)
    p = ZPoint(p.x * rot[0] + p.y * rot[4] + p.z * rot[8], p.x * rot[1] + p.y * rot[5] + p.z * rot[9],
               p.x * rot[2] + p.y * rot[6] + p.z * rot[10]);
  std::vector<int> tf;
  for (int i = 0; i < n; ++i) tf.insert(tf.end(), {3, i, (i + 1) % n, n});
  // The stem's colour is set on the open segment itself and stays there; the tip has its own child
  // segment, where its colour can differ.
  if (stemColor) ZC_Set_Color(stemColor);
  if (!sf.empty()) ZC_Insert_Shell(int(stem.size()), &stem[0].x, int(sf.size()), sf.data());
  ZC_Open_Segment("tip");
  if (tipColor) ZC_Set_Color(tipColor);
  ZC_Insert_Shell(int(tip.size()), &tip[0].x, int(tf.size()), tf.data());
  ZC_Close_Segment();
}

void ZUtility::BatchRead(ZBaseModel* model, const char* directory, const char* extension) {
  if (!model || !directory || !extension) return;
  // "stp" and ".stp" mean the same here. The later comparison is case-sensitive.
  std::string ext = extension[0] == '.' ? extension : std::string(".") + extension;
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  // Skipping names that start with a dot leaves out hidden entries and also "." and "..", which
  // would make the recursion endless. The names are collected and the directory closed before any
  // file is read or subdirectory entered, so nested levels do not hold directory handles open.
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  for (const std::string& name : names) {
    std::string full = dir + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      BatchRead(model, full.c_str(), extension);
    } else if (name.size() >= ext.size()) {
      // The extension within the last four characters of the name.
      size_t from = name.size() > 4 ? name.size() - 4 : 0;
      if (name.find(ext, from) != std::string::npos) model->Read(full.c_str(), nullptr, true);
    }
  }
}
