// Trail, axis-rotation, colour, attribute-switch, segment-switch and instance-create interpolators.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZKeyframe.h"
#include "animation/detail/ZBhvInterpolatorSupport.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "zelvar/zc.h"

using namespace zv_anim;

// ---- shared item tests --------------------------------------------------------------------------------

bool zv_anim::hasWord(const char* item, const char* pattern, bool skipBracket) {
  // Looks for pattern as a whole word of item, left to right, and gives up at the first word that
  // starts with a digit or a minus. In "[x y] spline 3" it finds "x" and "spline" but not "y", and
  // in "3 spline" it finds nothing. A null argument counts as no match.
  if (!item || !pattern) return false;
  const std::string s(item);
  // Stepping past a leading "[" turns the words of that group into ordinary tokens, so "y" in "[x
  // y]" can then match, which it can't when the group is read as one unit.
  size_t i = (skipBracket && !s.empty() && s[0] == '[') ? 1 : 0;
  auto tokenEnd = [&](size_t from) {
    // A word ends only at a space or "]", so "a,b" is one word and "key1" is not cut at its digit.
    size_t e = from;
    while (e < s.size() && s[e] != ' ' && s[e] != ']') ++e;
    return e;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '[') {
      // A bracket group answers with its first word.
      size_t end = i;
      int depth = 0;
      // Nested brackets are counted so that the group ends at its own "]". A group that never
      // closes leaves end at the text's length, which also ends the outer loop.
      for (; end < s.size(); ++end) {
        if (s[end] == '[') ++depth;
        if (s[end] == ']' && --depth == 0) break;
      }
      size_t w = i + 1;
      while (w < end && (s[w] == ' ' || s[w] == '[')) ++w;
      size_t we = w;
      while (we < end && s[we] != ' ' && s[we] != ']' && s[we] != '[') ++we;
      if (s.compare(w, we - w, pattern) == 0 && std::strlen(pattern) == we - w) return true;
      i = end + 1;
    } else if ((c >= 'A' && c <= 'z') || c == '*') {
      const size_t e = tokenEnd(i);
      if (s.compare(i, e - i, pattern) == 0 && std::strlen(pattern) == e - i) return true;
      // A "]" in that range ends no token: it is stepped over, not read again for ever.
      i = e > i ? e : i + 1;
    } else if ((c >= '0' && c <= '9') || c == '-') {
      return false;
    } else {
      ++i;
    }
  }
  return false;
}

