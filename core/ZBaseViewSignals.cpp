// Signals to the host, the helper objects a view makes on first use, the progress bar of long
// reads, the handle operator's registration and the event checker.
#include <algorithm>
#include <cstdlib>

#include "core/ZBaseModel.h"
#include "core/ZBaseOperator.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "core/ZUndoManager.h"
#include "foundation/vlist.h"
#include "markup/ZMarkupManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "rendering/ZImManager.h"
#include "utility/ZAbsoluteWindow.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

unsigned long ZBaseView::SetSignalNotify(int signal, ZSignalNotifyFunction callback, void* userData) {
  // The record comes from malloc and is released with std::free in UnSetSignalNotify, so the two
  // must change together. Its cookie is the only handle the caller gets for removing it.
  auto* record = static_cast<SignalRecord*>(std::malloc(sizeof(SignalRecord)));
  record->signal = signal;
  record->callback = callback;
  record->userData = userData;
  record->cookie = ZDB::GetNextCookie();
  if (!m_pSignals) m_pSignals = vlist_create(std::malloc, std::free);
  vlist_add_first(m_pSignals, record);
  return record->cookie;
}

// Walks the list with its cursor and stops at the first record with the cookie. The walk ends
// right after the removal, so the cursor is not used again once its record is gone. An unknown
// cookie changes nothing.
void ZBaseView::UnSetSignalNotify(unsigned long cookie) {
  if (!m_pSignals) return;
  vlist_reset_cursor(m_pSignals);
  while (auto* record = static_cast<SignalRecord*>(vlist_peek_cursor(m_pSignals))) {
    if (record->cookie == cookie) {
      vlist_remove(m_pSignals, record);
      std::free(record);
      return;
    }
    vlist_advance_cursor(m_pSignals);
  }
}

void ZBaseView::Notify(int signal, void* data) {
  if (!m_pSignals) return;
  // A snapshot, so a callback that adds a registration does not disturb the walk.
  const int n = vlist_count(m_pSignals);
  // At least one slot is requested, so an empty list does not ask malloc for zero bytes.
  void** items = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(std::max(n, 1))));
  vlist_items_to_array(m_pSignals, items);
  for (int i = 0; i < n; ++i) {
    auto* record = static_cast<SignalRecord*>(items[i]);
    // Callbacks get the signal, the sender's data and the user data they were registered with;
    // their results are ignored.
    if (record->signal == signal && record->callback) record->callback(signal, data, record->userData);
  }
  std::free(items);
}

ZEventManager* ZBaseView::GetEventManager() {
  // Made on first use and then kept, so callers always get the same manager; the three getters
  // below work the same way.
  if (!m_pEventManager) m_pEventManager = new ZEventManager();
  return m_pEventManager;
}

ZUndoManager* ZBaseView::GetUndoManager() {
  if (!m_pUndoManager) m_pUndoManager = new ZUndoManager();
  return m_pUndoManager;
}

ZObjectManager* ZBaseView::GetZObjectManager() {
  if (!m_pObjectManager) m_pObjectManager = new ZObjectManager();
  return m_pObjectManager;
}

ZMarkupManager* ZBaseView::GetMarkupManager() {
  if (!m_pMarkupManager) m_pMarkupManager = new ZMarkupManager(this);
  return m_pMarkupManager;
}

bool ZBaseView::StreamProgressCallback(unsigned long soFar, unsigned long expected, void* data) {
  auto* view = static_cast<ZBaseView*>(data);
  // An expected size of 0 is refused before it can become a divisor.
  if (expected == 0 || !view || view->m_ProgressBarKey == -1) return false;
  // A count beyond the expected size is cut to it, so the bar cannot grow past its frame.
  const unsigned long n = std::min(soFar, expected);
  const float fraction = static_cast<float>(n) / static_cast<float>(expected);
  // Each call draws the bar anew rather than adding to the last one.
  view->FlushProgressBar();
  ZC_Open_Segment_By_Key(view->m_ProgressBarKey);
  ZC_Open_Segment("progress");
  ZC_Set_Heuristics("culling = maximum extent = 0");

  ZC_Open_Segment("outerouterbar");
  ZC_Set_Heuristics("culling = off");
  ZC_Set_Color("edges = red, lines = red, faces = grey");
  ZUtility::InsertRectangle(".", 0.745f, -0.974f, 0.985f, -0.925f, 1.0f, true);
  ZC_Set_Visibility("lines = on");
  ZC_Close_Segment();

  ZC_Open_Segment("outerbar");
  ZC_Set_Color("edges = red, lines = red, faces = white");
  ZUtility::InsertRectangle(".", 0.75f, -0.97f, 0.98f, -0.93f, 0.0f, true);
  ZC_Set_Visibility("lines = on");
  ZC_Close_Segment();

  // These settings belong to the progress segment as a whole; the two frames turned their own
  // lines back on in their subsegments.
  ZC_Set_Visibility("lights = off, edges = off, markers = off, lines = off");
  ZC_Set_Rendering_Options("color interpolation = on, color index interpolation = on");
  // The bar spans 0.23 at full length. With 50 of 200 read the fraction is 0.25 and the right edge
  // lies at 0.8075; at the end it reaches 0.98, the edge of the inner frame.
  const ZC_KEY bar = ZUtility::InsertRectangle(".", 0.75f, -0.97f, 0.75f + 0.23f * fraction, -0.93f, -fraction, true);
  float dark[3] = {0, 0, 0}, light[3] = {0, 0, 0};
  ZC_Compute_Color("dark blue", "RGB", dark);
  ZC_Compute_Color("light blue", "RGB", light);
  // Two dark corners are followed by two light ones, which the interpolation set above blends
  // across the bar.
  const float colours[12] = {dark[0], dark[1], dark[2], dark[0], dark[1], dark[2],
                             light[0], light[1], light[2], light[0], light[1], light[2]};
  ZC_MSet_Vertex_Colors_By_Value(bar, "faces", 0, "RGB", 4, colours);
  ZC_Close_Segment();
  ZC_Close_Segment();
  return true;
}

