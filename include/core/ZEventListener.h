#pragma once
// Listener interfaces and their managers.
//
// A ZEventManager keeps one dispatcher per listener type: an instance of that interface which owns
// a ZEventListenerManager (the priority-ordered registrations) and forwards every handler call to
// the registered listeners, highest priority first and, among equal priorities, the one added last
// first, until one returns 999. A dispatcher returns 1; an ordinary listener's unimplemented handler
// returns 0. A listener removed during a dispatch is not called afterwards.
//
// Members: ZEventListener; the seven interfaces; ZEventListenerManager; ZEventManager.
#include <map>
#include <string>
#include <vector>

#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;
class ZEventInfo;
class ZBhvAnimation;
class ZBhvTargetObject;
class ZBhvSensor;
class ZEventListenerManager;

// 1 update, 2 mouse, 3 animation, 4 sensor, 5 fit-world, 6 object manipulation, 7 joystick.
typedef int ZEventListenerType;
enum {
  ZUpdateListenerType = 1,
  ZMouseListenerType = 2,
  ZAnimationListenerType = 3,
  ZSensorListenerType = 4,
  ZFitWorldListenerType = 5,
  ZObjectManipulationListenerType = 6,
  ZJoyStickListenerType = 7
};

// The base of every listener interface. A listener turned into a dispatcher (ConvertToManager) owns
// the registrations of its type and forwards each handler call to them.
class Z_API ZEventListener {
 public:
  ZEventListener();
  ZEventListener(const ZEventListener& other);
  ZEventListener& operator=(const ZEventListener& other);
  virtual ~ZEventListener();
  // A fresh dispatcher for the listener's type; the base has none.
  virtual ZEventListener* CreateListenerManager() { return nullptr; }

  void ConvertToManager();
  ZEventListenerManager* GetEventListenerManager() const { return m_pEventListenerManager; }
  // -1: none; any other value orders the listener whatever its registration passes.
  void SetRequestedPriority(int priority) { m_RequestedPriority = priority; }
  int GetRequestedPriority() const { return m_RequestedPriority; }

 private:
  ZEventListenerManager* m_pEventListenerManager;
  int m_RequestedPriority;
};

// Hears of a view's updates, camera changes, eased transitions ending and the view's destruction.
class Z_API ZUpdateListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZUpdateListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int CameraChangedEvent(ZBaseView* view);
  virtual int UpdateEvent(bool antialias, bool forceUpdate);
  virtual int ViewDestroyedEvent(ZBaseView* view);
  virtual int SmoothTransitionFinishedEvent(ZBaseView* view);
};

// Hears of the mouse buttons, movement, the wheel and keys in a view.
class Z_API ZMouseListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZMouseListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int OnLButtonDown(ZEventInfo& e);
  virtual int OnMouseMove(ZEventInfo& e);
  virtual int OnLButtonUp(ZEventInfo& e);
  virtual int OnLButtonDblClk(ZEventInfo& e);
  virtual int OnMButtonDown(ZEventInfo& e);
  virtual int OnMButtonUp(ZEventInfo& e);
  virtual int OnMButtonDblClk(ZEventInfo& e);
  virtual int OnRButtonDown(ZEventInfo& e);
  virtual int OnRButtonUp(ZEventInfo& e);
  virtual int OnRButtonDblClk(ZEventInfo& e);
  virtual int OnMouseWheel(ZEventInfo& e);
  virtual int OnKeyDown(ZEventInfo& e);
  virtual int OnKeyUp(ZEventInfo& e);
};

// Hears of animations ending, keyframes added and collisions of animated objects.
class Z_API ZAnimationListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZAnimationListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int AnimationFinishedEvent(ZBhvAnimation* animation);
  virtual int KeyframeEditorExistsQuery(bool& exists);
  virtual int KeyframeAddedEvent();
  virtual int ObjectCollisionEvent(ZBhvTargetObject* target);
  virtual int ObjectNoCollisionEvent(ZBhvTargetObject* target);
};

