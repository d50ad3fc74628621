// Vertex and colour morph interpolators.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZKeyframe.h"
#include "animation/detail/ZBhvInterpolatorSupport.h"
#include "animation/detail/ZBhvXML.h"
#include "core/ZBaseModel.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "foundation/ZUtilityXMLTag.h"
#include "utility/ZSegmentPathGuard.h"
#include "zelvar/zc.h"

using namespace zv_anim;

namespace {

// The morph index a keyframe text names: a decimal 0 <= k < the bound, else -1 (such a text names
// no array, so the shell is left alone).
int morphIndex(const char* text) {
  // The digit test comes before toInt, so a sign, a leading space or an empty text gives -1
  // without being parsed.
  if (!text || text[0] < '0' || text[0] > '9') return -1;
  const int k = toInt(text);
  return (k >= 0 && k < ZBhvInterpolatorVertexMorph::kMaxMorphIndex) ? k : -1;
}

}  // namespace

// Each slot owns its points, allocated with new[] in Store; slots added by resize but never filled
// hold null, which delete[] accepts.
ZBhvInterpolatorVertexMorph::~ZBhvInterpolatorVertexMorph() {
  for (Array& a : m_Morph) delete[] a.points;
}

ZBhvInterpolator* ZBhvInterpolatorVertexMorph::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

ZBhvInterpolator* ZBhvInterpolatorColorMorph::CreateInstance(ZBhvAnimation* animation) {
  return instanceOf(this, animation);
}

void ZBhvInterpolatorVertexMorph::Insert(const char* text, int i) { Insert(stringKey(text), i); }

void ZBhvInterpolatorVertexMorph::Replace(const char* text, int i) { Replace(stringKey(text), i); }

// Differs from Insert only in the flag given to stringKey. Sources holds the array of a discrete
// key instead of blending towards the next one.
void ZBhvInterpolatorVertexMorph::InsertDiscrete(const char* text, int i) { Insert(stringKey(text, true), i); }

// The pointer still belongs to this object, and a later Store for the same index frees it. An
// index outside the table gives null and a count of 0.
const float* ZBhvInterpolatorVertexMorph::GetMorphData(int k, int* count) const {
  const bool in = k >= 0 && k < static_cast<int>(m_Morph.size());
  if (count) *count = in ? m_Morph[k].count : 0;
  return in ? m_Morph[k].points : nullptr;
}

// Takes a private copy of n points, three floats each, so the caller may free its own. The index
// must not be negative, which callers check first. The old array is freed before the copy, so
// points must not lie inside it.
void ZBhvInterpolatorVertexMorph::Store(int k, const float* points, int n) {
  if (k >= static_cast<int>(m_Morph.size())) m_Morph.resize(k + 1);
  delete[] m_Morph[k].points;
  m_Morph[k].points = nullptr;
  // Cleared before the early return, so storing an empty array leaves a slot that ArrayOf treats
  // as absent.
  m_Morph[k].count = 0;
  if (!points || n <= 0) return;
  m_Morph[k].points = new float[3 * static_cast<size_t>(n)];
  std::memcpy(m_Morph[k].points, points, sizeof(float) * 3 * static_cast<size_t>(n));
  m_Morph[k].count = n;
  bool tame = true;
  // With both values within 1e38 their difference is at most 2e38, below the float limit of about
  // 3.4e38, so a blend with f from 0 to 1 stays finite. NaN and infinity fail the comparison too.
  for (size_t j = 0, m = 3 * static_cast<size_t>(n); j < m; ++j) tame &= std::fabs(points[j]) <= 1e38f;
  m_Morph[k].tame = tame;
}

// On success two segments are left open, the model and its morph segment, and the caller must
// close both. On -1 nothing has been opened.
long ZBhvInterpolatorVertexMorph::OpenMorphSegment(ZBaseModel* model) {
  // The name comes from documents: it must not lead the segment out of the model.
  if (!model || !liveKey(model->GetModelKey()) || !ZSegmentPathGuard::IsSafeRelativeName(("MorphData" + m_Name).c_str()))
    return -1;
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long key = ZC_Open_Segment(("MorphData" + m_Name).c_str());
  if (ExcludeBounding()) ZC_Set_Heuristics("exclude bounding");
  return key;
}

