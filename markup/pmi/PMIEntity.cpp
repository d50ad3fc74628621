/*
 * Holds the key of a segment and passes leader lines, frame and kind mark on to the detail
 * helpers. The segment is not owned: copies share it through the key, and destruction frees only
 * the Impl.
 */
#include "markup/pmi/PMIEntity.h"

#include <string>
#include <vector>

#include "markup/pmi/detail/PMISegment.h"
#include "zelvar/zc.h"

namespace PMI {

struct Entity::Impl {
  // -1 means bound to nothing; the helpers refuse it.
  long key = -1;
};

Entity::Entity() : m_pImpl(new Impl) {}
// A key outside the int range is stored as -1.
Entity::Entity(long key) : m_pImpl(new Impl) { m_pImpl->key = detail::BindableKey(key); }
Entity::Entity(const Entity& other) : m_pImpl(new Impl(*other.m_pImpl)) {}
Entity::~Entity() { delete m_pImpl; }
void Entity::Set(const Entity& other) { m_pImpl->key = other.m_pImpl->key; }
Entity& Entity::operator=(const Entity& other) {
  Set(other);
  return *this;
}

long Entity::GetSegmentKey() const { return m_pImpl->key; }
Type Entity::GetType() const { return Type::Entity; }

// Leaves, for example, "pmi_type = note" on the segment, or does nothing without one.
void Entity::SetKindMark(const char* kind) {
  detail::OpenEntity entity(m_pImpl->key);
  if (entity.ok()) ZC_Set_User_Options((std::string("pmi_type = ") + kind).c_str());
}

unsigned int Entity::GetLeaderLineCount() const { return detail::CountPolylines(m_pImpl->key, "leader"); }

void Entity::SetLeaderLines(unsigned int count, const Polyline* lines) {
  detail::WritePolylines(m_pImpl->key, "leader", count, lines);
}

void Entity::GetLeaderLines(unsigned int& count, Polyline* lines) const {
  count = GetLeaderLineCount();
  if (!lines || count == 0) return;
  std::vector<Polyline> found;
  detail::ReadPolylines(m_pImpl->key, "leader", found);
  // Bounded by both sizes, since counting and reading are separate searches.
  for (size_t i = 0; i < found.size() && i < count; ++i) lines[i] = found[i];
}

void Entity::SetFrame(const Frame& frame) { detail::WriteFrame(m_pImpl->key, frame); }

void Entity::GetFrame(Frame& frame) const { detail::ReadFrame(m_pImpl->key, frame); }

}  // namespace PMI
