/*
 * Plays, edits, reads and writes one animation: a timeline of ticks, interpolators whose keyframes
 * line up with those ticks, and child animations that share the parent's start tick. Playback asks
 * the timeline for an index and a fraction and hands both to the interpolators. Edits that add or
 * remove a tick change the timeline first and then the interpolators at the index it returns, so
 * that both stay in step. Reading XML builds the tree at opening tags and settles mismatches and
 * targets at closing ones. The path plot samples the timeline at whole ticks.
 */
#include "animation/ZBhvAnimation.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZObjectManager.h"
#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "markup/ZDraggerObject.h"
#include "operators/ZUtilityGeomHandle.h"
#include "zelvar/zc.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/vlist.h"

// The parent is only recorded here. The caller still has to put the animation in the parent's
// child list or in the manager's list, and that list then owns it.
ZBhvAnimation::ZBhvAnimation(const char* name, ZBhvBehaviorManager* manager, ZBhvAnimation* parent)
    : m_pInstancedAnimation(nullptr), m_Target(nullptr), m_bCurrentlyRunning(false), m_bDefaultActive(true), m_pBehaviorManager(manager),
      m_pParentAnimation(parent), m_pTimeline(nullptr), m_InterpolatorList(vlist_create(malloc, free)),
      m_ChildAnimationList(vlist_create(malloc, free)), m_Loop(0), m_Delay(0), m_bExecuteOnce(false) {
  static long nextSerial = 0;
  m_Serial = ++nextSerial;
  // Both names are emptied first because SetName leaves the buffer alone on null, which is what
  // CreateInstance passes.
  m_Name[0] = 0;
  m_InstanceOf[0] = 0;
  SetName(name);
}

// The target is left alone: it belongs to the manager's target list and other animations may point
// at it.
ZBhvAnimation::~ZBhvAnimation() {
  delete m_pTimeline;
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_remove_first(m_InterpolatorList))) delete i;
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_remove_first(m_ChildAnimationList))) delete a;
  // The lists hold plain pointers, so the loops above have to empty them before the lists
  // themselves go.
  vlist_delete(m_InterpolatorList);
  vlist_delete(m_ChildAnimationList);
}

void ZBhvAnimation::SetName(const char* name) {
  if (name) zv_anim::copyBounded(m_Name, sizeof m_Name, name);
}

void ZBhvAnimation::SetInstanceOf(const char* name) { zv_anim::copyBounded(m_InstanceOf, sizeof m_InstanceOf, name); }

// The instance has an empty name and no timeline, interpolators or target of its own, just the
// link back to this animation. It is not added to the manager, so the caller owns it.
ZBhvAnimation* ZBhvAnimation::CreateInstance() {
  auto* instance = new ZBhvAnimation(nullptr, m_pBehaviorManager, nullptr);
  instance->SetInstancedAnimation(this);
  return instance;
}

// Lets go of the timeline and the interpolators without deleting them, so another owner must
// already hold the pointers. Children and target stay as they are.
void ZBhvAnimation::CleanWithoutDelete() {
  m_pTimeline = nullptr;
  vlist_flush(m_InterpolatorList);
}

// Takes ownership. The order of adding matters, because GetInterpolator() returns the first one
// and the manager's FindAnimation judges the animation by its type.
void ZBhvAnimation::AddInterpolator(ZBhvInterpolator* interpolator) {
  if (!interpolator) return;
  vlist_add_last(m_InterpolatorList, interpolator);
  interpolator->SetAnimation(this);
}

// Takes ownership but does not set the child's parent pointer. The child has to be constructed
// with this animation as its parent, since the manager tests that pointer to leave children out of
// its own walks.
void ZBhvAnimation::AddChildAnimation(ZBhvAnimation* animation) {
  if (animation) vlist_add_last(m_ChildAnimationList, animation);
}

void ZBhvAnimation::SetTimeline(ZBhvTimeline* timeline) {
  // Without this test, setting the same timeline again would delete it and keep the dead pointer.
  if (timeline == m_pTimeline) return;
  delete m_pTimeline;  // owned; a second timeline replaces the first
  m_pTimeline = timeline;
  if (timeline) timeline->SetAnimation(this);
}

