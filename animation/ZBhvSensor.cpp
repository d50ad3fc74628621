/*
 * Runs event-driven sensors, each of which holds a list of conditions and a list of actions and
 * runs the actions in order once its conditions hold. Activating a sensor registers its conditions
 * as event listeners; a matching event marks a condition as triggered and makes it ask its own
 * sensor to evaluate the whole list. Actions schedule animations, switch other sensors, broadcast
 * named action events or load a stream file below the model, so one firing can start another on
 * the same thread. The sensor owns its conditions and actions, while targets come from the
 * behavior manager and are only pointed to here. When a document is read, a sensor must be on the
 * tag stack before its conditions and actions can attach to it.
 */
#include "animation/ZBhvSensor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/detail/ZBhvEach.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vlist.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Both registration paths, through a view and through an event manager, pass this same priority.
const int kConditionPriority = 5;

using zv_anim::forEach;

// Walks from manager to model to event manager and gives null as soon as a link is missing, so
// callers have to test the result.
ZSensorListener* sensorListeners(ZBhvBehaviorManager* manager) {
  ZBaseModel* model = manager ? manager->GetModel() : nullptr;
  ZEventManager* events = model ? model->GetEventManager() : nullptr;
  return events ? static_cast<ZSensorListener*>(events->GetEventListenerManager(ZSensorListener::GetType())) : nullptr;
}

// Sensors fire each other inside their actions, so a document whose sensors fire one another in a
// ring would recurse until the stack ran out. A chain deeper than this is cut; once cut, no sensor
// fires again until the firing that began it returns, or a ring that fans out would take for ever.
constexpr int kMostNestedFirings = 64;
// Number of sensor firings whose actions are still running on this thread; it returns to 0 when
// the outermost one ends.
thread_local int t_firing = 0;
thread_local bool t_chainCut = false;

// A tick plus a delay from a document, held to the range of int.
int addTicks(int tick, int delay) {
  // The sum is taken in long long because int addition could overflow before the checks see it:
  // tick 2147483000 plus delay 1000 comes back as INT_MAX, 2147483647.
  const long long sum = static_cast<long long>(tick) + delay;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

}  // namespace

// ---- sensor -------------------------------------------------------------------------------------------

ZBhvSensor::ZBhvSensor(const char* name, bool defaultActive, ZBhvBehaviorManager* manager)
    : m_pBehaviorManager(manager), m_ConditionList(vlist_create(malloc, free)), m_ActionList(vlist_create(malloc, free)),
      m_bCurrentlyActive(false), m_bDefaultActive(defaultActive), m_PendingTick(0) {
  zv_anim::copyBounded(m_Name, sizeof m_Name, name);
}

ZBhvSensor::~ZBhvSensor() {
  // Unregisters through the virtual UnRegister while every condition is still a whole object; the
  // lists are emptied and freed after that.
  DeActivate();
  while (auto* c = static_cast<ZBhvCondition*>(vlist_remove_first(m_ConditionList))) delete c;
  while (auto* a = static_cast<ZBhvAction*>(vlist_remove_first(m_ActionList))) delete a;
  vlist_delete(m_ConditionList);
  vlist_delete(m_ActionList);
}

// Takes ownership: the destructor deletes the condition. Adding does not register it for events;
// that happens in Activate.
void ZBhvSensor::AddCondition(ZBhvCondition* condition) {
  if (condition) vlist_add_last(m_ConditionList, condition);
}

void ZBhvSensor::AddAction(ZBhvAction* action) {
  if (action) vlist_add_last(m_ActionList, action);
}

// With a nonzero delay this only notes the due tick and leaves the rest to Tick. Called at tick
// 120 with delay 30, it stores 150 and registers nothing yet. A second delayed call replaces the
// stored tick.
void ZBhvSensor::Activate(int delay) {
  if (delay != 0) {
    const int now = m_pBehaviorManager ? static_cast<int>(m_pBehaviorManager->GetCurrentTick()) : 0;
    m_PendingTick = addTicks(now, delay);
    return;
  }
  // The order matters: the conditions are registered and the active flag is set before the event
  // goes out, because a listener may evaluate this sensor from inside that event, and Evaluate
  // refuses an inactive sensor.
  forEach<ZBhvCondition>(m_ConditionList, [](ZBhvCondition* c) { c->Register(); });
  m_bCurrentlyActive = true;
  m_PendingTick = 0;
  if (ZSensorListener* listeners = sensorListeners(m_pBehaviorManager)) listeners->SensorActivatedEvent(this);
}

