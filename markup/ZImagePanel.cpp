/*
 * Shows a picture panel over a view and turns presses on its marked areas into calls of an action.
 * Three source pictures feed it: the normal look, the selected look, and an area map whose red
 * channel holds region ids. They are merged into one worker image, which is the picture drawn. A
 * press finds the region under the cursor, highlights it and notifies the action, which may close
 * the panel; a press outside the regions drags the panel instead. The event manager and the button
 * timer both hold pointers to the panel, so teardown has to undo both.
 */
#include "markup/ZImagePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZEventListener.h"
#include "core/ZTManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "markup/ZImagePanelManagerObject.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

constexpr int kPanelPriority = 20010;
constexpr float kZoomSeconds = 0.7f;
// A clock that stands still must not hold a zoom forever.
constexpr int kMaxZoomFrames = 200;

float now() { return ZUtility::GetTime(); }

// The image's rgba pixels when it is rgba of at least width x height (its top-left part), else none.
bool readRgba(long image, int width, int height, std::vector<unsigned char>& out) {
  // Both 0 and -1 mean no image here: the source members start at 0, while the worker image starts
  // at -1.
  if (image == 0 || image == -1 || width <= 0 || height <= 0) return false;
  char type[64] = "";
  ZC_Show_Key_Type(image, type);
  if (std::strcmp(type, "image") != 0) return false;
  char format[4096] = "";
  ZC_Show_Image_Format(image, format);
  // Accepts "rgba" alone or followed by a comma, so "rgba,x" passes and "rgbax" does not.
  if (std::strncmp(format, "rgba", 4) != 0 || (format[4] != '\0' && format[4] != ',')) return false;
  float x, y, z;
  int w = 0, h = 0;
  char sizeFormat[4096] = "";
  ZC_Show_Image_Size(image, &x, &y, &z, sizeFormat, &w, &h);
  if (w < width || h < height) return false;
  out.resize(static_cast<size_t>(width) * height * 4);
  ZC_Show_Partial_Image(image, 0, 0, width, height, out.data());
  return true;
}

// Searches every level below the segment, as a metafile may nest its images. The 0 for none is a
// key that readRgba turns down.
long firstImageBelow(long segment) {
  zv_detail::ZOpenKey open(segment);
  const std::vector<long> images = zutility::FindKeys("...", "images");
  return images.empty() ? 0 : images.front();
}

}  // namespace

// The position comes from the segment that owns the image passed in, so that image has to lie
// under the panel's transform for hits to match what is drawn.
bool ZImageRegion::IsSelected(float x, float y, long image, int width, int height) const {
  if (image == 0 || image == -1 || width <= 0 || height <= 0) return false;
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(image, &owner);
  if (owner == -1) return false;
  ZPoint p, c;
  {
    zv_detail::ZOpenKey open(owner);
    const float in[3] = {x, y, 0}, origin[3] = {0, 0, 0};
    if (!ZC_Compute_Coordinates(".", "local window", in, "local pixels", &p.x)) return false;
    if (!ZC_Compute_Coordinates(".", "object", origin, "local pixels", &c.x)) return false;
  }
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
  // The image is centred on its segment's origin. With the origin at pixel 400 and a width of 101,
  // left is 400 - 50 = 350.
  const int left = static_cast<int>(c.x) - width / 2, top = static_cast<int>(c.y) - height / 2;
  // Rounding down keeps the left edge exact: with left at 350, a cursor at 349.5 gives -1 and
  // misses, where a plain cast of -0.5 would give 0 and hit.
  const double px = std::floor(static_cast<double>(p.x) - left), py = std::floor(static_cast<double>(p.y) - top);
  if (px < 0 || py < 0 || px >= width || py >= height) return false;
  std::vector<unsigned char> pixels;
  if (!readRgba(image, width, height, pixels)) return false;
  const unsigned char* at = &pixels[(static_cast<size_t>(py) * width + static_cast<size_t>(px)) * 4];
  // The id is compared with one byte, so an id outside 0 to 255 never matches. Fully transparent
  // pixels belong to no region.
  return at[0] == m_ID && at[3] != 0;
}

