#pragma once
// One input's host for the operator targets: a fresh graphics system on the process's one global
// object, with quiet errors, the target's clock, a host window and a model. MakeView makes the view on
// the window (after the target has built its scene in the model), with a selection set; it must go
// before the host.
#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionSet.h"
#include "fresh_system.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace fuzz {

class OperatorHost {
 public:
  OperatorHost(double (*clock)(), int width, int height) : m_System(clock, &m_Window, width, height) {
    m_Model.Init();
  }
  OperatorHost(const OperatorHost&) = delete;
  OperatorHost& operator=(const OperatorHost&) = delete;

  ZBaseModel& Model() { return m_Model; }
  std::unique_ptr<ZBaseView> MakeView() {
    auto view = std::make_unique<ZBaseView>(&m_Model, nullptr, "image", "fuzz", &m_Window);
    view->Init();
    if (!view->GetSelection()) {
      auto* set = new ZSelectionSet(view.get());
      set->Init();
      view->SetSelection(set);  // the view deletes it
    }
    return view;
  }

 private:
  struct System {
    System(double (*clock)(), unsigned char* window, int width, int height) : window(window) {
      // Each input's clock starts again, with a tick manager that saw no other input's times.
      FreshSystem();
      ZCX_Set_Time_Source(clock);
      ZCX_Register_Window(window, width, height);
    }
    ~System() {
      ZCX_Register_Window(window, 0, 0);
      ZCX_Set_Time_Source(nullptr);
      DropInput();
    }
    unsigned char* window;
  };
  // In this order: the model goes before the window and the clock.
  unsigned char m_Window = 0;
  System m_System;
  ZBaseModel m_Model;
};

}  // namespace fuzz
