// Eased transitions of a view's camera and of segments' modelling matrices. They loop on the
// graphics system's clock (which tests replace) and redraw every frame; nothing sleeps.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventListener.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using OpenKey = zv_detail::ZOpenKey;

// Shares of a run spent speeding up, at even pace and slowing down. They add up to 1, so eased
// progress reaches 1 just as plain progress does.
const float kEaseIn = 0.49f, kSteady = 0.02f, kEaseOut = 0.49f;
// Progress at which a loop may stop; eased progress gets there at about 0.998 of the duration.
// Being below 1, it also keeps a rounding error from holding the loop open.
const float kDone = 0.99999f;
const float kSmallestField = 0.00001f;
const float kUnchanged = 0.0001f;

float clockNow() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

float length(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

ZPoint normalized(const ZPoint& p) {
  const float l = length(p);
  return l > 0 ? p / l : p;
}

float eased(float t) {
  const float e = ZUtility::EaseInEaseOut(t, kEaseIn, kSteady, kEaseOut);
  return e < 0 ? 0 : e;
}

// Progress of a transition that started at t0 and lasts duration (above 0), clamped to 1.
float progress(float t0, float duration) {
  const float t = (clockNow() - t0) / duration;
  return t >= 1 ? 1 : t;
}

// Negates q2 when that brings it nearer to q1, so that the shorter way is taken.
void chooseSign(const float* q1, float* q2) {
  // q and -q stand for the same rotation, but blending towards the farther one goes the long way
  // round. For (1, 0, 0, 0) and (-1, 0, 0, 0), minus is 4 and plus is 0, so q2 is negated.
  float minus = 0, plus = 0;
  for (int i = 0; i < 4; ++i) {
    minus += (q1[i] - q2[i]) * (q1[i] - q2[i]);
    plus += (q1[i] + q2[i]) * (q1[i] + q2[i]);
  }
  if (minus > plus)
    for (int i = 0; i < 4; ++i) q2[i] = -q2[i];
}

float rowLength(const float* m) { return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); }

// The first three elements of rows 0 to 3 divided by s.
void divideRows(float* m, float s) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m[r * 4 + c] /= s;
}

bool liveSegment(long key) { return ZUtility::IsSegmentKey(key); }

void readMatrix(long key, float* out) {
  OpenKey segment(key);
  ZUtility::ShowModellingMatrix(out);
}

void setActivity(ZBaseView* view) {
  if (ZConstantFrameRate* rate = view->GetConstantFrameRateObject()) rate->SetActivityType(3);
}

// The scene camera set whole: set one value at a time, the camera would pass through states the
// graphics system refuses (up along the line of sight).
class SceneCamera {
 public:
  // Starts from the camera in force on the scene. Write sends all values together, so whatever a
  // path leaves alone, such as the projection, goes back as it was last held here.
  explicit SceneCamera(long scene) : m_scene(scene) {
    ZC_KEY key = scene;
    char projection[4096] = "";
    ZC_PShow_Net_Camera(1, &key, &m_position.x, &m_target.x, &m_up.x, &m_width, &m_height, projection);
    std::memcpy(m_projection, projection, sizeof m_projection - 1);
    m_projection[sizeof m_projection - 1] = '\0';
  }
  void Place(const ZPoint& position, const ZPoint& target) {
    m_position = position;
    m_target = target;
  }
  void SetUp(const ZPoint& up) { m_up = up; }
  void SetField(float w, float h) {
    m_width = w;
    m_height = h;
  }
  // On the scene segment, whichever segment the caller has open.
  void Write() const {
    OpenKey scene(m_scene);
    ZC_Set_Camera(&m_position.x, &m_target.x, &m_up.x, m_width, m_height, m_projection);
  }

 private:
  long m_scene;
  ZPoint m_position, m_target, m_up;
  float m_width = 0, m_height = 0;
  char m_projection[ZCamera::ProjectionSize];
};

// One camera's way from old to new: turning about the target by quaternions, or moving straight.
struct CameraPath {
  ZPoint oldPosition, oldTarget, oldUp, deltaPosition, deltaTarget;
  float oldWidth, oldHeight, deltaWidth, deltaHeight, distance, deltaDistance;
  bool turns;
  float q0[4], q1[4];

