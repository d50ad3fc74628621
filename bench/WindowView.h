#pragma once
// A host's model and view on a registered window of w x h pixels, in a graphics system of its own:
// made from a fresh system and reset again when done, so that a benchmark leaves nothing behind.
#include <memory>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvbench {

struct WindowView {
  WindowView(int w, int h, const char* title) {
    ZC_Reset_System();
    db.reset(new ZDB);
    db->Init();
    model.reset(new ZBaseModel);
    model->Init();
    ZCX_Register_Window(&window, w, h);
    view.reset(new ZBaseView(model.get(), nullptr, "image", title, &window));
    view->Init();
  }
  ~WindowView() {
    view.reset();
    model.reset();
    db.reset();
    ZCX_Register_Window(&window, 0, 0);
    ZC_Reset_System();
  }
  unsigned char window = 0;
  std::unique_ptr<ZDB> db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

}  // namespace zvbench
