/*
 * Inserts a NURBS surface, or takes up the selected one, and lets the user drag its control
 * points. A press finds the control point under the cursor, each move rewrites it and recalculates
 * the mesh, and the release lets go of it. When the view emits messages, the insertion, the moves
 * and the end of editing also go out as text, and the static message methods replay such text on a
 * view.
 */
#include "operators/ZOpCreateNurbs3D.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZUserOptions.h"
#include "zelvar/zc.h"

// Shared by all instances of the operator; -1 means that no control point is held.
int ZOpCreateNurbs3D::s_SelectedIndex = -1;

namespace {

using zv_detail::ZOpenKey;

constexpr unsigned kMaxMessage = 4095;

// Reads count numbers of the kinds in kinds ('l' long, 'd' int, 'f' float) from a bounded, ended
// copy of the text in the "C" locale. False unless every field is there and every float is finite.
struct Fields {
  // One slot for each integer kind, so a second 'l' or 'd' would overwrite the first. The floats
  // fill f in order, and its 13 places fit an insertion: 3 for the position, 9 for the axes, 1 for
  // the spacing.
  long l = 0;
  int d = 0;
  float f[13] = {};
};

bool parseFields(const char* text, unsigned int length, const char* kinds, Fields& out) {
  if (!text) return false;
  char copy[kMaxMessage + 1];
  // A length of 0 means that the text ends at its own zero. The scan stops one past the limit, so
  // a text of 5000 characters gives 4096 and is refused, not cut short.
  const unsigned n = length == 0 ? unsigned(strnlen(text, kMaxMessage + 1)) : length;
  if (n > kMaxMessage) return false;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  const char* p = copy;
  // Measured again because a counted text may hold a zero before its stated length; parsing stops
  // there.
  const char* end = copy + std::strlen(copy);
  int fi = 0;
  for (const char* k = kinds; *k; ++k) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*k == 'l' || *k == 'd') {
      int v = 0;
      // Idents and indices are small: a saturated value names nothing.
      p = zv_detail::c_scan_int(p, end, &v);
      if (!p) return false;
      if (*k == 'l')
        out.l = v;
      else
        out.d = v;
    } else {
      float v = 0;
      p = zv_detail::c_scan_float(p, end, &v);
      if (!p || !std::isfinite(v) || fi >= 13) return false;
      out.f[fi++] = v;
    }
  }
  // Text left over after the last field is not looked at.
  return true;
}

// Callers check EmittingMessages first, since the function pointer is called here without a test.
void emit(ZBaseView* view, const char* message) {
  view->GetEmitMessageFunction()(message, 0, view->GetEmitMessageFunctionUserData());
}

void showNetMatrix(long key, float* matrix) {
  ZOpenKey open(key);
  ZC_PShow_Net_Modelling_Matrix(0, nullptr, matrix);
}

}  // namespace