  CameraPath(const ZPoint& op, const ZPoint& ot, const ZPoint& ou, float ow, float oh, const ZPoint& np,
             const ZPoint& nt, const ZPoint& nu, float nw, float nh, bool compareUp)
      : oldPosition(op), oldTarget(ot), oldUp(ou), oldWidth(ow), oldHeight(oh) {
    ZPoint d0 = ot - op, d1 = nt - np;
    distance = length(d0);
    deltaDistance = length(d1) - distance;
    d0 = normalized(d0);
    d1 = normalized(d1);
    // With compareUp false, a change of the up vector alone does not count as a turn: the frames
    // keep the up vector already held, and the new one arrives with the caller's final write.
    turns = !(length(d0 - d1) < kUnchanged && (!compareUp || length(nu - ou) < kUnchanged));
    deltaPosition = np - op;
    if (turns) {
      float m0[16], m1[16];
      ZUtility::GetMatrixFromCamera(ot, op, ou, ZPoint(0, 0, 0), m0);
      ZUtility::GetMatrixFromCamera(nt, np, nu, ZPoint(0, 0, 0), m1);
      ZUtility::MatrixToQuaternion(m0, q0);
      ZUtility::MatrixToQuaternion(m1, q1);
      chooseSign(q0, q1);
    }
    deltaTarget = nt - ot;
    deltaWidth = nw - ow;
    deltaHeight = nh - oh;
  }

  // Places the camera at progress e; true when the field is large enough to be set.
  bool Frame(float e, SceneCamera& camera) const {
    const ZPoint target = oldTarget + deltaTarget * e;
    if (turns) {
      float q[4], r[16];
      ZUtility::TransitionQuaternion(q0, q1, e, q);
      ZUtility::QuaternionToMatrix(q, r);
      // Rows 1 and 2 give the up vector and the line of sight. The position is worked out
      // backwards from the target, so the camera swings round it: going from distance 10 to 20, it
      // stands 15 away at e = 0.5.
      const ZPoint forward(r[8], r[9], r[10]);
      camera.Place(target - forward * (distance + e * deltaDistance), target);
      camera.SetUp(ZPoint(r[4], r[5], r[6]));
    } else {
      camera.Place(oldPosition + deltaPosition * e, target);
    }
    const float w = oldWidth + e * deltaWidth, h = oldHeight + e * deltaHeight;
    // Position and target are already placed here, so after a false return the camera can still be
    // written, with the field it held before. The negated test also turns down NaN.
    if (!(w > kSmallestField && h > kSmallestField)) return false;
    camera.SetField(w, h);
    return true;
  }
};

// One segment's way to its target matrix: orientation by quaternions, scale linearly, the centre of
// its box along a line.
struct MatrixPath {
  long key;
  float target[16];
  float s0, s1, q0[4], q1[4];
  ZPoint c0, deltaCentre;

  // False when the segment cannot be eased (a matrix without scale): it is set at once instead.
  bool Prepare(long k, const float* matrix) {
    key = k;
    std::memcpy(target, matrix, sizeof target);
    float goal[16], current[16];
    std::memcpy(goal, matrix, sizeof goal);
    readMatrix(key, current);
    s1 = rowLength(goal);
    s0 = rowLength(current);
    // Both scales are divisors below, so zero, NaN and infinity have to be turned away first.
    if (!(s1 > 0) || !(s0 > 0) || !std::isfinite(s0) || !std::isfinite(s1)) return false;
    divideRows(goal, s1);
    divideRows(current, s0);
    c0 = ZUtility::GetTransformedCentroid(key, current);
    deltaCentre = ZUtility::GetTransformedCentroid(key, goal) - c0;
    ZUtility::MatrixToQuaternion(current, q0);
    ZUtility::MatrixToQuaternion(goal, q1);
    chooseSign(q0, q1);
    return true;
  }

  // Sets the matrix of progress e on the open segment (this one).
  void Frame(float e) const {
    float q[4], r[16];
    ZUtility::TransitionQuaternion(q0, q1, e, q);
    ZUtility::QuaternionToMatrix(q, r);
    // The quaternions carry no scale, so it is blended apart and multiplied in afterwards: from
    // scale 1 to 3, the rows are multiplied by 2 at e = 0.5.
    const float s = s0 + e * (s1 - s0);
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) r[row * 4 + c] *= s;
    ZC_UnSet_Modelling_Matrix();
    ZC_Set_Modelling_Matrix(r);
    // Turning and scaling by r moves the box centre, so its new place is measured and the
    // difference to the wanted point on the line is added as a translation. This has to come after
    // r is set, as it builds on that matrix.
    const ZPoint c = ZUtility::GetTransformedCentroid(key, r);
    const ZPoint shift = c0 + deltaCentre * e - c;
    ZC_Translate_Object(shift.x, shift.y, shift.z);
  }
};

void setMatrix(long key, const float* matrix) {
  OpenKey segment(key);
  ZC_Set_Modelling_Matrix(matrix);
}

}  // namespace