// Also drops a delayed activation that is still waiting, so a sensor switched off before its due
// tick does not come on later.
void ZBhvSensor::DeActivate() {
  forEach<ZBhvCondition>(m_ConditionList, [](ZBhvCondition* c) { c->UnRegister(); });
  m_PendingTick = 0;
  m_bCurrentlyActive = false;
}

void ZBhvSensor::Tick() {
  // Zero means that nothing is waiting. Activate(0) sets the tick back to zero, so a delayed
  // activation happens once.
  if (m_PendingTick != 0 && m_pBehaviorManager &&
      static_cast<float>(m_PendingTick) <= m_pBehaviorManager->GetCurrentTick())
    Activate(0);
}

// All conditions have to hold: with two of three held, 2 != 3 and nothing runs. An empty list
// passes, since 0 == 0. A condition that sets decisive ends the scan and lets the actions run
// whatever the count. Returns true only when the actions were run.
bool ZBhvSensor::Evaluate() {
  if (!m_bCurrentlyActive) return false;
  int count = 0, held = 0;
  bool decisive = false;
  vlist_reset_cursor(m_ConditionList);
  while (auto* c = static_cast<ZBhvCondition*>(vlist_peek_cursor(m_ConditionList))) {
    vlist_advance_cursor(m_ConditionList);
    bool result = false;
    c->Evaluate(result, decisive);
    ++count;
    if (result) ++held;
    if (decisive) break;
  }
  if (held != count && !decisive) return false;
  if (t_chainCut) return false;
  // With 64 firings already running, the next one sees 64 here and is refused. The flag is set
  // before the report, so the later attempts in the same chain return at the check above and the
  // error is reported once.
  if (t_firing >= kMostNestedFirings) {
    t_chainCut = true;
    ZDB::ReportError((std::string("sensor \"") + m_Name + "\": sensors fired each other more than " +
                      std::to_string(kMostNestedFirings) + " deep; the chain was cut there")
                         .c_str());
    return false;
  }
  // A guard object, so the count also goes down if an action throws. Without that, the depth would
  // creep up and sensors on this thread would in the end stop firing.
  struct Firing {
    Firing() { ++t_firing; }
    ~Firing() {
      if (--t_firing == 0) t_chainCut = false;
    }
  } firing;
  // An action may change the sensor list's cursor (another sensor's conditions), never this list.
  std::vector<ZBhvAction*> actions;
  // The pointers are copied out first, so that a nested firing of this same sensor cannot disturb
  // the walk. The actions themselves are not copied and must stay alive until the loop ends.
  forEach<ZBhvAction>(m_ActionList, [&](ZBhvAction* a) { actions.push_back(a); });
  for (ZBhvAction* a : actions) a->DoAction();
  return true;
}

// Writes the default active state, not the current one, so saving while a sensor is switched on or
// off does not change how it starts after loading. Conditions and actions go between the open tag
// and its close.
void ZBhvSensor::Serialize(ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  tag.SetTagname("Sensor");
  tag.AddProperty("Name", m_Name, true);
  tag.AddPropertyInt("Active", m_bDefaultActive ? 1 : 0);
  tag.SetOpen(true);
  generator->AddTag(&tag);
  forEach<ZBhvCondition>(m_ConditionList, [&](ZBhvCondition* c) { c->Serialize(generator); });
  forEach<ZBhvAction>(m_ActionList, [&](ZBhvAction* a) { a->Serialize(generator); });
  generator->CloseTag(&tag);
}