ZImagePanel::ZImagePanel(ZBaseView* view, long segment, int width, int height, float x, float y,
                         const char* name)
    : ZBaseOperator(view, 0, 0),
      m_PanelKey(segment),
      m_pPanelView(view),
      m_Width(std::max(0, width)),
      m_Height(std::max(0, height)),
      m_Action(nullptr),
      m_ActionData(nullptr),
      m_pButtonTimer(nullptr),
      m_pSelectedRegion(nullptr),
      m_NormalImage(0),
      m_SelectedImage(0),
      m_SelectionAreaImage(0),
      m_WorkerImage(-1),
      m_LastPoint{0, 0, 0},
      m_Name(name ? name : ""),
      m_bPressed(false) {
  // With -1 the new segment lands in whichever segment is open at the time. A key passed in is
  // taken over: the destructor deletes that segment too.
  if (m_PanelKey == -1) {
    m_PanelKey = ZC_Open_Segment("");
  } else {
    ZC_Open_Segment_By_Key(m_PanelKey);
  }
  ZC_Set_Rendering_Options("no display lists, no frame buffer effects, depth range=(0,0.1)");
  ZC_Set_Heuristics("quick moves = spriting");
  ZC_Set_Visibility("images = on");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Translate_Object(x, y, 0);
  // All zero means fully transparent, so the worker image stays invisible until three usable
  // sources have been composed.
  const std::vector<unsigned char> clear(static_cast<size_t>(m_Width) * m_Height * 4, 0);
  m_WorkerImage = ZC_Insert_Image(0, 0, 0, "rgba", m_Width, m_Height, clear.data());
  ZC_Close_Segment();
  if (view) view->GetEventManager()->RegisterHandler(this, ZMouseListener::GetType(), kPanelPriority);
}

// The press ends first because its timer calls back with a pointer to this panel.
ZImagePanel::~ZImagePanel() {
  EndPress();
  if (m_pPanelView) m_pPanelView->GetEventManager()->UnRegisterHandler(this, ZMouseListener::GetType());
  for (ZImageRegion* region : m_Regions) delete region;
  m_Regions.clear();
  if (ZUtility::IsSegmentKey(m_PanelKey)) ZC_Delete_By_Key(m_PanelKey);
}

// Only the keys are stored. The pixels are read again on each compose and hit test, so the images
// must outlive their use here.
void ZImagePanel::SetImages(long normal, long selected, long selectionArea) {
  m_NormalImage = normal;
  m_SelectedImage = selected;
  m_SelectionAreaImage = selectionArea;
  ComposeWorkerImage(nullptr);
}

