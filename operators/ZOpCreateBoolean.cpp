/*
 * Lets the user pick two shells and replaces them by their intersection, difference or union. Each
 * press picks under the pointer: the first operand becomes the tool, the second the target, and
 * picking a selected one again takes it back. Once two are selected, Combine reads both in world
 * coordinates, stores the computed shell in the tool's segment, deletes the originals and prunes
 * segments left empty. The selection set and the two stored keys have to change together.
 */
#include "operators/ZOpCreateBoolean.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZObjectManager.h"
#include "core/ZSelectionSet.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZConstructionPreview.h"
#include "operators/detail/ZSelectionHit.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

// Decides what can be selected; Combine is stricter and computes only with two shells.
bool isOperand(const std::string& type) {
  return type == "shell" || type == "cylinder" || type == "polycylinder" || type == "sphere";
}

// The higher number wins when several things lie under the pointer.
int priorityOf(const std::string& type) {
  if (type == "line" || type == "polyline" || type == "circular arc" || type == "elliptical arc") return 2;
  return type == "marker" ? 3 : 1;
}

bool live(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

// A picked shell in world coordinates, with the segment that holds it.
struct Operand {
  long segment = -1;
  char path[4096] = "";
  float matrix[16];
  const char* handedness = "left";
  std::vector<ZPoint> points;
  std::vector<int> faces;

  explicit Operand(long key) {
    ZC_Show_Owner_By_Key(key, &segment);
    ZC_Show_Segment(segment, path);
    ZC_QShow_Net_Modelling_Matrix(path, matrix);
    char value[256] = "";
    ZC_QShow_One_Net_Heuristic(path, "polygon handedness", value);
    // Any other answer, an empty one included, counts as left-handed.
    if (std::strcmp(value, "right") == 0) handedness = "right";
    int count = 0, length = 0;
    ZC_Show_Shell_Size(key, &count, &length);
    points.resize(static_cast<size_t>(count > 0 ? count : 0));
    faces.resize(static_cast<size_t>(length > 0 ? length : 0));
    ZC_Show_Shell(key, &count, points.empty() ? nullptr : &points[0].x, &length, faces.data());
    // Operands from different segments can only be combined in one common space.
    if (!points.empty()) ZC_Compute_Transformed_Points(count, &points[0].x, matrix, &points[0].x);
  }
  const float* pointData() const { return points.empty() ? nullptr : &points[0].x; }
};

// Whether the segment lies strictly below the ancestor.
bool strictlyBelow(long segment, long ancestor) {
  long owner = -1;
  ZC_Show_Owner_By_Key(segment, &owner);
  // The walk starts at the owner, so a segment is not below itself, and the depth limit keeps it
  // finite.
  for (int depth = 0; owner != -1 && depth < 4096; ++depth) {
    if (owner == ancestor) return true;
    long next = -1;
    ZC_Show_Owner_By_Key(owner, &next);
    owner = next;
  }
  return false;
}

bool holdsNothing(long segment) {
  zv_detail::ZOpenKey open(segment);
  // Attributes are not searched for, so a segment with nothing but settings counts as empty.
  ZC_Begin_Contents_Search(".", "geometry, segments, includes");
  int count = 0;
  ZC_Show_Contents_Count(&count);
  ZC_End_Contents_Search();
  return count == 0;
}

// Deletes the segment and its owners while they are empty, never the model segment or anything
// outside it.
void pruneEmpty(long segment, long model) {
  // The live test guards against a segment that an earlier call has already deleted. The owner is
  // read before the deletion because the dead key could no longer give it.
  while (segment != -1 && live(segment) && strictlyBelow(segment, model) && holdsNothing(segment)) {
    long owner = -1;
    ZC_Show_Owner_By_Key(segment, &owner);
    ZC_Delete_By_Key(segment);
    segment = owner;
  }
}

}  // namespace

// A type outside 1 to 3 becomes 0, which makes OnLButtonDown return at once. The selection is
// emptied so that the next pick is the first of a new pair.
ZOpCreateBoolean::ZOpCreateBoolean(ZBaseView* view, int type, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture), m_Type(type >= 1 && type <= 3 ? type : 0), m_ToolKey(0), m_TargetKey(0) {
  if (!view || !view->GetSelection()) return;
  view->GetSelection()->DeSelectAll();
  view->EmitDeSelectAllMessage();
}

ZOpCreateBoolean::~ZOpCreateBoolean() {
  if (m_pView) zoperators::FlushConstruction(m_pView);
}

ZBaseOperator* ZOpCreateBoolean::Clone() { return new ZOpCreateBoolean(m_pView, m_Type, 0, 1); }

int ZOpCreateBoolean::OnLButtonDown(ZEventInfo& e) {
  if (m_Type == 0 || !m_pView || !m_pView->GetSelection()) return 3;
  zoperators::FlushConstruction(m_pView);
  {
    zv_detail::ZOpenKey viewSegment(m_pView->GetViewKey());
    zutility::EntityLevel level(m_pView);
    const ZPoint at = e.GetMouseWindowPos();
    if (ZC_Compute_Selection(".", "./scene/overwrite", "v", at.x, at.y) > 0) HandleSelection(e);
  }
  if (m_pView->GetSelection()->GetSize() == 2) Combine();
  ZC_Control_Update_By_Key(m_pView->GetViewKey(), "set shadow regeneration");
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return 3;
}