void* ZBhvSensor::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!open || !context || !context->manager) return nullptr;
  // Sensors stand at the top level only.
  if (zv_anim::stackItem(tag)) return context->push(zv_anim::StackItem::Skipped, nullptr);
  int active = 1;
  tag->GetProperty("Active", active);
  auto* sensor = new ZBhvSensor(zv_anim::property(tag, "Name", kMaxName).c_str(), active != 0, context->manager);
  // The sensor is handed to the manager and then pushed on the stack, where the callbacks for
  // nested condition and action tags look it up.
  context->manager->AddSensor(sensor);
  return context->push(zv_anim::StackItem::Sensor, sensor);
}

// ---- conditions ---------------------------------------------------------------------------------------

ZBhvCondition::ZBhvCondition(const char* target, const char* event, bool invert, ZBhvSensor* sensor)
    : m_pTarget(nullptr), m_bTriggered(false), m_pSensor(sensor), m_bInvert(invert) {
  zv_anim::copyBounded(m_EventName, sizeof m_EventName, event);
  m_Value[0] = 0;
  // SetTarget reaches the manager through m_pSensor, which the initializer list has already set.
  // The qualified call makes plain that no override runs during construction.
  if (target) ZBhvCondition::SetTarget(target);
}

ZBhvCondition::~ZBhvCondition() = default;

ZBhvBehaviorManager* ZBhvCondition::Manager() const { return m_pSensor ? m_pSensor->GetBehaviorManager() : nullptr; }

// The target object is borrowed from the manager and not deleted here. Without a sensor, a manager
// or a path, the condition has no target.
void ZBhvCondition::SetTarget(const char* target) {
  ZBhvBehaviorManager* manager = Manager();
  m_pTarget = target && manager ? manager->CreateTargetObjectByPath(nullptr, target) : nullptr;
}

void ZBhvCondition::SetValue(const char* value) { zv_anim::copyBounded(m_Value, sizeof m_Value, value); }

// Gives an empty string rather than null when there is no target, so callers can hand the result
// straight to strcmp.
const char* ZBhvCondition::TargetPath() const { return m_pTarget ? m_pTarget->GetResolvedPath() : ""; }

// Reading the trigger clears it. An event therefore counts for the evaluation it starts; if
// another condition fails that time, the event is not kept for a later try.
void ZBhvCondition::Evaluate(bool& result, bool&) {
  result = m_bTriggered;
  m_bTriggered = false;
}

// Marks this condition first, because the sensor's Evaluate reads the mark back through the
// virtual Evaluate. The result tells whether the sensor's actions ran, not merely whether the
// event matched.
bool ZBhvCondition::Fire() {
  m_bTriggered = true;
  return m_pSensor && m_pSensor->Evaluate();
}

void ZBhvCondition::Serialize(ZUtilityXMLGenerator*) {}

// Shared by the concrete types. The caller passes the tag, so it can add properties of its own
// before this fills in the common ones. The target is written by GetPath, not by the resolved
// path.
void ZBhvCondition::Serialize(ZUtilityXMLGenerator* generator, ZUtilityXMLTag* tag) {
  tag->SetTagname("Condition");
  tag->AddProperty("Target", m_pTarget ? m_pTarget->GetPath() : "", true);
  tag->AddPropertyInt("Invert", m_bInvert ? 1 : 0);
  tag->AddProperty("Event", m_EventName, true);
  generator->AddTag(tag);
}

void ZBhvCondition::RegisterWithView(ZEventListener* listener, ZEventListenerType type) {
  ZBhvBehaviorManager* manager = Manager();
  ZBaseView* view = manager ? manager->GetActiveView() : nullptr;
  if (!view || !view->GetEventManager()) return;
  // Removing any earlier registration first keeps a repeated Activate from registering the
  // listener twice, and drops the one held on a previously active view.
  UnRegisterListener(listener, type);
  view->GetEventManager()->RegisterHandler(listener, type, kConditionPriority);
  // The handle is kept instead of a pointer because the view may be deleted while the condition is
  // still registered.
  m_RegisteredView = view->GetHandle();
}

void ZBhvCondition::RegisterWithEvents(ZEventListener* listener, ZEventListenerType type, ZEventManager* events) {
  if (!events) return;
  UnRegisterListener(listener, type);
  events->RegisterHandler(listener, type, kConditionPriority);
  // Kept as a plain pointer and used again when unregistering, so the event manager must outlive
  // the registration.
  m_pRegisteredEvents = events;
}

