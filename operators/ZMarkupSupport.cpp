/*
 * Shared steps of the markup operators: finding the layer to draw in, picking, and editing a note
 * by keyboard. An edit is bracketed by BeginEditing and EndEditing, and the flag returned by the
 * first must be passed to the second so that the overlapped-text filter comes back only if it was
 * on. Between them TypeInto turns each key event into a change of the note and tells the caller
 * what happened.
 */
#include "operators/detail/ZMarkupSupport.h"

#include <algorithm>

#include "foundation/detail/ZOpenSegment.h"
#include "markup/ZMarkupManager.h"
#include "rendering/ZImHideOverlappedText.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace zv_markup {

using OpenKey = zv_detail::ZOpenKey;

// Reuses the current layer and opens one only when there is none, so repeated calls do not pile up
// layers. Returns -1 without a view or markup manager.
long TargetLayer(ZBaseView* view) {
  ZMarkupManager* markup = view ? view->GetMarkupManager() : nullptr;
  if (!markup) return -1;
  const long layer = markup->GetCurrentLayerKey();
  return layer != -1 ? layer : markup->OpenLayer("", true, true);
}

void EmitShape(ZBaseView* view, long segment) {
  if (segment == -1 || !view->GetEmitMessageFunction()) return;
  if (ZMarkupManager* markup = view->GetMarkupManager()) markup->EmitMarkupSegment(segment);
}

Pick PickAt(ZBaseView* view, const ZPoint& window) {
  Pick pick;
  OpenKey open(view->GetViewKey());
  int found = 0;
  {
    zutility::EntityLevel level(view);
    // Every hit at the front depth: a note lies on what it annotates and is drawn in front of it, so
    // a note among them is what the user clicked.
    found = ZC_Compute_Selection(".", ".", "v, related selection limit = 64", window.x, window.y);
  }
  if (found <= 0) return pick;
  pick.hit = true;
  bool more = true;
  // The first hit is recorded whatever it is; later ones count only if they are annotations, and
  // the first annotation ends the search. For a shell, a line and a note, the shell is recorded,
  // the line skipped, and the note overwrites the shell.
  for (int i = 0; more; ++i, more = ZC_Find_Related_Selection()) {
    ZC_KEY element = -1;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&element, &o1, &o2, &o3);
    if (i > 0 && !ZUtilityAnnotation::IsAnnotation(element)) continue;
    pick.element = element;
    float wx, wy, wz;
    ZC_Show_Selection_Position(&wx, &wy, &wz, &pick.world.x, &pick.world.y, &pick.world.z);
    int count = 0;
    ZC_Show_Selection_Keys_Count(&count);
    pick.path.clear();
    if (count > 0) {
      std::vector<ZC_KEY> keys(static_cast<size_t>(count));
      ZC_Show_Selection_Original_Keys(&count, keys.data());
      // The second call may report another count, so the size is clamped between 0 and what was
      // allocated.
      keys.resize(static_cast<size_t>(std::max(0, std::min(count, static_cast<int>(keys.size())))));
      pick.path.assign(keys.begin(), keys.end());
    }
    if (ZUtilityAnnotation::IsAnnotation(element)) break;
  }
  return pick;
}

long OwnerSegment(long key) {
  if (!Alive(key)) return -1;
  ZC_KEY owner = -1;
  ZC_Show_Owner_Original_Key(key, &owner);
  return owner;
}

bool Alive(long key) { return key != -1 && ZC_Show_Original_Key(key) != -1; }

long ViewPathKey(ZBaseView* view) {
  return view->GetIncludeLinkKey() != -1 ? view->GetIncludeLinkKey() : view->GetModelKey();
}

bool BeginEditing(ZBaseView* view, ZUtilityAnnotation& note) {
  // The note may have been deleted meanwhile; the filter is still handled, so the two calls stay
  // balanced.
  if (Alive(note.GetKey())) {
    OpenKey open(note.GetKey());
    ZC_Set_Heuristics("quick moves");
    ZC_Set_Rendering_Options("depth range=(0,0.1)");
  }
  const bool filterOn = ZImHideOverlappedText::IsFilterOn();
  if (filterOn) {
    OpenKey scene(view->GetSceneKey());
    ZImHideOverlappedText::FilterOff();
  }
  return filterOn;
}

void EndEditing(ZBaseView* view, ZUtilityAnnotation& note, bool filterWasOn) {
  if (Alive(note.GetKey())) {
    const bool onTop = note.GetOnTop();
    OpenKey open(note.GetKey());
    if (ZC_Show_Existence("heuristics = quick moves")) ZC_UnSet_One_Heuristic("quick moves");
    // A note placed on top stays on top: only the editing's own range goes.
    if (!onTop && ZC_Show_Existence("rendering options = depth range")) ZC_UnSet_One_Rendering_Option("depth range");
  }
  if (filterWasOn) {
    OpenKey scene(view->GetSceneKey());
    ZImHideOverlappedText::FilterOn();
  }
}

Typed TypeInto(ZUtilityAnnotation& note, const ZEventInfo& e, int& background, bool& touched) {
  const unsigned c = e.GetChar();
  const bool control = (e.GetFlags() & 0x2) != 0;
  // The first key since the pick replaces the text.
  auto replaceOnce = [&] {
    if (!touched) note.SetText("");
    touched = true;
  };
  // Handled before replaceOnce: Backspace as the first key shortens the existing text instead of
  // clearing it. On an empty note it asks the caller to delete the note.
  if (c == 8) {
    if (note.GetTextLength() == 0) return Typed::DeleteRequest;
    note.AddChar(static_cast<unsigned short>(8));
    touched = true;
    return Typed::Edited;
  }
  // Enter arrives as 13 but is stored as a line feed, 10.
  if (c == 13) {
    replaceOnce();
    note.AddChar(static_cast<unsigned short>(10));
    return Typed::Edited;
  }
  if (control) {
    if (c != ' ') return Typed::Ignored;
    // Cycles through 0 to 3, so 3 goes to 0. Adding 4 before the second remainder keeps a negative
    // start in range: -6 gives -5, then -1, then 3.
    background = ((background + 1) % 4 + 4) % 4;
    note.SetBackgroundType(background);
    return Typed::Edited;
  }
  // Only printable ASCII is typed; other codes leave the text and touched unchanged.
  if (c < 0x20 || c > 0x7E) return Typed::Ignored;
  replaceOnce();
  note.AddChar(static_cast<unsigned short>(c));
  return Typed::Edited;
}

}  // namespace zv_markup