namespace {

// Tells a missing property from an empty one. The property readers use it to leave a setting alone
// when the document doesn't mention it.
bool hasProperty(ZUtilityXMLTag* tag, const char* name) {
  ZUtilityXMLProperty* p = nullptr;
  return tag->GetProperty(name, &p);
}

// Gives null when the keyframe is of another type, so callers must test the result before using
// it.
template <class K>
K* keyAt(ZBhvInterpolator* in, int i) {
  return dynamic_cast<K*>(in->GetAt(i));
}

// The keyframe an interval shows for the discrete interpolators: its own, the last one at the end.
int shownIndex(ZBhvInterpolator* in, int i) {
  // With 4 keyframes, interval 1 shows keyframe 1, while 3 and -1 both show keyframe 3. With no
  // keyframes the result is -1, so an index from here is not valid by itself.
  const int count = in->GetArrayLength();
  return (i >= 0 && i < count - 1) ? i : count - 1;
}

// Text that starts with a quote loses its first and last characters; the last is taken to be the
// closing quote without a look at it. A lone quote and a null item both give empty text.
std::string unquoted(const char* item) {
  std::string text(item ? item : "");
  if (!text.empty() && text[0] == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  return text;
}

// Only the path is kept from the resolved target; the type and camera are needed for the call and
// then dropped. If the call leaves path unwritten, the result is empty.
std::string resolved(const std::string& text, ZBaseModel* model) {
  std::string path, type;
  ZBhvCameraType camera;
  ZBhvTargetObject::ResolveTarget(text.c_str(), path, type, model, camera);
  return path;
}

// Shared by the attribute and segment switches: the item is unquoted first and then resolved
// against the document's model, so the keyframe holds a resolved path and not the text as written.
template <class T>
void readStringItem(T* in, const char* item, int n, XMLContext* context) {
  in->Insert(resolved(unquoted(item), context->model).c_str(), n);
}

}  // namespace

// ---- trail --------------------------------------------------------------------------------------------

ZBhvInterpolatorTrail::ZBhvInterpolatorTrail(ZBhvAnimation* animation, const char* name)
    : ZBhvInterpolatorPosition(animation, name), m_TrailType(Forward), m_TrailColor("lines = white"),
      m_TrailWeight(1), m_TrailStyle("----"), m_TrailSegmentKey(-1), m_TrailPolylineKey(-1), m_bInitialized(false) {
  EnsureSegment();
}

// The segment lives in the model, not in this object, so its key is tested before the delete in
// case the segment has already gone.
ZBhvInterpolatorTrail::~ZBhvInterpolatorTrail() {
  if (liveKey(m_TrailSegmentKey)) ZC_Delete_By_Key(m_TrailSegmentKey);
}

// The constructor calls this, and Init calls it again because the model may not be there at
// construction. While the model is missing the key stays -1 and a later call can still succeed.
// Once a key is set, the segment is never made a second time: if it has died, the answer is false
// from then on.
bool ZBhvInterpolatorTrail::EnsureSegment() {
  if (m_TrailSegmentKey != -1) return liveKey(m_TrailSegmentKey);
  // The manager's model, not the active view's: documents are read before any view is active.
  ZBhvBehaviorManager* manager = m_pAnimation ? m_pAnimation->GetBehaviorManager() : nullptr;
  ZBaseModel* model = manager ? manager->GetModel() : nullptr;
  if (!model || !liveKey(model->GetModelKey())) return false;
  OpenByKey open(model->GetModelKey());
  ZC_Open_Segment("trail");
  m_TrailSegmentKey = ZC_Open_Segment("");
  ZC_Set_Rendering_Options("mask transform=model");
  ZC_Set_Visibility("lines = on");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();
  ZC_Close_Segment();
  return true;
}

ZBhvInterpolator* ZBhvInterpolatorTrail::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorTrail::Init() {
  if (!EnsureSegment() || !m_pAnimation || !m_pAnimation->GetTimeline()) return;
  ZBhvTimeline* timeline = m_pAnimation->GetTimeline();
  OpenByKey open(m_TrailSegmentKey);
  // Ends any ink line begun earlier, so the points inserted below start a new polyline.
  ZC_Restart_Ink();
  ZC_Set_Color(m_TrailColor.c_str());
  ZC_Set_Line_Weight(static_cast<float>(m_TrailWeight));
  ZC_Set_Line_Pattern(m_TrailStyle.c_str());
  ZC_Set_Rendering_Options("mask transform=model");
  ZC_Set_Visibility("lines = on");
  ZC_Set_Heuristics("exclude bounding");
  const int last = timeline->GetLastTick();
  const ZPoint pivot = Pivot();
  const bool hasTarget = m_pAnimation->GetTarget() != nullptr;
  // The whole path is sampled up front, one point per whole tick from 0 to last - 1. The timeline
  // turns the tick into an interval and a fraction, and CalculatePos turns those into a position.
  for (int t = 0; t < last; ++t) {
    int index = 0;
    float fraction = 0;
    // A tick that the timeline can't evaluate adds no point, so the polyline can hold fewer points
    // than there are ticks.
    if (!timeline->Evaluate(static_cast<float>(t), index, fraction)) continue;
    ZPoint p;
    CalculatePos(index, fraction, p);
    // With a target, points are stored relative to the pivot; without one, the calculated position
    // is used as it is.
    if (hasTarget) p = p - pivot;
    m_TrailPolylineKey = ZC_Insert_Ink(p.x, p.y, p.z);
  }
  ZC_Rollback_Ink(last > 0 ? last : 0);
  ZC_Set_Visibility("lines = on");
  // Set only when sampling ran through. The early return above leaves it false, so Interpolate
  // tries Init again on its next call.
  m_bInitialized = true;
}

// The interval and fraction are ignored because Init has already sampled the path; only the
// timeline's current tick, cut to a whole number, decides how much is rolled back.
void ZBhvInterpolatorTrail::Interpolate(int, float) {
  if (!m_pAnimation || !m_pAnimation->GetTimeline()) return;
  const int c = static_cast<int>(m_pAnimation->GetTimeline()->GetCurrentTick());
  if (!m_bInitialized) Init();
  // The polyline key stays -1 when Init couldn't run or no tick gave a point, so both keys are
  // tested before the polyline is queried.
  if (!liveKey(m_TrailSegmentKey) || !liveKey(m_TrailPolylineKey)) return;
  OpenByKey open(m_TrailSegmentKey);
  int n = 0;
  // With a count of 100 at tick 30, 70 points are rolled back.
  ZC_Show_Polyline_Count(m_TrailPolylineKey, &n);
  // Ticks past the polyline's points roll nothing back.
  ZC_Rollback_Ink(n - c > 0 ? n - c : 0);
}

void ZBhvInterpolatorTrail::Reset() {
  if (m_TrailType == Backward || m_TrailType == Full) return;
  if (!liveKey(m_TrailSegmentKey)) return;
  OpenByKey open(m_TrailSegmentKey);
  ZC_Open_Segment("temp");
  ZC_Close_Segment();
}

void ZBhvInterpolatorTrail::Serialize(ZUtilityXMLGenerator* generator) {
  SerializeElement(generator, [](ZBhvInterpolator* self, ZUtilityXMLTag* tag) {
    auto* trail = static_cast<ZBhvInterpolatorTrail*>(self);
    tag->AddProperty("Color", trail->m_TrailColor.c_str(), true);
    tag->AddPropertyInt("Weight", trail->m_TrailWeight);
    tag->AddProperty("Style", trail->m_TrailStyle.c_str(), true);
    // The order must match the enum values Forward, Backward and Full, which index this table. A
    // value outside that range writes no Type, and a trail without Type is read back as forward.
    static const char* const kTypes[] = {"forward", "backward", "full"};
    if (trail->m_TrailType >= Forward && trail->m_TrailType <= Full)
      tag->AddProperty("Type", kTypes[trail->m_TrailType], true);
  });
}

namespace {

void readTrailProperties(ZBhvInterpolatorTrail* in, ZUtilityXMLTag* tag, XMLContext*) {
  const std::string type = property(tag, "Type");
  // Type is set on every read, with a missing or unknown word taken as Forward. The other three
  // properties are set only when present, which keeps the constructor's values otherwise.
  in->SetTrailType(type == "backward" ? Backward : type == "full" ? Full : Forward);
  if (hasProperty(tag, "Color")) in->SetTrailColor(property(tag, "Color").c_str());
  if (hasProperty(tag, "Weight")) in->SetTrailWeight(toInt(property(tag, "Weight").c_str()));
  if (hasProperty(tag, "Style")) in->SetTrailStyle(property(tag, "Style").c_str());
}

void readTrailItem(ZBhvInterpolatorTrail* in, const char* item, int n, XMLContext*) {
  readChannelItem(in, item, n, true);
}

}  // namespace

void* ZBhvInterpolatorTrail::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorTrail>(tag, open, user, &readTrailItem, &readTrailProperties);
}