// The manager hands back an equal target if it has one, so several animations may share one
// object. A null path leaves the present target in place.
void ZBhvAnimation::SetTargetByPath(const char* name, const char* target) {
  if (target && m_pBehaviorManager) m_Target = m_pBehaviorManager->CreateTargetObjectByPath(name, target);
}

template <class F>
void ZBhvAnimation::forEachInterpolator(F f) {
  vlist_reset_cursor(m_InterpolatorList);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(m_InterpolatorList))) {
    // The cursor belongs to the list, not to this loop. It moves on before the call, so the loop
    // no longer stands on the item while f works on it; f must not walk the same list itself.
    vlist_advance_cursor(m_InterpolatorList);
    f(i);
  }
}

// True means that the timeline has run out, shown by an index equal to the number of ticks: with 3
// ticks, 0 to 2 name keyframes and 3 is past them. The manager uses this to retire animations that
// do not loop.
bool ZBhvAnimation::AnimateInternal(float t) {
  if (!m_pTimeline) return false;
  int index = 0;
  float fraction = 0;
  if (!m_pTimeline->Evaluate(t, index, fraction)) return false;
  const int n = m_pTimeline->GetTimelineArrayLength();
  vlist_reset_cursor(m_InterpolatorList);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(m_InterpolatorList))) {
    i->Interpolate(index, fraction);
    vlist_advance_cursor(m_InterpolatorList);
  }
  m_bCurrentlyRunning = true;
  return index == n;
}

// Only this animation's own result is returned. The results of the children are dropped, so a
// child that runs longer does not keep its parent scheduled.
bool ZBhvAnimation::Animate(float t) {
  const bool result = AnimateInternal(t);
  const float start = m_pTimeline ? m_pTimeline->GetStartTick() : 0;
  vlist_reset_cursor(m_ChildAnimationList);
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_peek_cursor(m_ChildAnimationList))) {
    a->Animate(t, start);
    vlist_advance_cursor(m_ChildAnimationList);
  }
  return result;
}

// The start tick is set before evaluation and passed down unchanged, which gives the whole subtree
// one time origin.
bool ZBhvAnimation::Animate(float t, float start) {
  if (m_pTimeline) m_pTimeline->SetStartTick(start);
  const bool result = AnimateInternal(t);
  vlist_reset_cursor(m_ChildAnimationList);
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_peek_cursor(m_ChildAnimationList))) {
    a->Animate(t, start);
    vlist_advance_cursor(m_ChildAnimationList);
  }
  return result;
}

void ZBhvAnimation::Reset() {
  vlist_reset_cursor(m_InterpolatorList);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(m_InterpolatorList))) {
    // The type string decides the cast, so no class other than the quaternion interpolator may
    // report "QuatRot".
    if (std::strcmp(i->GetType(), "QuatRot") == 0) static_cast<ZBhvInterpolatorQuatSquad*>(i)->AdjustQuaternions();
    i->Reset();
    vlist_advance_cursor(m_InterpolatorList);
  }
  m_bCurrentlyRunning = false;
}

ZBhvInterpolator* ZBhvAnimation::GetInterpolator() {
  return static_cast<ZBhvInterpolator*>(vlist_peek_first(m_InterpolatorList));
}

// Sets the start tick to 0 so that the tick is counted from the timeline's own origin, and leaves
// it there for whatever uses the timeline next. A found interval returns true even when there is
// no interpolator, with a null keyframe.
bool ZBhvAnimation::GetInterpolator(int tick, int& index, ZKeyframe** keyframe) {
  if (!m_pTimeline) return false;
  m_pTimeline->SetStartTick(0);
  if (!m_pTimeline->GetTimelineInterval(tick, index)) return false;
  ZBhvInterpolator* first = GetInterpolator();
  if (keyframe) *keyframe = first ? first->GetAt(index) : nullptr;
  return true;
}

int ZBhvAnimation::GetFirstTick() {
  return (m_pTimeline && m_pTimeline->GetTimelineArrayLength() > 0) ? m_pTimeline->GetTimelineArray()[0] : 0;
}

