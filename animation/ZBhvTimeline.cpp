/*
 * Keeps an animation's key ticks as an ascending list of integers and turns a playback time into
 * an interval index and a fraction within it. Insertion and evaluation search by halving, so both
 * count on that order; SetTimeline and the two adjusting methods write ticks without checking it.
 * Evaluation first maps the time through AdjustTickToTimeline, which subtracts the start tick and
 * wraps looping animations. The index that insertion returns lets callers put a key at the
 * matching place in an interpolator. Reading from XML rebuilds the list through the same insertion
 * path.
 */
#include "animation/ZBhvTimeline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "animation/ZBhvAnimation.h"
#include "animation/detail/ZBhvXML.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"

ZBhvTimeline::ZBhvTimeline(ZBhvAnimation* animation)
    : m_Timeline(5), m_pAnimation(animation), m_pInstancedTimeline(nullptr), m_StartTick(0), m_CurrentTick(0),
      m_CurrentRelativeTick(0) {}

ZBhvTimeline::ZBhvTimeline(const ZBhvTimeline& other)
    : m_Timeline(other.m_Timeline), m_pAnimation(other.m_pAnimation),
      m_pInstancedTimeline(other.m_pInstancedTimeline), m_StartTick(other.m_StartTick),
      m_CurrentTick(other.m_CurrentTick), m_CurrentRelativeTick(other.m_CurrentRelativeTick) {}

ZBhvTimeline& ZBhvTimeline::operator=(const ZBhvTimeline& other) {
  if (this != &other) {
    m_Timeline = other.m_Timeline;
    m_pAnimation = other.m_pAnimation;
    m_pInstancedTimeline = other.m_pInstancedTimeline;
    m_StartTick = other.m_StartTick;
    m_CurrentTick = other.m_CurrentTick;
    m_CurrentRelativeTick = other.m_CurrentRelativeTick;
  }
  return *this;
}

ZBhvTimeline::~ZBhvTimeline() = default;

// The ticks go in as given, so they must already ascend. A null pointer or a count of zero leaves
// the timeline empty.
void ZBhvTimeline::SetTimeline(const int* ticks, int n) {
  m_Timeline.SetCount(0);
  if (ticks && n > 0) m_Timeline.AppendArray(ticks, n);
}

int ZBhvTimeline::CheckKeyframe(int tick) const {
  for (int i = 0; i < m_Timeline.Count(); ++i)
    if (m_Timeline[i] == tick) return i;
  return -1;
}

// With ticks 0, 10, 20 and a new tick 15, the search ends with lo at 2, the first larger tick, and
// 15 goes in there.
int ZBhvTimeline::Insert(int tick, bool useFlag, bool& existed) {
  existed = false;
  const int n = m_Timeline.Count();
  int index;
  if (n == 0 || tick < m_Timeline[0]) {
    index = 0;
  } else if (tick > m_Timeline[n - 1]) {
    index = n;
  } else {
    int lo = 0, hi = n - 1, mid = hi / 2;
    bool found = false;
    while (hi >= lo) {
      if (m_Timeline[mid] == tick) {
        found = true;
        break;
      }
      if (m_Timeline[mid] < tick)
        lo = mid + 1;
      else
        hi = mid - 1;
      mid = lo + (hi - lo) / 2;
    }
    if (found && useFlag) {
      existed = true;
      return mid;
    }
    // Without the flag a tick already present is entered a second time, in front of its equal.
    index = found ? mid : lo;
  }
  m_Timeline.InsertAt(tick, index);
  return index;
}

int ZBhvTimeline::AddKeyframe(int tick, bool& existed) { return Insert(tick, true, existed); }

int ZBhvTimeline::AddKeyframe(int tick) {
  bool existed;
  return Insert(tick, false, existed);
}

int ZBhvTimeline::DeleteKeyframe(int tick) {
  const int i = CheckKeyframe(tick);
  if (i >= 0) m_Timeline.RemoveAt(i, nullptr);
  return i;
}

// Starts at the first tick not below the given one; a tick past the end changes nothing. With all
// false only that tick moves, so the delta must not carry it past a neighbour.
void ZBhvTimeline::Adjust(int tick, int delta, bool all) {
  const int n = m_Timeline.Count();
  int i = 0;
  while (i < n && m_Timeline[i] < tick) ++i;
  if (i == n) return;
  if (!all) {
    m_Timeline[i] += delta;
    return;
  }
  for (; i < n; ++i) m_Timeline[i] += delta;
}