// A selected key is taken up only if it is the sole selection, a live segment and carries a
// nonzero nurbs_surface option. If one of these fails, or Init refuses the key, a new surface is
// inserted instead. A null view leaves the operator without a surface, and the handlers then
// return early.
ZOpCreateNurbs3D::ZOpCreateNurbs3D(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_SurfaceKey(0), m_pSurface(nullptr) {
  if (!view) return;
  ZSelectionSet* selection = view->GetSelection();
  long picked = selection && selection->GetSize() == 1 ? selection->GetAt(0) : -1;
  bool takeUp = false;
  if (picked != -1) {
    char type[64] = "";
    // The status is asked first so that the type is requested only for a key that still exists.
    ZC_Show_Key_Status(picked, type);
    if (std::strcmp(type, "invalid") != 0) {
      ZC_Show_Key_Type(picked, type);
      if (std::strcmp(type, "segment") == 0) {
        ZOpenKey open(picked);
        ZUserOptions options;
        takeUp = *options.Show_One_Net_User_Option("nurbs_surface") != 0;
      }
    }
  }
  m_pSurface = new ZNurbsSurface();
  if (takeUp && m_pSurface->Init(picked)) {
    m_SurfaceKey = picked;
    m_pSurface->DisplayVertices();
    m_pSurface->DisableSelectability();
  } else {
    m_SurfaceKey = InsertNurbs(view, m_pSurface, true);
  }
  view->Update();
}

ZOpCreateNurbs3D::~ZOpCreateNurbs3D() {
  if (m_pSurface && m_pView && m_pSurface->IsValid()) {
    // Only a surface whose geometry is still in the model is touched.
    bool present = false;
    char type[64];
    ZC_KEY key = 0;
    {
      ZOpenKey open(m_pView->GetModelKey());
      ZC_Begin_Contents_Search("...", "mesh, nurbs surface");
      while (!present && ZC_Find_Contents(type, &key)) {
        ZC_KEY owner = -1;
        ZC_Show_Owner_By_Key(key, &owner);
        // The surface counts as present once a mesh or NURBS surface is found directly inside its
        // segment; the search stops at the first match.
        present = owner == m_pSurface->GetKey();
      }
      ZC_End_Contents_Search();
    }
    if (present) {
      m_pSurface->HideVertices();
      m_pSurface->EnableSelectability();
      m_pView->Update();
      EmitFinishNurbsEditing(m_pView, m_pSurface->GetKey(), true);
    }
  }
  delete m_pSurface;
}

ZBaseOperator* ZOpCreateNurbs3D::Clone() { return new ZOpCreateNurbs3D(m_pView, 0, 1); }

// Places a new surface at the camera target with its axes along x, y and z. Returns its segment
// key, or -1 without a view or surface or when Init fails.
long ZOpCreateNurbs3D::InsertNurbs(ZBaseView* view, ZNurbsSurface* surface, bool emit_message) {
  if (!view || !surface) return -1;
  ZPoint target;
  float spacing = 0;
  {
    ZOpenKey scene(view->GetSceneKey());
    ZC_PShow_Net_Camera_Target(0, nullptr, &target.x);
    // The window runs from -1 to 1, so the distance between its left and right edges in viewpoint
    // units is its width: 10 units give a spacing of 2.
    const float left[3] = {-1, 0, 0}, right[3] = {1, 0, 0};
    float a[3] = {}, b[3] = {};
    ZC_Compute_Coordinates(".", "local window", left, "viewpoint", a);
    ZC_Compute_Coordinates(".", "local window", right, "viewpoint", b);
    spacing = std::fabs(b[0] - a[0]) / 5;  // a fifth of the window's width
  }
  ZPoint axes[3] = {ZPoint(1, 0, 0), ZPoint(0, 1, 0), ZPoint(0, 0, 1)};
  if (emit_message && view->EmittingMessages()) {
    char message[512];
    {
      // Under some locales %f writes a decimal comma, which parseFields would not read as part of
      // the number.
      zv_detail::ZLocaleSwitch c_numbers;
      std::snprintf(message, sizeof message, "Z_INSERT_NURBS %f %f %f %f %f %f %f %f %f %f %f %f %f ",
                    double(target.x), double(target.y), double(target.z), 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0,
                    1.0, double(spacing));
    }
    emit(view, message);
  }
  long key = -1;
  {
    ZOpenKey model(view->GetModelKey());
    // The message carries only position, axes and spacing, so the fixed arguments have to match
    // those in InsertNurbsFromMessage or the two surfaces would differ.
    key = surface->Init(&target, axes, 4, 4, 2, 30, spacing, ZSurfaceNurbs);
    if (key != -1 && view->GetSharedKey()) {
      view->GetSharedKey()->AssociateKey(key);
      view->GetSharedKey()->AssociateKey(surface->GetSurfaceMeshKey());
    }
  }
  surface->DisplayVertices();
  surface->DisableSelectability();
  view->Update();
  return key;
}

int ZOpCreateNurbs3D::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  if (!m_bOpStarted) m_bOpStarted = true;
  ZSelectionSet* selection = m_pView->GetSelection();
  {
    ZOpenKey viewSegment(m_pView->GetViewKey());
    const ZPoint& pixel = e.GetMousePixelPos();
    float window[3] = {0, 0, 0};
    ZC_Compute_Coordinates("./scene/overwrite", "local pixels", &pixel.x, "local window", window);
    // Lifting the limit lets the loop below walk through the overlapping hits, so a control point
    // behind other geometry can still be found. This and the selection level are put back after
    // the search.
    ZC_QSet_Heuristics("./scene/overwrite", "no related selection limit");
    const ZSelectLevel level = selection ? selection->GetSelectionLevel() : 0;
    if (selection) selection->SetSelectionLevel(0);
    if (ZC_Compute_Selection(".", "./scene/overwrite", "v", window[0], window[1]) > 0) {
      do {
        ZC_KEY key = 0;
        int o1 = -1, o2 = -1, o3 = -1;
        ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
        char type[64] = "";
        ZC_Show_Key_Type(key, type);
        // In a do-while loop, continue still evaluates the condition, so this moves on to the next
        // hit.
        if (std::strcmp(type, "mesh") != 0) continue;
        ZC_KEY owner = -1, ownerOwner = -1;
        ZC_Show_Owner_By_Key(key, &owner);
        ZC_Show_Owner_By_Key(owner, &ownerOwner);
        // A marker of this surface sits two levels down, so the owner of its owner must be
        // m_SurfaceKey. If several match, the last one found wins.
        if (ownerOwner == m_SurfaceKey) s_SelectedIndex = o1;
      } while (ZC_Find_Related_Selection());
    }
    if (selection) selection->SetSelectionLevel(level);
    ZC_QUnSet_Heuristics("./scene/overwrite");
  }
  m_pView->Update();
  return 0;
}

