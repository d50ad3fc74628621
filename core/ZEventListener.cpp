/*
 * Delivers events to registered listeners in order of priority. A listener plays one of two roles:
 * an ordinary one handles events itself, while one converted by ConvertToManager is a dispatcher
 * whose default handlers forward the call to its registrations. ZEventManager keeps one dispatcher
 * per type or name and has the first listener registered there create it. Callers fetch that
 * dispatcher and call the handler on it as on any listener. Listeners are held as plain pointers
 * and are not owned, so they must be unregistered before they are destroyed.
 */
#include "core/ZEventListener.h"

#include <algorithm>

#include "core/ZEventInfo.h"

// ---- ZEventListener ------------------------------------------------------------------------------

ZEventListener::ZEventListener() : m_pEventListenerManager(nullptr), m_RequestedPriority(-1) {}

// A copy is an ordinary listener: the registrations belong to the dispatcher copied from.
ZEventListener::ZEventListener(const ZEventListener& other)
    : m_pEventListenerManager(nullptr), m_RequestedPriority(other.m_RequestedPriority) {}

// Keeps its own registrations, so assigning to a dispatcher leaves it a dispatcher.
ZEventListener& ZEventListener::operator=(const ZEventListener& other) {
  m_RequestedPriority = other.m_RequestedPriority;
  return *this;
}

ZEventListener::~ZEventListener() { delete m_pEventListenerManager; }

// From here on the default handlers forward instead of returning 0. A second call keeps the
// existing registrations.
void ZEventListener::ConvertToManager() {
  if (!m_pEventListenerManager) m_pEventListenerManager = new ZEventListenerManager;
}

// Every handler's default: nothing on an ordinary listener (0); on a dispatcher, the same call on
// each registered listener until one consumes it (1). The walk is over the registrations as they
// were when it began, skipping any removed by an earlier handler of the same walk.
#define ZV_DISPATCH(Interface, call)                                       \
  ZEventListenerManager* manager = GetEventListenerManager();              \
  if (!manager) return 0;                                                  \
  for (ZEventListener* listener : manager->Snapshot()) {                   \
    if (!manager->Contains(listener)) continue;                            \
    if (static_cast<Interface*>(listener)->call == 999) break;             \
  }                                                                        \
  return 1

// Creates a plain T, so its handlers are the defaults that forward. The caller owns the result.
template <class T>
static ZEventListener* makeDispatcher() {
  T* dispatcher = new T;
  dispatcher->ConvertToManager();
  return dispatcher;
}

ZEventListener* ZUpdateListener::CreateListenerManager() { return makeDispatcher<ZUpdateListener>(); }
// Forwarding casts each registration to this interface unchecked, so only ZUpdateListener objects
// may be registered with this dispatcher. Just the value 999 from a handler stops the walk; the 1
// a dispatcher returns does not, and it comes back even when nobody is registered.
int ZUpdateListener::CameraChangedEvent(ZBaseView* v) { ZV_DISPATCH(ZUpdateListener, CameraChangedEvent(v)); }
int ZUpdateListener::UpdateEvent(bool a, bool f) { ZV_DISPATCH(ZUpdateListener, UpdateEvent(a, f)); }
int ZUpdateListener::ViewDestroyedEvent(ZBaseView* v) { ZV_DISPATCH(ZUpdateListener, ViewDestroyedEvent(v)); }
// The view pointer is passed on unchanged, to higher priorities first.
int ZUpdateListener::SmoothTransitionFinishedEvent(ZBaseView* v) {
  ZV_DISPATCH(ZUpdateListener, SmoothTransitionFinishedEvent(v));
}

ZEventListener* ZMouseListener::CreateListenerManager() { return makeDispatcher<ZMouseListener>(); }
// All listeners of a walk get the same ZEventInfo object, so a change made by one is seen by those
// after it.
int ZMouseListener::OnLButtonDown(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnLButtonDown(e)); }
int ZMouseListener::OnMouseMove(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnMouseMove(e)); }
int ZMouseListener::OnLButtonUp(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnLButtonUp(e)); }
int ZMouseListener::OnLButtonDblClk(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnLButtonDblClk(e)); }
int ZMouseListener::OnMButtonDown(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnMButtonDown(e)); }
int ZMouseListener::OnMButtonUp(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnMButtonUp(e)); }
int ZMouseListener::OnMButtonDblClk(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnMButtonDblClk(e)); }
int ZMouseListener::OnRButtonDown(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnRButtonDown(e)); }
int ZMouseListener::OnRButtonUp(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnRButtonUp(e)); }
int ZMouseListener::OnRButtonDblClk(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnRButtonDblClk(e)); }
int ZMouseListener::OnMouseWheel(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnMouseWheel(e)); }
// Key events travel through the mouse interface too, so a listener registered for the mouse also
// receives the keyboard.
int ZMouseListener::OnKeyDown(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnKeyDown(e)); }
int ZMouseListener::OnKeyUp(ZEventInfo& e) { ZV_DISPATCH(ZMouseListener, OnKeyUp(e)); }

