#include "io/detail/ZIOReadUndo.h"

#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_io {

ReadUndo::ReadUndo(long key) : m_Key(key), m_Mark(ZCX_Show_Creation_Mark()) {
  ZC_Show_Open_Segment_Count(&m_Open);
}

ReadUndo::~ReadUndo() {
  if (!m_Kept) Undo();
}

void ReadUndo::Undo() noexcept {
  try {
    int open = 0;
    ZC_Show_Open_Segment_Count(&open);
    for (; open > m_Open; --open) ZC_Close_Segment();
    const bool model = m_Key != -1 && ZC_Show_Existence_By_Key(m_Key, "self") > 0;
    if (model && !m_KeptModel) ZCX_Delete_Made_Since(m_Key, m_Mark, -1);
    // The model often lies in the library itself.
    if (ZC_QShow_Existence("?Include Library", "self") > 0)
      ZCX_Delete_Made_Since(ZC_Create_Segment("?Include Library"), m_Mark, model ? m_Key : -1);
  } catch (...) {
    // Out of memory while taking back: what is left stays rather than ending the process.
  }
}

}  // namespace zv_io