int ZOpCreateNurbs3D::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 1;
  ZPoint point;
  if (s_SelectedIndex == -1 || !m_pSurface || !m_pSurface->ShowVertex(s_SelectedIndex, point)) return 0;
  // The control point is stored in the surface's own space but has to follow the cursor on the
  // screen. It therefore goes through world to projection space, takes the cursor's x and y there,
  // and returns through the inverse. A matrix without an inverse leaves the point where it was.
  float matrix[16], inverse[16];
  showNetMatrix(m_SurfaceKey, matrix);
  if (!ZC_Compute_Matrix_Inverse(matrix, inverse)) return 0;
  ZPoint world, projected, cursor, moved;
  ZC_Compute_Transformed_Points(1, &point.x, matrix, &world.x);
  {
    ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Compute_Coordinates(".", "viewpoint", &e.GetMouseViewpointPos().x, "projection", &cursor.x);
    ZC_Compute_Coordinates(".", "world", &world.x, "projection", &projected.x);
    cursor.z = projected.z;  // the point keeps its depth on the screen
    ZC_Compute_Coordinates(".", "projection", &cursor.x, "world", &moved.x);
  }
  ZC_Compute_Transformed_Points(1, &moved.x, inverse, &point.x);
  m_pSurface->UpdateVertex(s_SelectedIndex, point.x, point.y, point.z);
  if (ZSharedKey* shared = m_pView->GetSharedKey()) {
    // The mesh key is read again after Recalculate, because the mesh may come back under another
    // key. The old key has to be released while it can still be asked for.
    shared->DisAssociateKey(m_pSurface->GetSurfaceMeshKey());
    m_pSurface->Recalculate();
    shared->AssociateKey(m_pSurface->GetSurfaceMeshKey());
  } else {
    m_pSurface->Recalculate();
  }
  EmitModifyControlPointMessage(m_pView, m_SurfaceKey, s_SelectedIndex, point.x, point.y, point.z);
  m_pView->Update();
  return 0;
}

int ZOpCreateNurbs3D::OnLButtonUp(ZEventInfo&) {
  if (!m_bOpStarted) return 1;
  m_bOpStarted = false;
  s_SelectedIndex = -1;
  return 3;
}

