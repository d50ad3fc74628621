/*
 * Lets the user drag out a distance between two points on picked geometry, or pick an existing
 * measurement to move it and edit its text. A press ends the edit in progress and either adopts
 * the measurement under the pointer or inserts one of zero length; moves update it, and the
 * release keeps or discards it. The handlers all work on m_Measurement: m_bOpStarted says that it
 * is being edited, and m_bMeasuring tells a new measurement from an adopted one. StartOp and EndOp
 * form a pair, with m_bHideOverlappedText carrying a view setting from the first to the second.
 */
#include "operators/ZOpMarkupMeasure.h"

#include <cmath>
#include <cstdio>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "operators/detail/ZMarkupSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

ZOpMarkupMeasure::ZOpMarkupMeasure(ZBaseView* view, bool flag, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture),
      m_BackgroundType(1),
      m_bFlag(flag),
      m_bMeasuring(false),
      m_bTouchedText(false),
      m_bHideOverlappedText(false) {
  if (m_pView) m_pView->SetAnnotationResize(true);
}

// EndOp does nothing when no edit is open, so only an operator destroyed in mid-edit has work to
// do here.
ZOpMarkupMeasure::~ZOpMarkupMeasure() { EndOp(); }

ZBaseOperator* ZOpMarkupMeasure::Clone() { return new ZOpMarkupMeasure(m_pView, false, 0, 1); }

void ZOpMarkupMeasure::StartOp() {
  m_bOpStarted = true;
  m_bTouchedText = false;
  m_Measurement.SetLineWeight(2.0f);
  m_Measurement.SetEdgeWeight(2.0f);
  m_Measurement.SetColor("lines = yellow, edges = yellow");
  m_bHideOverlappedText = zv_markup::BeginEditing(m_pView, m_Measurement);
}

bool ZOpMarkupMeasure::EndOp() {
  if (!m_bOpStarted) return false;
  m_bOpStarted = false;
  zv_markup::EndEditing(m_pView, m_Measurement, m_bHideOverlappedText);
  m_Measurement.SetLineWeight(1.0f);
  m_Measurement.SetEdgeWeight(1.0f);
  m_Measurement.SetColor("lines = red, edges = red");
  // Nothing measured yet (the release never came) or nothing left to read: it goes.
  if (zv_markup::Alive(m_Measurement.GetKey())) {
    ZPoint first, second;
    m_Measurement.ShowFirstPoint(first);
    m_Measurement.ShowSecondPoint(second);
    // Emptied text removes either kind of measurement, whereas coinciding end points remove only
    // one that is still being drawn.
    if (m_Measurement.GetTextLength() == 0 || (m_bMeasuring && first.Equal(second, 1e-5f)))
      zv_markup::DeleteNote(m_Measurement);
  }
  if (m_pView) m_pView->Update();
  return true;
}

int ZOpMarkupMeasure::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return 1;
  // Ended before the pick, so that a measurement whose text was emptied is already deleted and
  // cannot be hit.
  if (m_bOpStarted && m_Measurement.GetTextLength() == 0) EndOp();
  const zv_markup::Pick pick = zv_markup::PickAt(m_pView, e.GetMouseWindowPos());
  if (!pick.hit || ZUtility::IsSegmentKey(pick.element) || ZUtilityAnnotation::IsNote(pick.element)) {
    EndOp();
    return 2;
  }
  EndOp();
  // The measurement that editing just ended may have gone with it.
  if (!zv_markup::Alive(pick.element)) return 2;
  if (ZUtilityAnnotationMeasure::IsMeasurement(pick.element)) {
    m_Measurement.SetNote(pick.element, m_pView);
    m_bMeasuring = false;
  } else {
    const long owner = zv_markup::OwnerSegment(pick.element);
    std::vector<long> path = pick.path;
    m_Measurement = ZUtilityAnnotationMeasure();
    // Both ends start at the picked point; the first move pulls the second one away.
    m_Measurement.Insert(pick.world, pick.world, owner, m_pView, -1, m_BackgroundType, true, path.data(),
                         static_cast<int>(path.size()));
    // The text must not be empty, because EndOp and the next press take a length of 0 as a reason
    // to delete.
    m_Measurement.SetText("0");
    m_ptFirst = pick.world;
    m_bMeasuring = true;
  }
  if (m_Measurement.GetKey() == -1) return 2;
  StartOp();
  m_Measurement.Resize(zv_markup::ViewPathKey(m_pView), m_pView->GetViewKey());
  m_pView->Update();
  return 0;
}

int ZOpMarkupMeasure::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 0;
  if (!m_bMeasuring) {
    ZPoint position = e.GetMouseWorldPos(), reference;
    m_Measurement.ShowPosition(reference);
    ZUtility::AdjustPositionToPlane(m_pView, position, reference);
    m_Measurement.MoveText(position);
  } else {
    const zv_markup::Pick pick = zv_markup::PickAt(m_pView, e.GetMouseWindowPos());
    // Off the geometry the end follows the pointer's world position, so the line does not freeze
    // there.
    const ZPoint end = pick.hit ? pick.world : e.GetMouseWorldPos();
    ZPoint start;
    m_Measurement.ShowTarget(start);
    const ZPoint d = end - start;
    char text[64];
    {
      // Keeps the decimal point a dot in any user locale. An offset of (3, 4, 0) gives "5".
      zv_detail::ZLocaleSwitch cLocale;
      std::snprintf(text, sizeof text, "%g", std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    m_Measurement.SetText(text);
    m_Measurement.MoveText(start, end);
  }
  m_Measurement.Resize(zv_markup::ViewPathKey(m_pView), m_pView->GetViewKey());
  m_pView->Update();
  return 0;
}

int ZOpMarkupMeasure::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return 2;
  const zv_markup::Pick pick = zv_markup::PickAt(m_pView, e.GetMouseWindowPos());
  bool drop = !pick.hit;
  if (pick.hit) {
    // Applies the release point as a last move, so that text and end point agree with it.
    OnLButtonDownAndMove(e);
    drop = ZUtility::IsSegmentKey(pick.element) || (m_bMeasuring && m_ptFirst.Equal(pick.world, 1e-5f));
  }
  if (drop) {
    // Editing is closed while the measurement can still take its normal weights and colours;
    // deletion follows.
    EndOp();
    zv_markup::DeleteNote(m_Measurement);
  }
  // A kept measurement stays in editing after the release, which lets key presses go on to change
  // its text.
  if (!m_bOpStarted) m_pView->Update();
  return 0;
}

int ZOpMarkupMeasure::OnRButtonDown(ZEventInfo&) {
  if (m_pView) EndOp();
  return 0;
}

int ZOpMarkupMeasure::OnKeyDown(ZEventInfo& e) {
  return zv_markup::KeyDown(m_pView, m_bOpStarted,
                            m_Measurement, e, m_BackgroundType, m_bTouchedText,
                            [this] { return EndOp(); });
}
