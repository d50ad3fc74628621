#include "utility/ZUtility.h"

#include "utility/ZUserOptions.h"
#include "zelvar/zc.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const long kSuppTag = ('s' << 24) | ('u' << 16) | ('p' << 8) | 'p';

void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  std::snprintf(out, size_t(size), "%s", text.c_str());
}

class CLocale {
 public:
  CLocale() {
    const char* cur = setlocale(LC_NUMERIC, nullptr);
    m_saved = cur ? cur : "C";
    setlocale(LC_NUMERIC, "C");
  }
  ~CLocale() { setlocale(LC_NUMERIC, m_saved.c_str()); }

 private:
  std::string m_saved;
};

}  // namespace

void ZUtility::GenerateCuboidPoints(const ZPoint* a, const ZPoint* b, ZPoint* out) {
  ZPoint A = a ? *a : ZPoint(-1, -1, -1), B = b ? *b : ZPoint(1, 1, 1);
  const ZPoint pts[8] = {{B.x, B.y, B.z}, {A.x, B.y, B.z}, {A.x, A.y, B.z}, {B.x, A.y, B.z},
                         {B.x, B.y, A.z}, {A.x, B.y, A.z}, {A.x, A.y, A.z}, {B.x, A.y, A.z}};
  for (int i = 0; i < 8; ++i) out[i] = pts[i];
}

long ZUtility::InsertBox(const ZPoint* a, const ZPoint* b) {
  ZPoint pts[8];
  GenerateCuboidPoints(a && b ? a : nullptr, a && b ? b : nullptr, pts);
  static const int faces[30] = {4, 0, 1, 2, 3, 4, 7, 6, 5, 4, 4, 1, 5, 6, 2,
                                4, 4, 0, 3, 7, 4, 3, 2, 6, 7, 4, 4, 5, 1, 0};
  return ZC_Insert_Shell(8, &pts[0].x, 30, faces);
}

long ZUtility::InsertWireframeBox(const ZPoint* min, const ZPoint* max) {
  ZPoint c[8];
  GenerateCuboidPoints(min && max ? min : nullptr, min && max ? max : nullptr, c);
  static const int order[16] = {3, 0, 4, 7, 6, 5, 1, 2, 3, 7, 4, 5, 6, 2, 1, 0};
  ZPoint line[16];
  for (int i = 0; i < 16; ++i) line[i] = c[order[i]];
  return ZC_Insert_Polyline(16, &line[0].x);
}

long ZUtility::InsertRectangle(const char* segment, float x0, float y0, float x1, float y1, float z, bool filled) {
  const float pts[15] = {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z, x0, y0, z};
  if (!filled) return ZC_QInsert_Polyline(segment, 5, pts);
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

void ZUtility::SetScaleIndependentGeomPosition(long key, float x, float y, float z) {
  float m[16];
  ZC_Compute_Translation_Matrix(x, y, z, m);
  ZC_Open_Segment_By_Key(key);
  ZC_Set_Modelling_Matrix(m);
  ZC_Close_Segment();
  char option[256];
  {
    CLocale c;
    std::snprintf(option, sizeof option, "gpos = %f %f %f", x, y, z);
  }
  ZC_Open_Segment_By_Key(GetScaleIndependentGeomSegmentKey(key));
  ZC_Set_User_Options(option);
  ZC_Close_Segment();
}

bool ZUtility::GetScaleIndependentGeomPosition(long key, float& x, float& y, float& z) {
  ZC_Open_Segment_By_Key(GetScaleIndependentGeomSegmentKey(key));
  ZUserOptions holder;
  std::string value = holder.Show_One_User_Option("gpos");
  bool valid = holder.IsValid();
  ZC_Close_Segment();
  if (!valid) return false;
  CLocale c;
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
  ZC_Insert_Image(0, 0, 0, "rgb, local, name = zebra,no down-sample", width, height, rgb.data());
  ZC_Define_Local_Texture("zebratexture", "source = zebra, parameterization source = reflection vector");
}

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
  if (sep != std::string::npos && sep > 0) {
    CopyOut(p.substr(0, sep + 1), directory, directorySize);
    CopyOut(p.substr(sep + 1), name, nameSize);
  } else {
    CopyOut("", directory, directorySize);
    CopyOut(p, name, nameSize);
  }
}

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

void ZUtility::URIdecode(const char* text, char* out, int size, int* count) {
  auto hexValue = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : (ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1); };
  int n = 0;
  for (const char* p = text; p && *p && *p != ' ' && n < size; ++p) {
    if (*p == '+') {
      out[n++] = ' ';
    } else if (*p == '%') {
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