// Undoes both kinds of registration and forgets them, so calling it again does nothing. A handle
// of -1 and a null pointer stand for not registered. The type must be the one given when
// registering.
void ZBhvCondition::UnRegisterListener(ZEventListener* listener, ZEventListenerType type) {
  if (m_RegisteredView != -1) {
    // A deleted view took its event manager, and the registration, with it.
    if (ZBaseView* view = ZBaseView::FromHandle(m_RegisteredView))
      if (view->GetEventManager()) view->GetEventManager()->UnRegisterHandler(listener, type);
    m_RegisteredView = -1;
  }
  if (m_pRegisteredEvents) {
    m_pRegisteredEvents->UnRegisterHandler(listener, type);
    m_pRegisteredEvents = nullptr;
  }
}

namespace {

void writeCondition(ZBhvCondition* c, ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  // The qualified name turns off virtual dispatch and runs the base class version on the local
  // tag.
  c->ZBhvCondition::Serialize(generator, &tag);
}

}  // namespace

// Asks for the present state instead of a stored trigger, so it narrows when another condition's
// event may fire the sensor. An unknown animation counts as not running, which makes the inverted
// condition true.
void ZBhvConditionAnimationRunning::Evaluate(bool& result, bool&) {
  ZBhvBehaviorManager* manager = Manager();
  ZBhvAnimation* animation = manager ? manager->FindAnimationByName(TargetPath()) : nullptr;
  result = animation && animation->GetCurrentlyRunning();
  if (GetInvert()) result = !result;
}

void ZBhvConditionAnimationRunning::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

// Works from the state at the time of the call. A missing sensor counts as inactive, and so does
// one whose delayed activation is still waiting.
void ZBhvConditionSensorActive::Evaluate(bool& result, bool&) {
  ZBhvBehaviorManager* manager = Manager();
  ZBhvSensor* sensor = manager ? manager->FindSensorByName(TargetPath()) : nullptr;
  result = sensor && sensor->GetCurrentlyActive();
  if (GetInvert()) result = !result;
}

void ZBhvConditionSensorActive::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

// Done in this destructor because the object must still be a mouse listener when it is taken out
// of the event manager; the base destructor does nothing of the kind.
ZBhvConditionMouse::~ZBhvConditionMouse() { UnRegisterListener(this, ZMouseListener::GetType()); }

void ZBhvConditionMouse::Register() { RegisterWithView(this, ZMouseListener::GetType()); }

void ZBhvConditionMouse::UnRegister() { UnRegisterListener(this, ZMouseListener::GetType()); }

// Hit test for one segment: makes the target selectable, computes a selection at the window
// position, then looks for the target's key in what was found. It changes selectability on the way
// and has to undo it, so an early return added between the first change and the end would leave
// the target selectable.
bool ZBhvConditionMouse::IsClicked(long key, float x, float y) {
  ZBhvBehaviorManager* manager = Manager();
  ZBaseView* view = manager ? manager->GetActiveView() : nullptr;
  if (!view || key == -1 || !ZC_Show_Existence_By_Key(key, "self")) return false;
  {
    zv_detail::ZOpenKey open(key);
    ZC_Set_Selectability("faces = on, text = on");
  }
  int found = 0;
  {
    zutility::EntityLevel level(view);
    zv_detail::ZOpenKey open(view->GetViewKey());
    // Selection is switched off for the overwrite segment while the test runs and restored right
    // after, so what is drawn there does not get picked in front of the target.
    ZC_QSet_Selectability("./scene/overwrite", "everything = off");
    found = ZC_Compute_Selection(".", "./scene/overwrite", "v", x, y);
    ZC_QUnSet_Selectability("./scene/overwrite");
  }
  bool hit = false;
  if (found > 0) {
    ZC_KEY element = -1;
    int o1 = 0, o2 = 0, o3 = 0;
    ZC_Show_Selection_Element(&element, &o1, &o2, &o3);
    char type[64] = "";
    ZC_Show_Key_Type(element, type);
    ZC_KEY owner = element;
    // Picked geometry is not a segment itself, so the comparison uses the segment that owns it.
    if (std::strcmp(type, "segment") != 0) ZC_Show_Owner_By_Key(element, &owner);
    hit = owner == key;
    if (!hit) {
      // The owner may differ from the target, so a match with any key reported for the selection
      // counts too. The count is checked first to avoid reading into an empty vector.
      int count = 0;
      ZC_Show_Selection_Keys_Count(&count);
      if (count > 0) {
        std::vector<ZC_KEY> keys(static_cast<size_t>(count));
        ZC_Show_Selection_Keys(&count, keys.data());
        for (int i = 0; i < count && !hit; ++i) hit = keys[static_cast<size_t>(i)] == key;
      }
    }
  }
  zv_detail::ZOpenKey open(key);
  ZC_UnSet_Selectability();
  return hit;
}

