#pragma once
// The view's selection level held at entity level for the scope of a query or a pick.
#include "core/ZBaseView.h"

namespace zutility {

class EntityLevel {
 public:
  explicit EntityLevel(ZBaseView* view) : m_view(view), m_saved(view->GetViewSelectionLevel()) {
    view->SetViewSelectionLevel(0);
  }
  ~EntityLevel() { m_view->SetViewSelectionLevel(m_saved); }
  EntityLevel(const EntityLevel&) = delete;
  EntityLevel& operator=(const EntityLevel&) = delete;

 private:
  ZBaseView* m_view;
  ZViewSelectionLevel m_saved;
};

}  // namespace zutility
