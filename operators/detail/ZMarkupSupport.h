#pragma once
// What the markup operators share: the layer their shapes go into, the pick of notes and
// measurements, the editing phase of a note, and typing into it.
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZPoint.h"
#include "markup/ZUtilityAnnotation.h"
#include "zelvar/zc.h"

namespace zv_markup {

// The current layer of the view's markup, or a new one opened as peers see it; -1 without markup.
long TargetLayer(ZBaseView* view);

// Sends a shape's segment to the peers when the host set an emit-message function.
void EmitShape(ZBaseView* view, long segment);

// A shape into the child segment of that name of the target layer (insert runs with it open), drawn
// without frame-buffer effects, and sent to the peers.
template <class Insert>
void StoreShape(ZBaseView* view, const char* name, Insert insert) {
  const long layer = TargetLayer(view);
  if (layer == -1) return;
  ZC_Open_Segment_By_Key(layer);
  const long shape = ZC_Open_Segment(name);
  insert();
  ZC_Set_Rendering_Options("no frame buffer effects");
  ZC_Close_Segment();
  ZC_Close_Segment();
  EmitShape(view, shape);
}

// The hit at a window point over everything the view shows, at entity level: the nearest one, or a
// note (or measurement) among those at the front.
struct Pick {
  bool hit = false;
  long element = -1;
  ZPoint world;             // the hit's world position
  std::vector<long> path;   // keys from the hit out to the view
};
Pick PickAt(ZBaseView* view, const ZPoint& window);

// The segment that holds an item; -1 when the item is gone.
long OwnerSegment(long key);
// Whether a key still names something.
bool Alive(long key);

// The include path under which a note shows in the view: its include link (the model itself when
// the view has none).
long ViewPathKey(ZBaseView* view);

// The editing phase of a note, drawn on top with quick moves and outside the overlapped-text filter.
// Begin gives whether the filter was on; End puts it back. End keeps a note's own "on top" drawing.
bool BeginEditing(ZBaseView* view, ZUtilityAnnotation& note);
void EndEditing(ZBaseView* view, ZUtilityAnnotation& note, bool filterWasOn);

// Deletes the note of the handle and empties the handle.
template <class Note>
void DeleteNote(Note& note) {
  if (Alive(note.GetKey())) ZC_Delete_By_Key(note.GetKey());
  note = Note();
}

// One key typed into a note being edited.
enum class Typed {
  Ignored,        // not a key for the note
  Edited,         // the text or the background changed
  DeleteRequest,  // Backspace on an empty text: the caller ends editing and deletes the note
};
Typed TypeInto(ZUtilityAnnotation& note, const ZEventInfo& e, int& background, bool& touched);

// A key of the note operators: typed into the note while editing (endOp ends the editing before a
// note is deleted), then the note resized and the view updated. Always 0.
template <class Note, class EndOp>
int KeyDown(ZBaseView* view, bool started, Note& note, const ZEventInfo& e, int& background, bool& touched,
            EndOp endOp) {
  if (!started || !view) return 0;
  switch (TypeInto(note, e, background, touched)) {
    case Typed::Ignored:
      return 0;
    case Typed::DeleteRequest:
      endOp();
      started = false;
      DeleteNote(note);
      break;
    case Typed::Edited:
      break;
  }
  if (started) note.Resize(ViewPathKey(view), view->GetViewKey());
  view->Update();
  return 0;
}

}  // namespace zv_markup