namespace {

// A missing target becomes -1, which IsClicked answers with false.
long targetKey(ZBhvTargetObject* target) { return target ? target->GetTargetKey() : -1; }

}  // namespace

int ZBhvConditionONLCLICK::OnLButtonDown(ZEventInfo& event) {
  const ZPoint& p = event.GetMouseWindowPos();
  if (!IsClicked(targetKey(GetTarget()), p.x, p.y)) return 0;
  // A click that hits the target but does not get the sensor to run its actions still returns 0,
  // the same as a miss.
  return Fire() ? 999 : 0;
}

void ZBhvConditionONLCLICK::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

// Fires on the change from outside to inside. For key 7, the first move over it finds -1 stored
// and fires, the next finds 7 and stays quiet, and a move off it stores -1 again.
int ZBhvConditionONMOUSEENTER::OnMouseMove(ZEventInfo& event) {
  const ZPoint& p = event.GetMouseWindowPos();
  const long key = targetKey(GetTarget());
  if (IsClicked(key, p.x, p.y)) {
    const bool entered = key != m_LastKey;
    // Stored before Fire, since an action may deactivate this sensor; UnRegister then resets the
    // key, and a later store would undo that reset.
    m_LastKey = key;
    if (entered) Fire();
  } else {
    m_LastKey = -1;
  }
  return 0;
}

void ZBhvConditionONMOUSEENTER::UnRegister() {
  // Forgetting the key lets a pointer that already rests on the target count as a new entry after
  // the sensor is activated again.
  m_LastKey = -1;
  ZBhvConditionMouse::UnRegister();
}

void ZBhvConditionONMOUSEENTER::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

// Remembers the target while the pointer is over it and fires on the first move outside. The test
// for -1 is needed because without a target both keys are -1, and they would match on every move.
int ZBhvConditionONMOUSELEAVE::OnMouseMove(ZEventInfo& event) {
  const ZPoint& p = event.GetMouseWindowPos();
  const long key = targetKey(GetTarget());
  if (IsClicked(key, p.x, p.y)) {
    m_LastKey = key;
  } else if (m_LastKey == key && key != -1) {
    // Cleared before Fire, so one departure fires once even if the actions lead to further mouse
    // events.
    m_LastKey = -1;
    Fire();
  }
  return 0;
}

void ZBhvConditionONMOUSELEAVE::UnRegister() {
  // A visit seen before the sensor was switched off must not be reported as a departure after it
  // is switched on again.
  m_LastKey = -1;
  ZBhvConditionMouse::UnRegister();
}

void ZBhvConditionONMOUSELEAVE::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

ZBhvConditionAnimation::~ZBhvConditionAnimation() { UnRegisterListener(this, ZAnimationListener::GetType()); }

// Goes through the active view to reach the model, so without an active view nothing is
// registered. The sensor conditions below take the model directly from the manager.
void ZBhvConditionAnimation::Register() {
  ZBhvBehaviorManager* manager = Manager();
  ZBaseView* view = manager ? manager->GetActiveView() : nullptr;
  ZBaseModel* model = view ? view->GetModel() : nullptr;
  if (model) RegisterWithEvents(this, ZAnimationListener::GetType(), model->GetEventManager());
}

void ZBhvConditionAnimation::UnRegister() { UnRegisterListener(this, ZAnimationListener::GetType()); }