// A null name or a failed read leaves the image key as it was; a file that reads but holds no
// image sets it to 0.
void ZImagePanel::SetImageFromFile(const char* file, long& image) {
  long child = -1;
  {
    zv_detail::ZOpenKey panel(m_PanelKey);
    ZC_Open_Segment("images");
    // Hides the sources; the worker image sits outside this segment and stays visible.
    ZC_Set_Visibility("images = off");
    child = ZC_Open_Segment("");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  if (!file) return;
  zv_detail::ZOpenKey open(child);
  if (ZC_Read_Metafile(file, ".", "")) image = firstImageBelow(child);
}

void ZImagePanel::SetImagesFromFile(const char* normal, const char* selected, const char* selectionArea) {
  // File names are taken as given: relative ones from the current directory.
  SetImageFromFile(normal, m_NormalImage);
  SetImageFromFile(selected, m_SelectedImage);
  SetImageFromFile(selectionArea, m_SelectionAreaImage);
  ComposeWorkerImage(nullptr);
  ZoomIn();
}

// The panel owns the region and deletes it in its destructor.
void ZImagePanel::AddImageRegion(int id, const char* name) { m_Regions.push_back(new ZImageRegion(id, name)); }

void ZImagePanel::SetPosition(float x, float y, float z) {
  zv_detail::ZOpenKey panel(m_PanelKey);
  // Dropping the old matrix makes the position absolute. Otherwise it would add to the
  // constructor's offset and to earlier drags.
  if (ZC_Show_Existence("modelling matrix")) ZC_UnSet_Modelling_Matrix();
  ZC_Translate_Object(x, y, z);
}

void ZImagePanel::ComposeWorkerImage(ZImageRegion* region) {
  // Sources of another format or smaller than the panel would be read beyond their pixels.
  std::vector<unsigned char> normal, area, selected;
  if (!readRgba(m_NormalImage, m_Width, m_Height, normal) ||
      !readRgba(m_SelectionAreaImage, m_Width, m_Height, area) ||
      !readRgba(m_SelectedImage, m_Width, m_Height, selected))
    return;
  // Without a region, 128 is the id looked for, so area pixels with a red value of 128 still take
  // the selected look.
  const int id = region ? region->GetID() : 128;
  std::vector<unsigned char> out(normal.size());
  for (size_t i = 0; i < out.size(); i += 4) {
    // For region 3, a pixel whose area red is 3 takes the selected picture, provided that both the
    // area and the selected pixel have some alpha. Other pixels stay normal.
    const bool pick = area[i] == id && area[i + 3] != 0 && selected[i + 3] != 0;
    std::memcpy(&out[i], pick ? &selected[i] : &normal[i], 4);
  }
  ZC_Edit_Image(m_WorkerImage, 0, 0, m_Width, m_Height, out.data());
}

// Draws the frames in its own loop, so the caller waits until the time has passed or the frame
// limit is reached.
void ZImagePanel::Zoom(bool in) {
  if (!m_pPanelView) return;
  const float start = now();
  char option[64];
  for (int frame = 0; frame < kMaxZoomFrames; ++frame) {
    // At 0.35 s t is 0.5, which gives half scale in both directions.
    const float t = (now() - start) / kZoomSeconds;
    const float s = in ? t : 1 - t;
    if (in ? s >= 1 : s <= 0) break;
    std::snprintf(option, sizeof option, "image scale = %f", s);
    {
      zv_detail::ZOpenKey panel(m_PanelKey);
      ZC_Set_Rendering_Options(option);
    }
    m_pPanelView->ForceUpdate();
  }
  {
    // The loop stops before drawing the end value, so the exact final scale is set here.
    zv_detail::ZOpenKey panel(m_PanelKey);
    ZC_Set_Rendering_Options(in ? "image scale = 1.0" : "image scale = 0.0");
  }
  m_pPanelView->ForceUpdate();
  // Without this option the next redraw no longer holds the scale at 0, so after a zoom out the
  // caller must delete or hide the panel at once.
  zv_detail::ZOpenKey panel(m_PanelKey);
  ZC_UnSet_One_Rendering_Option("image scale");
}

void ZImagePanel::ZoomIn() { Zoom(true); }
void ZImagePanel::ZoomOut() { Zoom(false); }

// Regions are tried in the order they were added, so the first wins when two share an id. With no
// match, composing with null also clears the previous highlight.
ZImageRegion* ZImagePanel::FindSelectedRegion(float x, float y) {
  ZImageRegion* found = nullptr;
  for (ZImageRegion* region : m_Regions)
    if (region->IsSelected(x, y, m_SelectionAreaImage, m_Width, m_Height)) {
      found = region;
      break;
    }
  ComposeWorkerImage(found);
  if (m_pPanelView) m_pPanelView->ForceUpdate();
  return found;
}

void ZImagePanel::EndPress() {
  m_bPressed = false;
  if (m_pButtonTimer) {
    // Unregistered before it is deleted, so the timer manager never holds a dangling pointer.
    ZTManager::GetCurrentZTManager()->UnRegisterClient(m_pButtonTimer);
    delete m_pButtonTimer;
    m_pButtonTimer = nullptr;
  }
}

// The timer also runs for presses outside the regions, hence the null check. The action's result
// is ignored here; it counts only for ZButtonDown.
bool ZImagePanel::ButtonTimerClbk(float, float, void* data) {
  auto* panel = static_cast<ZImagePanel*>(data);
  if (panel->m_pSelectedRegion && panel->m_Action)
    panel->m_Action(panel->m_pSelectedRegion, panel->m_ActionData, ZButtonHeld);
  return true;
}

int ZImagePanel::OnLButtonDown(ZEventInfo& e) {
  ZBaseView* view = m_pPanelView;
  if (!view) return 0;
  const ZPoint point = e.GetMouseWindowPos();
  m_LastPoint[0] = point.x;
  m_LastPoint[1] = point.y;
  m_LastPoint[2] = point.z;
  int hits = 0;
  {
    char path[4096] = "";
    ZC_Show_Segment(m_PanelKey, path);
    zutility::EntityLevel level(view);
    zv_detail::ZOpenKey viewSegment(view->GetViewKey());
    ZC_Set_Selectability("images = on");
    hits = ZC_Compute_Selection(".", path, "v", point.x, point.y);
  }
  if (hits <= 0) return 0;
  m_pSelectedRegion = FindSelectedRegion(point.x, point.y);
  m_bPressed = true;
  // An action that returns 0 for the press asks for the panel to close.
  if (m_Action && m_pSelectedRegion && m_Action(m_pSelectedRegion, m_ActionData, ZButtonDown) == 0) {
    ZoomOut();
    EndPress();
    m_pSelectedRegion = nullptr;
    ZObjectManager* objects = view->GetZObjectManager();
    auto* manager = objects ? dynamic_cast<ZImagePanelManagerObject*>(objects->GetZObject("imagepanel")) : nullptr;
    // Passing false only takes this panel off the manager's list, so the later deletion by name
    // cannot delete it a second time.
    if (manager && manager->DeleteImagePanel(this, false)) {
      // Deleting every panel of this name deletes this one: nothing of it may be touched after.
      const std::string name = m_Name;
      delete this;
      manager->DeleteImagePanel(name.c_str(), true, nullptr);
      return 999;
    }
    // Nobody can delete the panel: it closes and stays hidden.
    {
      zv_detail::ZOpenKey panel(m_PanelKey);
      ZC_Set_Visibility("images = off");
    }
    view->Update();
    return 999;
  }
  if (!m_pButtonTimer) {
    m_pButtonTimer = new ZTClient(0.005f, ZTCStylePeriodicSkip, &ButtonTimerClbk, this);
    m_pButtonTimer->SetNextRequest(now() + 0.005f);
    ZTManager::GetCurrentZTManager()->RegisterClient(m_pButtonTimer);
  }
  // A press outside the regions starts a drag, and the tint marks it until the button is released.
  if (!m_pSelectedRegion) {
    zv_detail::ZOpenKey panel(m_PanelKey);
    ZC_Set_Rendering_Options("image tint = light grey");
  }
  view->Update();
  return 999;
}

int ZImagePanel::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bPressed) return ZBaseOperator::OnLButtonDownAndMove(e);
  // A press held on a region swallows the moves, so the panel stays put.
  if (m_pSelectedRegion) return 999;
  const ZPoint point = e.GetMouseWindowPos();
  {
    zv_detail::ZOpenKey panel(m_PanelKey);
    // Each move adds only the step since the last point: from 0.10 to 0.15 shifts by 0.05. Not
    // updating m_LastPoint would count that step again next time.
    ZC_Translate_Object(point.x - m_LastPoint[0], point.y - m_LastPoint[1], point.z - m_LastPoint[2]);
  }
  m_LastPoint[0] = point.x;
  m_LastPoint[1] = point.y;
  m_LastPoint[2] = point.z;
  if (m_pPanelView) m_pPanelView->Update();
  return 999;
}

int ZImagePanel::OnLButtonUp(ZEventInfo& e) {
  if (!m_bPressed) return ZBaseOperator::OnLButtonUp(e);
  if (!m_pSelectedRegion) {
    zv_detail::ZOpenKey panel(m_PanelKey);
    if (ZC_Show_Existence("rendering options=(image tint)")) ZC_UnSet_One_Rendering_Option("image tint");
  }
  EndPress();
  ComposeWorkerImage(nullptr);
  if (m_pPanelView) m_pPanelView->Update();
  return 999;
}