// Distance covered by time t when the speed climbs to v during a, holds during c and falls to zero
// during d. v makes the whole distance 1 at t = a + c + d. With 0.49, 0.02 and 0.49, v is about
// 1.961, and the result is 0.480 at t = 0.49, 0.520 at 0.51 and 1 at 1. a and d are divisors and
// must be above 0.
float ZUtility::EaseInEaseOut(float t, float a, float c, float d) {
  const float v = 2 / (a + 2 * c + d);
  float result;
  if (t <= a) {
    result = v * t * t / 2 / a;
  } else {
    const float h = a + c;
    if (t <= h)
      result = v * a / 2 + v * (t - a);
    else
      result = v * a / 2 + v * c + (1 - (t - h) / 2 / d) * v * (t - h);
  }
  return result > 1 ? 1 : result;
}

void ZUtility::SmoothTransition(ZPoint op, ZPoint ot, ZPoint ou, float ow, float oh, ZPoint np, ZPoint nt, ZPoint nu,
                                float nw, float nh, ZBaseView* view) {
  if (!view) return;
  SceneCamera camera(view->GetSceneKey());
  if (view->GetRenderMode() == 4) {  // hidden line redraws too slowly to ease
    camera.Place(np, nt);
    camera.SetUp(nu);
    camera.SetField(nw, nh);
    camera.Write();
    view->CameraPositionChanged(false, false);
    view->Update();
    return;
  }
  ZCamera from, to;
  from.position = op;
  from.target = ot;
  from.up_vector = ou;
  from.field_width = ow;
  from.field_height = oh;
  to.position = np;
  to.target = nt;
  to.up_vector = nu;
  to.field_width = nw;
  to.field_height = nh;
  // The parameters name no projection, so both cameras get the same one and it cannot make them
  // differ.
  std::strcpy(from.projection, "p");
  std::strcpy(to.projection, "p");
  if (CamerasEqual(from, to)) {
    view->Update();
    return;
  }

  const CameraPath path(op, ot, ou, ow, oh, np, nt, nu, nw, nh, true);
  const float duration = view->GetSmoothTransitionDuration();
  if (duration > 0) {
    // The start is dated back by 0.1, so the first frame already shows movement: with a duration
    // of 0.5, progress begins at 0.2, which is eased to about 0.08.
    const float t0 = clockNow() - 0.1f;
    float last = 0;
    do {
      const float e = eased(progress(t0, duration));
      // Without a usable field nothing is redrawn, and this eased value decides on another round.
      // After a redraw, plain progress is measured anew, so a slow frame that used up the time is
      // the last.
      last = e;
      const bool field = path.Frame(e, camera);
      camera.Write();
      if (field) {
        view->CameraPositionChanged(false, false);
        setActivity(view);
        view->ForceUpdate();
        last = (clockNow() - t0) / duration;
      }
    } while (last < kDone);
  }

  // The loop can stop short of the goal, and a duration of 0 skips it, so the exact values are
  // written here. Listeners are told only after this write; the two early returns above do not
  // tell them.
  camera.Place(np, nt);
  camera.SetUp(nu);
  camera.SetField(nw, nh);
  camera.Write();
  if (auto* listeners =
          static_cast<ZUpdateListener*>(view->GetEventManager()->GetEventListenerManager(ZUpdateListenerType)))
    listeners->SmoothTransitionFinishedEvent(view);
  view->Update();
}

void ZUtility::SmoothTransition(ZCamera oldCamera, ZCamera newCamera, ZBaseView* view) {
  if (!view) return;
  // The old camera has to be in place first, because the call below starts from the values the
  // scene holds, the projection among them.
  view->SetCamera(oldCamera);
  SmoothTransition(oldCamera.position, oldCamera.target, oldCamera.up_vector, oldCamera.field_width,
                   oldCamera.field_height, newCamera.position, newCamera.target, newCamera.up_vector,
                   newCamera.field_width, newCamera.field_height, view);
  view->SetCamera(newCamera);
}

void ZUtility::SmoothMatrixTransition(ZBaseView* view, long key, const float* matrix) {
  if (!view || !matrix || !liveSegment(key)) return;
  MatrixPath path;
  const float duration = view->GetSmoothTransitionDuration();
  if (path.Prepare(key, matrix) && duration > 0) {
    OpenKey segment(key);
    const float t0 = clockNow();
    float e = 0;
    do {
      e = eased(progress(t0, duration));
      path.Frame(e);
      view->ForceUpdate();
    } while (e < kDone);
  }
  setMatrix(key, matrix);
  view->ForceUpdate();
}

