/*
 * Hands the graphics system a static callback with the recorder as its user pointer, and copies
 * what each call reports into m_Calls.
 */
#include "support/DrawRecorder.h"

namespace zvtest {

DrawRecorder::DrawRecorder() {
  ZCX_Set_Draw_Recorder(&DrawRecorder::take, this);
}
DrawRecorder::~DrawRecorder() {
  // The hook holds this object's address, so it must go before the object does.
  ZCX_Set_Draw_Recorder(nullptr, nullptr);
}

std::vector<DrawCall> DrawRecorder::calls(const std::string& name) const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : m_Calls)
    if (c.call == name) out.push_back(c);
  return out;
}

void DrawRecorder::take(const ZCX_Draw_Record* r, void* user) {
  DrawCall c;
  c.call = r->call ? r->call : "";
  c.key = r->key;
  // Three floats a point: a count of 2 copies 6. A null array leaves the vector empty.
  if (r->points) c.points.assign(r->points, r->points + static_cast<size_t>(r->count) * 3);
  if (r->colors) c.colors.assign(r->colors, r->colors + static_cast<size_t>(r->count) * 4);
  c.clipped = r->clipped != 0;
  for (int i = 0; i < 4; ++i) c.clip[i] = r->clip[i];
  c.lineWeight = r->line_weight;
  static_cast<DrawRecorder*>(user)->m_Calls.push_back(std::move(c));
}

}  // namespace zvtest