// ---- axis rotation ------------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorAxisRotate::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

void ZBhvInterpolatorAxisRotate::Insert(float angle, int i) { Insert(new ZKeyframeAxisRotation(angle), i); }
void ZBhvInterpolatorAxisRotate::Replace(float angle, int i) { Replace(new ZKeyframeAxisRotation(angle), i); }

// Blends linearly between neighbouring keyframes: 10 and 50 at f = 0.25 give 20. Angles are not
// wrapped, so 350 to 10 passes through 180 at the midpoint. An index outside the intervals,
// negative ones included, holds the last keyframe's angle. When it returns false, angle is left as
// the caller set it.
bool ZBhvInterpolatorAxisRotate::CalculateAngle(int i, float f, float& angle) {
  const int count = GetArrayLength();
  if (count == 0) return false;
  auto* last = keyAt<ZKeyframeAxisRotation>(this, count - 1);
  if (i >= 0 && i < count - 1) {
    auto* a = keyAt<ZKeyframeAxisRotation>(this, i);
    auto* b = keyAt<ZKeyframeAxisRotation>(this, i + 1);
    if (!a || !b) return false;
    angle = a->m_angle + f * (b->m_angle - a->m_angle);
    return true;
  }
  if (!last) return false;
  angle = last->m_angle;
  return true;
}

void ZBhvInterpolatorAxisRotate::Interpolate(int i, float f) {
  // The target is looked up on first use; -1 means that no key has been stored yet.
  if (m_TargetKey == -1) SetTarget();
  float angle = 0;
  if (!CalculateAngle(i, f, angle) || !liveKey(m_TargetKey)) return;
  float r[16];
  ZC_Compute_Offaxis_Rotation(m_axis.x, m_axis.y, m_axis.z, angle, r);
  // The angle becomes a 4 by 4 matrix about m_axis and is handed on here. The calls after it tell
  // the target and the view that the geometry has moved.
  AddRotationToMatrix(r);
  if (ZBhvTargetObject* target = m_pAnimation->GetTarget()) target->FlagForCollision();
  if (ZBaseView* view = activeView(m_pAnimation)) view->SetGeometryChanged();
}

