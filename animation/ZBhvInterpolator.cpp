/*
 * Turns a list of keyframes into changes of one scene target, given a keyframe index and a
 * fraction of the way to the next. The base class owns the keyframes and reads and writes the
 * target's modelling matrix around a pivot; derived classes work out a position, scale, rotation,
 * matrix or segment path. Interpolate writes the result to the target, while Evaluate hands it to
 * the caller and writes it just for cameras. The target key is looked up on first use and then
 * kept. XML items are turned into keyframes by small reader functions passed to a common element
 * reader.
 */
#include "animation/ZBhvInterpolator.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "animation/detail/ZBhvXML.h"
#include "animation/detail/ZBhvInterpolatorSupport.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventListener.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using namespace zv_anim;


// The camera of a scene segment, as the graphics system nets it.
struct NetCamera {
  ZPoint position, target, up;
  float width = 0, height = 0;
};

// The addresses of the x members stand for whole triples, so ZPoint must keep x, y and z next to
// each other as floats. The projection is fetched because the call returns it, and is then
// dropped.
NetCamera readCamera(long key) {
  NetCamera c;
  char projection[256] = "";
  ZC_KEY k = key;
  ZC_PShow_Net_Camera(1, &k, &c.position.x, &c.target.x, &c.up.x, &c.width, &c.height, projection);
  return c;
}

// Eased progress: uniform acceleration over a, constant speed over c, deceleration over d.
float easeInEaseOut(float t, float a, float c, float d) {
  const float v = 2 / (2 * c + a + d);
  float r;
  if (t <= a)
    r = v * t * t / (2 * a);
  else if (t <= a + c)
    r = v * a / 2 + v * (t - a);
  else {
    const float s = t - a - c;
    r = v * a / 2 + v * c + (1 - s / (2 * d)) * v * s;
  }
  // Rounding can push the sum slightly past 1, which would overshoot the next keyframe.
  return r > 1 ? 1 : r;
}


}  // namespace

// ---- base ---------------------------------------------------------------------------------------------

ZBhvInterpolator::ZBhvInterpolator(ZBhvAnimation* animation, const char* name)
    : m_Name(name ? name : ""), m_pArray(5), m_pAnimation(animation), m_pInstancedInterpolator(nullptr),
      m_TargetKey(-1) {
  if (m_Name.size() > 255) m_Name.resize(255);
}

// The array holds plain pointers and this object owns them, so a keyframe must not be shared
// between two interpolators.
ZBhvInterpolator::~ZBhvInterpolator() {
  for (int i = 0; i < m_pArray.Count(); ++i) delete m_pArray[i];
}

// Takes ownership whatever happens: a keyframe with an index outside 0..Count is deleted, so the
// caller must not touch the pointer afterwards without checking GetAt. An index equal to Count
// appends.
void ZBhvInterpolator::Insert(ZKeyframe* keyframe, int index) {
  if (!keyframe) return;
  if (index < 0 || index > m_pArray.Count()) {
    delete keyframe;
    return;
  }
  m_pArray.InsertAt(keyframe, index);
}

// Deletes the keyframe it displaces. Any other index goes through Insert and its rules: with 3
// keyframes, index 3 appends, while 4 or -1 deletes the new keyframe and leaves the list as it
// was.
void ZBhvInterpolator::Replace(ZKeyframe* keyframe, int index) {
  if (!keyframe) return;
  if (index >= 0 && index < m_pArray.Count()) {
    delete m_pArray[index];
    m_pArray[index] = keyframe;
    return;
  }
  Insert(keyframe, index);
}

void ZBhvInterpolator::Remove(int index) {
  ZKeyframe* old = nullptr;
  if (m_pArray.RemoveAt(index, &old)) delete old;
}

// Puts a clone at index, taken from the keyframe now at index when next is set, otherwise from the
// one before it. With keys A B C and index 1, inserting gives A B B C for next and A A B C without
// it.
void ZBhvInterpolator::Duplicate(int index, bool replace, bool next) {
  const int source = next ? index : index - 1;
  ZKeyframe* from = GetAt(source);
  if (!from) return;
  // The clone is made before Replace runs, because with next set the source is the very keyframe
  // that Replace deletes.
  ZKeyframe* clone = from->Clone();
  if (replace)
    Replace(clone, index);
  else
    Insert(clone, index);
}

// Both indexes refer to the list before the change. Cloning comes before the deletion inside
// Replace, so from and to may be equal.
void ZBhvInterpolator::Copy(int from, int to, bool replace) {
  ZKeyframe* source = GetAt(from);
  if (!source) return;
  if (replace)
    Replace(source->Clone(), to);
  else
    Insert(source->Clone(), to);
}

// Leaves the old key in place when there is no animation or target. The Interpolate methods call
// this just while the key is -1, so a target swapped later is not picked up by them.
void ZBhvInterpolator::SetTarget() {
  ZBhvTargetObject* target = m_pAnimation ? m_pAnimation->GetTarget() : nullptr;
  if (target) m_TargetKey = target->GetTargetKey();
}

ZPoint ZBhvInterpolator::Pivot() const {
  ZBhvTargetObject* target = m_pAnimation ? m_pAnimation->GetTarget() : nullptr;
  return target ? *target->GetPivot() : ZPoint();
}

// A result other than NoCamera implies that an animation and a target exist, which is why the
// camera branches below use m_pAnimation without testing it.
int ZBhvInterpolator::CameraPart() const {
  ZBhvTargetObject* target = m_pAnimation ? m_pAnimation->GetTarget() : nullptr;
  return target ? target->GetCameraType() : NoCamera;
}