// A negative index appends after the last array. The array is stored in memory even when no
// segment can be opened, for instance without a model.
void ZBhvInterpolatorVertexMorph::AddMorphData(const float* points, int n, ZBaseModel* model, int index) {
  if (index < 0) index = GetMorphDataLength();
  if (index >= kMaxMorphIndex || n < 0 || (n > 0 && !points)) return;
  const long segment = OpenMorphSegment(model);
  if (segment != -1) {
    // The morph index doubles as the shell's key number, so whatever holds that number here must
    // go before the new shell is renumbered to it. A global key is deleted only if this segment
    // owns it; one owned elsewhere is left alone.
    char status[32] = "";
    ZC_Show_Key_Status(index, status);
    ZC_KEY owner = -1;
    if (std::strcmp(status, "global") == 0) ZC_Show_Owner_By_Key(index, &owner);
    if (std::strcmp(status, "local") == 0 || (std::strcmp(status, "global") == 0 && owner == segment))
      ZC_Delete_By_Key(index);
    const ZC_KEY shell = ZC_Insert_Shell(n, points, 0, nullptr);
    if (shell != -1) ZC_Renumber_Key(shell, index, "local");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  Store(index, points, n);
}

// Counterpart of AddMorphData: copies the shell numbered k from the model's morph segment into
// memory. An array already loaded is kept. If no shell is found the slot stays null, so a later
// call tries again.
void ZBhvInterpolatorVertexMorph::LoadMorphData(ZBaseModel* model, int k) {
  if (k < 0 || k >= kMaxMorphIndex) return;
  if (k >= static_cast<int>(m_Morph.size())) m_Morph.resize(k + 1);
  if (m_Morph[k].points) return;
  if (OpenMorphSegment(model) == -1) return;
  char type[64] = "";
  ZC_Show_Key_Type(k, type);
  if (std::strcmp(type, "shell") == 0) {
    int n = 0, faces = 0;
    ZC_Show_Shell_Size(k, &n, &faces);
    if (n > 0) {
      std::vector<float> points(3 * static_cast<size_t>(n));
      // At least one element, so that data() is a usable pointer even for a shell without faces.
      std::vector<int> list(faces > 0 ? faces : 1);
      ZC_Show_Shell(k, &n, points.data(), &faces, list.data());
      Store(k, points.data(), n);
    }
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Looks the shell up once and reuses its key while it is live. An unset target is resolved again
// and the remembered shell dropped, since it may belong to a former target. The search takes the
// first shell directly in the target segment.
bool ZBhvInterpolatorVertexMorph::FindShell() {
  if (m_TargetKey == -1) {
    SetTarget();
    m_ShellKey = -1;
  }
  if (m_ShellKey != -1 && liveKey(m_ShellKey)) return true;
  if (!liveKey(m_TargetKey)) return false;
  OpenByKey open(m_TargetKey);
  ZC_Begin_Contents_Search(".", "shells");
  char type[64];
  ZC_KEY key = -1;
  if (ZC_Find_Contents(type, &key)) m_ShellKey = key;
  ZC_End_Contents_Search();
  return m_ShellKey != -1;
}

// Goes from keyframe number to its text, from the text to a morph index, and from there to the
// stored array. Null if any step fails or the array holds no points.
const ZBhvInterpolatorVertexMorph::Array* ZBhvInterpolatorVertexMorph::ArrayOf(int keyframe) const {
  auto* k = dynamic_cast<ZKeyframeString*>(const_cast<ZBhvInterpolatorVertexMorph*>(this)->GetAt(keyframe));
  const int index = k ? morphIndex(k->GetTarget()) : -1;
  if (index < 0 || index >= static_cast<int>(m_Morph.size()) || !m_Morph[index].points) return nullptr;
  return &m_Morph[index];
}

// Picks the arrays for the span from key i to key i + 1. With three keys, i = 0 or 1 blends
// towards the next key, while i = 2 or -1 uses key 2 alone. A null "to" means hold "from"
// unblended.
bool ZBhvInterpolatorVertexMorph::Sources(int i, int n, const float*& from, const float*& to, bool* tame) {
  const int count = GetArrayLength();
  if (count == 0 || n <= 0) return false;
  auto* key = dynamic_cast<ZKeyframeString*>(GetAt(i >= 0 && i < count - 1 ? i : count - 1));
  const Array* a = ArrayOf(i >= 0 && i < count - 1 ? i : count - 1);
  // Every array must cover the shell: a shorter one leaves the shell as it is.
  if (!key || !a || a->count < n) return false;
  from = a->points;
  to = nullptr;
  if (tame) *tame = a->tame;
  if (i < 0 || i >= count - 1 || key->GetDiscrete()) return true;
  const Array* b = ArrayOf(i + 1);
  if (!b || b->count < n) return false;
  to = b->points;
  if (tame) *tame = a->tame && b->tame;
  return true;
}

namespace {

// The output must not overlap the inputs. With p = 2, q = 6 and f = 0.25 the result is 3; with q
// null, f is ignored and p is copied.
void blendRange(const float* __restrict p, const float* __restrict q, float f, size_t m, float* __restrict out) {
  if (!q) {
    std::memcpy(out, p, sizeof(float) * m);
    return;
  }
  for (size_t j = 0; j < m; ++j) out[j] = p[j] + f * (q[j] - p[j]);
}

}  // namespace

bool ZBhvInterpolatorVertexMorph::Blend(int i, float f, int n, float* out) {
  const float *p, *q;
  if (!Sources(i, n, p, q)) return false;
  blendRange(p, q, f, 3 * static_cast<size_t>(n), out);
  return true;
}

int ZBhvInterpolatorVertexMorph::ShellSize() {
  if (GetArrayLength() == 0 || !FindShell()) return 0;
  int n = 0, faces = 0;
  ZC_Show_Shell_Size(m_ShellKey, &n, &faces);
  return n > 0 ? n : 0;
}

// Leaves the blended points in m_Scratch and returns their number; on 0 the scratch contents must
// not be used.
int ZBhvInterpolatorVertexMorph::Prepare(int i, float f) {
  const int n = ShellSize();
  if (n == 0) return 0;
  m_Scratch.resize(3 * static_cast<size_t>(n));
  return Blend(i, f, n, m_Scratch.data()) ? n : 0;
}

void ZBhvInterpolatorVertexMorph::Interpolate(int i, float f) {
  const int n = ShellSize();
  const float *p, *q;
  bool tame = false;
  if (n == 0 || !Sources(i, n, p, q, &tame)) return;
  // Written as a negated range test so that a NaN f also takes this branch.
  if (!tame || !(f >= 0 && f <= 1)) {
    // The edit refuses non-finite points as a whole; one edit keeps the shell untouched then.
    if (Prepare(i, f)) ZC_Edit_Shell_Points(m_ShellKey, 0, n, n, m_Scratch.data());
    return;
  }
  // Blended and written a slice at a time, so the blend stays in cache on its way into the shell
  // instead of going out to memory and back.
  constexpr int kSlice = 8192;
  m_Scratch.resize(3 * static_cast<size_t>(n < kSlice ? n : kSlice));
  // A shell of 20000 points is written as slices of 8192, 8192 and 3616.
  for (int at = 0; at < n; at += kSlice) {
    const int k = n - at < kSlice ? n - at : kSlice;
    const size_t first = 3 * static_cast<size_t>(at);
    blendRange(p + first, q ? q + first : nullptr, f, 3 * static_cast<size_t>(k), m_Scratch.data());
    ZC_Edit_Shell_Points(m_ShellKey, at, k, k, m_Scratch.data());
  }
}

void ZBhvInterpolatorColorMorph::Interpolate(int i, float f) {
  const int n = Prepare(i, f);
  if (n == 0) return;
  // Packing in place works because point j is read from 3 * j, never behind the slot j being
  // written, so no x is overwritten before it is read.
  if (m_bUseFIndex) {
    // One colour-map index per vertex, from each point's x.
    for (int j = 0; j < n; ++j) m_Scratch[j] = m_Scratch[3 * static_cast<size_t>(j)];
    ZC_MSet_Vertex_Colors_By_FIndex(m_ShellKey, "face", 0, n, m_Scratch.data());
  } else {
    ZC_MSet_Vertex_Colors_By_Value(m_ShellKey, "face", 0, "rgb", n, m_Scratch.data());
  }
}

void ZBhvInterpolatorVertexMorph::Serialize(ZUtilityXMLGenerator* generator) { SerializeElement(generator); }

void ZBhvInterpolatorColorMorph::Serialize(ZUtilityXMLGenerator* generator) {
  SerializeElement(generator, [](ZBhvInterpolator* self, ZUtilityXMLTag* tag) {
    tag->AddPropertyInt("UseFIndex", static_cast<ZBhvInterpolatorColorMorph*>(self)->GetUseFIndex() ? 1 : 0);
  });
}

namespace {

// Reads one keyframe item: "3" in quotes is a blended key, and d"3" a discrete one. A missing
// closing quote leaves the text empty.
template <class T>
void readMorphItem(T* in, const char* item, int, XMLContext* context) {
  std::string text(item ? item : "");
  bool discrete = false;
  if (!text.empty() && text[0] == '"') {
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  } else {
    discrete = text.find('d') != std::string::npos;
    const size_t open = text.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    text = close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
  }
  std::string path, type;
  ZBhvCameraType camera;
  ZBhvTargetObject::ResolveTarget(text.c_str(), path, type, context->model, camera);
  const int k = morphIndex(path.c_str());
  if (k < 0) return;  // names no morph array: no keyframe, no index
  // The array is fetched before its keyframe is added, because Sources refuses a keyframe whose
  // array has no points. Inserting at the current length keeps the keyframes in document order.
  in->LoadMorphData(context->model, k);
  const int n = in->GetArrayLength();
  if (discrete)
    in->InsertDiscrete(path.c_str(), n);
  else
    in->Insert(path.c_str(), n);
}

// Reads back the 1 or 0 that Serialize writes.
void readColorMorphProperties(ZBhvInterpolatorColorMorph* in, ZUtilityXMLTag* tag, XMLContext*) {
  in->SetUseFIndex(toInt(property(tag, "UseFIndex").c_str()) > 0);
}

}  // namespace

void* ZBhvInterpolatorVertexMorph::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorVertexMorph>(tag, open, user, &readMorphItem<ZBhvInterpolatorVertexMorph>);
}

void* ZBhvInterpolatorColorMorph::XMLCallback(ZUtilityXMLTag* tag, bool open, void* user) {
  return readElement<ZBhvInterpolatorColorMorph>(tag, open, user, &readMorphItem<ZBhvInterpolatorColorMorph>,
                                                 &readColorMorphProperties);
}