// Reads values without marking the animation as running. The flags and values are untouched when
// the timeline has nothing at t, so the caller must set them beforehand.
void ZBhvAnimation::Evaluate(float t, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale,
                             ZPoint& scale) {
  int index = 0;
  float fraction = 0;
  if (!m_pTimeline || !m_pTimeline->Evaluate(t, index, fraction)) return;
  forEachInterpolator([&](ZBhvInterpolator* i) { i->Evaluate(index, fraction, hasPos, pos, hasRot, rot, hasScale, scale); });
}

void ZBhvAnimation::AdjustKeyframe(int tick, int delta, bool all, bool relative) {
  if (!m_pTimeline) return;
  if (relative)
    m_pTimeline->AdjustRelative(tick, delta);
  else
    m_pTimeline->Adjust(tick, delta, all);
}

void ZBhvAnimation::DuplicateNextOrPrevious(int tick, bool next) {
  if (!m_pTimeline) return;
  bool existed = false;
  // The timeline goes first: it gives the index for the matching change in each interpolator and
  // tells whether the tick was there already, in which case no keyframe may be added.
  const int index = m_pTimeline->AddKeyframe(tick, existed);
  forEachInterpolator([&](ZBhvInterpolator* i) {
    // A new tick at an end of the list has no neighbour on the wanted side; the nearest keyframe stands
    // in, so that the list keeps one keyframe per tick.
    bool useNext = next;
    // With ticks 0, 10 and 20, a new tick 30 gets index 3. An interpolator of 3 keyframes has
    // nothing at 3, so the previous one is used. A new tick before 0 gets index 0 and turns to the
    // next one instead.
    if (!existed && useNext && index >= i->GetArrayLength()) useNext = false;
    if (!existed && !useNext && index < 1) useNext = true;
    i->Duplicate(index, existed, useNext);
  });
}

void ZBhvAnimation::Duplicate(int newTick, int fromTick) {
  if (!m_pTimeline) return;
  // Looked up before the new tick can shift it. Copying tick 20 of 0, 10, 20 to tick 5 gives from
  // = 2 and index = 1; afterwards the timeline has the source at 3, but the interpolators still
  // have it at 2.
  int from = m_pTimeline->CheckKeyframe(fromTick);
  if (from < 0) return;
  bool existed = false;
  const int index = m_pTimeline->AddKeyframe(newTick, existed);
  // The interpolators copy before their own insertion, so the source keeps its old index there even
  // when the new tick came before it on the timeline.
  forEachInterpolator([&](ZBhvInterpolator* i) { i->Copy(from, index, existed); });
}

void ZBhvAnimation::DeleteKeyframe(int tick) {
  if (!m_pTimeline) return;
  const int index = m_pTimeline->DeleteKeyframe(tick);
  // A negative index means that the tick was not there. Removing keyframes anyway would put the
  // interpolators out of step with the timeline.
  if (index < 0) return;
  forEachInterpolator([&](ZBhvInterpolator* i) { i->Remove(index); });
}

int ZBhvAnimation::GetLastTick() {
  return (m_pTimeline && m_pTimeline->GetTimelineArrayLength() > 0) ? m_pTimeline->GetLastTick() : 0;
}

// A named target is written as a TOB reference, which the manager looks up by name when the
// document is read. A nameless one is written by its path.
void ZBhvAnimation::SerializeTarget(ZUtilityXMLTag* tag) {
  if (!m_Target) return;  // child animations read from a document have none
  const char* name = m_Target->GetName();
  if (name && *name)
    tag->AddProperty("Target", ZBhvTargetObject::CreateTargetString("TOB", name, false).c_str(), true);
  else
    tag->AddProperty("Target", m_Target->GetPath(), true);
}

void ZBhvAnimation::Serialize(ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  Serialize(generator, &tag);
}

