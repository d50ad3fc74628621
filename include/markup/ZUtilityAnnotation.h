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
#include "zelvar/zic.h"

#include <vector>

class ZBaseView;
class ZCamera;

class Z_API ZUtilityAnnotation {
 public:
  ZUtilityAnnotation() : m_NoteKey(-1), m_TextKey(-1) {}
  virtual ~ZUtilityAnnotation() {}

  // ---- making notes: the note segment is made in host; its key is returned and kept. style: a
  // segment whose style the note takes (-1 none); background: a background type; arrow false hides
  // the leader; path/count: the include path (keys from the picked segment up towards the view)
  // under which the note shows, null and 0 for everywhere.
  virtual long InsertWithEncoding(const unsigned short* text, ZPoint target, ZPoint position, long host,
                                  ZBaseView* view, long style, int background, bool arrow, long* path, int count);
  // The text "Note".
  virtual long Insert(ZPoint target, ZPoint position, long host, ZBaseView* view, long style, int background,
                      bool arrow, long* path, int count);
  virtual long Insert(const char* text, ZPoint target, ZPoint position, long host, ZBaseView* view, long style,
                      int background, bool arrow, long* path, int count);

  // ---- text (16-bit units; the length counts bytes, two a unit)
  virtual void SetTextWithEncoding(const unsigned short* text);
  virtual void SetText(const char* text);
  virtual int GetTextLength();
  // out (when given) must hold length + 2 bytes.
  virtual void GetTextWithEncoding(unsigned short* out, int& length);
  // The text as UTF-8 into out, which must be large enough for it; prefer the sized form.
  virtual void GetText(char* out, int& length);
  // At most capacity bytes, terminator included; a text that does not fit is cut at a character.
  // length: the 16-bit length in bytes, as GetTextLength.
  virtual void GetText(char* out, int capacity, int& length);
  // Typing: 8 removes the last unit, anything else is appended.
  virtual void AddChar(unsigned short c);
  virtual void AddChar(char c);
  virtual void SetTextFont(const char* font);

  // ---- appearance
  virtual void SetColor(const char* color);
  virtual void SetFacePattern(const char* pattern);
  virtual void SetLinePattern(const char* pattern);
  virtual void SetLineWeight(float weight);
  virtual void SetEdgeWeight(float weight);
  virtual void SetOnTop(bool onTop);
  virtual bool GetOnTop();
  // A fixed size in pixels from the next resize on.
  virtual void SetExtents(int xpixels, int ypixels, long unused);
  virtual void UnSetExtents();

  // ---- geometry
  virtual void MoveText(const ZPoint& target, const ZPoint& position, const ZCamera* camera);
  virtual void MoveText(const ZPoint& position, const ZCamera* camera);
  virtual void ShowPosition(float* x, float* y, float* z);
  virtual void ShowTarget(float* x, float* y, float* z);
  // Unit vectors stored with the leader; zero when missing or unreadable.
  virtual ZPoint GetFacing();
  virtual ZPoint GetUp();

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
  // Resizes every note below segment and below what it includes, each once however often it is
  // included; nothing for a missing segment.
  static void recursive_resize(long segment, int count, const long* path, long window);
  // True when the object segment found from key is an annotation whose type text is typeText.
  static bool IsAnnotationOfType(long key, const char* typeText);
  // Signal-9 callback (user data: the view): resizes the notes of the view's model and markup and
  // updates the view.
  static bool WindowResizeCallback(int signal, void* signalData, void* view);
  // Sets font on every note below segment (-1: the view's model) and resizes them, each once however
  // often it is included.
  static void ChangeAllFonts(ZBaseView* view, const char* font, long segment);

  // Draw-time callbacks: the leader from the target to the nearest edge of the text box; the
  // measurement's dimension line with the box cut out; old notes' markers (nothing).
  static void drawLineCallback(const zic_rendition_s* r, int count, const zic_dc_point* points);
  static void drawLineCallbackClip(const zic_rendition_s* r, int count, const zic_dc_point* points);
  static void drawMarkerCallback(const zic_rendition_s* r, const zic_dc_point* point);
  // Registers the annotation names with the callback manager.
  static void RegisterCallbacks();

  // Clipping a 2-point line against a box (limits in this order: bottom, left, top, right). Inverse:
  // the parts outside the box, each from the box edge to an end (0, 2 or 4 points). Clip_Line: the
  // part inside (1, or 0 when less than a segment is inside).
  static int Clip_Line_Inverse(const zic_dc_point* in, zic_dc_point* out, int ymin, int xmin, int ymax, int xmax);
  static int Clip_Line(const zic_dc_point* in, zic_dc_point* out, int ymin, int xmin, int ymax, int xmax);

 private:
  static void recursive_change_font(long segment, int count, long* path, long window, const char* font);
  void upgradeOldNote();
  void SetConditionalVisibility(ZBaseView* view, long* path, int count);
  std::vector<unsigned short> ReadText();

 protected:
  void SetKeys(long note, long text) {
    m_NoteKey = note;
    m_TextKey = text;
  }
  void StorePoints(const ZPoint& target, const ZPoint& position) {
    m_Target = target;
    m_Position = position;
  }

 private:

  long m_NoteKey;
  long m_TextKey;
  ZPoint m_Target;
  ZPoint m_Position;
};
