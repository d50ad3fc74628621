#pragma once
// A failed read leaves nothing behind, wherever it wrote: what it made below the segment it read
// into and in the include library (definitions, inlines, textures, scratch segments) goes again, what
// it set on that segment itself (a default colour, a handedness) is as it was, and an earlier
// definition it moved aside takes its name back.
#include <string>
#include <vector>

namespace zv_io {

class ReadUndo {
 public:
  // key: the segment read into; -1 for none (the include library is still taken back).
  explicit ReadUndo(long key);
  ReadUndo(const ReadUndo&) = delete;
  ReadUndo& operator=(const ReadUndo&) = delete;
  // Takes back what the read made, unless it is kept.
  ~ReadUndo();
  void Keep() { m_Kept = m_KeptModel = true; }
  // What a reader keeps in the model of a read that failed (the whole facets before a cut) stays;
  // what it made in the include library still goes.
  void KeepModel() { m_KeptModel = true; }
  // Closes what the read left open and deletes what it made, in the model too unless that is kept.
  void Undo() noexcept;

  // The read running on this thread, if any, moved the segment, which was named held, aside to make
  // room for a definition of its own: its undo gives the name back.
  static void MovedAside(long segment, const std::string& held);

 private:
  struct Moved {
    long segment;
    std::string held;
  };
  void GiveNamesBack() noexcept;

  long m_Key;
  long m_Mark;
  // The read segment's own state as it was before (0: none kept).
  long m_State = 0;
  int m_Open = 0;
  bool m_Kept = false, m_KeptModel = false;
  // The read this one runs within, which takes over what this one keeps.
  ReadUndo* m_Outer;
  std::vector<Moved> m_Moved;
};

}  // namespace zv_io
