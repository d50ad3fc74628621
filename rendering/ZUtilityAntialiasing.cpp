// Supersampled antialiasing: the scene rendered offscreen at twice the window size, averaged down
// and shown as the window background in place of the scene.
#include "rendering/ZUtilityAntialiasing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/ZImManager.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZViewWindowLook.h"
#include "zelvar/zc.h"

// Shared by every instance: the line callbacks receive no object, so they read the factor from
// here. CreateImage sets it back to 2 before each render.
int ZUtilityAntialiasing::s_Factor = 2;

namespace {

const char* const kSkipTree = "ZUtilityAntialiasing_skip_segment_tree";
const char* const kThickEdges = "ZUtilityAntialiasing_draw_thick_polyedges";
const char* const kThickLines = "ZUtilityAntialiasing_draw_thick_polylines";

// The driver option takes the image key as text printed with %p, so the key is first brought to
// pointer width.
void* keyAsPointer(long key) { return reinterpret_cast<void*>(static_cast<intptr_t>(key)); }

// Acts on the segment open at the time of the call, so callers open the right one first.
void setCallback(const char* point, const char* name) { ZImManager::GetCurrentZImManager()->SetCallback(point, name); }

}  // namespace

ZUtilityAntialiasing::ZUtilityAntialiasing(ZBaseView* view)
    : m_pView(view),
      m_pImage(nullptr),
      m_ImageSegmentKey(0),
      m_Width(0),
      m_Height(0),
      m_bShown(false),
      m_ShowMode(4),
      m_bRebuild(true),
      m_bFirstUse(true),
      m_SupersampledKey(-1),
      m_WindowColor(1, 1, 1),
      m_bWindowColorRead(false) {
  // An empty string means that no callback was saved or that no offscreen segment has been made
  // yet; deleteOffscreen, Show and Hide test for it.
  m_SavedTreeCallback[0] = m_SavedWindowCallback[0] = '\0';
  m_SupersampledPath[0] = m_DriverPath[0] = '\0';
}

ZUtilityAntialiasing::~ZUtilityAntialiasing() {
  deleteOffscreen();
  // The picture segment goes before the buffer it refers to.
  if (m_ImageSegmentKey != 0) ZC_Delete_By_Key(m_ImageSegmentKey);
  delete[] m_pImage;
}

void ZUtilityAntialiasing::deleteOffscreen() {
  if (!m_SupersampledPath[0]) return;
  ZC_Delete_Segment(m_SupersampledPath);
  if (m_DriverPath[0]) ZC_Delete_Segment(m_DriverPath);
}

// Takes the text before the first comma as width and after the last as height: "800,600" gives 800
// and 600. Without a comma the height is 0, which CreateImage refuses.
void ZUtilityAntialiasing::GetWindowSize(int& width, int& height) {
  width = height = 0;
  char info[256] = "";
  ZC_Show_Device_Info_By_Key(m_pView->GetViewKey(), "pixels", info);
  width = std::atoi(info);
  const char* last = std::strrchr(info, ',');
  height = last ? std::atoi(last + 1) : 0;
}

