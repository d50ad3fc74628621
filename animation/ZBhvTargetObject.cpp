/*
 * Turns target strings of the form type:path into something that can be acted on: a segment key, a
 * camera property of the scene, or the plain name of an animation, sensor or object. The
 * constructor resolves its string once and looks up or creates the segment, and comparisons put
 * the other string through the same resolver so that both sides are in one form. Building a string
 * goes the other way, shortening full segment paths to MODEL or SCENE so that they do not depend
 * on one model or window.
 */
#include "animation/ZBhvTargetObject.h"

#include <cstdio>
#include <cstring>

#include "animation/ZBhvBehaviorManager.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

// The position in this list is cast to ZBhvCameraType, so the order must match that enumeration.
const char* const kCameraWords[] = {"CAMERA", "TARGET", "POSITION", "TARGETFREE", "POSITIONFREE", "POSITIONTARGET"};
const char kModelPrefix[] = "/include library/model";

// Used to skip leading characters; blanks and control characters fall outside the range.
bool printable(char c) { return c >= '!' && c <= 'z'; }

std::string cut(const char* text, size_t limit) {
  std::string s(text ? text : "");
  if (s.size() > limit) s.resize(limit);
  return s;
}

std::string segmentPath(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

}  // namespace

ZBhvTargetObject::ZBhvTargetObject(ZBhvBehaviorManager* manager, const char* name, const char* target,
                                   const ZPoint* pivot)
    : m_name(cut(name, kMaxName)), m_path(cut(target, kMaxPath)), m_key(-1), m_pManager(manager),
      m_cameraType(NoCamera), m_bCollision(false), m_bHasMoved(false), m_bSerializeFromKey(true) {
  if (pivot) m_pivot = *pivot;
  // Resolving comes first because the type, path and camera kind it fills in decide how the key is
  // found.
  ResolveTarget(m_path.c_str(), m_resolvedPath, m_type, manager ? manager->GetModel() : nullptr, m_cameraType);
  if (m_type == "SPATH" && m_cameraType == NoCamera && !m_resolvedPath.empty()) {
    // Target strings come from documents: a segment is made only below the model or the scene; any
    // other path may name an existing segment, else none.
    ZBaseModel* model = manager ? manager->GetModel() : nullptr;
    // A missing model or scene leaves -1 in its place.
    const long roots[2] = {model ? model->GetModelKey() : -1L, manager ? manager->GetActiveSceneKey() : -1L};
    if (ZSegmentPathGuard::IsBelowAny(m_resolvedPath.c_str(), roots, 2, false))
      m_key = ZC_Create_Segment(m_resolvedPath.c_str());
    else if (ZC_QShow_Existence(m_resolvedPath.c_str(), "self"))
      m_key = ZC_Create_Segment(m_resolvedPath.c_str());
  } else if (m_type == "TID") {
    // An index of the last stream the active view's model read or wrote; -1 when the index is unknown.
    ZBaseView* view = manager ? manager->GetActiveView() : nullptr;
    ZBaseModel* model = view ? view->GetModel() : nullptr;
    ZStreamFileToolkit* toolkit = model ? model->GetStreamFileTK() : nullptr;
    long key = -1;
    // A failed lookup may have written to key, so it is set back to -1.
    if (toolkit && toolkit->IndexToKey(zv_anim::toInt(m_resolvedPath.c_str()), key) != TK_Normal) key = -1;
    m_key = key;
  }
}

// A camera target has no segment of its own and uses the active scene. The scene is looked up on
// first use, and again on later calls for as long as the key is -1; once found, the key is kept.
long ZBhvTargetObject::GetTargetKey() {
  if (m_key == -1 && m_cameraType != NoCamera && m_pManager) m_key = m_pManager->GetActiveSceneKey();
  return m_key;
}

// Splits at the first colon, expands a leading MODEL or SCENE, and takes a camera word off the
// end. "SPATH:MODEL/arm/CAMERA" gives type SPATH, the model's path plus "/arm", and the first
// camera kind. A null target leaves everything empty.
void ZBhvTargetObject::ResolveTarget(const char* target, std::string& resolved, std::string& type,
                                     ZBaseModel* model, ZBhvCameraType& cameraType) {
  cameraType = NoCamera;
  resolved.clear();
  type.clear();
  if (!target) return;
  std::string text(target);
  // The string may come quoted.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  size_t start = 0;
  while (start < text.size() && !printable(text[start])) ++start;
  const size_t colon = text.find(':', start);
  std::string path;
  if (colon == std::string::npos) {
    // Without a colon the whole text serves as both type and path.
    type = text.substr(start);
    path = type;
  } else {
    type = text.substr(start, colon - start);
    size_t p = colon + 1;
    while (p < text.size() && !printable(text[p])) ++p;
    path = text.substr(p);
  }
  if (type.size() > kMaxName) type.resize(kMaxName);
  // These types carry names or indexes, not segment paths. Returning here keeps an animation
  // called "MODEL1" from being expanded.
  if (type == "TOB" || type == "TID" || type == "ANIM" || type == "SSR") {
    resolved = path;
    return;
  }
  if (path.compare(0, 5, "MODEL") == 0) {
    std::string prefix = model ? segmentPath(model->GetModelKey()) : "/include library/model_0";
    path = prefix + path.substr(5);
  } else if (path.compare(0, 5, "SCENE") == 0) {
    long scene = -1;
    if (model) scene = model->GetBhvBehaviorManager()->GetActiveSceneKey();
    std::string prefix = scene != -1 ? segmentPath(scene) : "driver/opengl/window0+0/scene";
    path = prefix + path.substr(5);
  }
  const size_t slash = path.rfind('/');
  // Only a whole last component counts as a camera word, so "/CAMERA2" remains part of the path.
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int i = 0; i < 6; ++i) {
    if (last == kCameraWords[i]) {
      cameraType = static_cast<ZBhvCameraType>(i);
      path = slash == std::string::npos ? std::string() : path.substr(0, slash);
      break;
    }
  }
  resolved = path.size() > kMaxPath ? path.substr(0, kMaxPath) : path;
}

