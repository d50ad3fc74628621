/*
 * Adds keyframes to animations by finding or making the matching interpolator and entering the
 * tick in the animation's timeline. The index the timeline returns decides where the value goes in
 * the interpolator, and whether the tick was there before decides between replacing and inserting.
 * The two lists must stay parallel, key i belonging to tick i, which the padding helper restores
 * for an interpolator that joins late. The camera keyframe routine does the same for three
 * animations that share a target string, then moves the manager's current tick on. The remaining
 * functions read numbers from text and register the XML handler for streaming.
 */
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
#include "foundation/vlist.h"
#include "foundation/detail/ZCNumber.h"
#include "core/ZBaseView.h"
#include "io/TK_Dispatch_XML.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

ZPoint cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged, which avoids a division by zero.
ZPoint normalized(const ZPoint& p) {
  const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return l > 0 ? p / l : p;
}

// The animation's first interpolator of the type (one of T made and added when there is none, with a
// timeline when the animation has none) and the index of the tick in the timeline.
template <class T>
T* interpolatorForTick(ZBhvAnimation* animation, const char* type, int tick, int& index, bool& existed) {
  T* found = nullptr;
  vlist_s* list = animation->GetInterpolatorList();
  vlist_reset_cursor(list);
  while (auto* i = static_cast<ZBhvInterpolator*>(vlist_peek_cursor(list))) {
    vlist_advance_cursor(list);
    // Both the type name and the actual class have to match. An interpolator that has the name but
    // fails the cast is passed over, and the walk goes on to the next one.
    if (!found && std::strcmp(i->GetType(), type) == 0) found = dynamic_cast<T*>(i);
  }
  // The timeline has to exist before the tick is entered below, because its answer supplies both
  // index and existed.
  if (!animation->GetTimeline()) animation->SetTimeline(new ZBhvTimeline(animation));
  if (!found) {
    found = new T(nullptr, nullptr);
    animation->AddInterpolator(found);
  }
  index = animation->GetTimeline()->AddKeyframe(tick, existed);
  if (index < 0) index = 0;
  return found;
}

// A null model or name gives null, which the keyframe functions taking a name treat as nothing to
// do.
ZBhvAnimation* byName(ZBaseModel* model, const char* name) {
  return model && name ? model->GetBhvBehaviorManager()->FindAnimationByName(name) : nullptr;
}

// Puts a keyframe at the index with put(index, replace). An interpolator made for an animation that
// already had ticks gets the same value at each tick it lacks, so that keyframe i stays tick i's.
template <class Put>
void putPadded(ZBhvInterpolator* in, ZBhvAnimation* animation, int index, bool existed, Put put) {
  // Both loops rely on put(i, false) making the interpolator one key longer; otherwise they would
  // not end. With ticks 0, 10, 20 and an empty interpolator, a key for existing tick 10 is put at
  // 0 as filler, at 1 as the real key, and at 2 as filler.
  const int ticks = animation->GetTimeline()->GetTimelineArrayLength();
  while (in->GetArrayLength() < index) put(in->GetArrayLength(), false);
  // A tick that existed may still have no key in this interpolator. When the length equals the
  // index there is nothing to replace, so the key is inserted.
  put(index, existed && index < in->GetArrayLength());
  while (in->GetArrayLength() < ticks) put(in->GetArrayLength(), false);
}

void putPosition(ZBhvInterpolatorPosition* in, ZBhvAnimation* a, const ZPoint& p, int index, bool existed,
                 bool linear) {
  putPadded(in, a, index, existed, [&](int i, bool replace) {
    if (linear) {
      if (replace)
        in->ReplaceLinear(p, i);
      else
        in->InsertLinear(p, i);
    } else if (replace) {
      in->ReplaceCurve(p, i);
    } else {
      in->InsertCurve(p, i);
    }
  });
}

void putRotation(ZBhvInterpolatorQuatSquad* in, ZBhvAnimation* a, const ZQuat& q, int index, bool existed,
                 bool linear) {
  putPadded(in, a, index, existed, [&](int i, bool replace) {
    if (linear) {
      if (replace)
        in->ReplaceLinear(q, i);
      else
        in->InsertLinear(q, i);
    } else if (replace) {
      in->Replace(q, i);
    } else {
      in->Insert(q, i);
    }
  });
}