// Gives the same rotation as Interpolate but as a quaternion, without touching the target.
// Position and scale outputs are unnamed and stay as they were, and so do hasRot and rot when
// there is no angle.
void ZBhvInterpolatorAxisRotate::Evaluate(int i, float f, bool&, ZPoint&, bool& hasRot, ZQuat& rot, bool&, ZPoint&) {
  float angle = 0;
  if (!CalculateAngle(i, f, angle)) return;
  float r[16];
  ZC_Compute_Offaxis_Rotation(m_axis.x, m_axis.y, m_axis.z, angle, r);
  hasRot = true;
  rot = ZQuat::MatrixToQuaternion(r);
}

void ZBhvInterpolatorAxisRotate::Serialize(ZUtilityXMLGenerator* generator) {
  SerializeElement(generator, [](ZBhvInterpolator* self, ZUtilityXMLTag* tag) {
    ZPoint axis;
    static_cast<ZBhvInterpolatorAxisRotate*>(self)->GetAxis(axis);
    // Three floats of the largest size take up to 47 characters each with sign and six decimals,
    // so the whole text needs at most 148 with its terminator.
    char text[160];
    // snprintf takes its decimal separator from the locale, so this object has to exist before the
    // numbers are printed.
    zv_detail::ZLocaleSwitch locale;
    snprintf(text, sizeof text, "[v %f %f %f]", static_cast<double>(axis.x), static_cast<double>(axis.y),
             static_cast<double>(axis.z));
    tag->AddProperty("Modifiers", text, true);
  });
}

namespace {

void readAxisProperties(ZBhvInterpolatorAxisRotate* in, ZUtilityXMLTag* tag, XMLContext*) {
  // Sets the z axis first, so each early return below leaves a usable axis.
  in->SetAxis(0, 0, 1);
  const std::string modifiers = property(tag, "Modifiers");
  // The first bracket group, when its first word is "v", holds the axis.
  const size_t open = modifiers.find('[');
  if (open == std::string::npos) return;
  size_t w = open + 1;
  while (w < modifiers.size() && modifiers[w] == ' ') ++w;
  // The space after "v" is part of the test, so a longer word that starts with "v" is not taken
  // for an axis. "[v 0 1 0]" gives the axis (0, 1, 0).
  if (modifiers.compare(w, 2, "v ") != 0) return;
  float v[3];
  readNumbers(modifiers.c_str() + w + 2, v, 3);
  in->SetAxis(v[0], v[1], v[2]);
}

void readAxisItem(ZBhvInterpolatorAxisRotate* in, const char* item, int n, XMLContext*) {
  float angle = 0;
  readRun(item, &angle, 1);
  in->Insert(angle, n);
}

}  // namespace

void* ZBhvInterpolatorAxisRotate::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorAxisRotate>(tag, open, user, &readAxisItem, &readAxisProperties);
}

// ---- colour -------------------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorColor::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorColor::Insert(const ZPoint& c, int i) { Insert(new ZKeyframeChannelLinear(c.x, c.y, c.z), i); }
void ZBhvInterpolatorColor::Replace(const ZPoint& c, int i) { Replace(new ZKeyframeChannelLinear(c.x, c.y, c.z), i); }

void ZBhvInterpolatorColor::Interpolate(int i, float f) {
  if (m_TargetKey == -1) SetTarget();
  // This test has to come before the cast below, which treats the whole keyframe array as channel
  // keyframes without checking each one.
  if (!allChannels(this) || !liveKey(m_TargetKey)) return;
  auto** keys = reinterpret_cast<ZKeyframeChannel**>(GetArray());
  const int count = GetArrayLength();
  ZPoint c;
  if (i >= 0 && i < count - 1)
    keys[i]->Interpolate(keys, i, f, count, c);
  else
    c = keys[count - 1]->m_cp;
  OpenByKey open(m_TargetKey);
  const std::string& types = m_GeomType;
  size_t p = 0;
  // Splits the geometry types at commas and spaces and sets the colour once for each word:
  // "faces,edges" gives two calls. Characters before a word that aren't letters are skipped.
  while (p < types.size()) {
    if (!std::isalpha(static_cast<unsigned char>(types[p]))) {
      ++p;
      continue;
    }
    size_t e = p;
    while (e < types.size() && types[e] != ',' && types[e] != ' ') ++e;
    const std::string word = types.substr(p, e - p);
    p = e;
    // Texts as long as the caller's component and types: no fixed buffer to cut them.
    std::string text;
    {
      zv_detail::ZLocaleSwitch locale;
      char rgb[128];
      snprintf(rgb, sizeof rgb, "(r=%f g=%f b=%f)", static_cast<double>(c.x), static_cast<double>(c.y),
               static_cast<double>(c.z));
      // For the word "faces" and the component "all" the text is "faces = (r=... g=... b=...)";
      // for another component such as "specular" it is "faces = (specular = (r=... g=... b=...))".
      text = m_ColorComponent == "all" ? word + " = " + rgb : word + " = (" + m_ColorComponent + " = " + rgb + ")";
    }
    ZC_Set_Color(text.c_str());
  }
}