ZEventListener* ZAnimationListener::CreateListenerManager() { return makeDispatcher<ZAnimationListener>(); }
int ZAnimationListener::AnimationFinishedEvent(ZBhvAnimation* a) {
  ZV_DISPATCH(ZAnimationListener, AnimationFinishedEvent(a));
}
// The answer comes back in exists, not in the return value. Set it beforehand, because it stays as
// it was when no listener writes to it.
int ZAnimationListener::KeyframeEditorExistsQuery(bool& exists) {
  ZV_DISPATCH(ZAnimationListener, KeyframeEditorExistsQuery(exists));
}
int ZAnimationListener::KeyframeAddedEvent() { ZV_DISPATCH(ZAnimationListener, KeyframeAddedEvent()); }
int ZAnimationListener::ObjectCollisionEvent(ZBhvTargetObject* t) {
  ZV_DISPATCH(ZAnimationListener, ObjectCollisionEvent(t));
}
int ZAnimationListener::ObjectNoCollisionEvent(ZBhvTargetObject* t) {
  ZV_DISPATCH(ZAnimationListener, ObjectNoCollisionEvent(t));
}

ZEventListener* ZSensorListener::CreateListenerManager() { return makeDispatcher<ZSensorListener>(); }
int ZSensorListener::SensorActivatedEvent(ZBhvSensor* s) { ZV_DISPATCH(ZSensorListener, SensorActivatedEvent(s)); }
int ZSensorListener::SensorActionEvent(const char* a) { ZV_DISPATCH(ZSensorListener, SensorActionEvent(a)); }

ZEventListener* ZFitWorldListener::CreateListenerManager() { return makeDispatcher<ZFitWorldListener>(); }
// The calls before and after the fit are separate walks, so a listener that consumes this one does
// not keep PostFitWorldEvent from the others.
int ZFitWorldListener::PreFitWorldEvent(ZBaseView* v) { ZV_DISPATCH(ZFitWorldListener, PreFitWorldEvent(v)); }
int ZFitWorldListener::PostFitWorldEvent(ZBaseView* v) { ZV_DISPATCH(ZFitWorldListener, PostFitWorldEvent(v)); }

ZEventListener* ZObjectManipulationListener::CreateListenerManager() {
  return makeDispatcher<ZObjectManipulationListener>();
}
int ZObjectManipulationListener::SetupHandlesEvent(ZBaseView* v, long key, bool complex) {
  ZV_DISPATCH(ZObjectManipulationListener, SetupHandlesEvent(v, key, complex));
}
// Every listener reached gets the same point, so an earlier one can alter what later ones and the
// caller see.
int ZObjectManipulationListener::ObjectBeforeMoveEvent(ZBaseView* v, long key, ZPoint* p) {
  ZV_DISPATCH(ZObjectManipulationListener, ObjectBeforeMoveEvent(v, key, p));
}
int ZObjectManipulationListener::ObjectMovedEvent(ZBaseView* v, long key, ZPoint* p) {
  ZV_DISPATCH(ZObjectManipulationListener, ObjectMovedEvent(v, key, p));
}
int ZObjectManipulationListener::ObjectScaledEvent(ZBaseView* v, long key, ZPoint& p) {
  ZV_DISPATCH(ZObjectManipulationListener, ObjectScaledEvent(v, key, p));
}

ZEventListener* ZJoyStickListener::CreateListenerManager() { return makeDispatcher<ZJoyStickListener>(); }
int ZJoyStickListener::OnJoyStickRotation(ZEventInfo& e) { ZV_DISPATCH(ZJoyStickListener, OnJoyStickRotation(e)); }
int ZJoyStickListener::OnJoyStickTranslation(ZEventInfo& e) {
  ZV_DISPATCH(ZJoyStickListener, OnJoyStickTranslation(e));
}
int ZJoyStickListener::OnJoyStickButton(ZEventInfo& e) { ZV_DISPATCH(ZJoyStickListener, OnJoyStickButton(e)); }

// ---- ZEventListenerManager -----------------------------------------------------------------------

ZEventListenerManager::ZEventListenerManager() : m_Cursor(0), m_bQuery(false) {}

ZEventListenerManager::~ZEventListenerManager() {}

// Keeps the entries in descending priority, with a new listener ahead of its equals: adding 3 to
// 5, 3, 1 gives 5, new 3, 3, 1. Adding a listener again moves it to the new priority instead of
// listing it twice.
void ZEventListenerManager::AddEventListener(ZEventListener* listener, int priority) {
  RemoveEventListener(listener);
  auto at = std::find_if(m_Entries.begin(), m_Entries.end(), [priority](const Entry& e) { return e.priority <= priority; });
  m_Entries.insert(at, Entry{priority, listener});
}

// Only compares and drops the pointer; the listener itself is not deleted. Returns false if it was
// not registered.
bool ZEventListenerManager::RemoveEventListener(ZEventListener* listener) {
  auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [listener](const Entry& e) { return e.listener == listener; });
  if (it == m_Entries.end()) return false;
  m_Entries.erase(it);
  return true;
}

