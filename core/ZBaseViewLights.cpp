// The view's scene environment: window colours read back, default lights, the ground-plane shadow
// and the reflection plane.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZPlane.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZCNumber.h"
#include "rendering/ZShadow.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

struct ZBox {
  ZPoint min, max;
};

// Each side moves out by a hundredth of the box's extent: 0 to 10 becomes -0.1 to 10.1. An axis
// without extent gets no margin and stays flat.
ZBox widened(const float* lo, const float* hi) {
  ZBox box{ZPoint(lo[0], lo[1], lo[2]), ZPoint(hi[0], hi[1], hi[2])};
  const ZPoint margin = (box.max - box.min) * 0.01f;
  box.min -= margin;
  box.max += margin;
  return box;
}

// The box's faces with outward normals: -x, -y, -z, +x, +y, +z.
void facePlanes(const ZBox& b, ZPlane* planes) {
  // A point p lies on a plane when a*x + b*y + c*z + d is 0, and inside the box the sum is
  // negative. For x from 2 to 5, planes[0] is -x + 2 and planes[3] is x - 5; at x = 3 they give -1
  // and -2.
  planes[0] = ZPlane(-1, 0, 0, b.min.x);
  planes[1] = ZPlane(0, -1, 0, b.min.y);
  planes[2] = ZPlane(0, 0, -1, b.min.z);
  planes[3] = ZPlane(1, 0, 0, -b.max.x);
  planes[4] = ZPlane(0, 1, 0, -b.max.y);
  planes[5] = ZPlane(0, 0, 1, -b.max.z);
}