void ZBhvAnimation::Serialize(ZUtilityXMLGenerator* generator, ZUtilityXMLTag* tag) {
  tag->SetTagname("Animation");
  if (!m_bDefaultActive) tag->AddPropertyInt("Active", 0);
  // An instance is a single closed tag that names its source. It returns before anything is
  // opened, so there is no CloseTag for it.
  if (m_InstanceOf[0]) {
    tag->AddProperty("Name", m_Name, true);
    SerializeTarget(tag);
    tag->AddProperty("InstanceOf", m_InstanceOf, true);
    generator->AddTag(tag);
    return;
  }
  SerializeTarget(tag);
  tag->AddProperty("Name", m_Name, true);
  tag->AddPropertyInt("Loop", m_Loop);
  tag->AddPropertyInt("Delay", m_Delay);
  tag->SetOpen(true);
  generator->AddTag(tag);
  if (m_pTimeline) m_pTimeline->Serialize(generator);
  vlist_reset_cursor(m_InterpolatorList);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(m_InterpolatorList))) {
    i->Serialize(generator);
    vlist_advance_cursor(m_InterpolatorList);
  }
  vlist_reset_cursor(m_ChildAnimationList);
  while (auto* a = static_cast<ZBhvAnimation*>(vlist_peek_cursor(m_ChildAnimationList))) {
    // The child goes through the overload that makes a fresh tag, because this one still carries
    // the parent's properties and is needed for CloseTag.
    a->Serialize(generator);
    vlist_advance_cursor(m_ChildAnimationList);
  }
  generator->CloseTag(tag);
}

// Runs at both the opening and the closing tag. Opening creates the animation and pushes it on the
// stack, where nested elements find it; closing does what needs the complete content.
void* ZBhvAnimation::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!context || !context->manager || !tag->GetXMLParser()) return nullptr;
  zv_anim::StackItem* item = zv_anim::stackItem(tag);
  if (open) {
    // Only the top level and another animation hold animations; what is skipped is skipped whole.
    if (item && item->kind != zv_anim::StackItem::Animation) return context->push(zv_anim::StackItem::Skipped, nullptr);
    auto* enclosing = item ? static_cast<ZBhvAnimation*>(item->object) : nullptr;
    // Instances are not read back.
    if (!zv_anim::property(tag, "InstanceOf").empty()) return context->push(zv_anim::StackItem::Skipped, nullptr);
    const std::string name = zv_anim::property(tag, "Name", kMaxName);
    auto* animation = new ZBhvAnimation(name.c_str(), context->manager, enclosing);
    int value = 0;
    if (tag->GetProperty("Loop", value)) animation->SetLoop(value);
    value = 0;
    if (tag->GetProperty("Delay", value)) animation->SetDelay(value);
    // Ownership passes on at once, so a document that later proves malformed frees this animation
    // along with the staged manager.
    if (enclosing)
      enclosing->AddChildAnimation(animation);
    else
      context->manager->AddAnimation(animation);
    return context->push(zv_anim::StackItem::Animation, animation);
  }
  // Closing: the stack holds the element's own item.
  if (!item || item->kind != zv_anim::StackItem::Animation) return nullptr;
  auto* own = static_cast<ZBhvAnimation*>(item->object);
  // The nested timeline and interpolators have all been read by now, in whatever order they stood,
  // so their lengths can be compared.
  if (own->DropMismatchedInterpolators()) context->droppedInterpolators = true;
  // Target and active flag are read for top-level animations only. A child keeps the constructor's
  // values: no target, and active.
  if (own->GetParentAnimation()) return nullptr;
  int value = 0;
  if (tag->GetProperty("Delay", value)) own->SetDelay(value);
  own->SetTargetByPath(zv_anim::property(tag, "Target").c_str());
  // Starts at 1 because Serialize writes the property only for an animation that is switched off.
  int active = 1;
  tag->GetProperty("Active", active);
  own->SetDefaultActive(active != 0);
  return nullptr;
}

