/*
 * Surrounds the scene with a box and six arrows, and switches to a standard view when an arrow is
 * pressed. The constructor sizes both from the bounds of the scene and keeps the key of their
 * segment. A press selects inside that segment, recovers the arrow's name from the path of the
 * shell hit and maps the name to a view mode. Copies share the key, but only the operator that
 * built the cube removes it.
 */
#include "operators/ZOpNavCube.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZPoint.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;

ZOpNavCube::ZOpNavCube(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_NavCubeKey(-1), m_bOwnsCube(false) {
  // Leaves m_NavCubeKey at -1 and ownership off, so presses and destruction do nothing with a
  // cube.
  if (!view || view->GetSceneKey() == -1) return;
  view->SetNavCube(true);
  view->FitWorld(nullptr);

  {
    // A cube already there (a clone's, or one saved with the scene) is built anew, not added to,
    // and does not widen the box of the new one.
    OpenKey scene(view->GetSceneKey());
    if (ZC_QShow_Existence("navcube", "self") > 0) ZC_Flush_Contents("navcube", "everything");
  }
  ZPoint min(-1, -1, -1), max(1, 1, 1);
  if (!ZC_Compute_Circumcuboid_By_Key(view->GetSceneKey(), &min.x, &max.x)) {
    // With no bounds to measure, the box falls back to -1 to 1 on each axis, set again in case the
    // failed call changed the values.
    min.Set(-1, -1, -1);
    max.Set(1, 1, 1);
  }
  OpenKey scene(view->GetSceneKey());
  m_NavCubeKey = ZC_Open_Segment("navcube");
  m_bOwnsCube = true;
  ZC_Set_Selectability("everything = off, faces = on!");
  ZC_Set_Heuristics("no polygon handedness");
  ZC_Set_Rendering_Options("simple shadow = off");

  ZC_Open_Segment("cube");
  ZC_Set_Color("faces = (diffuse = light blue, transmission = light grey)");
  ZC_Set_Selectability("everything = off");
  ZUtility::InsertBox(&min, &max);
  ZC_Close_Segment();

  const ZPoint diagonal = max - min;
  // Arrow sizes and gaps scale with the diagonal. For a box from -1 to 1, d is about 3.46 and L
  // about 0.69, which puts the right arrow at x = 1.69.
  const float d = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
  const ZPoint c = (min + max) * 0.5f;
  const float L = d / 5;
  static const struct {
    const char* name;
    float rotation[3];
    bool rotate;
  } arrows[] = {{"right", {0, 0, 90}, true}, {"left", {0, 0, 270}, true}, {"top", {180, 0, 0}, true},
                {"bottom", {0, 0, 0}, false}, {"front", {270, 0, 0}, true}, {"back", {90, 0, 0}, true}};
  // Same order as the arrows table, since one index reads both: right, left, top, bottom, front,
  // back.
  const ZPoint places[] = {ZPoint(max.x + L, c.y, c.z), ZPoint(min.x - L, c.y, c.z), ZPoint(c.x, max.y + L, c.z),
                           ZPoint(c.x, min.y - L, c.z), ZPoint(c.x, c.y, max.z + L), ZPoint(c.x, c.y, min.z - L)};
  for (int i = 0; i < 6; ++i) {
    ZC_Open_Segment(arrows[i].name);
    ZUtility::InsertArrow(0.5f * L, 0.5f * L, L / 5, L / 3.3f, nullptr, "r=0.0 g=0.0 b=1.0", "r=1.0 g=1.0 b=0.0", 10,
                          0, true);
    // The arrow is turned while still at the origin and moved afterwards; the other order would
    // swing it away from its place.
    if (arrows[i].rotate) ZC_Rotate_Object(arrows[i].rotation[0], arrows[i].rotation[1], arrows[i].rotation[2]);
    ZC_Translate_Object(places[i].x, places[i].y, places[i].z);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();  // navcube
  view->Update();
}

// The copy can use the cube but does not own it, so that destroying the copy leaves it in place.
ZOpNavCube::ZOpNavCube(const ZOpNavCube& other)
    : ZBaseOperator(other), m_NavCubeKey(other.m_NavCubeKey), m_bOwnsCube(false) {}

ZOpNavCube& ZOpNavCube::operator=(const ZOpNavCube& other) {
  if (this != &other) {
    ZBaseOperator::operator=(other);
    m_NavCubeKey = other.m_NavCubeKey;
  }
  return *this;
}

ZOpNavCube::~ZOpNavCube() {
  if (!m_bOwnsCube || !m_pView) return;
  m_pView->SetNavCube(false);
  char status[64] = "";
  ZC_Show_Key_Status(m_NavCubeKey, status);
  if (std::strcmp(status, "invalid") != 0) ZC_Delete_By_Key(m_NavCubeKey);  // another cube may have gone first
  m_pView->Update();
}

ZBaseOperator* ZOpNavCube::Clone() { return new ZOpNavCube(m_pView, 0, 1); }

// Gives 0 for a null or unknown name, which the caller takes as no change of view.
int ZOpNavCube::ViewModeOfArrow(const char* name) {
  static const struct {
    const char* name;
    int mode;
  } modes[] = {{"back", 1}, {"front", 2}, {"top", 3}, {"bottom", 4}, {"right", 5}, {"left", 6}};
  for (const auto& m : modes)
    if (name && std::strcmp(name, m.name) == 0) return m.mode;
  return 0;
}

int ZOpNavCube::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView || m_NavCubeKey == -1) return 3;
  const ZPoint& w = e.GetMouseWindowPos();
  int hits = 0;
  char arrow[4096] = "";
  {
    OpenKey cube(m_NavCubeKey);
    // Further hits near the first are kept as well, so that an arrow can be found when something
    // else was selected first.
    ZC_Set_Heuristics("related selection limit = 4");
    const ZViewSelectionLevel saved = m_pView->GetViewSelectionLevel();
    // The selection level belongs to the view, so it is changed for this one selection only and
    // then put back.
    m_pView->SetViewSelectionLevel(0);
    hits = ZC_Compute_Selection(m_pView->GetDriverPath(), ".", "v", w.x, w.y);
    m_pView->SetViewSelectionLevel(saved);
  }
  if (hits > 0) {
    do {
      ZC_KEY element = -1;
      int o1, o2, o3;
      char type[64] = "";
      ZC_Show_Selection_Element(&element, &o1, &o2, &o3);
      ZC_Show_Key_Type(element, type);
      // In this do-while loop, continue jumps to the condition and so moves on to the next related
      // hit.
      if (std::strcmp(type, "shell") != 0) continue;
      int count = 0;
      ZC_Show_Selection_Keys_Count(&count);
      // keys[1] is read below, so a shorter key list cannot be used.
      if (count < 2) continue;
      std::vector<ZC_KEY> keys(static_cast<size_t>(count));
      ZC_Show_Selection_Keys(&count, keys.data());
      // The arrow's shells lie two levels below its segment ("<arrow>/inner/<colour>").
      ZC_KEY owner = -1;
      ZC_Show_Owner_By_Key(keys[1], &owner);
      char path[4096] = "";
      ZC_Show_Segment(owner, path);
      ZC_Parse_String(path, "/", -2, arrow);
    } while (ZC_Find_Related_Selection());
  }
  // When no shell was hit the name is still empty, the mode is 0 and the view stays as it is.
  const int mode = ViewModeOfArrow(arrow);
  if (mode) m_pView->SetViewMode(mode, false, true);
  m_pView->Update();
  return 3;
}
