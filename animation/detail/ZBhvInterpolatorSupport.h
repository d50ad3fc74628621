#pragma once
// Helpers the interpolator classes share: matrix arithmetic through the graphics system, segment
// access by key, guarded keyframe access, and the element reader with its item tests.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZKeyframe.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace zv_anim {

inline ZPoint transform(const float* m, const ZPoint& p) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
  return out;
}

inline float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

inline ZPoint normalized(const ZPoint& p) {
  const float l = length(p);
  return l > 0 ? p / l : p;
}

inline void translation(const ZPoint& p, float* m) { ZC_Compute_Translation_Matrix(p.x, p.y, p.z, m); }

inline void product(const float* a, const float* b, float* out) {
  float r[16];
  ZC_Compute_Matrix_Product(a, b, r);
  std::memcpy(out, r, sizeof r);
}

// Reads an interpolator element: construct, read every item with `item`, add to the enclosing animation.
template <class T>
void* readElement(ZUtilityXMLTag* tag, bool open, void* user, void (*item)(T*, const char*, int, XMLContext*),
                  void (*properties)(T*, ZUtilityXMLTag*, XMLContext*) = nullptr) {
  auto* context = static_cast<XMLContext*>(user);
  ZBhvAnimation* animation = open ? stackAnimation(tag) : nullptr;
  if (!animation || !context) return nullptr;
  auto* interpolator = new T(animation, property(tag, "Name", 255).c_str());
  if (properties) properties(interpolator, tag, context);
  interpolator->Reserve(countItems(tag));
  tag->StartListItemsQuery();
  char* text;
  int n = 0;
  while (tag->GetNextListItem(&text)) item(interpolator, text, n++, context);
  animation->AddInterpolator(interpolator);
  return nullptr;
}

// The numbers of an item: from the first token that starts with a digit or "-", past bracket groups
// and quoted strings, up to the next "]". A view into the item.
inline std::string_view numberRun(const char* item) {
  const std::string_view s(item ? item : "");
  size_t i = (!s.empty() && s[0] == '[') ? 1 : 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '[') {
      int depth = 0;
      for (; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']' && --depth == 0) break;
      }
      ++i;
    } else if (c == '"') {
      const size_t close = s.find('"', i + 1);
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if ((c >= '0' && c <= '9') || c == '-') {
      const size_t end = s.find(']', i);
      return s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    } else {
      ++i;
    }
  }
  return std::string_view();
}

// Up to n numbers of the item's number run (see readNumbers).
inline int readRun(const char* item, float* out, int n) {
  const std::string_view run = numberRun(item);
  return readNumbers(run.data(), run.data() + run.size(), out, n);
}

inline bool has(const char* item, const char* pattern) { return std::strstr(item, pattern) != nullptr; }

inline ZPoint pointOf(const char* item) {
  ZPoint p;
  float v[3];
  readRun(item, v, 3);
  p.Set(v[0], v[1], v[2]);
  return p;
}

// Segments and cameras are written with their segment open; the guard closes it on every path.
using OpenByKey = zv_detail::ZOpenKey;

// Whether the key names a live item; the keyed matrix query parses no filter text.
inline bool liveKey(long key) {
  float m[16];
  return key != -1 && ZC_Show_Modelling_Matrix_By_Key(key, m) >= 0;
}

inline ZBaseView* activeView(ZBhvAnimation* animation) {
  ZBhvBehaviorManager* m = animation ? animation->GetBehaviorManager() : nullptr;
  return m ? m->GetActiveView() : nullptr;
}

inline ZObjectManipulationListener* manipulationListeners(ZBaseView* view) {
  if (!view || !view->GetEventManager()) return nullptr;
  return static_cast<ZObjectManipulationListener*>(
      view->GetEventManager()->GetEventListenerManager(ZObjectManipulationListener::GetType()));
}

// Keyframe i of a channel list, guarded: a file may hold fewer keyframes than its timeline has ticks.
inline ZKeyframeChannel* channelAt(ZBhvInterpolator* in, int i) {
  return dynamic_cast<ZKeyframeChannel*>(in->GetAt(i));
}

inline bool allChannels(ZBhvInterpolator* in) {
  for (int i = 0; i < in->GetArrayLength(); ++i)
    if (!channelAt(in, i)) return false;
  return in->GetArrayLength() > 0;
}

// An instance remembers the interpolator it was made from.
template <class T>
ZBhvInterpolator* instanceOf(T* from, ZBhvAnimation* animation) {
  auto* i = new T(animation);
  i->SetInstancedInterpolator(from);
  return i;
}

inline const char* pathAt(ZBhvInterpolator* in, int i) {
  auto* k = dynamic_cast<ZKeyframeString*>(in->GetAt(i));
  return k ? k->GetTarget() : nullptr;
}

inline bool holdsSomething(long key) {
  OpenByKey open(key);
  return ZC_Show_Existence("segments") || ZC_Show_Existence("geometry");
}

// A string keyframe with the text, as the string interpolators insert them.
inline ZKeyframeString* stringKey(const char* text, bool discrete = false) {
  auto* k = new ZKeyframeString;
  k->SetTarget(text);
  k->SetDiscrete(discrete);
  return k;
}

// The word test: reads the item token by token (bracket groups by their first word, words, "*",
// numbers); true at the first word or group word equal to the pattern, false at a number or the end.
bool hasWord(const char* item, const char* pattern, bool skipBracket);

// The readers of the segment interpolators clear the user indices 0 to 9 of "/data" first.
template <class T>
void prepareDataSegment(T*, ZUtilityXMLTag*, XMLContext*) {
  ZC_Open_Segment("/data");
  for (long i = 0; i < 10; ++i) ZC_Set_User_Index(i, 0);
  ZC_Close_Segment();
}

// Reads one channel item of a position or trail element into keyframe n.
void readChannelItem(ZBhvInterpolatorPosition* in, const char* item, int n, bool trail);

}  // namespace zv_anim
