// The walk operator's on-screen button panel: an image panel kept by the view's "imagepanel" object,
// whose regions step the walk as the keys do.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ZBaseView.h"
#include "foundation/detail/ZOpenSegment.h"
#include "markup/ZImagePanel.h"
#include "markup/ZImagePanelManagerObject.h"
#include "operators/ZOpCameraWalk.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/input_file.h"

namespace {

const char* const kPanelName = "Walk Panel";
constexpr int kPanelWidth = 274, kPanelHeight = 130;
constexpr ZWindowCorner kCorner = ZWindowCornerLowerRight;

// Finds the view's panel manager and, if asked, creates a missing one. An object of another type
// under the same name is left in place and gives null, as does a view without an object manager.
ZImagePanelManagerObject* panelManager(ZBaseView* view, bool create) {
  ZObjectManager* objects = view ? view->GetZObjectManager() : nullptr;
  if (!objects) return nullptr;
  auto* manager = dynamic_cast<ZImagePanelManagerObject*>(objects->GetZObject("imagepanel"));
  if (!manager && create && !objects->GetZObject("imagepanel")) {
    manager = new ZImagePanelManagerObject;
    objects->AddZObject(manager);
  }
  return manager;
}

}  // namespace

// Shows the panel once; further calls while it is shown only update the view. A null or empty
// directory means plain file names. Only the normal image is checked for existence, and without it
// no panel is made.
void ZOpCameraWalk::ShowNavigationWindow(const char* directory) {
  if (!m_pView || m_bViewDeleted) return;
  // Any directory length, and "/" between directory and name.
  const std::string prefix = directory && *directory ? std::string(directory) + "/" : std::string();
  const std::string normal = prefix + "walk-normal.zmf", selected = prefix + "walk-selected.zmf",
                    area = prefix + "walk-selectionarea.zmf";
  const bool exists = zelvar::InputFile(normal.c_str()).isOpen();
  if (!m_bPanelShown && exists) {
    if (ZImagePanelManagerObject* manager = panelManager(m_pView, true)) {
      float x = 0, y = 0;
      ZImagePanel* panel = nullptr;
      {
        zv_detail::ZOpenKey viewSegment(m_pView->GetViewKey());
        ZUtility::CalculateCornerImagePosition(m_pView, kPanelWidth, kPanelHeight, kCorner, &x, &y);
        panel = new ZImagePanel(m_pView, -1, kPanelWidth, kPanelHeight, x, y, kPanelName);
      }
      panel->SetImagesFromFile(normal.c_str(), selected.c_str(), area.c_str());
      // The names tie the panel to the walk: ImageAction and OnButtonWalk compare them as text and
      // ignore the numbers, so a name changed here must be changed there too.
      static const struct {
        int id;
        const char* name;
      } kRegions[] = {{1, "forward_arrow"}, {0, "left_arrow"},       {2, "right_arrow"},       {3, "down_arrow"},
                      {4, "up_arrow"},      {5, "right_strafe_arrow"}, {7, "left_strafe_arrow"}, {6, "back_arrow"},
                      {8, "tilt_up"},       {9, "tilt_down"},          {10, "quit"}};
      for (const auto& r : kRegions) panel->AddImageRegion(r.id, r.name);
      manager->AddImagePanel(panel);
      // The panel keeps a raw pointer to this operator, which is why the destructor removes the
      // panel while the view still exists.
      panel->SetImageAction(&ZOpCameraWalk::ImageAction, this);
      m_bPanelShown = true;
    }
  }
  m_pView->Update();
}

// Looks the panel up by name instead of keeping a pointer, so one that has already gone is simply
// not found. The lookup does not create a manager just to remove something from it.
void ZOpCameraWalk::RemoveNavigationWindow() {
  if (!m_pView || m_bViewDeleted) return;
  if (m_bPanelShown) {
    ZImagePanelManagerObject* manager = panelManager(m_pView, false);
    if (ZImagePanel* panel = manager ? manager->GetImagePanelByName(kPanelName) : nullptr) {
      panel->ZoomOut();
      manager->DeleteImagePanel(kPanelName, true, nullptr);
    }
  }
  m_bPanelShown = false;
  m_pView->Update();
}

// Recomputes the corner position with the same size and corner as ShowNavigationWindow and moves
// an existing panel there; without a panel nothing happens.
void ZOpCameraWalk::FitControlsToCorner() {
  if (!m_pView || m_bViewDeleted) return;
  float x = 0, y = 0;
  {
    zv_detail::ZOpenKey viewSegment(m_pView->GetViewKey());
    ZUtility::CalculateCornerImagePosition(m_pView, kPanelWidth, kPanelHeight, kCorner, &x, &y);
  }
  ZImagePanelManagerObject* manager = panelManager(m_pView, false);
  if (ZImagePanel* panel = manager ? manager->GetImagePanelByName(kPanelName) : nullptr) panel->SetPosition(x, y, 0);
}

int ZOpCameraWalk::ImageAction(ZImageRegion* region, void* userData, ZButtonState state) {
  auto* walk = static_cast<ZOpCameraWalk*>(userData);
  const char* name = region ? region->GetName() : nullptr;
  if (!walk || !name) return 1;
  if (std::strcmp(name, "quit") == 0) {
    // Clearing the flag lets ShowNavigationWindow build a panel again and keeps
    // RemoveNavigationWindow from looking for this one.
    walk->m_bPanelShown = false;
    return 0;
  }
  walk->OnButtonWalk(name, state);
  return 1;
}

// Translates one panel region into the direction flags of DirectionStep, so buttons follow the
// same collision and floor rules as keys. A camera changed elsewhere is adopted first, unless an
// animation is driving it.
void ZOpCameraWalk::OnButtonWalk(const char* region, ZButtonState state) {
  if (!m_pView || m_bViewDeleted || !region) return;
  ZCamera current;
  current.GetFromView(m_pView);
  if (current.CameraDifferent(m_SavedCamera) && !zv_operators::AnimationDrivesCamera(m_pView)) ReadjustPosition();
  m_bOnFloor = false;
  const float dt = StepTime(m_bFirstButtonWalk);

  auto is = [region](const char* name) { return std::strcmp(region, name) == 0; };
  const bool held = state == 1;
  bool active[WalkDirections] = {};
  active[WalkForward] = held && is("forward_arrow");
  active[WalkBack] = held && is("back_arrow");
  active[WalkLeft] = held && is("left_strafe_arrow");
  active[WalkRight] = held && is("right_strafe_arrow");
  // As the panel's pictures have them: "down_arrow" rises and "up_arrow" sinks.
  active[WalkUp] = held && is("down_arrow");
  active[WalkDown] = held && is("up_arrow");

  float turn = 0;
  // Turning and tilting go by a fixed amount per call, not by time: four calls on "tilt_up" add 2
  // degrees. The update request makes DirectionStep report the camera although no direction is
  // active.
  if (is("right_arrow")) turn = -1, m_bUpdateRequested = true;
  if (is("left_arrow")) turn = 1, m_bUpdateRequested = true;
  if (is("tilt_up")) m_Pitch += 0.5f, m_bUpdateRequested = true;
  if (is("tilt_down")) m_Pitch -= 0.5f, m_bUpdateRequested = true;
  DirectionStep(active, dt, turn);
}