float dot(const ZPoint& a, const ZPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ZPoint cross(const ZPoint& a, const ZPoint& b) {
  return ZPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector is returned as it is, without a division.
ZPoint normalised(const ZPoint& p) {
  const float length = std::sqrt(dot(p, p));
  return length > 0 ? p / length : p;
}

// Numbers separated by commas, blanks or brackets, read in the "C" locale; how many were read.
int readNumbers(const char* text, float* out, int count) {
  int n = 0;
  const char* p = text;
  while (n < count && *p) {
    while (*p == ' ' || *p == ',' || *p == '(' || *p == ')') ++p;
    // Trailing separators end the text without counting as a number.
    if (!*p) break;
    char* end = nullptr;
    const double v = zv_detail::c_strtod(p, &end);
    // Nothing could be read at p. Without this exit the loop would stay at the same character for
    // ever.
    if (end == p) break;
    out[n++] = static_cast<float>(v);
    p = end;
  }
  return n;
}

// The local colour of a target in the open segment when it has one, else the net colour of the segment.
ZPoint windowColor(long key, const char* target) {
  char filter[64];
  std::snprintf(filter, sizeof filter, "color=%s", target);
  char space[64] = "";
  // White stands if neither query below writes a colour.
  float rgb[3] = {1, 1, 1};
  // The existence query looks at the open segment, so the segment is opened before it.
  ZC_Open_Segment_By_Key(key);
  if (ZC_Show_Existence(filter) > 0)
    ZC_Show_One_Color_By_Value(target, space, &rgb[0], &rgb[1], &rgb[2]);
  else
    ZC_PShow_One_Net_Color_By_Value(1, &key, target, space, &rgb[0], &rgb[1], &rgb[2]);
  ZC_Close_Segment();
  return ZPoint(rgb[0], rgb[1], rgb[2]);
}

// Default light directions in camera terms (x right, y up, z along the line of sight), by count.
const ZPoint* lightDirections(int count) {
  static const ZPoint one[] = {ZPoint(1, 0, -1.5f)};
  static const ZPoint two[] = {ZPoint(1, 0, -1.5f), ZPoint(-1, 0, 1.5f)};
  static const ZPoint three[] = {ZPoint(1, 0, -1.5f), ZPoint(-1, 0, 0), ZPoint(1, 0, 1.5f)};
  static const ZPoint four[] = {ZPoint(1, 0, -1.5f), ZPoint(-1, 0, 0), ZPoint(1, 0, 1.5f), ZPoint(0, 1, 0)};
  static const ZPoint six[] = {ZPoint(1, 0, -1.5f), ZPoint(-1, 0, 1.5f), ZPoint(1.5f, 0, 1),
                               ZPoint(-1.5f, 0, -1), ZPoint(0, 1, 0),     ZPoint(0, -1, 0)};
  switch (count) {
    case 1: return one;
    case 2: return two;
    case 3: return three;
    case 4: return four;
    // Also reached for 0, where the caller reads no entry. The longest table has six directions,
    // so MaxLights must not exceed six unless more are added. The tables are static, so the
    // pointer stays valid after the return.
    default: return six;  // 5 takes the first five
  }
}

}  // namespace

void ZBaseView::GetWindowColor(ZPoint& top) { top = windowColor(m_ViewKey, "windows"); }

void ZBaseView::GetWindowColor(ZPoint& top, ZPoint& bottom) {
  top = windowColor(m_ViewKey, "windows");
  bottom = windowColor(m_ViewKey, "window contrast");
}

void ZBaseView::GetWindowColor(ZPoint& top, ZPoint& bottom, int& percentage) {
  GetWindowColor(top, bottom);
  // The percentage is the view's own stored value; the two colours are read from the segment.
  percentage = m_WindowColorPercentage;
}

void ZBaseView::SetLightCount(int count) {
  // Held between 0 and MaxLights, as SetupLights uses the count to index both the directions and
  // the light keys.
  m_LightCount = count > MaxLights ? MaxLights : (count < 0 ? 0 : count);
  SetupLights();
}

void ZBaseView::SetLightFollowsCamera(bool follows) {
  m_bLightFollowCamera = follows;
  SetupLights();
}

void ZBaseView::SetupLights() {
  if (m_LightsKey == -1) return;
  const ZPoint* directions = lightDirections(m_LightCount);
  // These axes leave a direction as it is, which is what remains when there is no scene to take a
  // camera from.
  ZPoint right(1, 0, 0), up(0, 1, 0), sight(0, 0, 1);
  if (!m_bLightFollowCamera && m_SceneKey != -1) {
    float position[3], target[3], upVector[3], width = 0, height = 0;
    char projection[128] = "";
    // The camera is read once, here: lights that do not follow it keep the directions worked out
    // now until SetupLights runs again.
    ZC_PShow_Net_Camera(1, &m_SceneKey, position, target, upVector, &width, &height, projection);
    sight = normalised(ZPoint(target[0] - position[0], target[1] - position[1], target[2] - position[2]));
    up = normalised(ZPoint(upVector[0], upVector[1], upVector[2]));
    // x is the screen's right as the model is drawn: u × s in a left-handed world, s × u in a
    // right-handed one (a reader may set it on the model).
    char handedness[32] = "";
    // The model is reached through the view's include of it, so a handedness set on the model
    // counts as well as one inherited from the view.
    if (m_pModel && m_IncludeLinkKey != -1) {
      const ZC_KEY path[] = {m_pModel->GetModelKey(), m_IncludeLinkKey};
      ZC_PShow_Net_Handedness(2, path, handedness);
    } else {
      ZC_PShow_Net_Handedness(1, &m_SceneKey, handedness);
    }
    // The first letter decides, in either case; an empty answer counts as left-handed. Looking
    // along (0, 0, -1) with up (0, 1, 0) in a right-handed world, sight x up is (1, 0, 0).
    right = std::tolower(static_cast<unsigned char>(handedness[0])) == 'r' ? cross(sight, up) : cross(up, sight);
  }
  ZC_Open_Segment_By_Key(m_LightsKey);
  // The old lights go first, or each call would add another set to them.
  ZC_Flush_Contents(".", "lights");
  ZC_Set_Visibility("lights=on");
  for (int i = 0; i < MaxLights; ++i) {
    if (i >= m_LightCount) {
      // Slots past the count are reset so that no key of a flushed light is left behind.
      m_DefaultLightKeys[i] = -1;
      continue;
    }
    const ZPoint& d = directions[i];
    // The direction's parts are laid along the camera's axes: (1, 0, -1.5) becomes right - 1.5 *
    // sight. A light that follows the camera keeps its camera terms and is marked camera relative
    // below.
    const ZPoint world = m_bLightFollowCamera ? d : right * d.x + up * d.y + sight * d.z;
    m_DefaultLightKeys[i] = ZC_Insert_Distant_Light(world.x, world.y, world.z);
    ZC_Open_Geometry(m_DefaultLightKeys[i]);
    ZC_Set_Geometry_Options(m_bLightFollowCamera ? "camera relative" : "no camera relative");
    ZC_Close_Geometry();
  }
  ZC_Close_Segment();
}

// Picks the ground plane from the faces of the widened box around what the view shows. The faces
// are compared in viewpoint terms, but the plane handed back is in world terms, as is the light
// derived from it.
void ZBaseView::ComputeShadowParams(ZPlane& plane, ZPoint& light) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ZC_Open_Segment_By_Key(m_OverwriteKey);
  ZC_Compute_Circumcuboid("selectionconditionincluder", lo, hi);
  ZC_Close_Segment();
  ZPlane world[6];
  facePlanes(widened(lo, hi), world);

  float toViewpoint[16];
  ZC_Open_Segment_By_Key(m_SceneKey);
  const bool haveTransform = ZC_Compute_Transform(".", "world", "viewpoint", toViewpoint);
  ZC_Close_Segment();
  float viewpoint[6][4];
  for (int i = 0; i < 6; ++i) {
    const float p[4] = {world[i].a(), world[i].b(), world[i].c(), world[i].d()};
    if (haveTransform)
      ZC_Compute_Transformed_Plane(p, toViewpoint, viewpoint[i]);
    else
      std::memcpy(viewpoint[i], p, sizeof p);
  }
  // The face whose normal points most down on the screen among those not facing away.
  int chosen = 0;
  // With <= the later of two equal faces wins. In a level view the -y face has the viewpoint
  // normal (0, -1, 0) and is chosen.
  for (int k = 1; k < 6; ++k)
    if (viewpoint[k][1] <= viewpoint[chosen][1] && viewpoint[k][2] > -0.1f) chosen = k;
  plane = world[chosen];
  // Unless a direction has been set, the light is the reverse of the plane's outward normal: a
  // floor with normal (0, -1, 0) gives (0, 1, 0).
  light = m_bShadowLightDirectionSet ? m_ShadowLightDirection : ZPoint(-plane.a(), -plane.b(), -plane.c());
}