bool ZBhvAnimation::DropMismatchedInterpolators() {
  // Keyframe i belongs to tick i: a timeline that dropped repeated ticks no longer matches the items.
  // Fewer keyframes than ticks stay: the readers skip bad items, and playback checks every index.
  const int ticks = m_pTimeline ? m_pTimeline->GetTimelineArrayLength() : 0;
  // Survivors pass through a second list and come back in their old order, which keeps the first
  // interpolator first.
  vlist_s* kept = vlist_create(malloc, free);
  bool dropped = false;
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_remove_first(m_InterpolatorList))) {
    // With 4 ticks, 3 or 4 keyframes stay and 5 go. Without a timeline the limit is 0, so an
    // interpolator with even one keyframe is deleted.
    if (i->GetArrayLength() <= ticks) {
      vlist_add_last(kept, i);
    } else {
      delete i;
      dropped = true;
    }
  }
  while (void* i = vlist_remove_first(kept)) vlist_add_last(m_InterpolatorList, i);
  vlist_delete(kept);
  return dropped;
}

// ---- path plot ----------------------------------------------------------------------------------------

namespace {

// Takes the last match, and walks by number so that the list's cursor is not moved. The
// dynamic_cast gives null if the type string and the class disagree.
template <class T>
T* lastInterpolator(ZBhvAnimation* animation, const char* type) {
  T* found = nullptr;
  vlist_s* list = animation->GetInterpolatorList();
  for (int i = 0; i < static_cast<int>(vlist_count(list)); ++i) {
    auto* in = static_cast<ZBhvInterpolator*>(vlist_nth_item(list, i));
    if (std::strcmp(in->GetType(), type) == 0) found = dynamic_cast<T*>(in);
  }
  return found;
}

// The keyframe index a timeline evaluation stands on: the next one at a fraction of exactly 1.
int keyIndex(int index, float fraction) { return fraction == 1.0f ? index + 1 : index; }

// The range test is needed because keyIndex may add 1, and an index past the end can equal the
// number of ticks.
bool isKeyframeTick(ZBhvTimeline* timeline, int index, int tick) {
  return index >= 0 && index < timeline->GetTimelineArrayLength() && timeline->GetTimelineArray()[index] == tick;
}

}  // namespace

