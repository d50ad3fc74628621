#pragma once
// A failed read leaves nothing behind, wherever it wrote: what it made below the segment it read
// into and in the include library (definitions, inlines, textures, scratch segments) goes again.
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

 private:
  long m_Key;
  long m_Mark;
  int m_Open = 0;
  bool m_Kept = false, m_KeptModel = false;
};

}  // namespace zv_io
