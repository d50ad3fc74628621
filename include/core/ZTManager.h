#pragma once
// Timer clients and the timer wheel that calls them. The host calls ZTManager::Tick with the
// current time in seconds; every client whose request has passed is called by its style.
#include <deque>
#include <list>
#include <unordered_set>
#include <vector>

#include "../foundation/ZExport.h"

// 1 one shot; 2 periodic, one call per missed interval; 3 periodic, missed intervals skipped.
// Other values are never called.
typedef int ZTCStyle;
enum { ZTCStyleOneShot = 1, ZTCStylePeriodic = 2, ZTCStylePeriodicSkip = 3 };

typedef bool (*ZTickFunction)(float request, float actual, void* userData);

// A timer client: called with its tick function every interval (or once), as its style says, by the
// timer manager it is registered with. Unregisters itself when destroyed.
class Z_API ZTClient {
 public:
  ZTClient(float interval = 0.1f, ZTCStyle style = 0, ZTickFunction tick = nullptr, void* userData = nullptr);
  ZTClient(const ZTClient& other) = default;
  ZTClient& operator=(const ZTClient& other) = default;
  // Unregisters the client from the global timer manager.
  virtual ~ZTClient();
  // Calls the tick function; true without one. False stops a periodic client.
  virtual bool Tick(float request, float actual);

  void SetInterval(float interval) { m_Interval = interval; }
  float GetInterval() const { return m_Interval; }
  void SetStyle(ZTCStyle style) { m_Style = style; }
  ZTCStyle GetStyle() const { return m_Style; }
  void SetNextRequest(float t) { m_NextRequest = t; }
  float GetNextRequest() const { return m_NextRequest; }
  int GetPriority() const { return m_Priority; }
  // Called after the normal clients of the same slot.
  void SetPriorityLowest() { m_Priority = -1; }
  void SetUserData(void* data) { m_UserData = data; }
  void* GetUserData() const { return m_UserData; }
  void SetTickFunction(ZTickFunction tick) { m_TickFunction = tick; }
  ZTickFunction GetTickFunction() const { return m_TickFunction; }

 private:
  ZTCStyle m_Style;
  float m_Interval;
  float m_NextRequest;
  int m_Priority;
  void* m_UserData;
  ZTickFunction m_TickFunction;
};

// The timer wheel: the host calls Tick with the current time, and every registered client whose request
// has passed is called, by slot and priority. It does not own its clients.
class Z_API ZTManager {
 public:
  // slotsPerSecond slots on the wheel; requests a second or more ahead wait in a sorted list.
  explicit ZTManager(int slotsPerSecond = 100);
  // Clients are not deleted.
  virtual ~ZTManager();
  ZTManager(const ZTManager&) = delete;
  ZTManager& operator=(const ZTManager&) = delete;

  static ZTManager* GetCurrentZTManager();

  // Queues the client at its next request; a registered client is not queued twice.
  void RegisterClient(ZTClient* client);
  void UnRegisterClient(ZTClient* client);
  // Calls every client due before now, slot by slot.
  virtual void Tick(float now);

 protected:
  void Init(float time);
  void ScheduleNextTick(ZTClient* client, float request);

 private:
  bool isRegistered(ZTClient* client) const { return m_Registered.count(client) != 0; }

  double m_SlotLength;
  double m_SlotTime;
  double m_CurrentTime;
  int m_Slots;
  std::vector<std::list<ZTClient*>>* m_Wheel;
  int m_CurrentSlot;
  std::list<ZTClient*> m_FarList;
  std::unordered_set<ZTClient*> m_Registered;
  std::deque<std::pair<long, ZTClient*>> m_Retired;
};
