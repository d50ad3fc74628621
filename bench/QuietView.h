#pragma once
// A view whose display updates are left out of the figures: they measure the work before the update.
#include "core/ZBaseView.h"

namespace zvbench {

class QuietView : public ZBaseView {
 public:
  using ZBaseView::ZBaseView;
  void Update() override {}
};

}  // namespace zvbench