// Accepts a path below the model's segment or the active scene's; a missing model or manager
// contributes the key -1. A refusal is reported once per interpolator, since this runs on every
// tick and would otherwise flood the error log.
bool ZBhvInterpolator::PathAllowed(const char* path, bool strictly) {
  ZBhvBehaviorManager* manager = m_pAnimation ? m_pAnimation->GetBehaviorManager() : nullptr;
  const long roots[2] = {manager && manager->GetModel() ? manager->GetModel()->GetModelKey() : -1L,
                         manager ? manager->GetActiveSceneKey() : -1L};
  if (ZSegmentPathGuard::IsBelowAny(path, roots, 2, strictly)) return true;
  if (!m_bRefusalReported) {
    m_bRefusalReported = true;
    const std::string message = std::string("animation \"") + (m_pAnimation ? m_pAnimation->GetName() : "") +
                                "\": segment path outside the model and the scene ignored: " + (path ? path : "");
    ZDB::ReportError(message.c_str());
  }
  return false;
}

void ZBhvInterpolator::SetShadowOption() {
  // Parsing the option text every tick costs more than the rest of a move; once per target will do.
  if (m_TargetKey == -1 || m_TargetKey == m_ShadowKey) return;
  OpenByKey open(m_TargetKey);
  ZC_Set_Rendering_Options("simple shadow = auto");
  m_ShadowKey = m_TargetKey;
}

// The helpers below read and write the target's matrix by key: a tick of many targets then opens
// nothing and parses no text.
void ZBhvInterpolator::TargetMatrix(float* m) const {
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  if (m_TargetKey != -1) ZC_Show_Modelling_Matrix_By_Key(m_TargetKey, m);
}

// Replaces the translation and keeps the rotation and scale. The left factor of a product acts
// first, so a point is shifted by the pivot, turned and scaled, shifted back, then moved to
// position. GetTranslationFromMatrix undoes exactly this: with pivot (1,0,0), position (5,0,0) and
// no rotation, it takes (-1,0,0) to (4,0,0) and adds the pivot to get (5,0,0) again.
void ZBhvInterpolator::AddPositionToMatrix(const ZPoint& position) {
  const ZPoint p = Pivot();
  float m[16], t0[16], t1[16], t2[16];
  TargetMatrix(m);
  translation(p * -1.0f, t1);
  translation(p, t0);
  // Elements 12 to 14 hold the old translation, pivot shifts included; left in place, it would be
  // added to the new one on each tick.
  m[12] = m[13] = m[14] = 0;
  translation(position, t2);
  product(t0, m, m);
  product(m, t1, m);
  product(m, t2, m);
  ZC_Set_Modelling_Matrix_By_Key(m_TargetKey, m);
}

// Builds the matrix anew from the rotation, the pivot and the current position. The old rotation
// is replaced, not multiplied, and a scale is not carried over, so a scale has to be applied after
// the rotation.
void ZBhvInterpolator::AddRotationToMatrix(const float* rotation) {
  SetShadowOption();
  const ZPoint p = Pivot();
  ZPoint position;
  // Must be read before the matrix is overwritten, as the position exists nowhere else.
  GetTranslationFromMatrix(position);
  float m[16], t[16], t0[16], t1[16];
  translation(position, t);
  translation(p * -1.0f, t1);
  translation(p, t0);
  product(t0, rotation, m);
  product(m, t1, m);
  product(m, t, m);
  ZC_Set_Modelling_Matrix_By_Key(m_TargetKey, m);
}

void ZBhvInterpolator::AddScaleToMatrix(const ZPoint& s) {
  const ZPoint p = Pivot();
  float m[16], k[16], t[16], t0[16], t1[16];
  TargetMatrix(m);
  translation(p * -1.0f, t1);
  translation(p, t0);
  ZC_Compute_Scale_Matrix(s.x, s.y, s.z, k);
  m[12] = m[13] = m[14] = 0;
  // Bringing the rows back to length 1 takes out the previous scale, so that ticks do not pile up.
  // After a uniform scale of 2 the rows have length 2; a new scale of 3 then yields 3 and not 6.
  for (int row = 0; row < 3; ++row) ZC_Compute_Normalized_Vector(m + 4 * row, m + 4 * row);
  ZPoint position;
  // This reads the target's stored matrix again, which is still the old one, so clearing the
  // translation in the local m above does no harm here.
  GetTranslationFromMatrix(position);
  translation(position, t);
  float r[16];
  product(t0, m, r);
  product(r, k, r);
  product(r, t1, r);
  product(r, t, r);
  ZC_Set_Modelling_Matrix_By_Key(m_TargetKey, r);
}

// The inverse of AddPositionToMatrix: it follows the point at minus the pivot, the one that
// rotation and scale leave fixed, and so gives the position that was set, not the raw elements 12
// to 14.
void ZBhvInterpolator::GetTranslationFromMatrix(ZPoint& out) {
  const ZPoint p = Pivot();
  float m[16];
  TargetMatrix(m);
  out = transform(m, p * -1.0f) + p;
}

void ZBhvInterpolator::GetRotationFromMatrix(ZQuat& out) {
  float m[16];
  TargetMatrix(m);
  out = ZQuat::MatrixToQuaternion(m);
}

// Callers run this after the block that opens the camera's segment has ended. The view hears of
// the change first, then the manager, whether or not there is a view.
void ZBhvInterpolator::CameraNotification(bool noUpdate) {
  if (noUpdate || !m_pAnimation) return;
  ZBhvBehaviorManager* manager = m_pAnimation->GetBehaviorManager();
  if (!manager) return;
  if (ZBaseView* view = manager->GetActiveView()) view->CameraPositionChanged(true, true);
  manager->CameraUpdated();
}