void ZBhvInterpolatorColor::Serialize(ZUtilityXMLGenerator* generator) {
  SerializeElement(generator, [](ZBhvInterpolator* self, ZUtilityXMLTag* tag) {
    auto* color = static_cast<ZBhvInterpolatorColor*>(self);
    tag->AddProperty("Type", color->GetColorComponent(), true);
    tag->AddProperty("GeomType", color->GetGeomType(), true);
  });
}

namespace {

void readColorProperties(ZBhvInterpolatorColor* in, ZUtilityXMLTag* tag, XMLContext*) {
  if (hasProperty(tag, "Type")) in->SetColorComponent(property(tag, "Type").c_str());
  if (hasProperty(tag, "GeomType")) in->SetGeomType(property(tag, "GeomType").c_str());
}

void readColorItem(ZBhvInterpolatorColor* in, const char* item, int n, XMLContext*) { in->Insert(pointOf(item), n); }

}  // namespace

void* ZBhvInterpolatorColor::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorColor>(tag, open, user, &readColorItem, &readColorProperties);
}

// ---- attribute switch ---------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorAttSwitch::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

void ZBhvInterpolatorAttSwitch::Insert(const char* path, int i) { Insert(stringKey(path), i); }

void ZBhvInterpolatorAttSwitch::Replace(const char* path, int i) { Replace(stringKey(path), i); }

void ZBhvInterpolatorAttSwitch::Interpolate(int i, float) {
  if (m_TargetKey == -1) SetTarget();
  const char* style = pathAt(this, shownIndex(this, i));
  // A null style means there is no usable keyframe and nothing changes. An empty style is a valid
  // value that removes the current style further down.
  if (!style || !liveKey(m_TargetKey)) return;
  // A style segment outside the model and the scene would be created by styling with it.
  if (*style && !PathAllowed(style, false)) return;
  OpenByKey open(m_TargetKey);
  std::string current;
  bool found = false;
  ZC_Begin_Contents_Search(".", "style");
  char type[64];
  ZC_KEY key;
  // Only the first style found in the target is compared with the wanted one.
  if (ZC_Find_Contents(type, &key)) {
    char path[4096] = "";
    ZC_Show_Style_Segment(key, path);
    current = path;
    found = true;
  }
  ZC_End_Contents_Search();
  // Leaves the segment untouched when the wanted style is already in place, which is the usual
  // case while one interval lasts. The comparison ignores case.
  if (found && strcasecmp(current.c_str(), style) == 0) return;
  // The old style is removed before the new one is added, so that styles don't pile up from one
  // keyframe to the next.
  ZC_Flush_Contents(".", "style");
  if (*style) ZC_Style_Segment(style);
}

void ZBhvInterpolatorAttSwitch::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

void* ZBhvInterpolatorAttSwitch::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorAttSwitch>(tag, open, user, &readStringItem<ZBhvInterpolatorAttSwitch>);
}

// ---- segment switch -----------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorSegSwitch::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

void ZBhvInterpolatorSegSwitch::Insert(const char* path, int i) { Insert(stringKey(path), i); }

void ZBhvInterpolatorSegSwitch::Replace(const char* path, int i) { Replace(stringKey(path), i); }

// Hides every segment named by a keyframe. The path test comes before the open, because opening a
// path can create it. A path used by several keyframes is simply switched off again.
void ZBhvInterpolatorSegSwitch::Reset() {
  for (int k = 0; k < GetArrayLength(); ++k) {
    const char* path = pathAt(this, k);
    if (!path || !*path || !PathAllowed(path, true)) continue;
    ZC_Open_Segment(path);
    ZC_Set_Visibility("everything = off");
    ZC_Close_Segment();
  }
}

