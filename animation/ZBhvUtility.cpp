#include "animation/ZBhvUtility.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/TK_Bhv_XML.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "foundation/ZUtilityTextParser.h"
#include "foundation/detail/ZCNumber.h"
#include "core/ZBaseView.h"
#include "io/TK_Dispatch_XML.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

ZPoint cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

ZPoint normalized(const ZPoint& p) {
  const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return l > 0 ? p / l : p;
}

// The animation's interpolator of type T (made with a new timeline when the animation has none yet)
// and the index of the tick in its timeline.
template <class T>
T* interpolatorForTick(ZBhvAnimation* animation, int tick, int& index, bool& existed) {
  if (!animation->GetInterpolator()) {
    animation->SetTimeline(new ZBhvTimeline(animation));
    animation->AddInterpolator(new T(nullptr, nullptr));
  }
  if (!animation->GetTimeline()) animation->SetTimeline(new ZBhvTimeline(animation));
  auto* interpolator = dynamic_cast<T*>(animation->GetInterpolator());
  if (!interpolator) return nullptr;
  index = animation->GetTimeline()->AddKeyframe(tick, existed);
  return interpolator;
}

// The camera animation of the target and type; made with a placeholder keyframe at tick 0 when absent.
template <class T, class Placeholder>
ZBhvAnimation* cameraAnimation(ZBhvBehaviorManager* m, const char* target, const char* type, Placeholder place,
                               bool setPivot) {
  char name[32];
  snprintf(name, sizeof name, "%d", m->GetFreeName());
  if (ZBhvAnimation* found = m->FindAnimation(target, type)) return found;
  auto* interpolator = new T(nullptr, name);
  place(interpolator);
  auto* timeline = new ZBhvTimeline(nullptr);
  const int zero = 0;
  timeline->SetTimeline(&zero, 1);
  ZBhvAnimation* a = m->AddAnimation(name, target, timeline, interpolator);
  if (setPivot && a->GetTarget()) a->GetTarget()->SetPivot(0, 0, 0);
  return a;
}

}  // namespace

ZBhvAnimation* ZBhvUtility::AddAnimation(ZBaseModel* model, const char* name, const char* target,
                                         const ZPoint* pivot) {
  ZBhvBehaviorManager* m = model->GetBhvBehaviorManager();
  auto* animation = new ZBhvAnimation(name, m, nullptr);
  if (target) {
    animation->SetTargetByPath(target);
    if (pivot && animation->GetTarget()) animation->GetTarget()->SetPivot(*pivot);
  }
  return m->AddAnimation(animation);
}

void ZBhvUtility::AddMatrixKeyframe(ZBaseModel*, ZBhvAnimation* animation, int tick, const float* matrix) {
  if (!animation || !matrix) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorMatrix>(animation, tick, index, existed);
  if (!in) return;
  if (existed)
    in->Replace(matrix, index);
  else
    in->Insert(matrix, index);
}

void ZBhvUtility::AddSegmentMoveKeyframe(ZBaseModel*, ZBhvAnimation* animation, int tick, const char* path) {
  if (!animation || !path) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorSegMove>(animation, tick, index, existed);
  if (!in) return;
  if (existed)
    in->Replace(path, index);
  else
    in->Insert(path, index);
}

void ZBhvUtility::CameraToMatrix(ZPoint position, ZPoint target, ZPoint up, float* m) {
  const ZPoint d = normalized(target - position);
  up = normalized(up);
  const ZPoint r = cross(up, d);
  const ZPoint u = cross(d, r);
  const float rows[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, d.x, d.y, d.z, 0, 0, 0, 0, 1};
  std::memcpy(m, rows, sizeof rows);
}

