#pragma once
// PMI entities are handles over segments of the scene: an entity holds only its segment's key, every
// getter reads the segment tree again and every setter rewrites one subtree. Destroying a handle
// never touches the scene. The host makes the segment; the typed constructors mark it with its kind.
//
// Entity segments may come from files, so every getter takes the scene as outside input: a key that
// is -1 or names no segment gives the empty result, and a setter on it writes nothing.
//
// Layout of an entity segment: the user option "pmi_type" (the kind), the kind's own user options,
// subsegment "leader" (one unnamed subsegment per polyline), subsegment "frame" (the same), and
// subsegment "text" holding one subsegment per text list, itself holding one unnamed subsegment per
// string (a UTF-8 text item with its font, colour and modelling matrix). Lists read back in the order
// written.
#include "../../foundation/ZExport.h"
#include "PMIValues.h"

namespace PMI {

// What GetType answers.
enum class Type : int {
  Entity = 0,
  Datum = 1,
  Dimension = 2,
  FeatureControlFrame = 3,
  Generic = 4,
  Note = 5,
  Roughness = 6,
};

// A handle over one PMI entity's segment: its key, its leader lines and its frame. The base of the
// six kinds; it never changes the scene when copied or destroyed.
class Z_API Entity {
 public:
  Entity();
  // Binds the key (-1: none). Keys outside the 32-bit range bind nothing.
  explicit Entity(long key);
  // Copies the key only: both handles then describe the same segment.
  Entity(const Entity& other);
  virtual ~Entity();
  void Set(const Entity& other);
  Entity& operator=(const Entity& other);

  long GetSegmentKey() const;
  // Entity for the base class, even when the segment holds a typed entity.
  virtual Type GetType() const;

  // Polylines anywhere below "leader"; 0 when unbound.
  unsigned int GetLeaderLineCount() const;
  // Rewrites "leader" with one subsegment per line (count 0 leaves it present and empty).
  void SetLeaderLines(unsigned int count, const Polyline* lines);
  // count = GetLeaderLineCount(); when lines is not null, fills at most that many elements in the
  // order written.
  void GetLeaderLines(unsigned int& count, Polyline* lines) const;
  void SetFrame(const Frame& frame);
  // Empties the frame first; it then holds the polylines of "frame" in the order written.
  void GetFrame(Frame& frame) const;

 protected:
  // Marks the bound segment as of the kind ("datum", "fcf", ...); nothing when unbound.
  void SetKindMark(const char* kind);

 private:
  struct Impl;
  Impl* m_pImpl;
};

}  // namespace PMI