int ZBhvConditionAnimationFinished::AnimationFinishedEvent(ZBhvAnimation* animation) {
  // Every finished animation is announced to this listener, so the name has to match the resolved
  // target path exactly.
  if (animation && std::strcmp(animation->GetName(), TargetPath()) == 0) Fire();
  return 0;
}

void ZBhvConditionAnimationFinished::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

ZBhvConditionSensor::~ZBhvConditionSensor() { UnRegisterListener(this, ZSensorListener::GetType()); }

void ZBhvConditionSensor::Register() {
  ZBhvBehaviorManager* manager = Manager();
  ZBaseModel* model = manager ? manager->GetModel() : nullptr;
  if (model) RegisterWithEvents(this, ZSensorListener::GetType(), model->GetEventManager());
}

void ZBhvConditionSensor::UnRegister() { UnRegisterListener(this, ZSensorListener::GetType()); }

// Runs inside the other sensor's Activate, so this sensor's actions can finish before that call
// returns.
int ZBhvConditionSensorActivated::SensorActivatedEvent(ZBhvSensor* sensor) {
  if (sensor && std::strcmp(sensor->GetName(), TargetPath()) == 0) Fire();
  return 0;
}

void ZBhvConditionSensorActivated::Serialize(ZUtilityXMLGenerator* generator) { writeCondition(this, generator); }

int ZBhvConditionSensorAction::SensorActionEvent(const char* action) {
  // Compares with the condition's value, not its target. The text is what a DOACTION action sends,
  // and the match is case-sensitive.
  if (action && std::strcmp(action, GetValue()) == 0) Fire();
  return 0;
}

void ZBhvConditionSensorAction::Serialize(ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  // Only the value is set here; the base call then adds the tag name and the common properties and
  // writes the tag.
  tag.AddProperty("Value", GetValue(), true);
  ZBhvCondition::Serialize(generator, &tag);
}

namespace {

// A constructor has no address to put in a table, so this wrapper gives each type a plain function
// with the same signature.
template <class T>
ZBhvCondition* makeCondition(const char* target, const char* event, bool invert, ZBhvSensor* sensor) {
  return new T(target, event, invert, sensor);
}

}  // namespace

// Looks up the event name exactly, case included, and returns a new condition that the caller
// owns, or null for a null or unknown event. Event comes before target here, but the table's
// functions take target first.
ZBhvCondition* ZBhvCondition::Create(const char* event, const char* target, bool invert, ZBhvSensor* sensor) {
  if (!event) return nullptr;
  struct Kind {
    const char* name;
    ZBhvCondition* (*make)(const char*, const char*, bool, ZBhvSensor*);
  };
  static const Kind kKinds[] = {
      {"ONLCLICK", &makeCondition<ZBhvConditionONLCLICK>},
      {"ONMOUSEENTER", &makeCondition<ZBhvConditionONMOUSEENTER>},
      {"ONMOUSELEAVE", &makeCondition<ZBhvConditionONMOUSELEAVE>},
      {"ONANIMRUNNING", &makeCondition<ZBhvConditionAnimationRunning>},
      {"ONSENSORACTIVE", &makeCondition<ZBhvConditionSensorActive>},
      {"ONANIMFINISHED", &makeCondition<ZBhvConditionAnimationFinished>},
      {"ONSENSORACTIVATED", &makeCondition<ZBhvConditionSensorActivated>},
      {"ONSENSORACTION", &makeCondition<ZBhvConditionSensorAction>},
  };
  for (const Kind& k : kKinds)
    if (std::strcmp(k.name, event) == 0) return k.make(target, event, invert, sensor);
  return nullptr;
}

// A condition outside a sensor, or one with an unknown event name, is passed over. Otherwise the
// sensor takes ownership. Nothing is pushed on the stack.
void* ZBhvCondition::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!open || !context || !context->manager) return nullptr;
  ZBhvSensor* sensor = zv_anim::stackSensor(tag);
  if (!sensor) return nullptr;
  int invert = 0;
  tag->GetProperty("Invert", invert);
  ZBhvCondition* condition = Create(zv_anim::property(tag, "Event", 255).c_str(),
                                    zv_anim::property(tag, "Target").c_str(), invert != 0, sensor);
  if (!condition) return nullptr;
  condition->SetValue(zv_anim::property(tag, "Value", kMaxValue).c_str());
  sensor->AddCondition(condition);
  return nullptr;
}