void ZBaseView::AdjustShadowPlane(ZPlane& plane, const ZPoint& light) {
  plane = ZPlane(light.x, light.y, light.z, -1e10f);
  const long modelKey = GetModelKey();
  if (modelKey == -1) return;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ZC_Open_Segment_By_Key(modelKey);
  // The model's own attribute lock is put back afterwards, not dropped.
  char savedLock[4096] = "";
  const bool hadLock = ZC_Show_Existence("rendering options=attribute lock") > 0;
  if (hadLock) ZC_Show_One_Rendering_Option("attribute lock", savedLock);
  // Holds for the measurement below, which is to count faces alone. It overwrites the model's own
  // lock, hence the copy taken above.
  ZC_Set_Rendering_Options("attribute lock=visibility");
  ZC_Filter_Circumcuboid(".", "visibility=(everything=off, faces=on)", lo, hi);
  ZC_UnSet_One_Rendering_Option("attribute lock");
  // Written back when there was a value to save; otherwise the option stays unset, as it was
  // found.
  if (hadLock && savedLock[0]) ZC_Set_Rendering_Options(Z_FORMAT_TEXT("attribute lock = (%s)", savedLock).text());
  ZC_Close_Segment();
  const ZBox box = widened(lo, hi);
  ZPlane faces[6];
  facePlanes(box, faces);
  ZPoint corners[8];
  ZUtility::GenerateCuboidPoints(&box.min, &box.max, corners);

  // With a direction set, the plane is chosen as in ComputeShadowParams; the light that comes with
  // it is dropped, since the caller goes on using its own.
  if (m_bShadowLightDirectionSet) {
    ZPoint ignored;
    ComputeShadowParams(plane, ignored);
    return;
  }
  float d = plane.d();
  for (const ZPoint& c : corners) d = std::fmax(d, dot(c, light));
  plane.d(d);
  // A box face that looks almost straight away from the light is taken as the ground. For a unit
  // light, -0.9 allows about 26 degrees, and no two faces can pass at once. The light (0, 1, 0)
  // gives -1 with the -y face.
  for (const ZPlane& f : faces)
    if (dot(ZPoint(f.a(), f.b(), f.c()), light) < -0.9f) {
      plane = f;
      break;
    }
}

void ZBaseView::SetShadowParams(const ZPlane& plane, const ZPoint& light, const ZPoint* color, const char* blurring) {
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_Set_Rendering_Options(Z_FORMAT_TEXT("simple shadow = (plane = ( %f, %f, %f, %f), light = (%f, %f, %f) )",
                                         plane.a(), plane.b(), plane.c(), plane.d(), light.x, light.y, light.z)
                               .text());
  // The same plane with its normal turned round: (0, -1, 0, 2) and (0, 1, 0, -2) both describe y =
  // 2.
  ZC_Set_Rendering_Options(Z_FORMAT_TEXT("simple reflection = plane = (%f, %f, %f, %f)", -plane.a(), -plane.b(),
                                         -plane.c(), -plane.d())
                               .text());
  // A null colour or blurring leaves that option as it stands.
  if (color)
    ZC_Set_Rendering_Options(
        Z_FORMAT_TEXT("simple shadow = (color = '( r = %f g = %f b = %f)')", color->x, color->y, color->z).text());
  if (blurring) ZC_Set_Rendering_Options(Z_FORMAT_TEXT("simple shadow = (blurring = %s)", blurring).text());
  ZC_Close_Segment();
}

