#pragma once
// ZOpObjectAnnotate: a typed text label with a leader line, attached to an object of the scene. A press
// on an object fixes the leader's anchor, the leader follows the pointer until a second press fixes the
// text position, and the typed text (shown as it is typed) is stored at Return in the child "text" of
// the picked geometry's segment and sent to peers as "Z_ANNOTATE_OBJECT".
#include <vector>

#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpObjectAnnotate : public ZBaseOperator {
 public:
  ZOpObjectAnnotate(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A copy types into a text of its own.
  ZOpObjectAnnotate(const ZOpObjectAnnotate& other);
  ZOpObjectAnnotate& operator=(const ZOpObjectAnnotate& other);
  // Finishes a typed label first.
  ~ZOpObjectAnnotate() override;

  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpObjectAnnotate"; }
  int OnLButtonDown(ZEventInfo& e) override;
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  int OnKeyDown(ZEventInfo& e) override;

  // Stores the label in segment/text: the text at position, given the target's depth as seen from the
  // camera, and a leader from target (both in world coordinates). Converts along the class-wide key
  // path of the last pick (the segment's own coordinates when there is none) and frees that path.
  static void AnnotateObject(ZBaseView* view, const char* segment, char* text, ZPoint target, ZPoint position,
                             bool emit);
  // message: the arguments that follow "Z_ANNOTATE_OBJECT ". Peer text: a message of 4096 bytes or
  // more, a missing field or a number that is not finite changes nothing.
  static void AnnotateObjectFromMessage(ZBaseView* view, const char* message, unsigned int length);

  const char* GetText() const { return m_pText; }
  bool AwaitingText() const { return m_bAwaitingText; }

  // Key path of the last pick of any instance, from the picked geometry up.
  static long* m_pSelectionPath;
  static int m_iPathKeysCount;

 protected:
  void finalize_text();

 private:
  void redraw();
  static void annotate(ZBaseView* view, const char* segment, const char* text, ZPoint target, ZPoint position,
                       bool emit, const long* path, int count);

  char* m_pText;
  ZPoint m_Anchor;
  char m_SegmentPath[4096];
  bool m_bAwaitingText;
  // This instance's own pick: another view's pick must not redirect this label.
  std::vector<long> m_Path;
};
