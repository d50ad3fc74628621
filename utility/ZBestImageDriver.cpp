// The best offscreen image driver, view snapshots through it, and in-memory compression.
#include "utility/ZBestImageDriver.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZViewWindowLook.h"
#include "zelvar/zc.h"

namespace {

// Matches parts of the name, so "opengl2" and "dx9" both pass.
bool hardwareType(const char* type) {
  return std::strstr(type, "opengl") || std::strstr(type, "dx") || std::strstr(type, "image");
}

bool driverExists(const std::string& path) { return ZC_QShow_Existence(path.c_str(), "self") > 0; }

void* keyAsPointer(long key) { return reinterpret_cast<void*>(static_cast<intptr_t>(key)); }

std::string netRenderingOption(long key, const char* name) {
  char value[4096] = "";
  ZC_PShow_One_Net_Rendering_Opti(1, &key, name, value);
  return value;
}

bool hiddenLineMode(ZBaseView* view) { return view->GetRenderMode() == 4 || view->GetRenderMode() == 6; }

// Work in place goes through a scratch buffer of the room's size, copied back only on success.
bool zlibOneShot(int inLength, const unsigned char* in, int& length, unsigned char* out, bool compress) {
  // The length comes in as the room in out and goes back as the bytes produced. Clearing it first
  // makes every failure report 0.
  const int room = length;
  length = 0;
  if (!in || !out || inLength < 0 || room < 0) return false;
  std::vector<unsigned char> scratch;
  unsigned char* target = out;
  if (out == in) {
    // At least one byte, because zlib refuses a null output pointer even when there is no room to
    // fill.
    scratch.resize(static_cast<size_t>(room > 0 ? room : 1));
    target = scratch.data();
  }
  z_stream stream;
  // Zeroed allocator fields make zlib use its own default memory functions.
  std::memset(&stream, 0, sizeof stream);
  const int init = compress ? deflateInit(&stream, Z_DEFAULT_COMPRESSION) : inflateInit(&stream);
  if (init != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inLength);
  stream.next_out = target;
  stream.avail_out = static_cast<uInt>(room);
  // The whole input is handled in this one call. Any result but Z_STREAM_END means that the room
  // was too small or the input damaged or incomplete, and becomes false below.
  const int result = compress ? deflate(&stream, Z_FINISH) : inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  if (compress)
    deflateEnd(&stream);
  else
    inflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  // Reached only on success, so work in place leaves the input intact on failure. With separate
  // buffers, a failed call may leave partial output behind.
  if (target != out) std::memcpy(out, target, produced);
  length = static_cast<int>(produced);
  return true;
}

}  // namespace

// Copies the view's background colours and pattern to the segment that is open, so the caller must
// have opened its driver segment. An empty pattern falls back to "Down".
void zv_detail::SetViewWindowLook(ZBaseView* view) {
  ZPoint top, bottom;
  view->GetWindowColor(top, bottom);
  ZC_Set_Color(Z_FORMAT_TEXT("windows=(r=%f g=%f b=%f), window contrast = (r=%f g=%f b=%f)", top.x, top.y, top.z,
                             bottom.x, bottom.y, bottom.z)
                   .text());
  char pattern[256] = "";
  const long viewKey = view->GetViewKey();
  ZC_PShow_Net_Window_Pattern(1, &viewKey, pattern);
  ZC_Set_Window_Pattern(pattern[0] ? pattern : "Down");
}

// Takes the requested driver if its type is accepted and it exists, otherwise the first present of
// dx9, opengl2 and opengl, and the plain image driver if none is there.
ZBestImageDriver::ZBestImageDriver(const char* requested) {
  std::string type;
  if (requested && hardwareType(requested) && driverExists(std::string("/driver/") + requested)) type = requested;
  for (const char* candidate : {"dx9", "opengl2", "opengl"})
    if (type.empty() && driverExists(std::string("/driver/") + candidate)) type = candidate;
  // The shared counter gives each object its own driver path, so several can exist side by side.
  const int number = ZDB::m_nextUID++;
  if (type.empty()) {
    m_Path = Z_FORMAT_TEXT("/driver/image/image %d", number);
    return;
  }
  m_Path = Z_FORMAT_TEXT("/driver/%s/image %d", type.c_str(), number);
  ZC_Open_Segment(m_Path.text());
  ZC_Set_Driver_Options("debug = 0x100000");
  ZC_Close_Segment();
}

// Opening the segment creates it if it does not exist yet, so asking for the key can add the
// driver instance to the scene.
long ZBestImageDriver::GetKey() const {
  const long key = ZC_Open_Segment(m_Path.text());
  ZC_Close_Segment();
  return key;
}

