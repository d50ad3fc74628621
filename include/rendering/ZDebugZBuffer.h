#pragma once
// ZDebugZBuffer: a view's depth-buffer inspector hook. The view calls Update after each of its
// updates when it has one; every member does nothing.
#include "../foundation/ZExport.h"

class ZBaseView;

class Z_API ZDebugZBuffer {
 public:
  explicit ZDebugZBuffer(ZBaseView* view = nullptr) : m_pView(view) {}
  virtual ~ZDebugZBuffer() = default;
  void Update() {}
  void OpenglFinishPicture() {}
  static void ogl_finish_picture() {}
  // Registers no callback.
  static void RegisterCallbacks() {}
  ZBaseView* GetView() const { return m_pView; }

 private:
  ZBaseView* m_pView;
};
