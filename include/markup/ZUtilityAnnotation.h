#pragma once
// ZUtilityAnnotation: annotation notes, scene objects whose segment is marked "Annotation" with the
// type "ZUtilityAnnotation". The note lives in the segment tree; this class is only a handle that
// remembers the note's segment, its text item and its two points, so destroying a handle leaves the
// note in the scene. Selection and printing ask of notes through the statics.
//
// A note given a size in pixels (user options "xpixels", "ypixels" on the note) is rescaled after
// window resizes and loads: Resize for one note, recursive_resize for a tree, WindowResizeCallback
// for a view.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZUtilityAnnotation {
 public:
  ZUtilityAnnotation() : m_NoteKey(-1), m_TextKey(-1) {}
  virtual ~ZUtilityAnnotation() {}

  virtual long GetKey() { return m_NoteKey; }
  virtual const char* GetType() { return "ZUtilityAnnotation"; }
  // Attaches the handle to an existing note: key is the note segment or an item of its background
  // shape. Notes of the old layout (leader segment "arrow") are upgraded in place.
  virtual void SetNote(long key, ZBaseView* view);
  virtual void SetNote(long key, long unused);
  virtual void ShowPosition(ZPoint& position) { position = m_Position; }
  virtual void ShowTarget(ZPoint& target) { target = m_Target; }
  virtual void SetBackgroundType(long type);
  // Key of "conditions/matrix/mask transform/background", made when missing.
  virtual long GetBackgroundSegmentKey();
  // Rescales the note for the window segment: its font so the text fits the pixel box of
  // "xpixels"/"ypixels", and its background to the box. path: include keys from the note's host up
  // towards the view (count of them).
  virtual void Resize(int count, const long* path, long window);
  virtual void Resize(long pathKey, long window);

  // True for the object segment marked "Annotation" (or the same name in back quotes).
  static bool IsAnnotation(long key);
  // True when the object segment found from key is an annotation note.
  static bool IsNote(long key);
  // The note segment that holds key, or -1.
  static long GetKey(long key);
  // Resizes every note below segment and below what it includes; nothing for a missing segment.
  static void recursive_resize(long segment, int count, const long* path, long window);
  // Signal-9 callback (user data: the view): resizes the notes of the view's model and markup and
  // updates the view.
  static bool WindowResizeCallback(int signal, void* signalData, void* view);

 private:
  static void resizeTree(long segment, int count, const long* path, long window, int depth);
  void upgradeOldNote();

  long m_NoteKey;
  long m_TextKey;
  ZPoint m_Target;
  ZPoint m_Position;
};