// Renders the view into a temporary image and hands back width * height * 3 bytes of rgb. The
// caller owns the array and releases it with delete[]. Bad arguments give null.
void ZUtility::MakeViewSnapshot(ZBaseView* view, int width, int height, unsigned char** data) {
  if (!data) return;
  *data = nullptr;
  // The upper limit keeps the buffer at no more than 16384 * 16384 * 3 = 805306368 bytes.
  if (!view || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  const long viewKey = view->GetViewKey();
  ZC_Open_Segment_By_Key(viewKey);
  std::string options = "hsra = szb, technology = software frame buffer";
  if (hiddenLineMode(view))
    options = "hsra = hidden line, hidden line removal options = (" +
              netRenderingOption(viewKey, "hidden line removal options") + ")";
  ZC_Close_Segment();

  ZBestImageDriver driver(view->GetDriverType());
  // The cast comes first so that the whole product is computed as size_t.
  const size_t size = static_cast<size_t>(width) * height * 3;
  std::vector<unsigned char> blank(size, 0);
  char imagePath[128];
  std::snprintf(imagePath, sizeof imagePath, "?driver/null/zbaseview_%p", static_cast<void*>(view));
  const long imageSegment = ZC_Open_Segment(imagePath);
  const long image = ZC_Insert_Image(0, 0, 0, "rgb", width, height, blank.data());
  ZC_Close_Segment();

  const long driverKey = ZC_Open_Segment(driver);
  ZC_Set_Window_Frame("off");
  ZC_Set_Rendering_Options(options.c_str());
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("use window id = (image key = %s%p), subscreen = (-1, 1, -1, 1)",
                                      extra_pointer_format(), keyAsPointer(image))
                            .text());
  ZC_Set_Driver_Options("isolated, no gamma correction");
  zv_detail::SetViewWindowLook(view);
  ZC_Include_Segment_By_Key(view->GetSceneKey());
  ZC_Close_Segment();

  // This draws the included scene into the image, so it has to come before the pixels are read.
  ZC_Update_One_Display(driver);
  // Zero-filled, so if the image does not have the requested size the caller gets a black picture
  // instead of random memory.
  unsigned char* pixels = new unsigned char[size]();
  float x, y, z;
  char format[256] = "";
  int w = 0, h = 0;
  ZC_Show_Image_Size(image, &x, &y, &z, format, &w, &h);
  if (w == width && h == height) ZC_Show_Image(image, &x, &y, &z, format, &w, &h, pixels);
  *data = pixels;
  // The driver goes first because its options name the image by key.
  ZC_Delete_By_Key(driverKey);
  ZC_Delete_By_Key(imageSegment);
}

// Renders into an image the caller supplies and keeps; only the temporary driver is deleted.
// Unlike the other overload it also carries over the view's transparency options.
void ZUtility::MakeViewSnapshot(ZBaseView* view, long image) {
  if (!view) return;
  const long viewKey = view->GetViewKey();
  ZC_Open_Segment_By_Key(viewKey);
  std::string options;
  const std::string transparency = netRenderingOption(viewKey, "transparency options");
  if (!transparency.empty()) options = "transparency options = (" + transparency + ")";
  if (hiddenLineMode(view)) {
    // The separator is needed only when transparency options come before it.
    if (!options.empty()) options += ", ";
    options += "hsra = hidden line, hidden line removal options = (" +
               netRenderingOption(viewKey, "hidden line removal options") + ")";
  }
  ZC_Close_Segment();

  ZBestImageDriver driver(view->GetDriverType());
  const long driverKey = ZC_Open_Segment(driver);
  ZC_Set_Window_Frame("off");
  if (!options.empty()) ZC_Set_Rendering_Options(options.c_str());
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("isolated,no gamma correction,use window id = (image key = %s%p),"
                                      "subscreen = (-1, 1, -1, 1)",
                                      extra_pointer_format(), keyAsPointer(image))
                            .text());
  zv_detail::SetViewWindowLook(view);
  ZC_Include_Segment_By_Key(view->GetSceneKey());
  ZC_Close_Segment();
  ZC_Update_One_Display(driver);
  ZC_Delete_By_Key(driverKey);
}

bool ZUtility::ZlibCompress(int inLength, const unsigned char* in, int& length, unsigned char* out) {
  return zlibOneShot(inLength, in, length, out, true);
}

bool ZUtility::ZlibDecompress(int inLength, const unsigned char* in, int& length, unsigned char* out) {
  return zlibOneShot(inLength, in, length, out, false);
}

// Run-length coding in which a header byte precedes each group: 1 - k for k equal bytes, stored
// modulo 256, k - 1 for k bytes copied as they are, and 128 for the end. The bytes A A A B become
// 254 A 0 B 128. The length comes in as the room in out.
bool ZUtility::RLECompress(int inLength, const unsigned char* in, int* length, unsigned char* out) {
  if (!in || !out || !length || inLength < 0) return false;
  const int room = *length;
  *length = 0;
  // Coding in place would overwrite input not yet read.
  std::vector<unsigned char> copy;
  if (in == out) {
    copy.assign(in, in + inLength);
    in = copy.data();
  }
  int n = 0;
  auto put = [&](unsigned char b) {
    if (n >= room) return false;
    out[n++] = b;
    return true;
  };
  bool ok = true;
  for (int i = 0; ok && i < inLength;) {
    if (i + 1 < inLength && in[i] == in[i + 1]) {
      // Runs stop at 128 bytes, whose header is 129, and copied groups at 128, whose header is
      // 127. The end code 128 therefore never appears as a header.
      int k = 2;
      while (i + k < inLength && k < 128 && in[i + k] == in[i]) ++k;
      ok = put(static_cast<unsigned char>(1 - k)) && put(in[i]);
      i += k;
    } else {
      // A copied group ends just before the next equal pair, so that the pair starts a run: A B C
      // C gives a group of two, then a run of two.
      int k = 1;
      while (i + k < inLength && k < 128 && !(i + k + 1 < inLength && in[i + k] == in[i + k + 1])) ++k;
      ok = put(static_cast<unsigned char>(k - 1));
      for (int j = 0; ok && j < k; ++j) ok = put(in[i + j]);
      i += k;
    }
  }
  // The end code needs room as well. If the room runs out the result is false, and the length then
  // tells how many bytes were written before that.
  ok = ok && put(128);
  *length = n;
  return ok;
}