// ---- actions ------------------------------------------------------------------------------------------

ZBhvAction::ZBhvAction(const char* target, const char* type, const char* value, ZBhvSensor* sensor)
    : m_pSensor(sensor), m_pTarget(nullptr) {
  zv_anim::copyBounded(m_Type, sizeof m_Type, type);
  zv_anim::copyBounded(m_Value, sizeof m_Value, value);
  // Needs m_pSensor, already set by the initializer list, to reach the manager that creates the
  // target.
  SetTargetByPath(target);
}

void ZBhvAction::SetTargetByPath(const char* target) {
  ZBhvBehaviorManager* manager = m_pSensor ? m_pSensor->GetBehaviorManager() : nullptr;
  m_pTarget = target && manager ? manager->CreateTargetObjectByPath(nullptr, target) : nullptr;
}

// DOACTION and LOADFILE are handled first because they work without a target. For the rest, the
// target's type selects animation or sensor and the action's type selects what is done to it; a
// combination not listed here does nothing.
void ZBhvAction::DoAction() {
  ZBhvBehaviorManager* manager = m_pSensor ? m_pSensor->GetBehaviorManager() : nullptr;
  if (!manager) return;
  if (std::strcmp(m_Type, "DOACTION") == 0) {
    if (ZSensorListener* listeners = sensorListeners(manager)) listeners->SensorActionEvent(m_Value);
    return;
  }
  if (std::strcmp(m_Type, "LOADFILE") == 0) {
    LoadFile();
    return;
  }
  if (!m_pTarget) return;
  const std::string type = m_pTarget->GetType();
  const char* name = m_pTarget->GetResolvedPath();
  // Serves as the delay in ticks when an animation or a sensor is activated.
  const int value = zv_anim::toInt(m_Value);
  if (type == "ANIM") {
    ZBhvAnimation* animation = manager->FindAnimationByName(name);
    if (!animation) return;
    const float now = manager->GetCurrentTick();
    if (std::strcmp(m_Type, "ACTIVATE") == 0) {
      // Taken off the schedule first, so an animation that is already scheduled starts over
      // instead of being entered a second time.
      manager->RemoveScheduledAnimation(animation);
      animation->SetDelay(value);
      manager->ScheduleAnimation(animation, now);
    } else if (std::strcmp(m_Type, "CONTINUE") == 0) {
      manager->RemoveScheduledAnimation(animation);
      // Resuming moves the start back by the ticks already played. With now at 100, a timeline at
      // 40 that started at 10 has played 30, so it is scheduled at 70. A default-active animation,
      // or one with no timeline, is scheduled from now instead.
      ZBhvTimeline* timeline = animation->GetTimeline();
      if (animation->GetDefaultActive() || !timeline)
        manager->ScheduleAnimation(animation, now);
      else
        manager->ScheduleAnimation(animation, now - (timeline->GetCurrentTick() - timeline->GetStartTick()));
    } else if (std::strcmp(m_Type, "DEACTIVATE") == 0) {
      manager->RemoveScheduledAnimation(animation);
      animation->SetCurrentlyRunning(false);
    }
  } else if (type == "SSR") {
    ZBhvSensor* sensor = manager->FindSensorByName(name);
    if (!sensor) return;
    if (std::strcmp(m_Type, "ACTIVATE") == 0) {
      // Activating again would send the activated event a second time. A sensor that is only
      // waiting for its delay is not active yet, so its due tick is replaced.
      if (!sensor->GetCurrentlyActive()) sensor->Activate(value);
    } else if (std::strcmp(m_Type, "DEACTIVATE") == 0) {
      sensor->DeActivate();
    }
  }
}