// The tag name is the type followed by "Interpolator". The optional extra callback may add its own
// properties before the keyframes write themselves into the tag in list order, the order that
// gives them their index.
void ZBhvInterpolator::SerializeElement(ZUtilityXMLGenerator* generator,
                                        void (*extra)(ZBhvInterpolator*, ZUtilityXMLTag*)) {
  ZUtilityXMLTag tag;
  tag.SetTagname((std::string(GetType()) + "Interpolator").c_str());
  tag.AddProperty("Name", m_Name.c_str(), true);
  if (extra) extra(this, &tag);
  for (int i = 0; i < m_pArray.Count(); ++i) m_pArray[i]->Serialize(&tag);
  generator->AddTag(&tag);
}


// ---- position -----------------------------------------------------------------------------------------


ZBhvInterpolator* ZBhvInterpolatorPosition::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

// Insert and Replace take the new keyframe over even when the index is out of range, so these
// wrappers have nothing to free.
void ZBhvInterpolatorPosition::InsertLinear(const ZPoint& p, int i) { Insert(new ZKeyframeChannelLinear(p.x, p.y, p.z), i); }
void ZBhvInterpolatorPosition::ReplaceLinear(const ZPoint& p, int i) { Replace(new ZKeyframeChannelLinear(p.x, p.y, p.z), i); }
void ZBhvInterpolatorPosition::InsertCurve(const ZPoint& p, int i) { Insert(new ZKeyframeChannelCurve(p.x, p.y, p.z), i); }
void ZBhvInterpolatorPosition::ReplaceCurve(const ZPoint& p, int i) { Replace(new ZKeyframeChannelCurve(p.x, p.y, p.z), i); }
void ZBhvInterpolatorPosition::InsertDiscrete(const ZPoint& p, int i) { Insert(new ZKeyframeChannelDiscrete(p.x, p.y, p.z), i); }

void ZBhvInterpolatorPosition::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

// Index i names the stretch from keyframe i to i + 1. With 3 keyframes, 0 and 1 interpolate, while
// 2 or -1 gives the last point. If some keyframe is not a channel keyframe, out is left untouched.
void ZBhvInterpolatorPosition::CalculatePos(int i, float f, ZPoint& out) {
  // The casts of the whole array below hold good just because this test has passed.
  if (!allChannels(this)) return;
  auto** keys = reinterpret_cast<ZKeyframeChannel**>(GetArray());
  const int count = GetArrayLength();
  // A constant first keyframe means "start from where the target is now". Its point is refreshed
  // while the animation is not running and then stays fixed, since reading it during the run would
  // make the start chase the moving target.
  if (m_pAnimation && !m_pAnimation->GetCurrentlyRunning() && keys[0]->m_bConstant && liveKey(m_TargetKey))
    GetTranslationFromMatrix(keys[0]->m_cp);
  if (i >= 0 && i < count - 1) {
    // Nearly half the stretch speeds up and nearly half slows down, so f = 0.25 becomes about
    // 0.125 and f = 0.5 stays 0.5.
    if (keys[i]->m_bEaseInOut) f = easeInEaseOut(f, 0.49f, 0.02f, 0.49f);
    keys[i]->Interpolate(keys, i, f, count, out);
  } else {
    out = keys[count - 1]->m_cp;
  }
}

// Gives each curve keyframe the points around its stretch, which its interpolation needs. Call it
// again after points, keyframe kinds or the timeline have changed.
void ZBhvInterpolatorPosition::CalculateAllTangents() {
  if (!allChannels(this) || !m_pAnimation || !m_pAnimation->GetTimeline()) return;
  auto** keys = reinterpret_cast<ZKeyframeChannel**>(GetArray());
  const int count = GetArrayLength();
  for (int i = 0; i + 1 < count; ++i) {
    auto* curve = dynamic_cast<ZKeyframeChannelCurve*>(keys[i]);
    if (!curve) continue;
    const ZPoint p1 = keys[i]->m_cp, p2 = keys[i + 1]->m_cp;
    // At either end of the list, or next to a linear stretch, the missing outer point is replaced
    // by the stretch's own end point, so a straight neighbour does not bend the curve. With 4
    // keyframes and i = 1 the outer points are keyframes 0 and 3; with i = 0, p0 is keyframe 0
    // itself.
    const ZPoint p0 = (i > 0 && keys[i - 1]->m_channeltype != ZChannelLinear) ? keys[i - 1]->m_cp : p1;
    const ZPoint p3 = (i < count - 2 && keys[i + 1]->m_channeltype != ZChannelLinear) ? keys[i + 2]->m_cp : p2;
    curve->CalculateCurveFactor(m_pAnimation->GetTimeline(), i);
    curve->CalculateHermiteTangents(p0, p2, p3, 0.5f);
  }
}

