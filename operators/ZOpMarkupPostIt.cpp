/*
 * Puts a note where the user presses, or reopens the note already under the pointer, and leaves
 * the editing itself to the base class.
 */
#include "operators/ZOpMarkupPostIt.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "operators/detail/ZMarkupSupport.h"

ZOpMarkupPostIt::ZOpMarkupPostIt(ZBaseView* view, int repeat, int capture)
    : ZOpMarkupAnnotate(view, true, repeat, capture, true) {}

int ZOpMarkupPostIt::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // An empty note goes before the pick, so that it cannot be the thing hit.
  DropEmptyNote();
  zv_markup::Pick pick = zv_markup::PickAt(m_pView, e.GetMouseWindowPos());
  // A press on empty space still places a note, at the pointer's world position.
  if (!pick.hit) {
    pick.world = e.GetMouseWorldPos();
    pick.element = -1;
  }
  // A press on a measurement only ends the current edit.
  if (ZUtilityAnnotationMeasure::IsMeasurement(pick.element)) {
    EndOp();
    return 0;
  }
  EndOp();
  if (pick.element != -1 && ZUtilityAnnotation::IsNote(pick.element)) {
    m_Annotation.SetNote(pick.element, m_pView->GetViewKey());
  } else {
    m_Annotation = ZUtilityAnnotation();
    m_Annotation.Insert(pick.world, pick.world, zv_markup::TargetLayer(m_pView), m_pView, -1, 1, false, nullptr, 0);
    m_Annotation.SetOnTop(true);
  }
  if (m_Annotation.GetKey() == -1) return 0;
  m_Annotation.Resize(0, nullptr, m_pView->GetViewKey());
  StartOp();
  m_pView->Update();
  return 0;
}