// Renders the scene offscreen, reads the pixels back and averages them into m_pImage. Returns
// false for an empty window, an interrupted render or averaging, or an offscreen image of
// unexpected size; Show then leaves the window as it is.
bool ZUtilityAntialiasing::CreateImage() {
  int w = 0, h = 0;
  GetWindowSize(w, h);
  m_pView->SetUpdateInterrupted(0);
  s_Factor = 2;
  const int factor = s_Factor;
  if (w <= 0 || h <= 0) return false;
  if (w != m_Width || h != m_Height) {
    m_bRebuild = true;
    if (!m_bFirstUse) deleteOffscreen();
  }
  m_bFirstUse = false;
  // An 800 by 600 window is rendered at 1600 by 1200, so each window pixel has four samples.
  const int W = w * factor, H = h * factor;
  const char* driverPath = m_pView->GetDriverPath() ? m_pView->GetDriverPath() : "";
  const char* slash = std::strrchr(driverPath, '/');
  const char* name = slash ? slash + 1 : driverPath;

  std::snprintf(m_SupersampledPath, sizeof m_SupersampledPath, "?driver/null/temp/%s", name);
  if (m_bRebuild) {
    ZC_Open_Segment(m_SupersampledPath);
    // This image is the render target: its key goes into the "use window id" option below, and the
    // finished pixels are read back through it.
    m_SupersampledKey = ZC_Insert_Image(0, 0, 0, "rgb, name=al_image", W, H, nullptr);
    ZC_Close_Segment();
  }

  m_pView->GetWindowColor(m_WindowColor);
  // Hide restores the colour only once this is set; otherwise it would paint the window with the
  // constructor's white.
  m_bWindowColorRead = true;

  // The graphics system renders offscreen through its image driver only. The name differs from the
  // view's own, which may be an image driver of the same instance name.
  std::snprintf(m_DriverPath, sizeof m_DriverPath, "?driver/image/%s supersampled", name);
  ZC_Open_Segment(m_DriverPath);
  if (m_bRebuild) {
    // Drops the scene included by an earlier build, so that the include below does not add to it.
    ZC_Flush_Contents(".", "includes");
    zv_detail::SetViewWindowLook(m_pView);
    ZC_Control_Update_By_Key(m_pView->GetViewKey(), "unset shadow regeneration");
    ZC_Control_Update(".", "unset shadow regeneration");
    ZC_Set_Driver_Options("no gamma correction");
    ZC_Set_Driver_Options("update interrupts");
    ZC_Set_Color_By_Value("windows", "RGB", m_WindowColor.x, m_WindowColor.y, m_WindowColor.z);
    ZC_Set_Driver_Options(Z_FORMAT_TEXT("use window id = (image key = %s%p)", ZUtility::extra_pointer_format(),
                                        keyAsPointer(m_SupersampledKey))
                              .text());
    ZC_Set_Driver_Options("isolated");
    ZC_Set_Rendering_Options("hsra = szb");
    ZC_Set_Window_Frame("off");
    // Set on the offscreen driver segment alone, so lines drawn directly in the window keep their
    // normal weight.
    setCallback("draw dc edges", kThickEdges);
    setCallback("draw dc polyline", kThickLines);
    // A gradient background drawn by a callback is part of the picture too.
    char windowCallback[4096] = "";
    // Opened inside the driver segment: closing it makes the driver segment current again, and the
    // callback found here is then set there.
    ZC_Open_Segment_By_Key(m_pView->GetViewKey());
    ZC_Show_One_Callback("draw window", windowCallback);
    ZC_Close_Segment();
    if (windowCallback[0]) setCallback("draw window", windowCallback);
    char handedness[64] = "";
    const long scene = m_pView->GetSceneKey();
    ZC_PShow_Net_Handedness(1, &scene, handedness);
    ZC_Set_Handedness(std::strcmp(handedness, "right") == 0 ? "right" : "left");
    ZC_Set_User_Index(ZBaseView::ViewIndexTag, m_pView->GetHandle());
    ZC_Include_Segment_By_Key(scene);
  }
  ZC_Close_Segment();

  // Cleared right before the update, so that an interruption seen afterwards belongs to this
  // render.
  m_pView->SetUpdateInterrupted(0);
  if (m_pView->GetEventCheckerCallback()) {
    // The view registered its checker under this name; the graphics system trusts no address in text.
    ZC_Define_System_Options("no event checker");
    ZC_Define_System_Options("event checker = abort_window_event_checker");
    ZC_Update_One_Display(m_DriverPath);
    // The checker is a system-wide option, so it is taken away as soon as this one update is over.
    ZC_Define_System_Options("no event checker");
  } else {
    ZC_Update_One_Display(m_DriverPath);
  }
  if (m_pView->GetUpdateInterrupted()) {
    m_bRebuild = false;
    return false;
  }

  float x, y, z;
  char format[256] = "";
  int iw = 0, ih = 0;
  ZC_Show_Image_Size(m_SupersampledKey, &x, &y, &z, format, &iw, &ih);
  if (iw != W || ih != H) return false;  // someone replaced our image
  // Three bytes a sample, 5,760,000 for 1600 by 1200. The size check above has to come first,
  // since the read-back fills the buffer by the image's own dimensions.
  std::vector<unsigned char> big(static_cast<size_t>(W) * H * 3, 0);
  ZC_Show_Image(m_SupersampledKey, &x, &y, &z, format, &iw, &ih, big.data());

  // Recorded only after the read-back, so a call for a new size that stops earlier makes the next
  // call at that size build the offscreen segments again.
  m_Width = w;
  m_Height = h;
  char picturePath[4200];
  std::snprintf(picturePath, sizeof picturePath, "?driver/null/antialised/%s", name);
  m_ImageSegmentKey = ZC_Create_Segment(picturePath);
  // Zeroed, so rows not reached by an interrupted averaging are black and not random memory.
  unsigned char* image = new unsigned char[static_cast<size_t>(w) * h * 3]();
  ZC_Open_Segment_By_Key(m_ImageSegmentKey);
  ZC_Flush_Contents(".", "everything");
  // Inserted by reference: the segment uses this buffer directly, so it must outlive the image,
  // and the averaging below fills it without a second insert. Show names the same picture as the
  // window colour.
  ZC_Insert_Image_By_Ref(0, 0, 0, Z_FORMAT_TEXT("rgb, name = %s", name).text(), w, h, image);
  ZC_Close_Segment();
  delete[] m_pImage;  // no longer referred to: the flush removed its image
  m_pImage = image;

  m_pView->SetUpdateInterrupted(0);
  // The view's event checker may interrupt a long averaging; it is looked at once a row.
  for (int py = 0; py < h; ++py) {
    if (m_pView->GetUpdateInterrupted()) return false;
    AverageRows(big.data(), W, image, w, py, py + 1, factor);
  }
  m_bRebuild = false;
  return true;
}

