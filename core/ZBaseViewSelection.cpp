// The view's selection operations: highlighting under the cursor, handles on a double click,
// fitting and focusing on the selection, and the selection messages to the peer.
#include <cmath>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "core/ZSelectionSet.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZShellObject.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

ZPoint normalized(const ZPoint& p) {
  const float l = length(p);
  return l > 0 ? p / l : p;
}

std::string typeOf(long key) {
  char text[64] = "";
  ZC_Show_Key_Status(key, text);
  if (std::string(text) == "invalid") return "";
  ZC_Show_Key_Type(key, text);
  return text;
}

long ownerOf(long key) {
  ZC_KEY owner = -1;
  if (!typeOf(key).empty()) ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  path[sizeof path - 1] = '\0';
  return path;
}

// An item's box converted from its own coordinates to the world along the path from start up to
// the view; false when it has none.
bool worldBox(ZBaseView* view, long start, ZPoint& min, ZPoint& max) {
  std::vector<long> path(4096);
  const int count = ZUtility::CalculateKeyPath(start, view, path.data(), static_cast<int>(path.size()));
  if (count <= 0) return true;
  ZPoint a = min, b = max;
  if (!ZC_Compute_Coordinates_By_Path(count, path.data(), "object", &min.x, "world", &a.x)) return true;
  ZC_Compute_Coordinates_By_Path(count, path.data(), "object", &max.x, "world", &b.x);
  min = a;
  max = b;
  return true;
}

}  // namespace

// ---- highlighting under the cursor ----

void ZBaseView::SetDynamicHighlighting(bool on) {
  m_bDynamicHighlighting = on;
  if (!on && m_pHighlightSelection) m_pHighlightSelection->DeSelectAll();
}

void ZBaseView::DoDynamicHighlighting(ZPoint position) {
  ZSelectionSet* set = m_pHighlightSelection;
  if (!m_bDynamicHighlighting || !set || m_SuppressUpdate > 0 || m_SuppressUpdateTick > 0) return;
  if (m_pModel && !m_pModel->GetFileLoadComplete()) return;
  int found = 0;
  {
    OpenKey open(m_ViewKey);
    found = ZC_Compute_Selection(".", "./scene/overwrite", "v, selection level = entity", position.x, position.y);
  }
  if (found <= 0) {
    // Nothing under the cursor: only a highlight that goes away needs a new picture.
    if (set->GetSize() == 0) return;
    set->DeSelectAll();
    ForceUpdate();
    return;
  }
  ZC_KEY key = -1;
  int vertex = -1, other = -1, face = -1;
  ZC_Show_Selection_Element(&key, &vertex, &other, &face);
  ZC_Show_Selection_Original_Key(&key);
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  std::vector<ZC_KEY> keys(static_cast<size_t>(count > 0 ? count : 0));
  if (count > 0) ZC_Show_Selection_Original_Keys(&count, keys.data());
  std::vector<long> includes;
  for (size_t i = keys.size(); i-- > 0;)
    if (typeOf(keys[i]).find("include") != std::string::npos) includes.push_back(keys[i]);
  const int n = static_cast<int>(includes.size());

  if (typeOf(key) == "shell" && face != -1 && set->GetAllowRegionSelection()) {
    int lowest = 0, highest = 0;
    ZC_Show_Region_Range(key, &lowest, &highest);
    if (!(lowest == highest && lowest <= 0)) {
      int region = 0;
      ZC_Open_Geometry(key);
      ZC_Open_Face(face);
      ZC_Show_Region(&region);
      ZC_Close_Face();
      ZC_Close_Geometry();
      if (set->IsRegionSelected(key, n, includes.data(), region)) return;
      set->DeSelectAll();
      set->SelectRegion(ZShellObject(key), n, includes.data(), region, false);
      ForceUpdate();
      return;
    }
  }
  if (set->IsSelected(key, n, includes.data())) return;
  set->DeSelectAll();
  set->Select(key, n, includes.data(), false);
  ForceUpdate();
}

void ZBaseView::UpdateHighlighting() {
  if (m_pSelection && m_pSelection->GetSize()) m_pSelection->UpdateHighlighting();
  if (m_pHighlightSelection && m_pHighlightSelection->GetSize()) m_pHighlightSelection->UpdateHighlighting();
}

void ZBaseView::SetHighlightMode(ZSelectionHighlightMode mode) {
  m_HighlightMode = mode;
  if (m_pHighlightSelection) m_pHighlightSelection->SetHighlightMode(mode);
}

void ZBaseView::SetReferenceSelection(bool on) {
  for (ZSelectionSet* set : {m_pSelection, m_pHighlightSelection}) {
    if (!set) continue;
    set->SetReferenceSelection(on);
    set->DeSelectAll();
  }
}

// ---- handles on a double click ----

int ZBaseView::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_bDisplayHandlesOnDblClk || !m_pOperator || m_pOperator->OperatorStarted() || !m_pSelection) return 0;
  if (m_pOperator->OnLButtonDblClk(e) != 1) return 0;
  SetDynamicHighlighting(false);
  m_pSelection->DeSelectAll();
  const ZPoint p = e.GetMouseWindowPos();
  long key = ZUtility::SelectUnderCursor(this, p.x, p.y, false, false);
  if (key == -1) return 0;
  ZUtility::UnwindIncludes(key);
  const long segment = ZUtility::GrabSegment(key);
  if (segment != -1) {
    auto* handles = static_cast<ZObjectManipulationListener*>(
        GetEventManager()->GetEventListenerManager(ZObjectManipulationListenerType));
    bool cuttingBox = false;
    {
      OpenKey open(segment);
      cuttingBox = ZUtility::SegmentExists("cpbox");
    }
    if (handles) handles->SetupHandlesEvent(this, cuttingBox ? -1 : segment, false);
  }
  Update();
  return 999;
}