void ZBhvInterpolatorPosition::Interpolate(int i, float f) {
  if (m_TargetKey == -1) SetTarget();
  ZPoint p;
  CalculatePos(i, f, p);
  ZBaseView* view = activeView(m_pAnimation);
  const int part = CameraPart();
  if (part != NoCamera) {
    if (!m_pAnimation->GetBehaviorManager()->GetUpdateCamera()) return;
    // The parts from CameraTargetFree upwards work through a matrix kept by the behavior manager;
    // the ones below it are worked out from the camera's current position and target.
    if (part >= CameraTargetFree)
      InterpolateCamera2(p, false);
    else
      InterpolateCamera(p, false);
  } else {
    if (!liveKey(m_TargetKey)) return;
    auto move = [&] {
      SetShadowOption();
      auto* path = dynamic_cast<ZKeyframeChannelFollowPath*>(i >= 0 && i < GetArrayLength() - 1 ? GetAt(i) : nullptr);
      // When the path has no direction because its points coincide, the target keeps its present
      // orientation and is just moved. The same happens at the last keyframe, where no stretch
      // follows.
      if (path && !path->m_bEqualPoints) {
        float m[16];
        translation(p, m);
        // The bare translation has to be stored first, because AddRotationToMatrix reads the
        // position back from the target before it rebuilds the matrix.
        ZC_Set_Modelling_Matrix_By_Key(m_TargetKey, m);
        AddRotationToMatrix(path->m_matrix);
      } else {
        AddPositionToMatrix(p);
      }
    };
    if (ZObjectManipulationListener* listeners = manipulationListeners(view)) {
      // Listeners see the target open, as they always have.
      OpenByKey open(m_TargetKey);
      const ZPoint pivot = Pivot();
      float m[16];
      TargetMatrix(m);
      // The event before the move receives the shift that the present matrix gives the pivot; the
      // one after it receives the new position.
      ZPoint d = transform(m, pivot) - pivot;
      listeners->ObjectBeforeMoveEvent(view, m_TargetKey, &d);
      move();
      listeners->ObjectMovedEvent(view, m_TargetKey, &p);
    } else {
      move();
    }
    if (ZBhvTargetObject* target = m_pAnimation->GetTarget()) target->FlagForCollision();
  }
  if (view) view->SetGeometryChanged();
}

// For an ordinary target this just returns the position and leaves the matrix to the caller. A
// camera is written here at once, without asking GetUpdateCamera as Interpolate does.
void ZBhvInterpolatorPosition::Evaluate(int i, float f, bool& hasPos, ZPoint& pos, bool&, ZQuat&, bool&, ZPoint&) {
  hasPos = true;
  CalculatePos(i, f, pos);
  const int part = CameraPart();
  if (part == NoCamera) return;
  if (m_TargetKey == -1) SetTarget();
  if (part >= CameraTargetFree)
    InterpolateCamera2(pos, false);
  else
    InterpolateCamera(pos, false);
}

// Moves position and target by the same offset, so the direction and distance of view stay the
// same. A camera at (0,0,10) looking at the origin and sent to (5,0,10) ends up looking at
// (5,0,0).
void ZBhvInterpolatorPosition::InterpolateCamera(const ZPoint& p, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  {
    const NetCamera c = readCamera(m_TargetKey);
    OpenByKey open(m_TargetKey);
    if (CameraPart() == CameraPosition) {
      const ZPoint t = c.target + (p - c.position);
      ZC_Set_Camera_Position(p.x, p.y, p.z);
      ZC_Set_Camera_Target(t.x, t.y, t.z);
    } else {
      const ZPoint q = c.position + (p - c.target);
      ZC_Set_Camera_Target(p.x, p.y, p.z);
      ZC_Set_Camera_Position(q.x, q.y, q.z);
    }
  }
  CameraNotification(noUpdate);
}

// Keeps the rotation of the manager's matrix and replaces its translation with p. The rotation
// interpolator does the opposite, so the two can drive one camera in either order without undoing
// each other.
void ZBhvInterpolatorPosition::InterpolateCamera2(const ZPoint& p, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  ZBhvBehaviorManager* manager = m_pAnimation->GetBehaviorManager();
  const int part = CameraPart();
  float m[16], t[16], n[16];
  if (part == CameraTargetFree)
    manager->GetTargetMatrix(m);
  else
    manager->GetPositionMatrix(m);
  m[12] = m[13] = m[14] = 0;
  translation(p, t);
  product(m, t, n);
  {
    const NetCamera c = readCamera(m_TargetKey);
    OpenByKey open(m_TargetKey);
    if (part == CameraTargetFree) {
      const ZPoint target = transform(n, ZPoint());
      ZC_Set_Camera_Target(target.x, target.y, target.z);
      manager->SetTargetMatrix(n);
    } else {
      if (part == CameraPositionTarget) {
        // This camera looks along its own negative z axis. The old distance is kept: at distance
        // 10 the target becomes the point (0,0,-10) taken through the new matrix. The distance
        // comes from c, read before anything was set.
        const ZPoint target = transform(n, ZPoint(0, 0, -length(c.position - c.target)));
        ZC_Set_Camera_Target(target.x, target.y, target.z);
      }
      const ZPoint position = transform(n, ZPoint());
      ZC_Set_Camera_Position(position.x, position.y, position.z);
      // The manager's copy must follow the camera, since the next position or rotation step starts
      // from it.
      manager->SetPositionMatrix(n);
    }
  }
  CameraNotification(noUpdate);
}

namespace {

void readPositionItem(ZBhvInterpolatorPosition* in, const char* item, int n, zv_anim::XMLContext*) {
  zv_anim::readChannelItem(in, item, n, false);
}

}  // namespace