// Row by row, so both the samples and the picture are read and written in memory order.
void ZUtilityAntialiasing::AverageRows(const unsigned char* big, int bigWidth, unsigned char* image, int w,
                                       int rowBegin, int rowEnd, int factor) {
  // Expects bigWidth to be w * factor. An output row depends only on its own factor sample rows,
  // so separate row ranges can be averaged independently.
  const int area = factor * factor;
  const size_t bigRow = static_cast<size_t>(bigWidth) * 3;
  for (int py = rowBegin; py < rowEnd; ++py) {
    unsigned char* d = &image[static_cast<size_t>(py) * w * 3];
    const unsigned char* s0 = &big[static_cast<size_t>(py) * factor * bigRow];
    // Sums the 2 by 2 block for each channel and drops the remainder: 255, 255, 0 and 0 give 510
    // >> 2 = 127. Four times 255 gives 255 again, so the byte cannot overflow.
    if (factor == 2) {
      const unsigned char* s1 = s0 + bigRow;
      for (int px = 0; px < w; ++px, s0 += 6, s1 += 6, d += 3) {
        d[0] = static_cast<unsigned char>((s0[0] + s0[3] + s1[0] + s1[3]) >> 2);
        d[1] = static_cast<unsigned char>((s0[1] + s0[4] + s1[1] + s1[4]) >> 2);
        d[2] = static_cast<unsigned char>((s0[2] + s0[5] + s1[2] + s1[5]) >> 2);
      }
      continue;
    }
    for (int px = 0; px < w; ++px, d += 3) {
      int sum[3] = {0, 0, 0};
      for (int sy = 0; sy < factor; ++sy) {
        // First sample of this pixel's block in row sy: with factor 3, pixel 2 starts at byte 18.
        const unsigned char* s = s0 + sy * bigRow + static_cast<size_t>(px) * factor * 3;
        for (int sx = 0; sx < factor; ++sx, s += 3) {
          sum[0] += s[0];
          sum[1] += s[1];
          sum[2] += s[2];
        }
      }
      for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(sum[c] / area);
    }
  }
}