// Widens each interval from the found tick on, since every pass shifts the whole remaining tail.
// Ticks 0, 10, 20, 30 with tick 10 and delta 5 become 0, 15, 30, 45. The first tick stays put.
void ZBhvTimeline::AdjustRelative(int tick, int delta) {
  const int n = m_Timeline.Count();
  int i = 1;
  while (i < n && m_Timeline[i] < tick) ++i;
  for (int j = i; j < n; ++j) Adjust(m_Timeline[j], delta, true);
}

int ZBhvTimeline::GetLastTick() const { return m_Timeline.Count() ? m_Timeline[m_Timeline.Count() - 1] : -1; }

ZBhvTimeline* ZBhvTimeline::CreateInstance(ZBhvAnimation* animation) {
  auto* t = new ZBhvTimeline(animation);
  t->SetInstancedTimeline(this);
  return t;
}

// For a looping animation with start 0 and last tick 100, time 250 becomes 50. A time exactly on
// the last tick is not wrapped, and the test for last > 0 also keeps the division from zero.
float ZBhvTimeline::AdjustTickToTimeline(float t) const {
  float rel = static_cast<float>(t - m_StartTick);
  const int last = GetLastTick();
  if (last > 0 && rel > last && m_pAnimation && m_pAnimation->GetLoop() != 0)
    rel = rel - static_cast<float>(last) * std::trunc(rel / last);  // no int cast: huge ticks would overflow it
  return rel;
}

bool ZBhvTimeline::Evaluate(float t, int& index, float& fraction) {
  const int n = m_Timeline.Count();
  if (n == 0) return false;
  m_CurrentTick = t;
  const float rel = AdjustTickToTimeline(t);
  const float first = static_cast<float>(m_Timeline[0]);
  const float last = static_cast<float>(m_Timeline[n - 1]);
  if (rel < first) return false;
  // Past the end the index equals the tick count, one beyond the last key; the channels'
  // Interpolate methods answer that with the final key.
  if (rel > last) {
    index = n;
    fraction = 1;
    m_CurrentTick = last;
    return true;
  }
  int lo = 0, hi = n - 1, mid = hi / 2;
  bool found = false;
  while (hi >= lo) {
    if (static_cast<float>(m_Timeline[mid]) == rel) {
      found = true;
      break;
    }
    if (static_cast<float>(m_Timeline[mid]) < rel)
      lo = mid + 1;
    else
      hi = mid - 1;
    mid = lo + (hi - lo) / 2;
  }
  // Here mid is the first tick not below rel, the end of the wanted interval. With ticks 0, 10,
  // 30, rel 15 gives index 1 and fraction 0.25, while rel 10 gives index 0 and fraction 1.
  if (!found) mid = lo;
  if (mid == 0) {
    if (n < 2) return false;
    mid = 1;
  }
  index = mid - 1;
  const float from = static_cast<float>(m_Timeline[mid - 1]), to = static_cast<float>(m_Timeline[mid]);
  // Equal ticks make a zero-length interval: it is already at its end.
  fraction = to > from ? (rel - from) / (to - from) : 1.0f;
  m_CurrentRelativeTick = rel;
  return true;
}

// Intervals include their start but not their end, so a repeated tick resolves to its last
// occurrence. The final tick counts as an interval of its own.
bool ZBhvTimeline::GetTimelineInterval(int tick, int& index) const {
  const int n = m_Timeline.Count();
  for (int i = 0; i + 1 < n; ++i) {
    if (m_Timeline[i] <= tick && tick < m_Timeline[i + 1]) {
      index = i;
      return true;
    }
  }
  if (n > 0 && tick == m_Timeline[n - 1]) {
    index = n - 1;
    return true;
  }
  return false;
}

void ZBhvTimeline::Serialize(ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  tag.SetTagname("Timeline");
  for (int i = 0; i < m_Timeline.Count(); ++i) {
    zv_anim::ItemText item;
    tag.AddListItem(item.integer(m_Timeline[i]).c_str());
  }
  generator->AddTag(&tag);
}

void* ZBhvTimeline::XMLCallback(ZUtilityXMLTag* tag, bool open, void*) {
  if (!open) return nullptr;
  ZBhvAnimation* animation = zv_anim::stackAnimation(tag);
  if (!animation) return nullptr;
  auto* timeline = new ZBhvTimeline(animation);
  timeline->m_Timeline.EnsureSize(zv_anim::countItems(tag));
  tag->StartListItemsQuery();
  char* item;
  // Going through AddKeyframe sorts the items and merges equal ticks.
  bool existed;
  while (tag->GetNextListItem(&item)) timeline->AddKeyframe(zv_anim::toInt(item), existed);
  animation->SetTimeline(timeline);
  return nullptr;
}