void ZBhvInterpolatorSegSwitch::Interpolate(int i, float) {
  if (GetArrayLength() == 0) return;
  const char* path = pathAt(this, shownIndex(this, i));
  // Hiding has to come first; run after the lines below, it would switch off the segment just
  // shown. An empty path at this keyframe therefore leaves all the listed segments hidden.
  Reset();
  if (!path || !*path || !PathAllowed(path, true)) return;
  ZC_Open_Segment(path);
  // Removing the local setting, instead of switching visibility on, lets the segment take its
  // visibility from its parents again.
  ZC_UnSet_Visibility();
  ZC_Close_Segment();
}

void ZBhvInterpolatorSegSwitch::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

void* ZBhvInterpolatorSegSwitch::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorSegSwitch>(tag, open, user, &readStringItem<ZBhvInterpolatorSegSwitch>,
                                                &prepareDataSegment<ZBhvInterpolatorSegSwitch>);
}

// ---- instance create ----------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorInstanceCreate::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

// Interpolate uses the three strings as the path of the segment to create, the path of the segment
// to include in it and the colour to set on it.
void ZBhvInterpolatorInstanceCreate::Insert(const char* a, const char* b, const char* c, int i) {
  auto* k = new ZKeyframe3String;
  k->SetTarget(a, b, c);
  Insert(k, i);
}

void ZBhvInterpolatorInstanceCreate::Replace(const char* a, const char* b, const char* c, int i) {
  auto* k = new ZKeyframe3String;
  k->SetTarget(a, b, c);
  Replace(k, i);
}

void ZBhvInterpolatorInstanceCreate::Reset() {
  for (int k = 0; k < GetArrayLength(); ++k) {
    auto* key = keyAt<ZKeyframe3String>(this, k);
    if (!key || !*key->GetTarget1() || !PathAllowed(key->GetTarget1(), true)) continue;
    // The segment may not have been created yet, or an earlier keyframe with the same path may
    // have just deleted it, so existence is tested before each delete.
    if (ZC_QShow_Existence(key->GetTarget1(), "self")) ZC_Delete_Segment(key->GetTarget1());
  }
}

void ZBhvInterpolatorInstanceCreate::Interpolate(int i, float) {
  if (GetArrayLength() == 0) return;
  auto* key = keyAt<ZKeyframe3String>(this, shownIndex(this, i));
  // Instances of all keyframes are removed before one is built, so contents from an earlier call
  // don't add up in the same segment.
  Reset();
  if (!key || !*key->GetTarget1() || !PathAllowed(key->GetTarget1(), true)) return;
  // The included segment is only read, but an include of a missing path would create it.
  const bool include = *key->GetTarget2() && ZC_QShow_Existence(key->GetTarget2(), "self");
  ZC_Open_Segment(key->GetTarget1());
  if (include) ZC_Include_Segment(key->GetTarget2());
  if (*key->GetTarget3()) ZC_Set_Color(key->GetTarget3());
  ZC_Close_Segment();
}

void ZBhvInterpolatorInstanceCreate::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

// Splits an item of the form a$$b$$c. For "inst$$part$$red" the separators are at 4 and 10, which
// gives "inst", "part" and "red". The first two are resolved as targets and the third is passed on
// as written. An item with fewer than two separators inserts nothing and leaves index unchanged.
void ZBhvInterpolatorInstanceCreate::DeciperString(ZBhvInterpolatorInstanceCreate* in, const char* item,
                                                   ZBaseModel* model, int& index) {
  if (!in) return;
  const std::string text = unquoted(item);
  const size_t first = text.find("$$");
  if (first == std::string::npos) return;
  const size_t second = text.find("$$", first + 2);
  if (second == std::string::npos) return;
  const std::string a = resolved(text.substr(0, first), model);
  const std::string b = resolved(text.substr(first + 2, second - first - 2), model);
  in->Insert(a.c_str(), b.c_str(), text.substr(second + 2).c_str(), index);
  ++index;
}

namespace {

void readInstanceItem(ZBhvInterpolatorInstanceCreate* in, const char* item, int, XMLContext* context) {
  // Appends at the current length and not at the item's own number, because a malformed item
  // inserts nothing and the numbers after it would then be one too high.
  int index = in->GetArrayLength();
  ZBhvInterpolatorInstanceCreate::DeciperString(in, item, context->model, index);
}

}  // namespace

void* ZBhvInterpolatorInstanceCreate::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorInstanceCreate>(tag, open, user, &readInstanceItem,
                                                     &prepareDataSegment<ZBhvInterpolatorInstanceCreate>);
}