// Hide has to come between two successful calls. The offscreen segment includes the scene itself,
// so a skip callback still set there would apply to the next render too, and it would be saved as
// the scene's own.
void ZUtilityAntialiasing::Show(int mode) {
  m_ShowMode = mode;
  if (!CreateImage()) {
    m_bShown = false;
    return;
  }
  ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
  // Saved before it is replaced, so that Hide can put it back.
  ZC_Show_One_Callback("draw segment tree", m_SavedTreeCallback);
  setCallback("draw segment tree", kSkipTree);
  ZC_Control_Update(".", "unset shadow regeneration");
  ZC_Close_Segment();

  const char* driverPath = m_pView->GetDriverPath() ? m_pView->GetDriverPath() : "";
  const char* slash = std::strrchr(driverPath, '/');
  ZC_Open_Segment_By_Key(m_pView->GetViewKey());
  ZC_Set_Visibility("lights = off");
  ZC_Show_One_Callback("draw window", m_SavedWindowCallback);
  // The background this callback draws is already in the picture, and the window colour set below
  // now has to supply the background.
  if (m_SavedWindowCallback[0]) ZImManager::GetCurrentZImManager()->UnSetOneCallback("draw window");
  ZC_Control_Update(".", "unset shadow regeneration");
  ZC_Set_Color(Z_FORMAT_TEXT("window = %s", slash ? slash + 1 : driverPath).text());
  ZC_Close_Segment();
  m_bShown = true;
}

// Puts back the window colour and the callbacks that Show replaced. The picture segment and its
// buffer stay until the next CreateImage or the destructor.
void ZUtilityAntialiasing::Hide() {
  ZC_Open_Segment_By_Key(m_pView->GetViewKey());
  if (m_bWindowColorRead) ZC_Set_Color_By_Value("windows", "RGB", m_WindowColor.x, m_WindowColor.y, m_WindowColor.z);
  if (m_SavedWindowCallback[0]) setCallback("draw window", m_SavedWindowCallback);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
  // With nothing saved the scene had no such callback, so the skip callback is removed and normal
  // drawing resumes.
  if (m_SavedTreeCallback[0])
    setCallback("draw segment tree", m_SavedTreeCallback);
  else
    ZImManager::GetCurrentZImManager()->UnSetOneCallback("draw segment tree");
  ZC_Close_Segment();
  m_bShown = false;
}

// Has to run before Show, which refers to these functions by name only. The casts drop the
// function types, so each signature must match its callback point.
void ZUtilityAntialiasing::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback(kSkipTree, reinterpret_cast<void*>(&skip_segment_tree), "draw segment tree");
  m->RegisterOneCallback(kThickEdges, reinterpret_cast<void*>(&draw_thick_polyedges), "draw dc edges");
  m->RegisterOneCallback(kThickLines, reinterpret_cast<void*>(&draw_thick_polylines), "draw dc polyline");
}

// Empty on purpose: a callback at this point replaces the default traversal, so nothing below the
// scene segment is drawn.
void ZUtilityAntialiasing::skip_segment_tree(const zic_rendition_s*, const ZIC_Segment_Info_s*) {}

// Lines are widened offscreen so that they keep their weight after the picture is averaged down.
void ZUtilityAntialiasing::draw_thick_polyedges(const zic_rendition_s* rendition, int count,
                                                const zic_dc_point* points) {
  auto* r = const_cast<zic_rendition_s*>(rendition);
  const float saved = ZIC_Show_Line_Weight(r);
  // Edges arrive as a polyline drawn with the line weight, so the edge weight is put there. With
  // factor 2, weight 1 becomes 4 offscreen, about 2 window pixels after averaging.
  ZIC_Set_Line_Weight(r, ZIC_Show_Edge_Weight(r) * static_cast<float>(s_Factor + 2));
  ZIC_Draw_DC_Polyline(r, count, points);
  ZIC_Set_Line_Weight(r, saved);
}

void ZUtilityAntialiasing::draw_thick_polylines(const zic_rendition_s* rendition, int count,
                                                const zic_dc_point* points) {
  auto* r = const_cast<zic_rendition_s*>(rendition);
  const float saved = ZIC_Show_Line_Weight(r);
  ZIC_Set_Line_Weight(r, saved * static_cast<float>(s_Factor + 2));
  ZIC_Draw_DC_Polyline(r, count, points);
  // The const was cast away to change the caller's rendition, so its weight is restored for
  // whatever is drawn next.
  ZIC_Set_Line_Weight(r, saved);
}