// Reads one item into a keyframe at index n. Letters count wherever they stand: f followed by l
// asks for a straight path, and e followed by a for easing, so the e in a number such as 1e5 means
// nothing. An item with both b and f is a follow path for a position but a curve for a trail.
void zv_anim::readChannelItem(ZBhvInterpolatorPosition* in, const char* item, int n, bool trail) {
  // The marks anywhere in the item, in one pass.
  bool b = false, d = false, f = false, straight = false, ease = false, star = false;
  for (const char* p = std::strpbrk(item, "bdfe*"); p; p = std::strpbrk(p + 1, "bdfe*")) {
    b = b || *p == 'b';
    d = d || *p == 'd';
    f = f || *p == 'f';
    straight = straight || (p[0] == 'f' && p[1] == 'l');
    ease = ease || (p[0] == 'e' && p[1] == 'a');
    star = star || *p == '*';
  }
  enum { Linear, Curve, Discrete, FollowPath } kind = Linear;
  // Later marks win: follow path over discrete over curve over linear for positions; trails test in
  // another order, so that discrete wins over curve over follow path.
  if (trail) {
    if (f) kind = FollowPath;
    if (b) kind = Curve;
    if (d) kind = Discrete;
  } else {
    if (b) kind = Curve;
    if (d) kind = Discrete;
    if (f) kind = FollowPath;
  }
  const bool constant = trail ? hasWord(item, "*", true) : star;
  // A constant item ignores its numbers and its kind, and becomes a curve keyframe with a default
  // point. For the first keyframe CalculatePos fills in the target's position later.
  if (constant) {
    in->InsertCurve(ZPoint(), n);
  } else {
    const ZPoint p = pointOf(item);
    if (kind == Linear) in->InsertLinear(p, n);
    if (kind == Curve) in->InsertCurve(p, n);
    if (kind == Discrete) in->InsertDiscrete(p, n);
    if (kind == FollowPath) in->Insert(new ZKeyframeChannelFollowPath(p.x, p.y, p.z, straight), n);
  }
  // An index beyond the end makes Insert drop the keyframe, so it is looked up again before the
  // flags are set.
  if (ZKeyframe* k = in->GetAt(n)) {
    k->SetConstant(constant);
    k->SetEaseInOut(ease);
  }
}

void* ZBhvInterpolatorPosition::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorPosition>(tag, open, user, &readPositionItem);
}

// ---- scale --------------------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorScale::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorScale::Insert(const ZPoint& p, int i) { Insert(new ZKeyframeChannelLinear(p.x, p.y, p.z), i); }
void ZBhvInterpolatorScale::Replace(const ZPoint& p, int i) { Replace(new ZKeyframeChannelLinear(p.x, p.y, p.z), i); }
void ZBhvInterpolatorScale::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

// Follows the index rule of the position interpolator, but with no easing and no constant start.
void ZBhvInterpolatorScale::CalculatePos(int i, float f, ZPoint& out) {
  if (!allChannels(this)) return;
  auto** keys = reinterpret_cast<ZKeyframeChannel**>(GetArray());
  const int count = GetArrayLength();
  if (i >= 0 && i < count - 1)
    keys[i]->Interpolate(keys, i, f, count, out);
  else
    out = keys[count - 1]->m_cp;
}

// Unlike the position version, this takes the neighbouring points even beside a linear stretch;
// just the ends of the list fall back on the stretch's own points.
void ZBhvInterpolatorScale::CalculateAllTangents() {
  if (!allChannels(this) || !m_pAnimation || !m_pAnimation->GetTimeline()) return;
  auto** keys = reinterpret_cast<ZKeyframeChannel**>(GetArray());
  const int count = GetArrayLength();
  for (int i = 0; i + 1 < count; ++i) {
    auto* curve = dynamic_cast<ZKeyframeChannelCurve*>(keys[i]);
    if (!curve) continue;
    const ZPoint p1 = keys[i]->m_cp, p2 = keys[i + 1]->m_cp;
    const ZPoint p0 = i > 0 ? keys[i - 1]->m_cp : p1;
    const ZPoint p3 = i < count - 2 ? keys[i + 2]->m_cp : p2;
    curve->CalculateCurveFactor(m_pAnimation->GetTimeline(), i);
    curve->CalculateHermiteTangents(p0, p2, p3, 0.5f);
  }
}

void ZBhvInterpolatorScale::Interpolate(int i, float f) {
  if (m_TargetKey == -1) SetTarget();
  ZPoint s;
  CalculatePos(i, f, s);
  ZBaseView* view = activeView(m_pAnimation);
  const int part = CameraPart();
  if (part == NoCamera) {
    if (!liveKey(m_TargetKey)) return;
    AddScaleToMatrix(s);
    if (ZObjectManipulationListener* listeners = manipulationListeners(view))
      listeners->ObjectScaledEvent(view, m_TargetKey, s);
    return;
  }
  if (!m_pAnimation->GetBehaviorManager()->GetUpdateCamera()) return;
  if (part >= CameraTargetFree)
    InterpolateCamera2(s, false);
  else
    InterpolateCamera(s, false);
  if (ZBhvTargetObject* target = m_pAnimation->GetTarget()) target->FlagForCollision();
  if (view) view->SetGeometryChanged();
}

void ZBhvInterpolatorScale::Evaluate(int i, float f, bool&, ZPoint&, bool&, ZQuat&, bool& hasScale, ZPoint& scale) {
  hasScale = true;
  CalculatePos(i, f, scale);
  const int part = CameraPart();
  if (part == NoCamera) return;
  if (m_TargetKey == -1) SetTarget();
  if (part >= CameraTargetFree)
    InterpolateCamera2(scale, false);
  else
    InterpolateCamera(scale, false);
}

// For a camera, x is the distance between position and target, and one of the two is moved along
// the line of sight to reach it. With the position at the origin, the target at (0,0,-10) and x =
// 4, the target moves to (0,0,-4); for the other part the position moves to (0,0,-6) instead.
void ZBhvInterpolatorScale::InterpolateCamera(const ZPoint& s, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  {
    const NetCamera c = readCamera(m_TargetKey);
    // A camera looking nowhere has no direction to scale along; setting one would only be refused.
    if (length(c.target - c.position) == 0) return;
    const ZPoint d = normalized(c.target - c.position);
    OpenByKey open(m_TargetKey);
    if (CameraPart() == CameraPosition) {
      const ZPoint t = c.position + d * s.x;
      ZC_Set_Camera_Target(t.x, t.y, t.z);
    } else {
      const ZPoint p = c.target - d * s.x;
      ZC_Set_Camera_Position(p.x, p.y, p.z);
    }
    // A y of 0.001 or less leaves the field as it is, so a scale can change the distance alone.
    if (s.y > 0.001f) ZC_Set_Camera_Field(s.x, s.y);
  }
  CameraNotification(noUpdate);
}

