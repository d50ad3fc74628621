#include "markup/ZMarkupManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "foundation/ZCamera.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

ZMarkupManager::ZMarkupManager(ZBaseView* view)
    : m_pView(nullptr), m_CurrentLayerKey(-1), m_pLayerNames(nullptr), m_DefaultLayerKey(-1), m_MarkupKey(-1),
      m_LayersKey(-1), m_MarkupColor(1, 0, 0), m_MarkupWeight(4.0f), m_pCurrentLayerName(nullptr) {
  ReInit(view);
}

ZMarkupManager::~ZMarkupManager() {
  if (m_MarkupKey != -1 && ZC_Show_Existence_By_Key(m_MarkupKey, "self")) {
    char path[4096] = "";
    ZC_Show_Segment(m_MarkupKey, path);
    ZC_Flush_Contents(path, "everything");
  }
  std::free(m_pLayerNames);
  std::free(m_pCurrentLayerName);
}

void ZMarkupManager::ReInit(ZBaseView* view) {
  m_pView = view;
  m_MarkupColor = ZPoint(1, 0, 0);
  m_MarkupWeight = 4.0f;
  m_CurrentLayerKey = -1;
  m_DefaultLayerKey = -1;
  m_MarkupKey = m_LayersKey = -1;
  if (!view) return;
  ZC_Open_Segment_By_Key(view->GetOverwriteKey());
  m_MarkupKey = ZC_Open_Segment("markup");
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Set_Rendering_Options("simple shadow = off");
  ZC_Set_Rendering_Options("hidden line removal options = (render faces), no display lists");
  ZC_Set_Heuristics("exclude bounding");
  m_LayersKey = ZC_Open_Segment("layers");
  ZC_Set_Rendering_Options("depth range=(0.0,0.001)");
  ZC_Set_Visibility("cutting planes = off, faces = off, edges = on, lines = on, text = on, markers = on");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

bool ZMarkupManager::GetCamera(long key, ZCamera& camera) {
  if (key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return false;
  ZC_Open_Segment_By_Key(key);
  ZUserOptions options;
  const char* value = options.Show_One_User_Option("Z_SET_CAMERA");
  ZC_Close_Segment();
  if (!options.IsValid() || !value || !*value) return false;
  ZCamera read;
  char projection[sizeof read.projection] = "";
  int fields;
  {
    zv_detail::ZLocaleSwitch cLocale;
    fields = std::sscanf(value, "%f %f %f %f %f %f %f %f %f %f %f %127s", &read.position.x, &read.position.y,
                         &read.position.z, &read.target.x, &read.target.y, &read.target.z, &read.up_vector.x,
                         &read.up_vector.y, &read.up_vector.z, &read.field_width, &read.field_height, projection);
  }
  // A scene's text that does not hold a whole camera leaves the caller's camera alone.
  if (fields != 12) return false;
  const bool valid = camera.valid;
  camera = read;
  camera.valid = valid;
  std::snprintf(camera.projection, sizeof camera.projection, "%s", projection);
  return true;
}

long ZMarkupManager::OpenLayer(long key, bool restoreCamera) {
  if (key == -1 || key == m_CurrentLayerKey) return m_CurrentLayerKey;
  DisableCurrentLayer(true);
  m_CurrentLayerKey = key;
  OpenLayerInternal(key, restoreCamera);
  return m_CurrentLayerKey;
}

void ZMarkupManager::OpenLayerInternal(long key, bool restoreCamera) {
  if (restoreCamera && m_pView) {
    // Cleared first, so the camera change below hides no layer.
    m_CurrentLayerKey = -1;
    ZCamera camera;
    if (GetCamera(key, camera)) {
      m_pView->SetCamera(camera);
      m_pView->CameraPositionChanged(true, false);
    }
    m_CurrentLayerKey = key;
  }
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
  if (ZC_Show_Existence("rendering options = attribute lock")) ZC_UnSet_One_Rendering_Option("attribute lock");
  ZC_Close_Segment();
  if (m_pView) m_pView->Update();
}

namespace {

// Items below the open segment, the preview picture included.
int CountContents() {
  int count = 0;
  ZC_Begin_Contents_Search("...", "everything");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) ++count;
  ZC_End_Contents_Search();
  return count;
}

// True when the count changed since the last refresh; the new count is stored. The stored count is
// read back from a scene, so anything but a plain number counts as no count.
bool ContentsChanged() {
  long stored = -1;
  if (ZC_Show_Existence("user options = contents count")) {
    ZUserOptions options;
    const char* value = options.Show_One_User_Option("contents count");
    char* end = nullptr;
    const long n = value ? std::strtol(value, &end, 10) : -1;
    if (value && end != value) stored = n;
  }
  const int count = CountContents();
  if (stored == count) return false;
  char option[64];
  std::snprintf(option, sizeof option, "contents count = %d", count);
  ZC_Set_User_Options(option);
  return true;
}

}  // namespace

// Runs with the layer open.
void ZMarkupManager::UpdatePreviewImage() {
  if (!m_pView || !ContentsChanged()) return;
  const long layer = ZC_Create_Segment(".");
  ZCamera camera;
  if (!GetCamera(layer, camera)) return;
  ZCamera saved;
  m_pView->GetCamera(&saved);
  m_pView->SetCamera(camera);
  ZC_Open_Segment("preview image");
  ZC_Set_Visibility("images = off");
  long image = -1;
  ZC_Begin_Contents_Search(".", "images");
  char type[64];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(type, &key)) image = key;
  ZC_End_Contents_Search();
  if (image == -1) image = ZC_Insert_Image(0, 0, 0, "rgba", 255, 255, nullptr);
  ZC_Close_Segment();
  if (image != -1) ZUtility::MakeViewSnapshot(m_pView, image);
  m_pView->SetCamera(saved);
  // Counted again so the stored count includes the picture and the next call sees no change.
  ContentsChanged();
}