// Draws into the segment that is open at the call: markers and line go to the subsegment "temp",
// and each handle to a subsegment named after its tick.
void ZBhvAnimation::PlotCurve(bool rotations) {
  auto* position = lastInterpolator<ZBhvInterpolatorPosition>(this, "Pos");
  if (!position || !m_pTimeline || m_pTimeline->GetTimelineArrayLength() == 0) return;
  ZBhvAnimation* rotationSource = nullptr;
  ZBhvInterpolatorQuatSquad* rotation = nullptr;
  if (rotations) {
    rotation = lastInterpolator<ZBhvInterpolatorQuatSquad>(this, "QuatRot");
    if (rotation) {
      rotationSource = this;
    } else if (m_pBehaviorManager) {
      vlist_s* list = m_pBehaviorManager->GetAnimationList();
      // With no rotation of its own, the plot borrows the first animation in the manager's list
      // that has a timeline and whose first interpolator is a "QuatRot".
      for (int i = 0; !rotationSource && i < static_cast<int>(vlist_count(list)); ++i) {
        auto* a = static_cast<ZBhvAnimation*>(vlist_nth_item(list, i));
        ZBhvInterpolator* first = a->GetInterpolator();
        if (first && std::strcmp(first->GetType(), "QuatRot") == 0 && a->GetTimeline()) {
          rotationSource = a;
          rotation = dynamic_cast<ZBhvInterpolatorQuatSquad*>(first);
        }
      }
      // Keeps the two pointers paired, both set or both null, since the code below tests only
      // rotationSource before it uses rotation.
      if (!rotation) rotationSource = nullptr;
    }
  }
  ZBaseView* view = m_pBehaviorManager ? m_pBehaviorManager->GetActiveView() : nullptr;
  ZPoint pivot;  // (0, 0, 0) without a target
  if (m_Target) m_Target->GetPivot(pivot);

  const float savedStart = m_pTimeline->GetStartTick();
  m_pTimeline->SetStartTick(0);
  const int last = m_pTimeline->GetLastTick();
  ZC_Set_Marker_Symbol("+");
  ZC_Set_Marker_Size(0.3f);
  ZC_Set_Color("markers = blue, lines = blue");
  ZC_Set_Visibility("edges = on, lines = on, markers = on");
  ZObjectManager::SetZObjectInfo("ignore");
  ZC_Open_Segment("temp");
  // Only "temp" is emptied. Keyframe segments of an earlier plot stay, and the existence test
  // below counts on that.
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
  std::vector<ZPoint> points;
  points.reserve(static_cast<size_t>(last > 0 ? last : 0) + 1);
  for (int i = 0; i <= last; ++i) {
    int index = 0;
    float fraction = 0;
    // Ticks before the first keyframe have no value: they get no marker.
    if (!m_pTimeline->Evaluate(static_cast<float>(i), index, fraction)) continue;
    const int k = keyIndex(index, fraction);
    ZPoint p;
    position->CalculatePos(index, fraction, p);
    // The path is drawn relative to the pivot: with pivot (1, 0, 0), position (5, 2, 0) is drawn
    // at (4, 2, 0).
    p = p - pivot;
    points.push_back(p);
    ZC_Open_Segment("temp");
    ZC_Insert_Marker(p.x, p.y, p.z);
    ZC_Close_Segment();
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    if (isKeyframeTick(m_pTimeline, k, i)) {
      if (ZC_QShow_Existence(name, "self")) continue;
      // Stays the identity unless the rotation has a keyframe at this very tick. In that case the
      // handle also gets the rotation's animation through used.
      float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      ZBhvAnimation* used = nullptr;
      ZBhvTimeline* rt = rotationSource ? rotationSource->GetTimeline() : nullptr;
      int ri = 0;
      float rf = 0;
      if (rt && rt->Evaluate(static_cast<float>(i), ri, rf) && isKeyframeTick(rt, keyIndex(ri, rf), i)) {
        ZQuat q;
        rotation->CalculateQuat(ri, rf, q);
        q.ToMatrix(matrix);
        used = rotationSource;
      }
      ZC_Open_Segment(name);
      ZDraggerObject::Insert(view, p, matrix, this, used, k, true);
      ZC_Close_Segment();
    } else if (rotationSource) {
      // Reached for a tick without a position keyframe. A rotation keyframe there still gets a
      // handle, placed at the interpolated position.
      ZBhvTimeline* rt = rotationSource->GetTimeline();
      int ri = 0;
      float rf = 0;
      // A keyframe tick past the first evaluates as the end of the interval before it.
      if (!rt->Evaluate(static_cast<float>(i), ri, rf)) continue;
      ri = keyIndex(ri, rf);
      if (!isKeyframeTick(rt, ri, i)) continue;
      ZQuat q;
      // ri names the keyframe itself by now, so the fraction is 0: interval 1 at fraction 1 has
      // become index 2 at fraction 0.
      rotation->CalculateQuat(ri, 0, q);
      float matrix[16];
      q.ToMatrix(matrix);
      // Rebuilding the handle drops a manipulator set up on it: set it up again on the new one.
      const long segment = ZC_Open_Segment(name);
      const bool hadHandles = ZUtilityGeomHandle::ContainsGeomHandles(segment);
      ZC_Flush_Contents(".", "everything");
      const long dragger = ZDraggerObject::Insert(view, p, matrix, rotationSource, rotationSource, ri, false);
      if (hadHandles && view && view->GetEventManager()) {
        auto* listeners = static_cast<ZObjectManipulationListener*>(
            view->GetEventManager()->GetEventListenerManager(ZObjectManipulationListenerType));
        if (listeners) listeners->SetupHandlesEvent(view, dragger, false);
      }
      ZC_Close_Segment();
    }
  }
  // The last point has its marker but is not joined.
  if (points.size() > 1) {
    ZC_Open_Segment("temp");
    // The points are read as one packed float array, so ZPoint must consist of exactly the three
    // floats x, y and z.
    ZC_Insert_Polyline(static_cast<int>(points.size()) - 1, &points[0].x);
    ZC_Close_Segment();
  }
  m_pTimeline->SetStartTick(static_cast<float>(static_cast<int>(savedStart)));
}