std::string ZBhvTargetObject::CollapseTarget(const char* text) {
  const std::string path(text ? text : "");
  const size_t n = sizeof kModelPrefix - 1;
  if (path.compare(0, n, kModelPrefix) == 0) {
    // Searching from the end of the prefix skips the rest of the model's name: "/include
    // library/model_3/arm" becomes "MODEL/arm".
    const size_t slash = path.find('/', n);
    return slash == std::string::npos ? "MODEL" : "MODEL" + path.substr(slash);
  }
  if (path.compare(0, 7, "/driver") == 0) {
    // "/driver", the driver segment, the window segment, then "/scene".
    size_t end = 0;
    // In "/driver/opengl/window0+0/scene/a" the three searches stop at 7, 14 and 24. Adding 6 for
    // "/scene" gives 30, so the result is "SCENE/a".
    for (int component = 0; component < 3 && end != std::string::npos; ++component) end = path.find('/', end + 1);
    if (end == std::string::npos) end = path.size();
    const size_t rest = end + 6;
    return rest >= path.size() ? "SCENE" : "SCENE" + path.substr(rest);
  }
  return path;
}

std::string ZBhvTargetObject::CreateTargetString(const char* type, const char* path, bool addQuotes) {
  std::string t(type ? type : "");
  // Only segment paths are shortened; names of other types go in unchanged.
  std::string result = t + ":" + (t == "SPATH" ? CollapseTarget(path) : std::string(path ? path : ""));
  return addQuotes ? "\"" + result + "\"" : result;
}

// Matches on equal path and camera kind, or on this object's name for TOB and TID. Two targets of
// the same camera kind also match whatever their paths, since a camera target takes its key from
// the active scene.
bool ZBhvTargetObject::IsEqual(const char* target) const {
  std::string resolved, type;
  ZBhvCameraType camera;
  ResolveTarget(target, resolved, type, m_pManager ? m_pManager->GetModel() : nullptr, camera);
  if (resolved == m_resolvedPath && camera == m_cameraType) return true;
  if ((type == "TOB" || type == "TID") && resolved == m_name) return true;
  return camera == m_cameraType && camera != NoCamera;
}

void ZBhvTargetObject::Serialize(ZUtilityXMLGenerator* generator) {
  if (m_type != "SPATH") return;
  ZBaseModel* model = m_pManager ? m_pManager->GetModel() : nullptr;
  // Rebuilds the path from the key, so a segment that has been moved or renamed is written where
  // it is now. A segment outside the model keeps its stored path.
  if (m_bSerializeFromKey && m_cameraType == NoCamera && m_key != -1 && model &&
      ZC_Show_Existence_By_Key(m_key, "self")) {
    const std::string full = segmentPath(m_key);
    const std::string modelPath = segmentPath(model->GetModelKey());
    if (full.compare(0, modelPath.size(), modelPath) == 0) m_path = "SPATH:MODEL" + full.substr(modelPath.size());
  }
  ZUtilityXMLTag tag;
  tag.SetTagname("TargetObject");
  if (!m_name.empty()) tag.AddProperty("Name", m_name.c_str(), true);
  tag.AddProperty("Path", m_path.c_str(), true);
  char pivot[128];
  {
    // %f follows the locale's decimal separator, and a comma there would change the text of the
    // pivot.
    zv_detail::ZLocaleSwitch locale;
    snprintf(pivot, sizeof pivot, "[%f %f %f]", static_cast<double>(m_pivot.x), static_cast<double>(m_pivot.y),
             static_cast<double>(m_pivot.z));
  }
  tag.AddProperty("Pivot", pivot, true);
  tag.AddPropertyInt("Collision", m_bCollision ? 1 : 0);
  generator->AddTag(&tag);
}

void* ZBhvTargetObject::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  auto* context = static_cast<zv_anim::XMLContext*>(user);
  if (!open || !context || !context->manager) return nullptr;
  const std::string name = zv_anim::property(tag, "Name", kMaxName);
  const std::string path = zv_anim::property(tag, "Path", kMaxPath);
  // The manager creates the object, and the pivot and collision flag are then set on it. Without a
  // Pivot property the default point is used.
  ZBhvTargetObject* target = context->manager->CreateTargetObjectByPath(name.c_str(), path.c_str());
  ZPoint pivot;
  const std::string pivotText = zv_anim::property(tag, "Pivot");
  if (!pivotText.empty()) ZUtilityXMLParser::GetFloatPoint(pivotText.c_str(), pivot);
  target->SetPivot(pivot);
  int collision = 0;
  tag->GetProperty("Collision", collision);
  target->SetCollision(collision != 0);
  return nullptr;
}