// The camera animation of the target and type; made with a placeholder keyframe at tick 0 when absent.
template <class T, class Placeholder>
ZBhvAnimation* cameraAnimation(ZBhvBehaviorManager* m, const char* target, const char* type, Placeholder place,
                               bool setPivot) {
  char name[32];
  // The name serves only when an animation has to be made; one already found for the target and
  // type keeps its own.
  snprintf(name, sizeof name, "%d", m->GetFreeName());
  if (ZBhvAnimation* found = m->FindAnimation(target, type)) return found;
  auto* interpolator = new T(nullptr, name);
  place(interpolator);
  auto* timeline = new ZBhvTimeline(nullptr);
  // The timeline starts with the single tick 0 to match the placeholder key. If the first real
  // keyframe also falls on tick 0, the caller finds the tick present and replaces the placeholder.
  const int zero = 0;
  timeline->SetTimeline(&zero, 1);
  ZBhvAnimation* a = m->AddAnimation(name, target, timeline, interpolator);
  if (setPivot && a->GetTarget()) a->GetTarget()->SetPivot(0, 0, 0);
  return a;
}

}  // namespace

// Without a target path the animation is added with no target, and the pivot is then ignored. The
// pivot is also skipped when the path yields no target object.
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

// The key goes straight in at the tick's index without padding, so the interpolator must already
// hold a key for each earlier tick.
void ZBhvUtility::AddMatrixKeyframe(ZBaseModel*, ZBhvAnimation* animation, int tick, const float* matrix) {
  if (!animation || !matrix) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorMatrix>(animation, "Matrix", tick, index, existed);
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
  auto* in = interpolatorForTick<ZBhvInterpolatorSegMove>(animation, "SegMove", tick, index, existed);
  if (!in) return;
  if (existed)
    in->Replace(path, index);
  else
    in->Insert(path, index);
}

void ZBhvUtility::AddPosKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint position, bool linear) {
  ZBhvAnimation* animation = byName(model, name);
  if (!animation) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorPosition>(animation, "Pos", tick, index, existed);
  putPosition(in, animation, position, index, existed, linear);
}

void ZBhvUtility::AddRotKeyframe(ZBaseModel* model, const char* name, int tick, ZQuat rotation, bool linear) {
  ZBhvAnimation* animation = byName(model, name);
  if (!animation) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorQuatSquad>(animation, "QuatRot", tick, index, existed);
  putRotation(in, animation, rotation, index, existed, linear);
}

void ZBhvUtility::AddPosRotKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint position,
                                    bool linearPosition, ZQuat rotation, bool linearRotation) {
  ZBhvAnimation* animation = byName(model, name);
  if (!animation) return;
  int index = 0;
  bool existed = false;
  // One tick, two keyframes: the second lookup finds the tick the first entered.
  auto* pos = interpolatorForTick<ZBhvInterpolatorPosition>(animation, "Pos", tick, index, existed);
  // The second lookup below sets existed to true, because the first has already entered the tick.
  // Using that value for the position would overwrite a neighbour: with ticks 0 and 20 and a new
  // tick 10 at index 1, the key of tick 20 would be replaced instead of shifted up.
  const bool tickExisted = existed;
  auto* rot = interpolatorForTick<ZBhvInterpolatorQuatSquad>(animation, "QuatRot", tick, index, existed);
  putPosition(pos, animation, position, index, tickExisted, linearPosition);
  putRotation(rot, animation, rotation, index, tickExisted, linearRotation);
}

// Splits the matrix into a rotation and the distance that the negated pivot point travels under
// it. A pure translation by (5, 0, 0) gives position (5, 0, 0) whatever the pivot. A quarter turn
// taking x to y, with pivot (1, 0, 0), moves (-1, 0, 0) to (0, -1, 0), so the position is (1, -1,
// 0).
void ZBhvUtility::AddPosRotKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint pivot,
                                    const float* matrix) {
  if (!matrix) return;
  const ZPoint n(-pivot.x, -pivot.y, -pivot.z);
  ZPoint p;
  // Passing the address of x treats the point as three consecutive floats, which ZPoint's layout
  // has to honour.
  ZC_Compute_Transformed_Points(1, &n.x, matrix, &p.x);
  ZQuat q;
  ZUtility::MatrixToQuaternion(matrix, &q.x);
  AddPosRotKeyframe(model, name, tick, p - n, true, q, true);
}

void ZBhvUtility::AddInstanceCreateKeyframe(ZBaseModel* model, const char* name, int tick, const char* text1,
                                            const char* text2, const char* text3) {
  ZBhvAnimation* animation = byName(model, name);
  if (!animation) return;
  int index = 0;
  bool existed = false;
  auto* in = interpolatorForTick<ZBhvInterpolatorInstanceCreate>(animation, "InstanceCreate", tick, index, existed);
  // Null texts are stored as empty strings, both for the real key and for the filler keys.
  putPadded(in, animation, index, existed, [&](int i, bool replace) {
    if (replace)
      in->Replace(text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : "", i);
    else
      in->Insert(text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : "", i);
  });
}

void ZBhvUtility::ShowModellingMatrix(float* out) { ZUtility::ShowModellingMatrix(out); }