void ZBhvUtility::MakeCameraKeyframe(ZBaseView* view, float increment, bool targetMode) {
  if (!view || !view->GetModel() || view->GetSceneKey() == -1) return;
  const ZC_KEY scene = view->GetSceneKey();
  ZPoint p, t, u;
  float width = 0, height = 0;
  char projection[256] = "";
  ZC_PShow_Net_Camera(1, &scene, &p.x, &t.x, &u.x, &width, &height, projection);

  ZBhvBehaviorManager* m = view->GetModel()->GetBhvBehaviorManager();
  m->SetTicksPerSecond(100);
  char scenePath[4096] = "";
  ZC_Show_Segment(scene, scenePath);
  const std::string target =
      ZBhvTargetObject::CreateTargetString("SPATH", scenePath, false) + (targetMode ? "/TARGET" : "/POSITION");
  const int tick = static_cast<int>(m->GetCurrentTick());
  bool existed = false;

  ZBhvAnimation* rotation = cameraAnimation<ZBhvInterpolatorQuatSquad>(
      m, target.c_str(), "QuatRot", [](ZBhvInterpolatorQuatSquad* i) { i->Insert(ZQuat(0, 0, 0, 1), 0); }, true);
  float matrix[16];
  CameraToMatrix(p, t, u, matrix);
  ZQuat q;
  ZUtility::MatrixToQuaternion(matrix, &q.x);
  int index = rotation->GetTimeline()->AddKeyframe(tick, existed);
  if (auto* in = dynamic_cast<ZBhvInterpolatorQuatSquad*>(rotation->GetInterpolator())) {
    if (existed)
      in->ReplaceLinear(q, index);
    else
      in->InsertLinear(q, index);
  }

  ZBhvAnimation* position = cameraAnimation<ZBhvInterpolatorPosition>(
      m, target.c_str(), "Pos", [](ZBhvInterpolatorPosition* i) { i->InsertCurve(ZPoint(), 0); }, false);
  index = position->GetTimeline()->AddKeyframe(tick, existed);
  if (auto* in = dynamic_cast<ZBhvInterpolatorPosition*>(position->GetInterpolator())) {
    if (existed)
      in->ReplaceLinear(targetMode ? t : p, index);
    else
      in->InsertLinear(targetMode ? t : p, index);
  }

  ZBhvAnimation* field = cameraAnimation<ZBhvInterpolatorScale>(
      m, target.c_str(), "Scale", [](ZBhvInterpolatorScale* i) { i->Insert(ZPoint(), 0); }, false);
  const ZPoint d = t - p;
  const ZPoint value = projection[0] == 'p' ? ZPoint(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0, 0)
                                            : ZPoint(width, height, 0);
  index = field->GetTimeline()->AddKeyframe(tick, existed);
  if (auto* in = dynamic_cast<ZBhvInterpolatorScale*>(field->GetInterpolator())) {
    if (existed)
      in->Replace(value, index);
    else
      in->Insert(value, index);
  }

  m->SetCurrentTick(m->GetCurrentTick() + increment);
}

bool ZBhvUtility::GetQuatPoint(const char* text, ZQuat& out) {
  float v[4];
  const int found = zv_anim::readNumbers(text, v, 4);
  out.Set(v[0], v[1], v[2], v[3]);
  return found == 4;
}

bool ZBhvUtility::GetMatrix(const char* text, float* out) { return zv_anim::readNumbers(text, out, 16) == 16; }

namespace {

int parseNumbers(ZUtilityTextParser* parser, float* out, int n) {
  static const delimiter_s kNumber[] = {{"0-9|-|", false, " |]", true, false}};
  int found = 0;
  std::string token;
  int rule = 0;
  for (; found < n && parser && parser->ParseBuffer(token, rule, kNumber, 1, false); ++found)
    out[found] = static_cast<float>(zv_detail::c_strtod(token.c_str(), nullptr));
  for (int i = found; i < n; ++i) out[i] = 0;
  return found;
}

}  // namespace

bool ZBhvUtility::GetQuatPoint(ZUtilityTextParser* parser, ZQuat& out) {
  float v[4];
  const int found = parseNumbers(parser, v, 4);
  out.Set(v[0], v[1], v[2], v[3]);
  return found == 4;
}

bool ZBhvUtility::GetMatrix(ZUtilityTextParser* parser, float* out) { return parseNumbers(parser, out, 16) == 16; }

void ZBhvUtility::SetupAnimationWriteFromZSF(BStreamFileToolkit* toolkit, ZBaseModel* model) {
  if (toolkit && model) toolkit->SetPostwalkHandler(new TK_Bhv_XML(model));
}

void ZBhvUtility::SetupAnimationReadFromZSF(BStreamFileToolkit*, ZBaseModel* model) {
  if (!model) return;
  // Once per dispatcher: every read through a view asks again.
  TK_Dispatch_XML* dispatch = model->GetDispatchXML();
  for (int i = 0; i < dispatch->GetHandlerCount(); ++i)
    if (dynamic_cast<TK_Bhv_XML*>(dispatch->GetHandler(i))) return;
  dispatch->AddHandler(new TK_Bhv_XML(model));
}