// Starts a walk driven by the caller through GetEventListener. There is one cursor per manager, so
// starting again abandons a walk in progress.
void ZEventListenerManager::StartQuery() {
  m_Walk = Snapshot();
  m_Cursor = 0;
  m_bQuery = true;
}

// Returns null at the end of the walk, or when StartQuery was not called, and clears the walk
// state in both cases.
ZEventListener* ZEventListenerManager::GetEventListener() {
  while (m_bQuery && m_Cursor < m_Walk.size()) {
    ZEventListener* l = m_Walk[m_Cursor++];
    // Passes over listeners removed since StartQuery, as they may no longer exist. Ones added
    // since then are not in the copy and wait for the next walk.
    if (Contains(l)) return l;
  }
  Reset();
  return nullptr;
}

void ZEventListenerManager::Reset() {
  m_Walk.clear();
  m_Cursor = 0;
  m_bQuery = false;
}

// Returned by value so that handlers can add or remove registrations while a caller loops over the
// copy.
std::vector<ZEventListener*> ZEventListenerManager::Snapshot() const {
  std::vector<ZEventListener*> out;
  out.reserve(m_Entries.size());
  for (const Entry& e : m_Entries) out.push_back(e.listener);
  return out;
}

bool ZEventListenerManager::Contains(ZEventListener* listener) const {
  for (const Entry& e : m_Entries)
    if (e.listener == listener) return true;
  return false;
}

// ---- ZEventManager -------------------------------------------------------------------------------

ZEventManager::ZEventManager() {}

// Frees the dispatchers, which free their own registration tables. The registered listeners belong
// to others.
ZEventManager::~ZEventManager() {
  for (auto& t : m_Types) delete t.second;
  for (auto& t : m_Named) delete t.second;
}

// The dispatcher argument refers to the map slot, so the one created here is stored there. As the
// first listener decides its interface, all later listeners under the same key must implement that
// interface too.
void ZEventManager::add(ZEventListener*& dispatcher, ZEventListener* listener, int priority) {
  if (!dispatcher) dispatcher = listener->CreateListenerManager();
  if (dispatcher && dispatcher->GetEventListenerManager())
    dispatcher->GetEventListenerManager()->AddEventListener(listener, priority);
}

void ZEventManager::RegisterHandler(ZEventListener* listener, ZEventListenerType type, int priority) {
  if (!listener) return;
  // A priority requested by the listener itself overrides the argument; -1 means it has no wish.
  if (listener->GetRequestedPriority() != -1) priority = listener->GetRequestedPriority();
  ZEventListener*& dispatcher = m_Types[type];
  add(dispatcher, listener, priority);
  // The lookup above inserts an empty slot. It is removed again if no dispatcher came about,
  // because the loops over m_Types use their pointers without a null check.
  if (!dispatcher) m_Types.erase(type);
}

void ZEventManager::RegisterHandler(ZEventListener* listener, const char* typeName, int priority) {
  if (!listener || !typeName) return;
  if (listener->GetRequestedPriority() != -1) priority = listener->GetRequestedPriority();
  ZEventListener*& dispatcher = m_Named[typeName];
  add(dispatcher, listener, priority);
  if (!dispatcher) m_Named.erase(typeName);
}

// Returns the dispatcher on which events are raised, or null if nothing was registered for the
// type. It remains in place after its last listener has gone, so a result that is not null does
// not prove there are listeners.
ZEventListener* ZEventManager::GetEventListenerManager(ZEventListenerType type) const {
  auto it = m_Types.find(type);
  return it == m_Types.end() ? nullptr : it->second;
}

ZEventListener* ZEventManager::GetEventListenerManager(const char* typeName) const {
  if (!typeName) return nullptr;
  auto it = m_Named.find(typeName);
  return it == m_Named.end() ? nullptr : it->second;
}

// Returns true only if the listener was registered under this type; its registrations under other
// types or names remain.
bool ZEventManager::UnRegisterHandler(ZEventListener* listener, ZEventListenerType type) {
  ZEventListener* d = GetEventListenerManager(type);
  return d && d->GetEventListenerManager() && d->GetEventListenerManager()->RemoveEventListener(listener);
}

bool ZEventManager::UnRegisterHandler(ZEventListener* listener, const char* typeName) {
  ZEventListener* d = GetEventListenerManager(typeName);
  return d && d->GetEventListenerManager() && d->GetEventListenerManager()->RemoveEventListener(listener);
}

// Removes the listener from every type and name. The |= operator always evaluates its right side,
// so the search goes on after the first hit.
bool ZEventManager::UnRegisterHandler(ZEventListener* listener) {
  bool removed = false;
  for (auto& t : m_Types)
    if (t.second->GetEventListenerManager()) removed |= t.second->GetEventListenerManager()->RemoveEventListener(listener);
  for (auto& t : m_Named)
    if (t.second->GetEventListenerManager()) removed |= t.second->GetEventListenerManager()->RemoveEventListener(listener);
  return removed;
}