void ZMarkupManager::DisableCurrentLayer(bool emitMessage) {
  if (m_CurrentLayerKey == -1) return;
  const long layer = m_CurrentLayerKey;
  // Cleared first: the preview's camera changes must not come back here.
  m_CurrentLayerKey = -1;
  if (ZC_Show_Existence_By_Key(layer, "self")) {
    ZC_Open_Segment_By_Key(layer);
    UpdatePreviewImage();
    ZC_Set_Visibility("everything = off");
    ZC_Set_Rendering_Options("attribute lock = (visibility)");
    ZC_Close_Segment();
    DeselectLayer(layer);
  }
  if (emitMessage) EmitDisableCurrentMarkupLayer();
}

// Hidden markup must not stay selected: the layer itself and every geometry item in it or below it
// (the layer's own items too, or a stroke drawn straight into it would stay selected unseen).
void ZMarkupManager::DeselectLayer(long layer) {
  ZSelectionSet* selection = m_pView ? m_pView->GetSelection() : nullptr;
  if (!selection) return;
  if (selection->IsSelected(layer)) selection->DeSelect(layer, false);
  std::vector<long> segments{layer};
  ZC_Open_Segment_By_Key(layer);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) segments.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (long segment : segments) {
    std::vector<long> items;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(".", "geometry");
    while (ZC_Find_Contents(type, &key)) items.push_back(ZC_Show_Original_Key(key));
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (long item : items)
      if (selection->IsSelected(item)) selection->DeSelect(item, false);
  }
}

void ZMarkupManager::EmitDisableCurrentMarkupLayer() {
  if (!m_pView || !m_pView->GetEmitMessageFunction()) return;
  static const char kMessage[] = "Z_DISABLE_CURRENT_MARKUP_LAYER";
  m_pView->GetEmitMessageFunction()(kMessage, 0, m_pView->GetEmitMessageFunctionUserData());
}

void ZMarkupManager::DisableCurrentMarkupLayerFromMessage(const char*, unsigned int) { DisableCurrentLayer(false); }
