#pragma once
// ZBhvSensor: makes animations interactive. While active, its event conditions listen to mouse,
// animation or sensor events; when one fires and every polled condition holds, the sensor performs its
// actions: start, continue or stop an animation, activate or deactivate a sensor, load a stream file
// into the model, or hand a named action to the host's sensor listeners. The behaviour manager owns
// the sensors; a sensor owns its conditions and actions.
//
// Members: ZBhvSensor; ZBhvCondition and its subclasses; ZBhvAction.
#include "../core/ZEventListener.h"
#include "../foundation/ZExport.h"

class ZBhvBehaviorManager;
class ZBhvTargetObject;
class ZEventInfo;
class ZEventManager;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;
class ZBhvCondition;
class ZBhvAction;
struct vlist_s;

class Z_API ZBhvSensor {
 public:
  static const size_t kMaxName = 255;

  ZBhvSensor(const char* name, bool defaultActive, ZBhvBehaviorManager* manager);
  ZBhvSensor(const ZBhvSensor&) = delete;
  ZBhvSensor& operator=(const ZBhvSensor&) = delete;
  // Deactivates, then deletes the conditions and actions.
  virtual ~ZBhvSensor();

  const char* GetName() const { return m_Name; }
  ZBhvBehaviorManager* GetBehaviorManager() const { return m_pBehaviorManager; }
  void SetBehaviorManager(ZBhvBehaviorManager* manager) { m_pBehaviorManager = manager; }
  bool GetDefaultActive() const { return m_bDefaultActive; }
  bool GetCurrentlyActive() const { return m_bCurrentlyActive; }
  int GetPendingActivationTick() const { return m_PendingTick; }
  // Both take ownership.
  void AddCondition(ZBhvCondition* condition);
  void AddAction(ZBhvAction* action);
  vlist_s* GetConditionList() const { return m_ConditionList; }
  vlist_s* GetActionList() const { return m_ActionList; }

  // delay 0: registers the conditions at once and tells the sensor listeners; otherwise activation
  // waits until the manager's tick reaches the current one plus the delay.
  void Activate(int delay);
  void DeActivate();
  // Carries out a pending activation whose tick has come.
  void Tick();
  // True when every condition holds (or one is decisive): then every action has been done.
  bool Evaluate();

  void Serialize(ZUtilityXMLGenerator* generator);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 private:
  char m_Name[256];
  ZBhvBehaviorManager* m_pBehaviorManager;
  vlist_s* m_ConditionList;
  vlist_s* m_ActionList;
  bool m_bCurrentlyActive;
  bool m_bDefaultActive;
  int m_PendingTick;
};

// The base of a sensor's conditions: a target, an event name, an inversion and a value. An event
// condition registers a listener while its sensor is active and fires the sensor when its event comes;
// a polled condition is asked by Evaluate.
class Z_API ZBhvCondition {
 public:
  static const size_t kMaxValue = 255;

  // A null target sets none; a null event name is empty.
  ZBhvCondition(const char* target, const char* event, bool invert, ZBhvSensor* sensor);
  ZBhvCondition(const ZBhvCondition&) = delete;
  ZBhvCondition& operator=(const ZBhvCondition&) = delete;
  virtual ~ZBhvCondition();

  // The manager's target object equal to the string (made when absent); null for a null string.
  virtual void SetTarget(const char* target);
  virtual ZBhvSensor* GetSensor() { return m_pSensor; }
  virtual void Register() {}
  virtual void UnRegister() {}
  // result: whether the condition holds; decisive: whether it alone decides.
  virtual void Evaluate(bool& result, bool& decisive);
  // The base writes nothing; a subclass writes its "Condition" element.
  virtual void Serialize(ZUtilityXMLGenerator* generator);
  virtual void Serialize(ZUtilityXMLGenerator* generator, ZUtilityXMLTag* tag);

  ZBhvTargetObject* GetTarget() const { return m_pTarget; }
  void SetTargetObject(ZBhvTargetObject* target) { m_pTarget = target; }
  const char* GetEventName() const { return m_EventName; }
  bool GetInvert() const { return m_bInvert; }
  const char* GetValue() const { return m_Value; }
  void SetValue(const char* value);
  bool GetTriggered() const { return m_bTriggered; }

  // Makes the condition of the event name ("ONLCLICK", "ONANIMRUNNING", ...); null for any other name.
  static ZBhvCondition* Create(const char* event, const char* target, bool invert, ZBhvSensor* sensor);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  // Sets triggered and asks the sensor; the sensor's answer.
  bool Fire();
  // The resolved path of the target, "" without one.
  const char* TargetPath() const;
  ZBhvBehaviorManager* Manager() const;

  // Where the listener part was registered, so that it leaves the same event manager whatever view is
  // active later. A view is kept by handle: it may be deleted first, taking its registrations along.
  void RegisterWithView(ZEventListener* listener, ZEventListenerType type);
  void RegisterWithEvents(ZEventListener* listener, ZEventListenerType type, ZEventManager* events);
  void UnRegisterListener(ZEventListener* listener, ZEventListenerType type);

 private:
  char m_EventName[256];
  ZBhvTargetObject* m_pTarget;
  bool m_bTriggered;
  ZBhvSensor* m_pSensor;
  bool m_bInvert;
  char m_Value[256];
  long m_RegisteredView = -1;
  ZEventManager* m_pRegisteredEvents = nullptr;
};