// Puts the ground under the scene as the camera sees it: the plane goes through the box corner
// lowest on the screen, with the camera's up vector as its normal.
void ZBaseView::SetShadowParams(ZShadow* shadow) {
  if (!shadow) return;
  float up[3] = {0, 1, 0}, centre[3] = {0, 0, 0}, radius = 0;
  // A small box turned inside out, which stands if no extent is written for the scene.
  float lo[3] = {0.1f, 0.1f, 0.1f}, hi[3] = {-0.1f, -0.1f, -0.1f};
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_PShow_Net_Camera_Up_Vector(1, &m_SceneKey, up);
  ZC_Compute_Circumsphere(".", centre, &radius);
  ZC_Compute_Circumcuboid(".", lo, hi);
  const ZPoint min(lo[0], lo[1], lo[2]), max(hi[0], hi[1], hi[2]);
  ZPoint corners[8];
  ZUtility::GenerateCuboidPoints(&min, &max, corners);
  int lowest = 0;
  float lowestY = 0;
  for (int i = 0; i < 8; ++i) {
    const float in[3] = {corners[i].x, corners[i].y, corners[i].z};
    // Starts as the input, so a conversion that writes nothing leaves the corner where it was.
    float out[3] = {in[0], in[1], in[2]};
    ZC_Compute_Coordinates(".", "object", in, "viewpoint", out);
    if (i == 0 || out[1] < lowestY) {
      lowest = i;
      lowestY = out[1];
    }
  }
  const float in[3] = {corners[lowest].x, corners[lowest].y, corners[lowest].z};
  float viewpoint[3] = {in[0], in[1], in[2]}, world[3] = {in[0], in[1], in[2]};
  ZC_Compute_Coordinates(".", "object", in, "viewpoint", viewpoint);
  ZC_Compute_Coordinates(".", "viewpoint", viewpoint, "world", world);
  ZC_Close_Segment();
  const ZPoint upVector(up[0], up[1], up[2]);
  const ZPoint corner(world[0], world[1], world[2]);
  // The offset makes the plane pass through the corner: with up (0, 1, 0) and a corner at y = -3,
  // d is 3 and the plane is y + 3 = 0.
  shadow->SetShadowGroundPlane(ZPlane(upVector, -dot(upVector, corner)));
  // The light lies along the up vector, at the scene's radius from the world origin.
  shadow->SetShadowLightPos(upVector * radius);
}

void ZBaseView::buildShadowGeometry(const ZPlane& plane, const ZPoint& light) {
  const long modelKey = GetModelKey();
  if (m_SceneKey == -1 || modelKey == -1) return;
  ZC_Open_Segment_By_Key(m_SceneKey);
  // The key is kept after the segment is closed, as the shadow object addresses its target by key.
  // The two closes match the two opens.
  const long shadows = ZC_Open_Segment("shadows");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZHardShadow shadow(modelKey, shadows);
  // Plane and light must be in place before Create makes the geometry.
  shadow.SetShadowGroundPlane(plane);
  shadow.SetShadowLightPos(light);
  shadow.Create();
}