void ZBaseView::FlushProgressBar() {
  if (m_ProgressBarKey == -1) return;
  ZC_Open_Segment_By_Key(m_ProgressBarKey);
  // The first call of a read finds no progress segment, so it is tested for before the delete.
  if (ZC_QShow_Existence("progress", "self")) ZC_Delete_Segment("progress");
  ZC_Close_Segment();
}

void ZBaseView::SetHasObjects(bool on) {
  if (!m_pHandleOperator) return;
  // The flag keeps registering and unregistering in pairs, so repeating the same value does
  // nothing.
  if (on && !m_bHasObjectsDone) {
    // Scene objects see the mouse before every other listener.
    GetEventManager()->RegisterHandler(m_pHandleOperator, ZMouseListenerType, 1000010);
    m_bHasObjectsDone = true;
  } else if (!on && m_bHasObjectsDone) {
    GetEventManager()->UnRegisterHandler(m_pHandleOperator, ZMouseListenerType);
    m_bHasObjectsDone = false;
  }
}

bool ZBaseView::AdjustWindowCallback(int signal, void* signalData, void* data) {
  auto* view = static_cast<ZBaseView*>(data);
  if (!view) return true;
  // The axis window is adjusted first, with the same arguments.
  AdjustAxisWindowCallback(signal, signalData, data);
  // Absolute windows keep their pixel geometry: those of the model, then the view's own.
  const long modelKey = view->GetModelKey();
  if (modelKey != -1) {
    ZC_Open_Segment_By_Key(modelKey);
    // The model's subsegment is opened only if it exists, so a model without absolute windows does
    // not gain an empty one. The scene's is opened without a test.
    if (ZC_QShow_Existence("ZAbsoluteWindows", "self") > 0) {
      ZC_Open_Segment("ZAbsoluteWindows");
      ZAbsoluteWindow::AdjustAll(view);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  if (view->GetSceneKey() != -1) {
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    ZC_Open_Segment("ZAbsoluteWindows");
    ZAbsoluteWindow::AdjustAll(view);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  // One update serves the windows of both the model and the view.
  view->Update();
  return true;
}

void ZBaseView::SetEventCheckerCallback(ZEventCheckerFunction callback) {
  static bool registered = false;
  m_EventChecker = callback;
  if (callback && !registered) {
    registered = true;
    ZImManager::GetCurrentZImManager()->RegisterOneCallback("abort_window_event_checker",
                                                            reinterpret_cast<void*>(callback));
  }
}

void ZBaseView::SetAnnotationResize(bool on) {
  if (on) {
    // A cookie already held means the callback is registered; a second registration would make it
    // run twice for each resize.
    if (m_AnnotationResizeCookie) return;
    // Signal 9 is the one applyResize sends when the window size has changed.
    m_AnnotationResizeCookie = SetSignalNotify(9, ZUtilityAnnotation::WindowResizeCallback, this);
    // The field holds 0 for "none", so the process's very first cookie is not kept.
    if (!m_AnnotationResizeCookie) {
      UnSetSignalNotify(0);
      m_AnnotationResizeCookie = SetSignalNotify(9, ZUtilityAnnotation::WindowResizeCallback, this);
    }
  } else if (m_AnnotationResizeCookie) {
    UnSetSignalNotify(m_AnnotationResizeCookie);
    // Back to 0, so that the next switch-on registers again.
    m_AnnotationResizeCookie = 0;
  }
}