void ZUtility::MultiSmoothTransitions(ZBaseView* view, int count, const long* keys, const float* matrices,
                                      const ZCamera* camera) {
  if (!view) return;
  std::vector<MatrixPath> paths;
  std::vector<int> atOnce;
  // Entry i owns the 16 floats from matrices + 16 * i, so the third matrix starts at element 32.
  // Null arrays or a count of 0 leave just the camera to move, and a key that is no segment is
  // passed over.
  for (int i = 0; keys && matrices && i < count; ++i) {
    if (!liveSegment(keys[i])) continue;
    MatrixPath path;
    if (path.Prepare(keys[i], matrices + 16 * i))
      paths.push_back(path);
    else
      atOnce.push_back(i);
  }

  ZCamera current;
  view->GetCamera(&current);
  SceneCamera scene(view->GetSceneKey());
  bool cameraMoves = false;
  if (camera && view->GetRenderMode() == 4) {
    scene.Place(camera->position, camera->target);
    scene.SetUp(camera->up_vector);
    scene.SetField(camera->field_width, camera->field_height);
    scene.Write();
    view->CameraPositionChanged(false, false);
    view->Update();
  } else if (camera && !CamerasEqual(current, *camera)) {
    cameraMoves = true;
  }
  const CameraPath cameraPath(current.position, current.target, current.up_vector, current.field_width,
                              current.field_height, camera ? camera->position : current.position,
                              camera ? camera->target : current.target, camera ? camera->up_vector : current.up_vector,
                              camera ? camera->field_width : current.field_width,
                              camera ? camera->field_height : current.field_height, false);

  const float duration = view->GetSmoothTransitionDuration();
  if (duration > 0 && (cameraMoves || !paths.empty())) {
    const float t0 = clockNow();
    float e = 0;
    do {
      // One reading of the clock serves the camera and all segments, so they stay in step and
      // share a single redraw.
      e = eased(progress(t0, duration));
      if (cameraMoves) {
        const bool field = cameraPath.Frame(e, scene);
        scene.Write();
        if (field) {
          view->CameraPositionChanged(false, false);
          setActivity(view);
        }
      }
      for (const MatrixPath& path : paths) {
        OpenKey segment(path.key);
        path.Frame(e);
      }
      view->ForceUpdate();
    } while (e < kDone);
  }

  if (camera) {
    scene.Place(camera->position, camera->target);
    scene.SetUp(camera->up_vector);
    scene.SetField(camera->field_width, camera->field_height);
    scene.Write();
  }
  for (const MatrixPath& path : paths) setMatrix(path.key, path.target);
  for (int i : atOnce) setMatrix(keys[i], matrices + 16 * i);
  view->ForceUpdate();
}

// Counts steps instead of time: each redraw shows the next twentieth of the way from a's
// orientation and scale to b's, so the pace depends on drawing speed. b is only read, while a
// keeps the matrix of the last step.
void ZUtility::SmoothQuaternionTransition(ZBaseView* view, const char* a, const char* b, int steps) {
  if (!view || !a || !b) return;
  // Paths come from the host: a missing segment is not made by asking.
  if (ZC_QShow_Existence(a, "self") <= 0 || ZC_QShow_Existence(b, "self") <= 0) return;
  float ma[16], mb[16];
  ZC_Open_Segment(b);
  ShowModellingMatrix(mb);
  ZC_Close_Segment();
  ZC_Open_Segment(a);
  ShowModellingMatrix(ma);
  ZC_Close_Segment();
  const float sb = rowLength(mb), sa = rowLength(ma);
  if (!(sa > 0) || !(sb > 0)) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      ma[r * 4 + c] /= sa;
      mb[r * 4 + c] /= sb;
    }
  float qa[4], qb[4];
  MatrixToQuaternion(ma, qa);
  MatrixToQuaternion(mb, qb);
  chooseSign(qa, qb);
  ZC_Open_Segment(a);
  // steps says how many twentieths are shown: 20 arrives at b's orientation and scale, 10 stops
  // half way, and 0 leaves a as it is.
  for (int i = 1; i <= steps; ++i) {
    float q[4], r[16];
    TransitionQuaternion(qa, qb, static_cast<float>(i) / 20, q);
    QuaternionToMatrix(q, r);
    const float s = sa + static_cast<float>(i) * (sb - sa) / 20;
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) r[row * 4 + c] *= s;
    ZC_UnSet_Modelling_Matrix();
    ZC_Set_Modelling_Matrix(r);
    view->Update();
  }
  ZC_Close_Segment();
}

void ZUtility::SuppressAnimation() { ZC_Set_User_Options("znoani = on"); }

bool ZUtility::GetAllowAnimation(long key) {
  if (!liveSegment(key)) return true;
  OpenKey segment(key);
  ZUserOptions options;
  // Any non-empty value forbids animation, even "off". The option is asked for as a net value, so
  // one inherited from a parent segment counts too.
  const char* value = options.Show_One_Net_User_Option("znoani");
  return !(value && *value);
}