// Sets a square field in proportion to the viewing distance, so the angle of view depends on x
// alone: x = 0.5 at distance 10 gives a field of 5 by 5. At distance 0 the field would collapse,
// so nothing is set and nobody is notified.
void ZBhvInterpolatorScale::InterpolateCamera2(const ZPoint& s, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  {
    const NetCamera c = readCamera(m_TargetKey);
    const float d = length(c.position - c.target);
    if (d == 0) return;
    OpenByKey open(m_TargetKey);
    ZC_Set_Camera_Field(s.x * d, s.x * d);
  }
  CameraNotification(noUpdate);
}

namespace {

void readScaleItem(ZBhvInterpolatorScale* in, const char* item, int n, zv_anim::XMLContext*) {
  in->Insert(pointOf(item), n);  // every kind comes back linear
}

}  // namespace

void* ZBhvInterpolatorScale::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorScale>(tag, open, user, &readScaleItem);
}

// ---- quaternion rotation ------------------------------------------------------------------------------

namespace {

ZKeyframeQuatSquad* quatAt(ZBhvInterpolator* in, int i) {
  return dynamic_cast<ZKeyframeQuatSquad*>(in->GetAt(i));
}

}  // namespace

ZBhvInterpolator* ZBhvInterpolatorQuatSquad::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorQuatSquad::Insert(const ZQuat& q, int i) { Insert(new ZKeyframeQuatSquad(q.x, q.y, q.z, q.w), i); }
void ZBhvInterpolatorQuatSquad::Replace(const ZQuat& q, int i) { Replace(new ZKeyframeQuatSquad(q.x, q.y, q.z, q.w), i); }

void ZBhvInterpolatorQuatSquad::InsertLinear(const ZQuat& q, int i) {
  auto* k = new ZKeyframeQuatSquad(q.x, q.y, q.z, q.w);
  k->m_bLinear = true;
  Insert(k, i);
}

void ZBhvInterpolatorQuatSquad::ReplaceLinear(const ZQuat& q, int i) {
  auto* k = new ZKeyframeQuatSquad(q.x, q.y, q.z, q.w);
  k->m_bLinear = true;
  Replace(k, i);
}

void ZBhvInterpolatorQuatSquad::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

// Leaves out untouched when the list is empty or holds another kind of keyframe. Having checked
// the whole list first, the code below can use the results of quatAt without testing them.
void ZBhvInterpolatorQuatSquad::CalculateQuat(int i, float f, ZQuat& out) {
  const int count = GetArrayLength();
  for (int k = 0; k < count; ++k)
    if (!quatAt(this, k)) return;
  if (count == 0) return;
  ZKeyframeQuatSquad* first = quatAt(this, 0);
  // As with positions, a constant first keyframe takes on the target's current rotation until the
  // animation runs. This has to happen before the keyframes' values are copied below.
  if (m_pAnimation && !m_pAnimation->GetCurrentlyRunning() && first->m_bConstant && liveKey(m_TargetKey))
    GetRotationFromMatrix(first->m_quat);
  if (i < 0 || i >= count - 1) {
    out = quatAt(this, count - 1)->m_quat;
    return;
  }
  ZKeyframeQuatSquad* key = quatAt(this, i);
  const ZQuat q1 = key->m_quat, q2 = quatAt(this, i + 1)->m_quat;
  // The spline needs a rotation on either side of the stretch; at the ends of the list the
  // stretch's own end is used twice.
  const ZQuat q0 = i > 0 ? quatAt(this, i - 1)->m_quat : q1;
  const ZQuat q3 = i < count - 2 ? quatAt(this, i + 2)->m_quat : q2;
  // Extra spins take precedence over the linear flag, and the linear flag over the spline.
  if (key->m_ExtraSpins != 0) {
    out = ZQuat::QslerpNoInvertExtraSpins(q1, q2, f, key->m_ExtraSpins);
  } else if (key->m_bLinear) {
    // Passing the address of x relies on x, y, z and w lying in a row.
    ZUtility::TransitionQuaternion(&q1.x, &q2.x, f, &out.x);
  } else {
    const ZQuat a = ZQuat::Qspline(q0, q1, q2), b = ZQuat::Qspline(q1, q2, q3);
    out = ZQuat::Qsquad(q1, q2, a, b, f);
  }
}

// A quaternion and its negative stand for the same rotation, but blending between opposite signs
// takes the long way round. A keyframe nearer to its predecessor when negated is therefore
// flipped: (0,0,0,1) followed by (0,0,0,-1) has squared difference 4 and squared sum 0. Going from
// left to right compares each one with a predecessor already settled.
void ZBhvInterpolatorQuatSquad::AdjustQuaternions() {
  const int count = GetArrayLength();
  for (int i = 0; i + 1 < count; ++i) {
    ZKeyframeQuatSquad* a = quatAt(this, i);
    ZKeyframeQuatSquad* b = quatAt(this, i + 1);
    if (!a || !b) return;
    const ZQuat q = a->m_quat, r = b->m_quat;
    const ZQuat d = q - r, s = q + r;
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w > s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w)
      Replace(r * -1.0f, i + 1);
  }
}