namespace {

// A file name from a document: relative, without "..", and not naming a directory.
bool isConfinedFileName(const std::string& name) {
  // A colon at index 1 is a drive letter, as in "c:x"; a colon further on, as in "part:1", is
  // allowed.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') == 1) return false;
  size_t start = 0;
  // Checks whole components split at either kind of slash, so "a/../b" is refused while "a..b"
  // passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return name.back() != '/' && name.back() != '\\' && name.find('\0') == std::string::npos;
}

// realpath of the file lies in the directory (which may hold symbolic links of its own).
bool resolvesBelow(const std::string& file, const std::string& directory) {
  // realpath allocates both results, which are freed below. It gives null for a file that does not
  // exist, and the answer is then false.
  char* dir = realpath(directory.c_str(), nullptr);
  char* real = realpath(file.c_str(), nullptr);
  bool below = false;
  if (dir && real) {
    std::string d(dir);
    // The closing slash makes the comparison stop at a directory boundary; without it "/data/doc"
    // would also match "/data/doc2/x".
    if (d.empty() || d.back() != '/') d += '/';
    below = std::strncmp(real, d.c_str(), d.size()) == 0;
  }
  std::free(dir);
  std::free(real);
  return below;
}

}  // namespace

void ZBhvAction::LoadFile() {
  ZBhvBehaviorManager* manager = m_pSensor ? m_pSensor->GetBehaviorManager() : nullptr;
  ZBaseView* view = manager ? manager->GetActiveView() : nullptr;
  if (!view) return;
  // word ":" file "," word ":" segment; the file may hold colons, so it runs to the first comma.
  const std::string value(m_Value);
  // For "file:part.dat,segment:parts/a" the separators are at 4, 13 and 21, giving file "part.dat"
  // and segment "parts/a". The words before the colons are not checked, and a missing separator
  // ends the action.
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return;
  const size_t comma = value.find(',', colon + 1);
  if (comma == std::string::npos) return;
  const size_t colon2 = value.find(':', comma + 1);
  if (colon2 == std::string::npos) return;
  const std::string file = value.substr(colon + 1, comma - colon - 1);
  const std::string segment = value.substr(colon2 + 1);
  // The document chose both names: the file stays in the document's directory, the segment below
  // the model.
  const std::string directory = manager->GetDocumentDirectory();
  if (directory.empty() || !isConfinedFileName(file)) return;
  if (!ZSegmentPathGuard::IsSafeRelativeName(segment.c_str())) return;
  const std::string path = directory + (directory.back() == '/' ? "" : "/") + file;
  // The earlier check sees only the text of the name; this one follows symbolic links. Both come
  // before any segment is opened, so a refused name leaves the model unchanged.
  if (!resolvesBelow(path, directory)) return;
  const long modelKey = view->GetModelKey();
  if (modelKey == -1) return;
  // A toolkit of its own: the model's would load an animation document in the file and replace the
  // manager, and with it the sensor doing this.
  ZStreamFileToolkit toolkit;
  zv_detail::ZOpenKey model(modelKey);
  // The name is relative to the model segment opened just above. This segment must be closed again
  // before the guard object closes the model's.
  const long target = ZC_Open_Segment(segment.c_str());
  toolkit.SetConfinedRoot(target);
  ZTK_Read_Stream_File(path.c_str(), 0, &toolkit);
  ZC_Close_Segment();
}

void ZBhvAction::Serialize(ZUtilityXMLGenerator* generator) {
  ZUtilityXMLTag tag;
  tag.SetTagname("Action");
  tag.AddProperty("Target", m_pTarget ? m_pTarget->GetPath() : "", true);
  tag.AddProperty("Type", m_Type, true);
  // An empty value is left out of the tag, while a missing target is written as an empty string.
  if (m_Value[0]) tag.AddProperty("Value", m_Value, true);
  generator->AddTag(&tag);
}

void* ZBhvAction::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!open || !context || !context->manager) return nullptr;
  ZBhvSensor* sensor = zv_anim::stackSensor(tag);
  if (!sensor) return nullptr;
  const std::string target = zv_anim::property(tag, "Target");
  // The sensor takes ownership. The type is not checked here, so an unknown one is kept and
  // written back, but does nothing when run.
  sensor->AddAction(new ZBhvAction(target.c_str(), zv_anim::property(tag, "Type", 255).c_str(),
                                   zv_anim::property(tag, "Value", kMaxValue).c_str(), sensor));
  return nullptr;
}