// Hears of behaviour sensors that fire and of the actions they run.
class Z_API ZSensorListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZSensorListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int SensorActivatedEvent(ZBhvSensor* sensor);
  virtual int SensorActionEvent(const char* action);
};

// Hears before and after a view fits its camera to the scene.
class Z_API ZFitWorldListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZFitWorldListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int PreFitWorldEvent(ZBaseView* view);
  virtual int PostFitWorldEvent(ZBaseView* view);
};

// Hears of objects given handles, moved and scaled in a view.
class Z_API ZObjectManipulationListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZObjectManipulationListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int SetupHandlesEvent(ZBaseView* view, long key, bool complex);
  virtual int ObjectBeforeMoveEvent(ZBaseView* view, long key, ZPoint* p);
  virtual int ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p);
  virtual int ObjectScaledEvent(ZBaseView* view, long key, ZPoint& p);
};

// Hears of a joystick's rotation, translation and buttons.
class Z_API ZJoyStickListener : public ZEventListener {
 public:
  static ZEventListenerType GetType() { return ZJoyStickListenerType; }
  ZEventListener* CreateListenerManager() override;
  virtual int OnJoyStickRotation(ZEventInfo& e);
  virtual int OnJoyStickTranslation(ZEventInfo& e);
  virtual int OnJoyStickButton(ZEventInfo& e);
};

// The registrations of one listener type in call order: highest priority first, and among equal
// priorities the one added last first. Never owns its listeners.
class Z_API ZEventListenerManager {
 public:
  ZEventListenerManager();
  virtual ~ZEventListenerManager();
  ZEventListenerManager(const ZEventListenerManager&) = delete;
  ZEventListenerManager& operator=(const ZEventListenerManager&) = delete;

  // Inserts, or moves an entry already present, before the first of equal or lower priority.
  void AddEventListener(ZEventListener* listener, int priority);
  bool RemoveEventListener(ZEventListener* listener);
  // A walk over the listeners as they are at StartQuery; listeners removed since are skipped.
  void StartQuery();
  // Null outside a walk and at its end (which ends the walk).
  ZEventListener* GetEventListener();
  void Reset();

  // For dispatchers: the registrations now, and whether one is still present.
  std::vector<ZEventListener*> Snapshot() const;
  bool Contains(ZEventListener* listener) const;

 private:
  struct Entry {
    int priority;
    ZEventListener* listener;
  };
  std::vector<Entry> m_Entries;
  std::vector<ZEventListener*> m_Walk;
  size_t m_Cursor;
  bool m_bQuery;
};

// A view's listeners: one dispatcher per listener type (by number or by name), made on the first
// registration of that type.
class Z_API ZEventManager {
 public:
  ZEventManager();
  // Deletes the dispatchers, never the listeners.
  virtual ~ZEventManager();
  ZEventManager(const ZEventManager&) = delete;
  ZEventManager& operator=(const ZEventManager&) = delete;

  void RegisterHandler(ZEventListener* listener, ZEventListenerType type, int priority);
  void RegisterHandler(ZEventListener* listener, const char* typeName, int priority);
  // The dispatcher of that type, or null when nobody ever registered for it.
  ZEventListener* GetEventListenerManager(ZEventListenerType type) const;
  ZEventListener* GetEventListenerManager(const char* typeName) const;
  bool UnRegisterHandler(ZEventListener* listener, ZEventListenerType type);
  bool UnRegisterHandler(ZEventListener* listener, const char* typeName);
  // Removes the listener from every dispatcher; true when it was registered anywhere.
  bool UnRegisterHandler(ZEventListener* listener);

 private:
  static void add(ZEventListener*& dispatcher, ZEventListener* listener, int priority);
  std::map<int, ZEventListener*> m_Types;
  std::map<std::string, ZEventListener*> m_Named;
};