void ZBhvInterpolatorQuatSquad::Interpolate(int i, float f) {
  if (m_TargetKey == -1) SetTarget();
  ZQuat q;
  CalculateQuat(i, f, q);
  const int part = CameraPart();
  if (part != NoCamera) {
    if (!m_pAnimation->GetBehaviorManager()->GetUpdateCamera()) return;
    if (part >= CameraTargetFree)
      InterpolateCamera2(q, false);
    else
      InterpolateCamera(q, false);
  } else {
    if (!liveKey(m_TargetKey)) return;
    float r[16];
    q.ToMatrix(r);
    AddRotationToMatrix(r);
  }
  if (ZBhvTargetObject* target = m_pAnimation->GetTarget()) target->FlagForCollision();
  if (ZBaseView* view = activeView(m_pAnimation)) view->SetGeometryChanged();
}

// The camera is written with noUpdate set, so neither the view nor the manager is notified from
// here, unlike in the position and scale versions.
void ZBhvInterpolatorQuatSquad::Evaluate(int i, float f, bool&, ZPoint&, bool& hasRot, ZQuat& rot, bool&, ZPoint&) {
  hasRot = true;
  CalculateQuat(i, f, rot);
  const int part = CameraPart();
  if (part == NoCamera) return;
  if (m_TargetKey == -1) SetTarget();
  if (part >= CameraTargetFree)
    InterpolateCamera2(rot, true);
  else
    InterpolateCamera(rot, true);
}

// The third row of the rotation gives the viewing direction and the second the up vector. One end
// of the line of sight stays put and the other swings round it at the old distance: with no
// rotation, a camera at the origin at distance 10 gets the target (0,0,10).
void ZBhvInterpolatorQuatSquad::InterpolateCamera(const ZQuat& q, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  {
    float r[16];
    q.ToMatrix(r);
    const ZPoint z(r[8], r[9], r[10]), y(r[4], r[5], r[6]);
    const NetCamera c = readCamera(m_TargetKey);
    const float d = length(c.position - c.target);
    OpenByKey open(m_TargetKey);
    if (CameraPart() == CameraPosition) {
      const ZPoint t = c.position + z * d;
      ZC_Set_Camera_Target(t.x, t.y, t.z);
    } else {
      const ZPoint p = c.target - z * d;
      ZC_Set_Camera_Position(p.x, p.y, p.z);
    }
    ZC_Set_Camera_Up_Vector(y.x, y.y, y.z);
  }
  CameraNotification(noUpdate);
}

// Replaces the rotation of the manager's matrix and keeps its translation, the counterpart of the
// position version. The camera looks along negative z here, whereas InterpolateCamera looks along
// positive z.
void ZBhvInterpolatorQuatSquad::InterpolateCamera2(const ZQuat& q, bool noUpdate) {
  if (!liveKey(m_TargetKey)) return;
  ZBhvBehaviorManager* manager = m_pAnimation->GetBehaviorManager();
  const int part = CameraPart();
  float r[16], m[16], t[16], n[16];
  q.ToMatrix(r);
  if (part == CameraTargetFree)
    manager->GetTargetMatrix(m);
  else
    manager->GetPositionMatrix(m);
  translation(ZPoint(m[12], m[13], m[14]), t);
  product(r, t, n);
  {
    const NetCamera c = readCamera(m_TargetKey);
    OpenByKey open(m_TargetKey);
    if (part == CameraTargetFree) {
      const ZPoint target = transform(n, ZPoint());
      ZC_Set_Camera_Target(target.x, target.y, target.z);
      manager->SetTargetMatrix(n);
    } else {
      if (part == CameraPositionTarget) {
        const ZPoint target = transform(n, ZPoint(0, 0, -length(c.position - c.target)));
        ZC_Set_Camera_Target(target.x, target.y, target.z);
      }
      const ZPoint position = transform(n, ZPoint());
      ZC_Set_Camera_Position(position.x, position.y, position.z);
      // Subtracting the position removes the matrix's translation, which must not enter a
      // direction.
      const ZPoint up = normalized(transform(n, ZPoint(0, 1, 0)) - position);
      ZC_Set_Camera_Up_Vector(up.x, up.y, up.z);
      manager->SetPositionMatrix(n);
    }
  }
  CameraNotification(noUpdate);
}

namespace {

// The number after "[es" is the count of extra spins, so "[es2" gives 2; without it the count is
// 0. A constant item skips the four numbers, because CalculateQuat takes a constant first keyframe
// from the target.
void readQuatItem(ZBhvInterpolatorQuatSquad* in, const char* item, int n, zv_anim::XMLContext*) {
  int spins = 0;
  if (const char* es = std::strstr(item, "[es")) spins = zv_anim::toInt(es + 3);
  const bool linear = has(item, "l");
  const bool constant = has(item, "*");
  ZQuat q;
  if (!constant) {
    float v[4];
    zv_anim::readRun(item, v, 4);
    q.Set(v[0], v[1], v[2], v[3]);
  }
  in->Insert(q, n);
  if (ZKeyframeQuatSquad* k = quatAt(in, n)) {
    k->SetRelative(true);
    k->m_bLinear = linear;
    k->m_ExtraSpins = spins;
    k->SetConstant(constant);
  }
}

}  // namespace

void* ZBhvInterpolatorQuatSquad::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorQuatSquad>(tag, open, user, &readQuatItem);
}

// ---- matrix -------------------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorMatrix::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorMatrix::Insert(const float* m, int i) { Insert(new ZKeyframeMatrix(m), i); }
void ZBhvInterpolatorMatrix::Replace(const float* m, int i) { Replace(new ZKeyframeMatrix(m), i); }
void ZBhvInterpolatorMatrix::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

