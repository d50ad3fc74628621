#pragma once
// For the writers of shells: a geometry of faces that is not a shell (a cylinder, a polycylinder, a
// sphere, a NURBS surface, a polygon, a mesh) as a shell of the graphics system's own tessellation,
// so that the file holds the faces the drawing shows. The shell goes into the open segment and is
// deleted with this object, so the model is as it was when the write ends.
#include "zelvar/zc.h"

namespace zv_io {

class ZIOTemporaryShell {
 public:
  explicit ZIOTemporaryShell(long geometry) : m_Key(ZC_Generate_Shell_From_Geometry(geometry, "")) {}
  ~ZIOTemporaryShell() {
    if (m_Key != -1) ZC_Delete_By_Key(m_Key);
  }
  ZIOTemporaryShell(const ZIOTemporaryShell&) = delete;
  ZIOTemporaryShell& operator=(const ZIOTemporaryShell&) = delete;

  // The shell, or -1 where the geometry has no faces to make one of.
  long Key() const { return m_Key; }

 private:
  long m_Key;
};

}  // namespace zv_io