// Polled: whether the animation named by the target is running (inverted with invert).
class Z_API ZBhvConditionAnimationRunning : public ZBhvCondition {
 public:
  using ZBhvCondition::ZBhvCondition;
  void Evaluate(bool& result, bool& decisive) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// Polled: whether the sensor named by the target is active (inverted with invert).
class Z_API ZBhvConditionSensorActive : public ZBhvCondition {
 public:
  using ZBhvCondition::ZBhvCondition;
  void Evaluate(bool& result, bool& decisive) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// The base of the mouse conditions: listens to the active view's mouse events and tells whether the
// target lies under the cursor.
class Z_API ZBhvConditionMouse : public ZBhvCondition, public ZMouseListener {
 public:
  using ZBhvCondition::ZBhvCondition;
  ~ZBhvConditionMouse() override;
  // With the active view's event manager, priority 5; nothing without an active view.
  void Register() override;
  void UnRegister() override;
  // Whether the segment (or a segment on the path to what was picked) is under window point (x, y)
  // of the active view.
  bool IsClicked(long key, float x, float y);
};

// Fires when the left button goes down over the target.
class Z_API ZBhvConditionONLCLICK : public ZBhvConditionMouse {
 public:
  using ZBhvConditionMouse::ZBhvConditionMouse;
  // 999 (consumed) when the click on the target made the sensor act, else 0.
  int OnLButtonDown(ZEventInfo& event) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// Fires when the cursor comes over the target.
class Z_API ZBhvConditionONMOUSEENTER : public ZBhvConditionMouse {
 public:
  using ZBhvConditionMouse::ZBhvConditionMouse;
  int OnMouseMove(ZEventInfo& event) override;
  void UnRegister() override;
  void Serialize(ZUtilityXMLGenerator* generator) override;

 private:
  long m_LastKey = -1;
};

// Fires when the cursor leaves the target it was over.
class Z_API ZBhvConditionONMOUSELEAVE : public ZBhvConditionMouse {
 public:
  using ZBhvConditionMouse::ZBhvConditionMouse;
  int OnMouseMove(ZEventInfo& event) override;
  void UnRegister() override;
  void Serialize(ZUtilityXMLGenerator* generator) override;

 private:
  long m_LastKey = -1;
};

// The base of the animation conditions: listens to the animation events of the active view's model.
class Z_API ZBhvConditionAnimation : public ZBhvCondition, public ZAnimationListener {
 public:
  using ZBhvCondition::ZBhvCondition;
  ~ZBhvConditionAnimation() override;
  // With the event manager of the active view's model, priority 5; nothing without an active view.
  void Register() override;
  void UnRegister() override;
};

// Fires when the animation the target names finishes.
class Z_API ZBhvConditionAnimationFinished : public ZBhvConditionAnimation {
 public:
  using ZBhvConditionAnimation::ZBhvConditionAnimation;
  int AnimationFinishedEvent(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// The base of the sensor conditions: listens to the sensor events of the manager's model.
class Z_API ZBhvConditionSensor : public ZBhvCondition, public ZSensorListener {
 public:
  using ZBhvCondition::ZBhvCondition;
  ~ZBhvConditionSensor() override;
  // With the event manager of the manager's model, priority 5.
  void Register() override;
  void UnRegister() override;
};

// Fires when the sensor the target names is activated.
class Z_API ZBhvConditionSensorActivated : public ZBhvConditionSensor {
 public:
  using ZBhvConditionSensor::ZBhvConditionSensor;
  int SensorActivatedEvent(ZBhvSensor* sensor) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// Fires when a sensor hands on the named action the condition's value holds.
class Z_API ZBhvConditionSensorAction : public ZBhvConditionSensor {
 public:
  using ZBhvConditionSensor::ZBhvConditionSensor;
  int SensorActionEvent(const char* action) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
};

// One thing a sensor does when it acts: start, continue or stop an animation, activate or deactivate a
// sensor, load a stream file, or hand a named action to the sensor listeners.
class Z_API ZBhvAction {
 public:
  static const size_t kMaxValue = 4095;

  // type: "DOACTION", "LOADFILE", "ACTIVATE", "CONTINUE" or "DEACTIVATE".
  ZBhvAction(const char* target, const char* type, const char* value, ZBhvSensor* sensor);
  ZBhvAction(const ZBhvAction&) = delete;
  ZBhvAction& operator=(const ZBhvAction&) = delete;
  virtual ~ZBhvAction() = default;

  void SetTargetByPath(const char* target);
  ZBhvTargetObject* GetTarget() const { return m_pTarget; }
  void SetTargetObject(ZBhvTargetObject* target) { m_pTarget = target; }
  const char* GetActionType() const { return m_Type; }
  const char* GetValue() const { return m_Value; }
  ZBhvSensor* GetSensor() const { return m_pSensor; }

  void DoAction();
  void Serialize(ZUtilityXMLGenerator* generator);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 private:
  // "word:file,word:segment": the file, resolved against the manager's document directory, is read
  // into the named segment below the active view's model segment.
  void LoadFile();

  char m_Type[256];
  char m_Value[4096];
  ZBhvSensor* m_pSensor;
  ZBhvTargetObject* m_pTarget;
};