// Matrices are not blended: the target holds keyframe i for the whole stretch, and the last one
// for an index outside it. The matrix is stored as given, without regard to the pivot.
void ZBhvInterpolatorMatrix::Interpolate(int i, float) {
  if (m_TargetKey == -1) SetTarget();
  const int count = GetArrayLength();
  if (count == 0 || !liveKey(m_TargetKey)) return;
  auto* matrix = dynamic_cast<ZKeyframeMatrix*>(GetAt(i >= 0 && i < count - 1 ? i : count - 1));
  if (matrix) ZC_Set_Modelling_Matrix_By_Key(m_TargetKey, matrix->m_matrix);
}

namespace {

void readMatrixItem(ZBhvInterpolatorMatrix* in, const char* item, int n, zv_anim::XMLContext*) {
  float m[16];
  zv_anim::readRun(item, m, 16);
  in->Insert(m, n);
}

}  // namespace

void* ZBhvInterpolatorMatrix::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorMatrix>(tag, open, user, &readMatrixItem);
}

// ---- segment move -------------------------------------------------------------------------------------

ZBhvInterpolator* ZBhvInterpolatorSegMove::CreateInstance(ZBhvAnimation* animation) { return instanceOf(this, animation); }

void ZBhvInterpolatorSegMove::Insert(const char* path, int i) { Insert(stringKey(path), i); }

void ZBhvInterpolatorSegMove::Replace(const char* path, int i) { Replace(stringKey(path), i); }

void ZBhvInterpolatorSegMove::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }


// Moves the target segment to the path in keyframe i, or the last one for an index outside the
// stretches. Since a move changes where the segment stands, the steps run in order: find the
// segment, check both ends, clear the destination, then move.
void ZBhvInterpolatorSegMove::Interpolate(int i, float) {
  if (m_TargetKey == -1) SetTarget();
  const int count = GetArrayLength();
  const char* dest = pathAt(this, i >= 0 && i < count - 1 ? i : count - 1);
  if (!dest || !*dest) return;
  if (!PathAllowed(dest, true)) return;
  // A segment that exists but is empty is not the one to move, so its key is dropped and the
  // search below starts.
  if (liveKey(m_TargetKey) && !holdsSomething(m_TargetKey)) m_TargetKey = -1;
  if (!liveKey(m_TargetKey)) {
    m_TargetKey = -1;
    // The moving segment stands at whichever keyframe place it was last put.
    for (int k = 0; k < count; ++k) {
      const char* place = pathAt(this, k);
      // The destination is skipped, as a segment found there needs no move. Existence is tested
      // before the key is asked for, because ZC_Create_Segment would otherwise leave an empty
      // segment behind.
      if (!place || !*place || std::strcmp(place, dest) == 0 || !ZC_QShow_Existence(place, "self")) continue;
      const long key = ZC_Create_Segment(place);
      if (holdsSomething(key)) {
        m_TargetKey = key;
        break;
      }
    }
  }
  if (m_TargetKey == -1) return;
  std::string owner(dest);
  const size_t slash = owner.rfind('/');
  // The owner is the path up to the last slash: "/a/b/c" gives "/a/b". A path with no slash, or
  // with just a leading one, has no owner and ends the move below.
  owner = slash == std::string::npos ? std::string() : owner.substr(0, slash);
  char current[4096] = "";
  ZC_Show_Segment(m_TargetKey, current);
  if (std::strcmp(current, dest) == 0 || owner.empty()) return;
  // The moving segment itself must be one a document may move, and the destination may not lie in
  // it or above it: deleting what stands there would delete the target.
  const size_t n = std::strlen(current);
  // The character after the match must end the path or be a slash, so "/m/a" contains "/m/a/b" but
  // not "/m/ab". Letter case is ignored, so a destination that differs from the current path just
  // in case also counts as inside.
  const bool inside = strncasecmp(dest, current, n) == 0 && (dest[n] == 0 || dest[n] == '/');
  const bool above = strncasecmp(current, dest, std::strlen(dest)) == 0 && current[std::strlen(dest)] == '/';
  if (!PathAllowed(current, true) || inside || above) {
    // PathAllowed shares this flag, so a refusal it has already reported is not reported a second
    // time.
    if (!m_bRefusalReported) {
      m_bRefusalReported = true;
      ZDB::ReportError((std::string("segment move refused: ") + current + " to " + dest).c_str());
    }
    return;
  }
  // What stands at the destination is deleted just after the checks have passed, to make room for
  // the moved segment.
  if (ZC_QShow_Existence(dest, "self")) ZC_Delete_Segment(dest);
  ZC_Open_Segment(owner.c_str());
  // The dot means the open segment, so the owner has to be open at this point.
  ZC_Move_By_Key(m_TargetKey, ".");
  ZC_Close_Segment();
}

namespace {

void readSegMoveItem(ZBhvInterpolatorSegMove* in, const char* item, int n, zv_anim::XMLContext* context) {
  std::string text(item);
  // An opening quote means the last character is dropped too, so "a/b" in quotes becomes a/b; a
  // lone quote becomes an empty string.
  if (!text.empty() && text[0] == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  std::string resolved, type;
  ZBhvCameraType camera;
  ZBhvTargetObject::ResolveTarget(text.c_str(), resolved, type, context->model, camera);
  // The keyframe goes in even when the resolved path is empty, which keeps later items at their
  // index; Interpolate does nothing for an empty path.
  in->Insert(resolved.c_str(), n);
}

}  // namespace

void* ZBhvInterpolatorSegMove::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorSegMove>(tag, open, user, &readSegMoveItem, &zv_anim::prepareDataSegment);
}