// ---- fitting and focusing on the selection ----

void ZBaseView::FitSelection(long key, bool useShellNormal) {
  PrepareForCameraChange();
  std::vector<long> items;
  if (key == -1) {
    if (!m_pSelection || m_pSelection->GetSize() == 0) return;
    for (int i = 0; i < m_pSelection->GetSize(); ++i) items.push_back(m_pSelection->GetAt(i));
  } else {
    items.push_back(key);
  }
  ZPoint normal(0, 0, 0), totalMin, totalMax;
  bool any = false;
  for (long item : items) {
    const std::string type = typeOf(item);
    if (type.empty()) continue;
    ZPoint min, max;
    long start = item;
    bool boxed = false;
    if (type == "segment") {
      boxed = ZC_Filter_Circumcuboid_By_Key(item, "", &min.x, &max.x);
    } else {
      if (type == "shell" && useShellNormal) ZUtility::ComputeShellNormal(item, normal);
      start = ownerOf(item);
      if (start == -1) continue;
      // The geometry alone, in a segment of its own for a moment.
      const std::string home = pathOf(start);
      long temporary = -1;
      {
        OpenKey owner(start);
        temporary = ZC_Open_Segment("");
        ZC_Move_By_Key(item, ".");
        boxed = ZC_Filter_Circumcuboid_By_Key(temporary, "", &min.x, &max.x);
        ZC_Close_Segment();
        ZC_Move_By_Key(item, home.c_str());
      }
      ZC_Delete_By_Key(temporary);
    }
    if (!boxed) continue;
    worldBox(this, start, min, max);
    if (!any) {
      totalMin = min;
      totalMax = max;
      any = true;
      continue;
    }
    totalMin = ZPoint(std::fmin(totalMin.x, min.x), std::fmin(totalMin.y, min.y), std::fmin(totalMin.z, min.z));
    totalMax = ZPoint(std::fmax(totalMax.x, max.x), std::fmax(totalMax.y, max.y), std::fmax(totalMax.z, max.z));
  }
  if (!any) return;
  const ZPoint lo(std::fmin(totalMin.x, totalMax.x), std::fmin(totalMin.y, totalMax.y),
                  std::fmin(totalMin.z, totalMax.z));
  const ZPoint hi(std::fmax(totalMin.x, totalMax.x), std::fmax(totalMin.y, totalMax.y),
                  std::fmax(totalMin.z, totalMax.z));
  {
    OpenKey scene(m_SceneKey);
    ZCamera old;
    GetCamera(&old);
    const float size = length(hi - lo);
    const ZPoint centre = (lo + hi) * 0.5f;
    const ZPoint direction = normalized(old.target - old.position);
    const ZPoint position = centre - direction * (2.5f * size);
    ZC_Set_Camera(&position.x, &centre.x, &old.up_vector.x, size, size, old.projection);
    ZCamera fitted;
    GetCamera(&fitted);
    if (normal.x != 0 || normal.y != 0 || normal.z != 0) {
      const float distance = length(fitted.position - fitted.target);
      const ZPoint onNormal = fitted.target + normalized(normal) * distance;
      // The up vector turns as the line of sight turned, from the old view to the new one; both
      // change at once, since the old up may lie along the new line of sight.
      float rotation[16];
      ZUtility::ComputeVectorToVectorRotationMatrix(rotation, old.position - old.target, onNormal - fitted.target);
      ZPoint up;
      ZC_Compute_Transformed_Points(1, &old.up_vector.x, rotation, &up.x);
      ZC_Set_Camera(&onNormal.x, &fitted.target.x, &up.x, fitted.field_width, fitted.field_height, fitted.projection);
    }
    if (m_bSmoothTransition) easeCameraFrom(old);
  }
  CameraPositionChanged(true, m_bSmoothTransition);
}

void ZBaseView::FocusOnSelection(bool on) {
  if (!on) {
    OpenKey view(m_ViewKey);
    ZC_Set_Driver_Options("depth of field = off");
    m_bFocusOnSelection = false;
    return;
  }
  if (!m_pSelection || m_pSelection->GetSize() == 0) return;
  ZPoint min, max;
  if (!m_pSelection->GetSelectionBounding(min, max)) return;
  const ZPoint centre = (min + max) * 0.5f;
  ZCamera camera;
  GetCamera(&camera);
  const double d = length(camera.position - centre), r = length(max - centre);
  {
    OpenKey view(m_ViewKey);
    ZC_Set_Driver_Options(
        Z_FORMAT_TEXT("depth of field = (on, strength = 0.5, near = %lf, far = %lf)", d - r, d + r).text());
  }
  m_bFocusOnSelection = true;
  Update();
}

// ---- messages ----

void ZBaseView::EmitSelectMessage(long, bool) {
  // Objects are named to the peer by shared-key idents; without a table of them there is no ident
  // to send.
}

void ZBaseView::EmitDeleteSelectionListMessage() {
  if (m_EmitMessage) m_EmitMessage("Z_DELETE_SELECTION_LIST", 0, m_EmitMessageData);
}