// Mode 1 turns the shadow off and empties its segment; 2 and 3 build the flattened model, and 2
// also switches the simple shadow option on.
void ZBaseView::SetShadowMode(ZShadowMode mode, bool store) {
  if (m_SceneKey == -1) return;
  ZPlane plane;
  ZPoint light;
  if (mode != 1) ComputeShadowParams(plane, light);
  if (mode == 1) {
    ZC_Open_Segment_By_Key(m_SceneKey);
    ZC_Set_Rendering_Options("simple shadow = off");
    // Asked first, so that turning the shadow off opens the segment only when the scene has one.
    if (ZC_QShow_Existence("shadows", "self") > 0) {
      ZC_Open_Segment("shadows");
      ZC_Flush_Contents(".", "geometry, segments, includes");
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  } else if (mode == 2 || mode == 3) {
    if (mode == 2) {
      ZC_Open_Segment_By_Key(m_SceneKey);
      ZC_Set_Rendering_Options("simple shadow = on");
      ZC_Close_Segment();
    }
    // The graphics system keeps the simple shadow's options but draws none, so the simple shadow
    // shows as the flattened model too.
    buildShadowGeometry(plane, light);
  }
  if (mode != 1) SetShadowParams(plane, light, nullptr, nullptr);
  // Without store the mode is applied but not remembered, and updateShadowPlane goes by the
  // remembered one.
  if (store) m_ShadowMode = mode;
}

void ZBaseView::SetShadowLightDirection(bool set, const ZPoint* direction) {
  // Asking for a direction without giving one counts as not set. The last direction stays stored
  // but is no longer used.
  m_bShadowLightDirectionSet = set && direction;
  if (m_bShadowLightDirectionSet) m_ShadowLightDirection = *direction;
  SetShadowMode(m_ShadowMode, true);
}

bool ZBaseView::GetShadowLightDirection(ZPoint* direction) {
  // Filled in even when no direction is in force; the return value tells whether it is.
  if (direction) *direction = m_ShadowLightDirection;
  return m_bShadowLightDirectionSet;
}

void ZBaseView::SetReflectionPlane(bool on, float opacity, bool fading, bool attenuation, float hither, float yon,
                                   bool blur, int blurLevel) {
  if (m_SceneKey == -1) return;
  if (!on) {
    ZC_Open_Segment_By_Key(m_SceneKey);
    ZC_Set_Rendering_Options("no simple reflection");
    ZC_Close_Segment();
    return;
  }
  ZPlane plane;
  ZPoint light;
  ComputeShadowParams(plane, light);
  // The text is put together in three pieces and the last one closes the bracket, for example
  // "simple reflection=(on, opacity=0.500000, fading= off, no attenuation, no blur)".
  std::string text = Z_FORMAT_TEXT("simple reflection=(on, opacity=%f, fading= %s, ", opacity, fading ? "on" : "off").text();
  text += attenuation ? Z_FORMAT_TEXT("attenuation = (hither=%f, yon=%f), ", hither, yon).text() : "no attenuation, ";
  text += blur ? Z_FORMAT_TEXT("blur=%d)", blurLevel).text() : "no blur)";
  // This writes the plane and light of the simple shadow as well as the reflection's plane.
  SetShadowParams(plane, light, nullptr, nullptr);
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_Set_Rendering_Options(text.c_str());
  ZC_Close_Segment();
}

void ZBaseView::updateShadowPlane() {
  if (m_SceneKey == -1) return;
  char value[4096] = "";
  ZC_PShow_One_Net_Rendering_Opti(1, &m_SceneKey, "simple reflection", value);
  // The part before the first comma, stripped of blanks and brackets, is the on/off state: "(on,
  // opacity=0.5)" leaves "on".
  std::string first(value, std::strcspn(value, ","));
  while (!first.empty() && (first.front() == ' ' || first.front() == '(')) first.erase(0, 1);
  while (!first.empty() && (first.back() == ' ' || first.back() == ')')) first.pop_back();
  const bool reflection = first == "on";
  if (!GeometryChanged()) return;
  // Needs both a remembered mode other than off and shadow options set on the scene itself.
  const bool shadow = m_ShadowMode != 1 && ZC_Show_Existence_By_Key(m_SceneKey, "rendering options=(simple shadow)") > 0;
  if (!reflection && !shadow) return;

  ZPlane plane(0, 1, 0, 0);
  ZPoint light(0, 0, 0);
  char planeText[4096] = "", lightText[4096] = "";
  ZC_Open_Segment_By_Key(m_SceneKey);
  ZC_Show_One_Rendering_Option("simple shadow=(plane)", planeText);
  ZC_Show_One_Rendering_Option("simple shadow=(light)", lightText);
  ZC_Close_Segment();
  // Without a stored plane and light there is nothing to adjust.
  if (!planeText[0] || !lightText[0]) return;
  float l[3];
  // Fewer than three numbers would leave part of l unset, so the shadow stays as it is and the
  // case is reported.
  if (readNumbers(lightText, l, 3) != 3) {
    ZDB::ReportError("internal error: unexpected case in ZBaseView::UpdateInternal", 1, 0, 0);
    return;
  }
  light = ZPoint(l[0], l[1], l[2]);
  // The light is kept as stored; the plane alone is worked out again from the model's present box.
  AdjustShadowPlane(plane, light);
  SetShadowParams(plane, light, nullptr, nullptr);
  // The shadow follows the geometry to its new ground plane.
  if (shadow) buildShadowGeometry(plane, light);
}
