#include "io/detail/ZIOReadUndo.h"

#include "foundation/detail/ZOpenSegment.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zv_io {

namespace {
thread_local ReadUndo* t_Current = nullptr;
}  // namespace

ReadUndo::ReadUndo(long key) : m_Key(key), m_Mark(ZCX_Show_Creation_Mark()), m_Outer(t_Current) {
  ZC_Show_Open_Segment_Count(&m_Open);
  if (m_Key != -1) m_State = ZCX_Keep_Segment_State(m_Key);
  t_Current = this;
}

ReadUndo::~ReadUndo() {
  t_Current = m_Outer;
  if (!m_Kept) Undo();
  try {
    ZCX_End_Kept_Segment_State(m_State, 0);
    // A read kept within one that fails later still goes with it.
    if (m_Kept && m_Outer) m_Outer->m_Moved.insert(m_Outer->m_Moved.end(), m_Moved.begin(), m_Moved.end());
  } catch (...) {
    // Out of memory: the outer read keeps what this one moved aside under the names it has now.
  }
}

void ReadUndo::MovedAside(long segment, const std::string& held) {
  if (t_Current) t_Current->m_Moved.push_back({segment, held});
}

void ReadUndo::Undo() noexcept {
  try {
    int open = 0;
    ZC_Show_Open_Segment_Count(&open);
    for (; open > m_Open; --open) ZC_Close_Segment();
    const bool model = m_Key != -1 && ZC_Show_Existence_By_Key(m_Key, "self") > 0;
    if (model && !m_KeptModel) {
      ZCX_Delete_Made_Since(m_Key, m_Mark, -1);
      ZCX_End_Kept_Segment_State(m_State, 1);
      m_State = 0;
    }
    // The model often lies in the library itself.
    if (ZC_QShow_Existence("?Include Library", "self") > 0)
      ZCX_Delete_Made_Since(ZC_Create_Segment("?Include Library"), m_Mark, model ? m_Key : -1);
  } catch (...) {
    // Out of memory while taking back: what is left stays rather than ending the process.
  }
  GiveNamesBack();
}

void ReadUndo::GiveNamesBack() noexcept {
  // Last moved first: a name moved aside twice comes back to the one that held it first.
  for (auto it = m_Moved.rbegin(); it != m_Moved.rend(); ++it) {
    try {
      if (ZC_Show_Existence_By_Key(it->segment, "self") <= 0) continue;
      ZC_KEY owner = -1;
      ZC_Show_Owner_By_Key(it->segment, &owner);
      std::string held;
      char name[4096] = "";
      ZCX_Show_Segment_Name(it->segment, name);
      std::string aside;
      if (owner == -1 || !ZSegmentPathGuard::NameComponent(it->held, held) ||
          !ZSegmentPathGuard::NameComponent(name, aside))
        continue;
      const zv_detail::ZOpenKey open(owner);
      // A name taken again since (by a read that was kept) stays with what holds it now.
      if (ZC_QShow_Existence(held.c_str(), "self") <= 0) ZC_Rename_Segment(aside.c_str(), held.c_str());
    } catch (...) {
    }
  }
  m_Moved.clear();
}

}  // namespace zv_io
