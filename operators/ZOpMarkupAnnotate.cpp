/*
 * Creates text notes on picked geometry and edits them in place. A press ends the current edit,
 * then opens the note under the cursor or inserts a new one on the geometry there; moving drags
 * its text, and keys go to the shared markup handler. StartOp and EndOp bracket each edit and work
 * on the one note held in m_Annotation.
 */
#include "operators/ZOpMarkupAnnotate.h"

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZCamera.h"
#include "markup/ZUtilityAnnotationMeasure.h"
#include "operators/detail/ZMarkupSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

ZOpMarkupAnnotate::ZOpMarkupAnnotate(ZBaseView* view, bool add_to_layer, int repeat, int capture,
                                     bool create_new_notes)
    : ZBaseOperator(view, repeat, capture),
      m_BackgroundType(1),
      m_NoteKey(0),
      m_bAddToLayer(add_to_layer),
      m_bTouchedText(false),
      m_bHideOverlappedText(false),
      m_bCreateNewNotes(create_new_notes) {
  if (m_pView) m_pView->SetAnnotationResize(true);
}

// Closes an edit that is still open when the operator goes away, so an empty note is removed then
// too.
ZOpMarkupAnnotate::~ZOpMarkupAnnotate() { EndOp(); }

ZBaseOperator* ZOpMarkupAnnotate::Clone() { return new ZOpMarkupAnnotate(m_pView, m_bAddToLayer, 0, 1, true); }

void ZOpMarkupAnnotate::StartOp() {
  m_bOpStarted = true;
  m_bTouchedText = false;
  m_bHideOverlappedText = zv_markup::BeginEditing(m_pView, m_Annotation);
}

// Returns false when no edit is open, so it can be called at each possible end of an edit without
// checking first.
bool ZOpMarkupAnnotate::EndOp() {
  if (!m_bOpStarted) return false;
  m_bOpStarted = false;
  zv_markup::EndEditing(m_pView, m_Annotation, m_bHideOverlappedText);
  // An empty note shows nothing but its box: it does not outlive its editing.
  if (zv_markup::Alive(m_Annotation.GetKey()) && m_Annotation.GetTextLength() == 0)
    zv_markup::DeleteNote(m_Annotation);
  if (m_pView) m_pView->Update();
  return true;
}

void ZOpMarkupAnnotate::DropEmptyNote() {
  if (m_bOpStarted && m_Annotation.GetTextLength() == 0) EndOp();
}

int ZOpMarkupAnnotate::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // Comes before the pick, so that the box of an empty note is gone and cannot be what the cursor
  // hits.
  DropEmptyNote();
  const zv_markup::Pick pick = zv_markup::PickAt(m_pView, e.GetMouseWindowPos());
  if (!pick.hit || ZUtility::IsSegmentKey(pick.element) || ZUtilityAnnotationMeasure::IsMeasurement(pick.element)) {
    EndOp();
    return 2;
  }
  // The old edit must be closed before m_Annotation is given another note, because EndOp acts on
  // whatever note it holds.
  EndOp();
  if (!zv_markup::Alive(pick.element)) return 2;  // the note that editing left empty
  if (ZUtilityAnnotation::IsNote(pick.element)) {
    m_Annotation.SetNote(pick.element, m_pView->GetViewKey());
  } else {
    if (!m_bCreateNewNotes) return 0;
    const long owner = zv_markup::OwnerSegment(pick.element);
    std::vector<long> path = pick.path;
    m_Annotation = ZUtilityAnnotation();
    m_Annotation.Insert(pick.world, pick.world, owner, m_pView, -1, 1, true, path.data(),
                        static_cast<int>(path.size()));
  }
  if (m_Annotation.GetKey() == -1) return 2;
  StartOp();
  m_Annotation.Resize(zv_markup::ViewPathKey(m_pView), m_pView->GetViewKey());
  m_pView->Update();
  return 0;
}

int ZOpMarkupAnnotate::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 0;
  ZPoint position = e.GetMouseWorldPos(), reference;
  m_Annotation.ShowPosition(reference);
  // The cursor position is adjusted using the note's present position as reference before the text
  // is moved there.
  ZUtility::AdjustPositionToPlane(m_pView, position, reference);
  ZCamera camera;
  m_pView->GetCamera(&camera);
  m_Annotation.MoveText(position, &camera);
  m_Annotation.Resize(zv_markup::ViewPathKey(m_pView), m_pView->GetViewKey());
  m_pView->Update();
  return 0;
}

int ZOpMarkupAnnotate::OnLButtonUp(ZEventInfo&) { return 0; }

int ZOpMarkupAnnotate::OnRButtonDown(ZEventInfo&) {
  if (m_pView) EndOp();
  return 0;
}

int ZOpMarkupAnnotate::OnKeyDown(ZEventInfo& e) {
  // EndOp is handed over as a callback so that an edit ended from the keyboard takes the same
  // path, including the removal of an empty note.
  return zv_markup::KeyDown(m_pView, m_bOpStarted,
                            m_Annotation, e, m_BackgroundType, m_bTouchedText,
                            [this] { return EndOp(); });
}