void ZOpCreateBoolean::HandleSelection(ZEventInfo&) {
  long candidate = -1;
  int best = 0;
  std::vector<long> includes;
  do {
    long element = -1;
    int o1 = 0, o2 = 0, o3 = 0;
    ZC_Show_Selection_Element(&element, &o1, &o2, &o3);
    long hit = -1;
    ZC_Show_Selection_Original_Key(&hit);
    long key = ZObjectManager::FindZObjectSegment(hit);
    if (!live(key)) key = hit;
    const int priority = priorityOf(zoperators::KeyType(key));
    // Only a strictly higher priority replaces the candidate, so the first of equals stays. With a
    // shell and a line under the pointer the line wins by 2 to 1 and, being no operand, leaves
    // nothing picked. In a do loop continue still evaluates the condition, which is what moves on
    // to the next hit.
    if (priority <= best) continue;
    best = priority;
    candidate = key;
    includes.clear();
    int count = 0;
    ZC_Show_Selection_Keys_Count(&count);
    if (count <= 0) continue;
    std::vector<ZC_KEY> path(static_cast<size_t>(count));
    ZC_Show_Selection_Original_Keys(&count, path.data());
    for (int i = count < static_cast<int>(path.size()) ? count : static_cast<int>(path.size()); i-- > 0;)
      if (zoperators::KeyType(path[static_cast<size_t>(i)]).find("include") != std::string::npos)
        includes.push_back(path[static_cast<size_t>(i)]);
  } while (m_pView->GetVisibilitySelectionMode() && ZC_Find_Related_Selection());

  if (candidate == -1 || !isOperand(zoperators::KeyType(candidate))) return;
  ZSelectionSet* set = m_pView->GetSelection();
  const int n = static_cast<int>(includes.size());
  const long* path = includes.empty() ? nullptr : includes.data();
  if (set->IsSelected(candidate, n, path)) {
    set->DeSelect(candidate, n, path, true);
    m_ToolKey = 0;
    return;
  }
  // Must be read before Select changes the size, since it decides between tool and target.
  const bool wasEmpty = set->GetSize() == 0;
  set->Select(candidate, n, path, true);
  (wasEmpty ? m_ToolKey : m_TargetKey) = candidate;
}

void ZOpCreateBoolean::Combine() {
  ZSelectionSet* set = m_pView->GetSelection();
  set->DeSelectAll();
  m_pView->EmitDeSelectAllMessage();
  const long toolKey = m_ToolKey, targetKey = m_TargetKey;
  // Cleared before the checks, so that an early return leaves the operator ready for a new pair.
  m_ToolKey = m_TargetKey = 0;
  // Only shells have the faces a boolean needs; a pick list another hand filled may name anything.
  if (toolKey == 0 || targetKey == 0 || toolKey == targetKey || zoperators::KeyType(toolKey) != "shell" ||
      zoperators::KeyType(targetKey) != "shell")
    return;
  const Operand tool(toolKey), target(targetKey);
  float inverse[16];
  if (!ZC_Compute_Matrix_Inverse(tool.matrix, inverse)) ZC_Compute_Matrix_Adjoint(tool.matrix, inverse);
  static const char* const names[4] = {"", "intersect", "subtract", "union"};
  char options[160];
  std::snprintf(options, sizeof options, "boolean type = %s,  tool handedness = %s, target handedness = %s",
                names[m_Type], tool.handedness, target.handedness);
  {
    zv_detail::ZOpenKey open(tool.segment);
    const long result = ZC_Compute_Boolean_Shell(
        static_cast<int>(target.points.size()), target.pointData(), nullptr, static_cast<int>(target.faces.size()),
        target.faces.data(), static_cast<int>(tool.points.size()), tool.pointData(), nullptr,
        static_cast<int>(tool.faces.size()), tool.faces.data(), options);
    if (result == -1) return;
    int count = 0, length = 0;
    ZC_Show_Shell_Size(result, &count, &length);
    std::vector<ZPoint> points(static_cast<size_t>(count > 0 ? count : 0));
    std::vector<int> faces(static_cast<size_t>(length > 0 ? length : 0));
    ZC_Show_Shell(result, &count, points.empty() ? nullptr : &points[0].x, &length, faces.data());
    // The result is in world space but goes into the tool's segment, whose matrix will be applied
    // to it again. If that matrix shifts by 5 in x, a vertex at x = 7 is stored at x = 2.
    if (!points.empty()) ZC_Compute_Transformed_Points(count, &points[0].x, inverse, &points[0].x);
    ZC_Insert_Shell(count, points.empty() ? nullptr : &points[0].x, length, faces.data());
    ZC_Delete_By_Key(result);
  }
  // The originals go only after the new shell is stored; a failed computation has returned above
  // and left them in place.
  ZC_Delete_By_Key(toolKey);
  ZC_Delete_By_Key(targetKey);
  const long model = m_pView->GetModelKey();
  // The new shell keeps the tool's segment from being empty, so it is mostly the target's side
  // that gets pruned.
  pruneEmpty(tool.segment, model);
  pruneEmpty(target.segment, model);
}