// Builds a rotation whose first three rows are the side, up and view directions. Looking along +z
// with up +y gives side (1, 0, 0) and up (0, 1, 0), which is the identity.
void ZBhvUtility::CameraToMatrix(ZPoint position, ZPoint target, ZPoint up, float* m) {
  const ZPoint d = normalized(target - position);
  up = normalized(up);
  ZPoint r = cross(up, d);
  // An up vector along the view direction leaves no plane: any perpendicular up will do.
  if (r.x * r.x + r.y * r.y + r.z * r.z < 1e-12f) {
    // The helper axis must not be nearly parallel to the view direction, or the cross product
    // would vanish again. Looking along x, the test picks y instead, and the side vector becomes
    // (0, 1, 0).
    const ZPoint axis = std::fabs(d.x) < 0.9f ? ZPoint(1, 0, 0) : ZPoint(0, 1, 0);
    r = normalized(cross(normalized(cross(d, axis)), d));
  }
  const ZPoint u = cross(d, r);
  // The last row holds no translation; the camera keyframe stores the position in an animation of
  // its own.
  const float rows[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, d.x, d.y, d.z, 0, 0, 0, 0, 1};
  std::memcpy(m, rows, sizeof rows);
}

// Records the scene's current net camera as one key in each of three animations: orientation,
// position and field. A null view, a missing model or a scene key of -1 makes it do nothing.
// Repeated calls build up a path, since each call leaves the current tick advanced by the
// increment.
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
  // The suffix is part of the target string, so the two modes find or make separate sets of
  // animations for the same scene.
  const std::string target =
      ZBhvTargetObject::CreateTargetString("SPATH", scenePath, false) + (targetMode ? "/TARGET" : "/POSITION");
  // Fractions of a tick are cut off, so calls at 12.2 and 12.7 both address tick 12 and the second
  // replaces the first.
  const int tick = static_cast<int>(m->GetCurrentTick());
  bool existed = false;

  ZBhvAnimation* rotation = cameraAnimation<ZBhvInterpolatorQuatSquad>(
      m, target.c_str(), "QuatRot", [](ZBhvInterpolatorQuatSquad* i) { i->Insert(ZQuat(0, 0, 0, 1), 0); }, true);
  float matrix[16];
  CameraToMatrix(p, t, u, matrix);
  ZQuat q;
  ZUtility::MatrixToQuaternion(matrix, &q.x);
  // Each of the three animations has its own timeline, so the index and the existed flag are asked
  // for again before each key.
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
    // In target mode the key holds the point looked at instead of the camera's own position.
    if (existed)
      in->ReplaceLinear(targetMode ? t : p, index);
    else
      in->InsertLinear(targetMode ? t : p, index);
  }

  ZBhvAnimation* field = cameraAnimation<ZBhvInterpolatorScale>(
      m, target.c_str(), "Scale", [](ZBhvInterpolatorScale* i) { i->Insert(ZPoint(), 0); }, false);
  const ZPoint d = t - p;
  // For a projection name starting with 'p' the key holds the distance to the target in x: a
  // target offset of (3, 4, 0) gives (5, 0, 0). For others it holds the field width and height.
  const ZPoint value = projection[0] == 'p' ? ZPoint(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0, 0)
                                            : ZPoint(width, height, 0);
  index = field->GetTimeline()->AddKeyframe(tick, existed);
  if (auto* in = dynamic_cast<ZBhvInterpolatorScale*>(field->GetInterpolator())) {
    if (existed)
      in->Replace(value, index);
    else
      in->Insert(value, index);
  }

  // This comes last because the keys above have to be entered at the tick that was current on
  // entry.
  m->SetCurrentTick(m->GetCurrentTick() + increment);
}

// The quaternion is written even when fewer than four numbers are found, so callers have to look
// at the result before using it.
bool ZBhvUtility::GetQuatPoint(const char* text, ZQuat& out) {
  float v[4];
  const int found = zv_anim::readNumbers(text, v, 4);
  out.Set(v[0], v[1], v[2], v[3]);
  return found == 4;
}

bool ZBhvUtility::GetMatrix(const char* text, float* out) { return zv_anim::readNumbers(text, out, 16) == 16; }

namespace {

// Reads until n numbers are found or the parser gives no further token, then fills the rest with
// zeros. A null parser yields zero numbers. With n of 4 and only 1 and 2 readable, out becomes 1,
// 2, 0, 0 and the result is 2.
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

// The handler is added to the model's own dispatcher, not to the toolkit. An existing one is
// recognised by its class.
void ZBhvUtility::SetupAnimationReadFromZSF(BStreamFileToolkit*, ZBaseModel* model) {
  if (!model) return;
  // Once per dispatcher: every read through a view asks again.
  TK_Dispatch_XML* dispatch = model->GetDispatchXML();
  for (int i = 0; i < dispatch->GetHandlerCount(); ++i)
    if (dynamic_cast<TK_Bhv_XML*>(dispatch->GetHandler(i))) return;
  dispatch->AddHandler(new TK_Bhv_XML(model));
}
