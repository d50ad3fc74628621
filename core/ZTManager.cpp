/*
 * Calls timed clients through a wheel of slots that together span one second, with a sorted list
 * for requests further ahead. ScheduleNextTick files a client by its request time; Tick empties
 * the slots that have passed, calls the clients and files the periodic ones again. After each
 * turn, clients from the far list that have come within a second move onto the wheel.
 * Unregistering leaves wheel entries in place, so a client is checked against the registered set
 * before it is used.
 */
#include "core/ZTManager.h"

#include <algorithm>
#include <cmath>

#include "core/ZDB.h"

ZTClient::ZTClient(float interval, ZTCStyle style, ZTickFunction tick, void* userData)
    : m_Style(style), m_Interval(interval), m_NextRequest(0), m_Priority(0), m_UserData(userData),
      m_TickFunction(tick) {}

ZTClient::~ZTClient() { ZDB::GetZTManager()->UnRegisterClient(this); }

bool ZTClient::Tick(float request, float actual) {
  // A client without a function counts as wanting more calls.
  return m_TickFunction ? m_TickFunction(request, actual, m_UserData) : true;
}

ZTManager::ZTManager(int slotsPerSecond)
    : m_SlotLength(0), m_SlotTime(0), m_CurrentTime(0), m_Slots(slotsPerSecond > 0 ? slotsPerSecond : 100),
      m_Wheel(nullptr), m_CurrentSlot(0) {
  m_SlotLength = 1.0 / m_Slots;
  m_Registered.reserve(100);
}

ZTManager::~ZTManager() { delete m_Wheel; }

ZTManager* ZTManager::GetCurrentZTManager() { return ZDB::GetZTManager(); }

void ZTManager::Init(float time) {
  if (!m_Wheel) m_Wheel = new std::vector<std::list<ZTClient*>>(m_Slots);
  m_SlotTime = time;
  m_CurrentTime = time;
}

void ZTManager::RegisterClient(ZTClient* client) {
  if (!client) return;
  ZDBLockGuard lock;
  if (!m_Wheel) Init(client->GetNextRequest());
  if (isRegistered(client)) return;
  const bool retired = std::any_of(m_Retired.begin(), m_Retired.end(),
                                   [client](const std::pair<long, ZTClient*>& r) { return r.second == client; });
  if (retired) {
    // It may still wait in its old slot; it must not be queued twice.
    for (std::list<ZTClient*>& slot : *m_Wheel) slot.remove(client);
    m_FarList.remove(client);
  }
  m_Registered.insert(client);
  ScheduleNextTick(client, client->GetNextRequest());
}

void ZTManager::UnRegisterClient(ZTClient* client) {
  ZDBLockGuard lock;
  if (!m_Wheel || !client) return;
  m_Registered.erase(client);
  m_FarList.remove(client);
  // Remembers the pointer for longer than its leftover wheel entry can wait. At time 5.3 it is
  // noted with 7 and forgotten at the end of a turn once the time reaches 8.
  m_Retired.emplace_back(static_cast<long>(std::floor(m_CurrentTime)) + 2, client);
}

void ZTManager::ScheduleNextTick(ZTClient* client, float request) {
  ZDBLockGuard lock;
  if (!m_Wheel) Init(request);
  double t = request;
  if (t < m_SlotTime) t = m_SlotTime + m_SlotLength;
  // Stored as a float and read back, so that the client is filed by the same value later
  // comparisons see.
  client->SetNextRequest(static_cast<float>(t));
  t = client->GetNextRequest();
  const double d = t - m_SlotTime;
  if (d >= 1.0) {
    auto it = m_FarList.begin();
    while (it != m_FarList.end() && (*it)->GetNextRequest() <= t) ++it;
    m_FarList.insert(it, client);
    return;
  }
  // Never the current slot (which is being emptied), never a whole turn ahead.
  long k = static_cast<long>(d * m_Slots);
  k = std::max(1L, std::min(k, static_cast<long>(m_Slots) - 1));
  std::list<ZTClient*>& slot = (*m_Wheel)[(m_CurrentSlot + k) % m_Slots];
  if (client->GetPriority() == 0)
    slot.push_front(client);
  else
    slot.push_back(client);
}

void ZTManager::Tick(float now) {
  if (!m_Wheel) Init(now);
  m_CurrentTime = now;
  // A slot runs only when its end lies before now.
  while (m_SlotTime + m_SlotLength < now) {
    std::list<ZTClient*>& slot = (*m_Wheel)[m_CurrentSlot];
    while (!slot.empty()) {
      ZTClient* client = slot.front();
      slot.pop_front();
      // Tested before the pointer is followed, because the client may have been destroyed while it
      // waited.
      if (!isRegistered(client)) continue;
      const float slotTime = static_cast<float>(m_SlotTime);
      switch (client->GetStyle()) {
        case ZTCStyleOneShot:
          client->Tick(slotTime, now);
          break;
        case ZTCStylePeriodic: {
          // Missed calls are made up one by one: request 2.0, interval 0.1 and now 2.35 give calls
          // for 2.0, 2.1, 2.2 and 2.3, then 2.4 is filed.
          float r = client->GetNextRequest();
          bool more = true;
          // Copied because the callback may destroy the client.
          const float interval = client->GetInterval();
          while (r < now) {
            more = client->Tick(r, now);
            // Without a positive interval catching up would never end: one call per visit.
            r = interval > 0 ? r + interval : now;
            if (!more || !isRegistered(client) || interval <= 0) break;
          }
          if (more && isRegistered(client)) ScheduleNextTick(client, r);
          break;
        }
        case ZTCStylePeriodicSkip:
          // Missed calls are dropped, and the next one counts from now.
          if (client->Tick(slotTime, now) && isRegistered(client))
            ScheduleNextTick(client, now + client->GetInterval());
          break;
        default:
          break;
      }
    }
    ++m_CurrentSlot;
    m_SlotTime += m_SlotLength;
    if (m_CurrentSlot >= m_Slots) {
      while (!m_FarList.empty() && m_FarList.front()->GetNextRequest() - m_SlotTime < 1.0) {
        ZTClient* client = m_FarList.front();
        m_FarList.pop_front();
        // m_CurrentSlot still equals m_Slots here, which the modulo in ScheduleNextTick treats as
        // slot 0.
        ScheduleNextTick(client, client->GetNextRequest());
      }
      m_CurrentSlot = 0;
      const long second = static_cast<long>(std::floor(now));
      while (!m_Retired.empty() && m_Retired.front().first < second) m_Retired.pop_front();
    }
  }
}
