#pragma once
// ZOpMarkupAnnotate: text notes on geometry. A click on geometry attaches a new note there, with a
// leader to the point clicked; a click on a note picks it. The picked note is edited until the next
// pick, a right press or the operator's end: it is drawn on top, typing replaces its text (Return
// breaks the line, Backspace deletes the last character, or the note when it is empty,
// Control+Space cycles its background) and a drag moves its text. The operator keeps notes at their
// pixel size when the window is resized (for the view, also after the operator). A note left empty
// when editing ends is deleted.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../markup/ZUtilityAnnotation.h"

class Z_API ZOpMarkupAnnotate : public ZBaseOperator {
 public:
  // create_new_notes false: clicks only pick existing notes. add_to_layer is kept for Clone.
  ZOpMarkupAnnotate(ZBaseView* view = nullptr, bool add_to_layer = false, int repeat = 0, int capture = 1,
                    bool create_new_notes = true);
  ZOpMarkupAnnotate(const ZOpMarkupAnnotate& other) = default;
  ZOpMarkupAnnotate& operator=(const ZOpMarkupAnnotate& other) = default;
  // Ends the editing; the note stays (unless it is empty).
  ~ZOpMarkupAnnotate() override;

  // 0 with a note picked or made (or geometry clicked without create-new-notes); 2 for a click on
  // nothing, on a segment or on a measurement.
  int OnLButtonDown(ZEventInfo& e) override;
  // Moves the picked note's text under the cursor, at its depth. 0.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  // Ends the editing. 0.
  int OnRButtonDown(ZEventInfo& e) override;
  // Typing into the picked note. 0.
  int OnKeyDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMarkupAnnotate"; }

  int GetBackgroundType() const { return m_BackgroundType; }
  void SetBackgroundType(int type) { m_BackgroundType = type; }
  long GetNoteKey() const { return m_NoteKey; }
  void SetNoteKey(long key) { m_NoteKey = key; }
  ZUtilityAnnotation& GetAnnotation() { return m_Annotation; }
  void SetAnnotation(const ZUtilityAnnotation& annotation) { m_Annotation = annotation; }
  bool GetAddToLayer() const { return m_bAddToLayer; }
  void SetAddToLayer(bool add) { m_bAddToLayer = add; }
  bool GetTouchedText() const { return m_bTouchedText; }
  void SetTouchedText(bool touched) { m_bTouchedText = touched; }
  bool GetHideOverlappedText() const { return m_bHideOverlappedText; }
  void SetHideOverlappedText(bool hide) { m_bHideOverlappedText = hide; }
  bool GetCreateNewNotes() const { return m_bCreateNewNotes; }
  void SetCreateNewNotes(bool create) { m_bCreateNewNotes = create; }

 protected:
  // Begins editing the note of the handle: drawn on top with quick moves, the overlapped-text filter
  // off meanwhile.
  virtual void StartOp();
  // Ends the editing (an empty note is deleted); whether the operator was editing.
  virtual bool EndOp();
  // Notes are not sent to peers.
  virtual void TransmitMarkupSegment() {}
  // At a press: a note left empty is deleted.
  void DropEmptyNote();

  int m_BackgroundType;
  long m_NoteKey;
  ZUtilityAnnotation m_Annotation;
  bool m_bAddToLayer;
  bool m_bTouchedText;
  bool m_bHideOverlappedText;
  bool m_bCreateNewNotes;
};