void ZOpCreateNurbs3D::EmitModifyControlPointMessage(ZBaseView* view, long key, int index, float x, float y,
                                                     float z) {
  if (!view || !view->EmittingMessages() || !view->GetSharedKey()) return;
  const long ident = view->GetSharedKey()->GetIdentFromKey(key);
  // Ident 0 means that the key has no shared ident, so a receiver could not tell which surface is
  // meant.
  if (ident == 0) return;
  char message[256];
  {
    zv_detail::ZLocaleSwitch c_numbers;
    std::snprintf(message, sizeof message, "Z_MODIFY_CONTROL_POINT %ld %d %f %f %f", ident, index, double(x),
                  double(y), double(z));
  }
  emit(view, message);
}

void ZOpCreateNurbs3D::EmitFinishNurbsEditing(ZBaseView* view, long key, bool emit_message) {
  if (!emit_message || !view || !view->EmittingMessages() || !view->GetSharedKey()) return;
  const long ident = view->GetSharedKey()->GetIdentFromKey(key);
  if (ident == 0) return;
  char message[64];
  // A whole number has no decimal mark, so no locale switch is needed here.
  std::snprintf(message, sizeof message, "Z_FINISH_NURBS_EDITING %ld", ident);
  emit(view, message);
}

// Repeats InsertNurbs from the 13 numbers of its message but emits nothing itself, so a replayed
// insertion is not sent out again.
void ZOpCreateNurbs3D::InsertNurbsFromMessage(const char* text, unsigned int length, ZBaseView* view) {
  Fields f;
  if (!view || !parseFields(text, length, "fffffffffffff", f)) return;
  ZPoint position(f.f[0], f.f[1], f.f[2]);
  ZPoint axes[3] = {ZPoint(f.f[3], f.f[4], f.f[5]), ZPoint(f.f[6], f.f[7], f.f[8]), ZPoint(f.f[9], f.f[10], f.f[11])};
  ZNurbsSurface surface;
  {
    ZOpenKey model(view->GetModelKey());
    const long key = surface.Init(&position, axes, 4, 4, 2, 30, f.f[12], ZSurfaceNurbs);
    if (key == -1) return;
    if (ZSharedKey* shared = view->GetSharedKey()) {
      shared->AssociateKey(key);
      shared->AssociateKey(surface.GetSurfaceMeshKey());
    }
  }
  surface.DisplayVertices();
  surface.DisableSelectability();
  view->Update();
}

void ZOpCreateNurbs3D::ModifyControlPointFromMessage(const char* text, unsigned int length, ZBaseView* view) {
  if (!view) return;
  Fields f;
  ZSharedKey* shared = view->GetSharedKey();
  if (shared && parseFields(text, length, "ldfff", f)) {
    const long key = shared->GetKeyFromIdent(f.l);
    ZNurbsSurface surface;
    // The upper bound can be tested only after Init has loaded the surface. With 16 control
    // points, index 15 passes and 16 is refused.
    if (key != 0 && f.d >= 0 && surface.Init(key) && f.d < surface.GetVertexCount()) {
      surface.UpdateVertex(f.d, f.f[0], f.f[1], f.f[2]);
      shared->DisAssociateKey(surface.GetSurfaceMeshKey());
      surface.Recalculate();
      shared->AssociateKey(surface.GetSurfaceMeshKey());
    }
  }
  view->Update();
}

// Does for a received message what the destructor does locally: hides the control points and makes
// the surface selectable again.
void ZOpCreateNurbs3D::FinishNurbsEditingFromMessage(const char* text, unsigned int length, ZBaseView* view) {
  if (!view) return;
  Fields f;
  ZSharedKey* shared = view->GetSharedKey();
  if (!shared || !parseFields(text, length, "l", f)) return;
  const long key = shared->GetKeyFromIdent(f.l);
  ZNurbsSurface surface;
  if (key == 0 || !surface.Init(key)) return;
  surface.HideVertices();
  surface.EnableSelectability();
  view->Update();
}
