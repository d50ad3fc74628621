#pragma once
// ZUtilitySparseShell: inserts each face set of a file-wide vertex array as its own shell holding only
// the vertices it uses (renumbered from 0 in first-use order), and keeps the translation between a
// global vertex and its local copies (shell key, local index), so that an edit of one global vertex
// can reach every shell that holds it and a local vertex can be traced back.
// Face lists come from files: KInsertShell checks them whole and inserts nothing (-1) when a count or
// index is bad. Holes (negative counts) are kept and read by their absolute value. Objects are not
// copied: they own their tables.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

#include <vector>

class Z_API ZUtilitySparseShell {
 public:
  ZUtilitySparseShell(bool keepIndexLists = true, bool keepTranslations = true);
  virtual ~ZUtilitySparseShell();
  ZUtilitySparseShell(const ZUtilitySparseShell&) = delete;
  ZUtilitySparseShell& operator=(const ZUtilitySparseShell&) = delete;

  // Inserts the face set into the open segment; its key, or -1 (nothing inserted, tables unchanged)
  // for a bad face list, an index outside [0, pointCount), or when the tables are full (32767 blocks
  // of 65536 local vertices).
  long KInsertShell(int pointCount, const ZPoint* points, int faceListLength, const int* faceList);
  // Removes the translations of every vertex the shell uses, then the shell. Without index lists the
  // translations cannot be found and stay.
  void DeleteByKey(long key);
  // ZC_Edit_Shell_Points; when counts differ (offset -1 appends) the deleted vertices lose their
  // translations and the ones behind them follow their shift. Inserted points have no global vertex.
  void EditShellPoints(long key, int offset, int deleteCount, int insertCount, const ZPoint* points);
  void EditShellFaces(long key, int offset, int deleteCount, int insertCount, const int* faces);

  int GetPairCount(int global) const;
  // The i-th copy of a global vertex; either output may be null.
  bool GetPair(int global, int i, long* key, int* local) const;
  // Every copy; the arrays hold GetPairCount entries.
  bool GetPairs(int global, long* keys, int* locals) const;
  // With index lists: the global vertex of a local one; false for an unknown shell.
  bool GetIndex(long key, int local, int* global);

  static void AddOneTranslation(void* item, void* key, void* user);

 private:
  struct Block {
    long key;
    int base;
  };
  struct IndexList {
    long key;
    std::vector<int> globals;
  };

  void AddOneIndexToPair(int global, int local);
  void RemoveOneTranslation(long key, int local);
  bool unpack(int packed, long* key, int* local) const;
  int firstBlock(long key) const;
  void GrowTranslationTable(int count);
  void addPacked(int global, int packed);
  void removePacked(int global, int packed);

  const ZPoint* m_pGlobalPoints;
  ZPoint* m_pLocalPoints;
  bool m_bKeepIndexLists;
  bool m_bKeepTranslations;
  std::vector<int> m_Translations;  // -1, a packed pair, or bit 31 | shared-list index
  int m_VerticesWithTranslations;
  std::vector<std::vector<int>> m_SharedLists;  // [n, pair 1 … pair n]; empty when freed
  std::vector<Block> m_Blocks;
  std::vector<IndexList> m_IndexLists;
  int m_NewBlock;  // first block of the shell being inserted
};
