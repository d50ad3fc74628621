/*
 * Drags the selected segments with the mouse and, after each step, collects whatever the moved
 * geometry meets in a second selection set with its own highlight. A press empties that set, makes
 * the dragged segments unselectable so that they cannot hit themselves, and opens a shell
 * selection bracket; the release undoes these. In between, ClashDetect moves each segment and runs
 * the test of the current mode. Each test leaves its hits as the library's current selection,
 * which ProcessSelectionResults must read before another selection replaces it.
 */
#include "operators/ZOpObjectClash.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionItem.h"
#include "core/ZSelectionSet.h"
#include "core/ZUndoManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vlist.h"
#include "operators/detail/ZKeyList.h"
#include "operators/detail/ZObjectDragEffects.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

// The first three values also index the texts in SetSelectMode as mode - 1, so their order
// matters. The fourth has no text there.
constexpr int kWorldVolume = 1, kScreenVolume = 2, kShell = 3, kEnclosure = 4;

// The last byte is forced to zero so that building the string stops inside the buffer.
std::string typeOf(long key) {
  char type[256] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  return type;
}

bool isLive(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  return std::strcmp(status, "invalid") != 0;
}

// The result stays -1 if the call writes no owner.
long ownerOf(long key) {
  long owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

// A shell's points and face list.
struct ShellData {
  // Three floats per point, in the shell's own coordinates when read; hitShellInWorld later
  // overwrites them with world positions.
  std::vector<float> points;
  std::vector<int> faces;
  int pointCount = 0;
  // Refuses -1, dead keys, other types and empty shells. The sizes are asked for first because the
  // second call fills arrays that must already be large enough. The fields are meant for use only
  // after a true result: an empty shell can leave pointCount changed.
  bool read(long shell) {
    if (shell == -1 || !isLive(shell) || typeOf(shell) != "shell") return false;
    int flen = 0;
    ZC_Show_Shell_Size(shell, &pointCount, &flen);
    if (pointCount <= 0 || flen <= 0) return false;
    points.resize(3 * static_cast<size_t>(pointCount));
    faces.resize(static_cast<size_t>(flen));
    ZC_Show_Shell(shell, &pointCount, points.data(), &flen, faces.data());
    return true;
  }
  int faceListLength() const { return static_cast<int>(faces.size()); }
};

// Runs a selection from the view segment into its scene's overwrite segment with the extra
// heuristics there and the view at entity level; what the segment had before comes back.
template <class Compute>
int selectInScene(ZBaseView* view, const char* heuristics, Compute compute) {
  // Stays open for the whole function, so "scene/overwrite" and the relative names used by the
  // compute callbacks resolve from the view segment.
  zv_detail::ZOpenKey open(view->GetViewKey());
  char saved[4096] = "";
  ZC_Open_Segment("scene/overwrite");
  // Remembers whether there was a setting at all, since an empty text in the buffer could not tell
  // "unset" from "set".
  const bool had = ZC_Show_Existence("heuristics") > 0;
  if (had) ZC_Show_Heuristics(saved);
  ZC_Set_Heuristics(heuristics);
  ZC_Close_Segment();
  int hits;
  {
    // The inner block ends the entity level before the heuristics are put back, so it covers just
    // the query.
    zutility::EntityLevel level(view);
    hits = compute();
  }
  ZC_Open_Segment("scene/overwrite");
  // With no earlier setting the heuristics are removed altogether, so none of the temporary ones
  // stay behind in the scene.
  if (had)
    ZC_Set_Heuristics(saved);
  else
    ZC_UnSet_Heuristics();
  ZC_Close_Segment();
  return hits;
}

}  // namespace

ZOpObjectClash::ZOpObjectClash(ZBaseView* view, int repeat, int capture)
    : ZOpObjectTranslate(view, repeat, capture),
      m_bSavedSpritingMode(view && view->GetSpritingMode()),
      m_pClashSelection(nullptr),
      m_SelectMode(kShell),
      m_bIntersection(0),
      m_TempKey(-1),
      m_bShellBracket(false),
      m_bGrabbing(false),
      m_bRestoring(false) {
  // Runs after the initialisers on purpose: the view's spriting mode has to be saved before init
  // switches it off.
  init();
}

// The spriting mode is taken from the other operator, not from the view, where that operator's
// init may already have switched it off. The clash set, temporary segment and bracket are not
// shared: each operator releases its own.
ZOpObjectClash::ZOpObjectClash(const ZOpObjectClash& other)
    : ZOpObjectTranslate(other),
      m_bSavedSpritingMode(other.m_bSavedSpritingMode),
      m_pClashSelection(nullptr),
      m_SelectMode(other.m_SelectMode),
      m_bIntersection(other.m_bIntersection),
      m_TempKey(-1),
      m_bShellBracket(false),
      m_bGrabbing(false),
      m_bRestoring(false) {
  init();
}

void ZOpObjectClash::init() {
  // Sized once to the limits that intersectWith passes to the library, so the buffers do not grow
  // during a drag.
  m_PolylineLengths.assign(kMaxPolylines, 0);
  m_PolylinePoints.assign(kMaxPolylineFloats, 0.0f);
  // Without a view there is no clash set, and the methods that use the set test it for null.
  if (!m_pView) return;
  m_pClashSelection = new ZSelectionSet(m_pView, true);
  m_pClashSelection->Init();
  if (m_pView->GetSpritingMode()) {
    m_pView->SetSpritingMode(false);
    // Called by its base class name so that this class's override, with its restore and renewed
    // grab, is not run.
    ZOpObjectTranslate::UpdateKeyList(nullptr);  // the listed segments stop spriting too
  }
}

ZOpObjectClash::~ZOpObjectClash() {
  // Ends the clash part while the clash set and the view pointer are still there; endClashing uses
  // both.
  if (m_bOpStarted || m_bShellBracket) endClashing();
  if (m_pView && m_bSavedSpritingMode) m_pView->SetSpritingMode(true);
  delete m_pClashSelection;
  m_pClashSelection = nullptr;
  // The key type is checked as well as -1, because the segment may have gone before the operator
  // does.
  if (m_TempKey != -1 && ZUtility::IsSegmentKey(m_TempKey)) ZC_Delete_By_Key(m_TempKey);
}

// Builds from the view alone, so the clone starts in shell mode with intersection lines off,
// unlike the copy constructor, which keeps both settings.
ZBaseOperator* ZOpObjectClash::Clone() { return new ZOpObjectClash(m_pView, 0, 1); }

// The mode is written straight to the field, which is how 'e' can choose enclosure although
// SetSelectMode refuses it. A change takes effect at the next ClashDetect.
int ZOpObjectClash::OnKeyDown(ZEventInfo& e) {
  switch (e.GetChar()) {
    case 'w': m_SelectMode = kWorldVolume; return 0;
    case 'd': m_SelectMode = kScreenVolume; return 0;
    case 's': m_SelectMode = kShell; return 0;
    case 'e': m_SelectMode = kEnclosure; return 0;
    case 'p': m_bIntersection = !m_bIntersection; return 0;
    default: return ZBaseOperator::OnKeyDown(e);
  }
}

void ZOpObjectClash::UpdateKeyList(void* data) {
  // The operator's own changes of either set are no reason to rebuild.
  if (m_bGrabbing || (m_pClashSelection && data == m_pClashSelection)) return;
  // The restore walks the key list as it stood during the grab, so it has to come before the list
  // is rebuilt.
  RestoreSelectionSet();
  Cleanup();
  Init();
  // Idle, every segment stays selectable.
  if (m_bOpStarted && !m_bRestoring) GrabSelectionSet();
}

void ZOpObjectClash::SetSelectMode(int mode) {
  static const char* const kTexts[] = {"select mode = world", "select mode = screen", "select mode = shell"};
  // Keeps mode - 1 within the three texts: shell, 3, reads index 2. Enclosure and unknown values
  // change neither the text nor the mode.
  if (mode < kWorldVolume || mode > kShell) return;
  if (m_TempKey != -1 && ZUtility::IsSegmentKey(m_TempKey)) {
    zv_detail::ZOpenKey temp(m_TempKey);
    ZC_Open_Segment("select mode");
    // Removes the previous text first, or the lines would be drawn over one another.
    ZC_Flush_Contents(".", "text");
    ZC_Insert_Text(0, -0.9f, 0, kTexts[mode - 1]);
    ZC_Close_Segment();
  }
  m_SelectMode = mode;
}

void ZOpObjectClash::GrabSelectionSet() {
  if (!m_pView || !m_pClashSelection) return;
  // Starts from an empty clash set, then copies the highlight mode and colours of the view's
  // selection so that clashes look like ordinary selected items.
  m_pClashSelection->DeSelectAll();
  ZSelectionSet* set = m_pView->GetSelection();
  if (!set) return;
  m_pClashSelection->SetHighlightMode(set->GetHighlightMode());
  ZPixelRGBA colour;
  set->GetSelectionFaceColor(colour);
  m_pClashSelection->SetSelectionFaceColor(colour);
  set->GetSelectionEdgeColor(colour);
  m_pClashSelection->SetSelectionEdgeColor(colour);
  set->GetSelectionMarkerColor(colour);
  m_pClashSelection->SetSelectionMarkerColor(colour);

  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    m_TempKey = ZC_Open_Segment("ZOpObjectClash_temp");
    ZC_Set_Window(-1, 1, -1, 1);
    // The camera spans -1 to 1 both ways, which puts the mode text at y = -0.9 close to the lower
    // edge.
    ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
    ZC_Set_Window_Pattern("clear");
    ZC_Set_Visibility("everything = off");
    ZC_Close_Segment();
  }
  // Needs m_TempKey from the block above; the text is written into that segment.
  SetSelectMode(m_SelectMode);

  // Deselecting raises signal 4 for every item: the items are read first and the key list is
  // rebuilt once afterwards, not from inside the walk.
  struct Held {
    long key;
    std::vector<long> includes;
  };
  std::vector<Held> held;
  for (int i = 0; i < set->GetSize(); ++i) {
    ZSelectionItem* item = set->GetSelectionItemAt(i);
    if (!item) continue;
    // The include keys are copied out, so the later DeSelect does not depend on an item that it
    // removes. An item without includes is passed on as a count of 0 and a null pointer.
    Held h{item->GetKey(), std::vector<long>(static_cast<size_t>(item->GetIncludeCount()))};
    if (!h.includes.empty()) item->GetIncludeKeys(h.includes.data());
    held.push_back(std::move(h));
  }
  bool dropped = false;
  // While this is set, UpdateKeyList returns at once for the signals raised by the DeSelect calls
  // below.
  m_bGrabbing = true;
  for (const Held& h : held) {
    if (ZUtility::IsSegmentKey(h.key)) {
      zv_detail::ZOpenKey segment(h.key);
      // Keeps the dragged segment out of its own query; otherwise it would be reported as clashing
      // with itself.
      ZC_Set_Selectability("everything = off");
    } else {
      // Single geometry is dropped from the selection, since ClashDetect moves and tests segments
      // only.
      set->DeSelect(h.key, static_cast<int>(h.includes.size()), h.includes.empty() ? nullptr : h.includes.data(), true);
      dropped = true;
    }
  }
  m_bGrabbing = false;
  if (dropped) {
    Cleanup();
    Init();
  }
}

// Walks the key list instead of the selection, because the selection may already have changed when
// a signal leads here. The existence test limits the unset to segments that carry a selectability
// setting of their own.
void ZOpObjectClash::RestoreSelectionSet() {
  for (int i = 0; i < m_pKeyList->Count(); ++i) {
    const long key = m_pKeyList->At(i);
    if (!ZUtility::IsSegmentKey(key)) continue;
    zv_detail::ZOpenKey segment(key);
    if (ZC_Show_Existence("selectability") > 0) ZC_UnSet_Selectability();
  }
  if (m_pClashSelection) m_pClashSelection->DeSelectAll();
}

int ZOpObjectClash::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDown(e);
  ZOpObjectTranslate::OnLButtonDown(e);
  // Follows the base class press so that it works on the selection as that call leaves it.
  GrabSelectionSet();
  // A second press without a release must not open a second bracket, because endClashing closes
  // just one.
  if (!m_bShellBracket) {
    ZC_Begin_Shell_Selection();
    m_bShellBracket = true;
  }
  // Tested at once, before any motion; no undo step for a press.
  ClashDetect(e, false);
  m_pView->ForceUpdate();
  return 0;
}

int ZOpObjectClash::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  ClashDetect(e);
  m_pView->Update();
  return 0;
}

// Can be called more than once: the flag stops a second bracket end, and flushing or restoring
// again finds nothing left to undo. The release, the double click and the destructor rely on this.
void ZOpObjectClash::endClashing() {
  // Only the bracket this operator opened is closed: a stray release leaves others' brackets be.
  if (m_bShellBracket) {
    ZC_End_Shell_Selection();
    m_bShellBracket = false;
  }
  if (m_pView && m_pView->GetIntersectPolylinesKey() != -1) {
    zv_detail::ZOpenKey polylines(m_pView->GetIntersectPolylinesKey());
    ZC_Flush_Contents(".", "geometry");
  }
  RestoreSelectionSet();
}

int ZOpObjectClash::OnLButtonDblClk(ZEventInfo& e) {
  // The restore ends a running drag with the translate operator's release, which knows nothing of
  // the clash part: that ends first.
  if (m_bOpStarted) endClashing();
  // Set only around the base class call, so signals raised by the restore rebuild the key list
  // without grabbing the segments again.
  m_bRestoring = true;
  const int result = ZOpObjectTranslate::OnLButtonDblClk(e);
  m_bRestoring = false;
  return result;
}

int ZOpObjectClash::OnLButtonUp(ZEventInfo& e) {
  // Comes before the base class release, while the key list still names the segments whose
  // selectability was switched off.
  endClashing();
  ZOpObjectTranslate::OnLButtonUp(e);
  m_bOpStarted = false;
  return 3;
}

// Moves and tests one segment at a time. A selected segment still waiting for its step was made
// unselectable by the grab, so it is not reported at its old place.
void ZOpObjectClash::ClashDetect(ZEventInfo& e, bool dragStep) {
  if (!m_pView || !m_pClashSelection) return;
  if (m_pView->GetCuttingPlaneGeomKey() != -1) {
    zv_detail::ZOpenKey geometry(m_pView->GetCuttingPlaneGeomKey());
    ZC_Flush_Contents(".", "geometry");
  }
  // intersectWith only adds lines, so those of the last step are removed first or they would pile
  // up along the drag.
  if (m_bIntersection && m_pView->GetIntersectPolylinesKey() != -1) {
    zv_detail::ZOpenKey polylines(m_pView->GetIntersectPolylinesKey());
    ZC_Flush_Contents(".", "geometry");
  }
  // Emptied at each step, so the highlight shows what is met now and not everything met since the
  // press.
  m_pClashSelection->DeSelectAll();
  m_ptNew = e.GetMouseWindowPos();
  ZSelectionSet* set = m_pView->GetSelection();
  std::vector<long> keys, path;
  std::vector<float> before;
  for (int i = 0; set && i < set->GetSize(); ++i) {
    ZSelectionItem* item = set->GetSelectionItemAt(i);
    if (!item || !ZUtility::IsSegmentKey(item->GetKey())) continue;
    const long segment = MovedSegment(item->GetKey());
    // Two selected items can lead to the same moved segment. Without this check the step would be
    // applied twice and the segment would run ahead of the mouse.
    if (segment == -1 || std::find(keys.begin(), keys.end(), segment) != keys.end()) continue;
    zoperators::PathFromMovedSegment(m_pView, item, segment, path);
    // Identity stands for "no matrix", so before receives 16 floats for each key and stays
    // parallel to keys.
    float step[16], old[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GetMatrix(e, static_cast<int>(path.size()), path.data(), step);
    {
      zv_detail::ZOpenKey open(segment);
      ZC_Set_Rendering_Options("simple shadow=auto");
      if (m_pView->GetSpritingMode()) zoperators::SetDragSpriting();
      const bool had = ZC_Show_Existence("modelling matrix") > 0;
      if (had) {
        ZC_Show_Modelling_Matrix(old);
        ZC_UnSet_Modelling_Matrix();
      }
      // The step goes in first and the earlier matrix is appended after it, so the step acts in
      // the segment's own coordinates before its old placement does.
      ZC_Set_Modelling_Matrix(step);
      if (had) ZC_Append_Modelling_Matrix(old);
    }
    keys.push_back(segment);
    before.insert(before.end(), old, old + 16);
    // Runs after the matrix change, because the tests read the segment's net matrix and must see
    // the new position.
    switch (m_SelectMode) {
      case kWorldVolume: SelectByWorldVolume(item); break;
      case kScreenVolume: SelectByScreenVolume(item); break;
      case kShell: SelectByShell(item); break;
      case kEnclosure: SelectByEnclosure(item); break;
      default: break;
    }
  }
  // Moved on after the loop, not inside it, so the previous position stays put while the steps of
  // all items are worked out.
  m_ptPrevWindow = m_ptNew;
  UpdateMousePos(e);
  // One drag makes one undo item, recorded at the first move with the matrices from before it;
  // later steps find the flag set.
  if (dragStep && !m_bUndoRecorded && !keys.empty()) {
    m_bUndoRecorded = true;
    m_pView->GetUndoManager()->AddUndoItem(
        new ZUndoItemMatrix(m_pView, static_cast<int>(keys.size()), keys.data(), before.data()));
  }
  m_pView->SetGeometryChanged();
}

// ---- volume tests ----

void ZOpObjectClash::GetWorldVolume(long key, ZPoint& min, ZPoint& max) { volumeIn(key, "world", min, max); }

void ZOpObjectClash::GetScreenVolume(long key, ZPoint& min, ZPoint& max) { volumeIn(key, "local window", min, max); }

// The segment's box corners through its net matrix (in the scene's scratch segment) into a space;
// window positions are kept inside the window.
void ZOpObjectClash::volumeIn(long key, const char* space, ZPoint& min, ZPoint& max) {
  // The result is a box along the axes of the target space, so a turned segment gets a larger one.
  // A square from 0 to 1 turned by 45 degrees about z reaches from about -0.71 to 0.71 in x, a
  // width of 1.41.
  ZPoint lo, hi, corners[8];
  float net[16];
  {
    zv_detail::ZOpenKey open(key);
    // Passing the address of x lets the call fill a whole point, which relies on x, y and z lying
    // next to each other in ZPoint.
    ZC_Compute_Circumcuboid(".", &lo.x, &hi.x);
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
  }
  ZUtility::GenerateCuboidPoints(&lo, &hi, corners);
  // Starts inside out, so the first corner replaces both limits.
  min = ZPoint(FLT_MAX, FLT_MAX, FLT_MAX);
  max = ZPoint(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  const bool window = std::strcmp(space, "local window") == 0;
  zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
  ZC_Open_Segment("dummy");
  // Gives the scratch segment the same net placement, so "object" there means the coordinates of
  // the measured segment.
  ZC_Set_Modelling_Matrix(net);
  for (const ZPoint& c : corners) {
    ZPoint w;
    ZC_Compute_Coordinates(".", "object", &c.x, space, &w.x);
    if (window) ZUtility::ClampPointToWindow(&w);
    min = ZPoint(std::min(min.x, w.x), std::min(min.y, w.y), std::min(min.z, w.z));
    max = ZPoint(std::max(max.x, w.x), std::max(max.y, w.y), std::max(max.z, w.z));
  }
  ZC_Close_Segment();
}

// The return value is 0 with or without hits; what was found goes into the clash set.
int ZOpObjectClash::volumeTest(ZSelectionItem* item, bool screen) {
  const long key = MovedSegment(item->GetKey());
  if (!ZUtility::IsSegmentKey(key)) return 0;
  ZPoint lo, hi;
  if (screen)
    GetScreenVolume(key, lo, hi);
  else
    GetWorldVolume(key, lo, hi);
  // The limit on related hits is lifted so that the walk in ProcessSelectionResults is not cut
  // short.
  const int hits = selectInScene(m_pView, "no related selection limit", [&] {
    return ZC_Compute_Selection_By_Volume(screen ? "." : "", "./scene/overwrite", "v", lo.x, hi.x, lo.y, hi.y, lo.z,
                                          hi.z);
  });
  // No shell or points are needed here: the steps that use them are limited to the shell and
  // enclosure modes.
  if (hits > 0) ProcessSelectionResults(-1, nullptr);
  return 0;
}

int ZOpObjectClash::SelectByWorldVolume(ZSelectionItem* item) { return volumeTest(item, false); }
int ZOpObjectClash::SelectByScreenVolume(ZSelectionItem* item) { return volumeTest(item, true); }

// ---- shell tests ----

int ZOpObjectClash::SelectByShell(ZSelectionItem* item) {
  // Tests the shells below the moved segment one by one, included ones too. The points are brought
  // into world coordinates first, since the query runs from the view segment.
  const long key = MovedSegment(item->GetKey());
  if (!ZUtility::IsSegmentKey(key)) return 0;
  std::vector<long> outer;
  zoperators::PathFromMovedSegment(m_pView, item, key, outer);
  vlist_s* list = nullptr;
  {
    zv_detail::ZOpenKey open(key);
    // Include keys stay on the paths: the net matrix below follows them.
    ZUtility::ShowContentsWithPath("shells, references", &list, true, true, false);
  }
  if (!list) return 0;
  // Taking records off the list until it is empty hands each one to this loop, which must free its
  // keys and the record.
  while (auto* record = static_cast<ZContentPath*>(vlist_remove_first(list))) {
    const long shell = record->keys[record->count - 1];
    ShellData data;
    if (data.read(shell)) {
      // Innermost first: the shell's owner up to the moved segment, then the segment's own path.
      std::vector<long> path(record->keys, record->keys + record->count - 1);
      std::reverse(path.begin(), path.end());
      // Both parts contain the moved segment, so the outer path is added from its second key. With
      // record keys {segment, child, shell} and outer {segment, scene, view}, the first part is
      // {child, segment} and the result is {child, segment, scene, view}.
      path.insert(path.end(), outer.begin() + 1, outer.end());
      float net[16];
      ZC_PShow_Net_Modelling_Matrix(static_cast<int>(path.size()), path.data(), net);
      std::vector<float> moved(data.points.size());
      ZC_Compute_Transformed_Points(data.pointCount, data.points.data(), net, moved.data());
      const int hits = selectInScene(m_pView, "no related selection limit", [&] {
        return ZC_Compute_Selection_By_Shell("v", "./scene/overwrite", data.pointCount, moved.data(),
                                             data.faceListLength(), data.faces.data());
      });
      // The hits are used up before the next shell's query replaces them. The world points go
      // along so that the intersection need not compute them again.
      if (hits > 0) ProcessSelectionResults(shell, moved.data());
    }
    std::free(record->keys);
    std::free(record);
  }
  vlist_delete(list);
  return 0;
}

int ZOpObjectClash::SelectByEnclosure(ZSelectionItem* item) {
  long key = item->GetKey();
  // An item that is single geometry is tested through the segment that owns it.
  if (!ZUtility::IsSegmentKey(key)) key = ownerOf(key);
  if (!ZUtility::IsSegmentKey(key)) return 0;
  std::vector<long> path{key};
  // Builds the path from the inside out: include keys {a, b} give {key, b, a, view}. The view key
  // is added only if the path does not end with it already.
  for (int i = item->GetIncludeCount() - 1; i >= 0; --i) path.push_back(item->GetIncludeKeys()[i]);
  if (path.back() != m_pView->GetViewKey()) path.push_back(m_pView->GetViewKey());
  long shell = -1;
  ShellData data;
  {
    zv_detail::ZOpenKey open(key);
    // The keys are collected first, so the contents search is closed before the shells are read.
    std::vector<long> shells;
    char type[64];
    long found = -1;
    ZC_Begin_Contents_Search(".", "shells");
    while (ZC_Find_Contents(type, &found)) shells.push_back(found);
    ZC_End_Contents_Search();
    // Stops at the first readable shell, which leaves its points and faces in data; the segment's
    // other shells are not tested.
    for (long s : shells)
      if (data.read(s)) {
        shell = s;
        break;
      }
  }
  if (shell == -1) return 0;
  float net[16];
  ZC_PShow_Net_Modelling_Matrix(static_cast<int>(path.size()), path.data(), net);
  std::vector<float> moved(data.points.size());
  ZC_Compute_Transformed_Points(data.pointCount, data.points.data(), net, moved.data());
  // The ray starts at the shell's first point, the first three floats of moved, and runs along +y.
  // A closed shell around that point must be crossed whatever the direction, so one ray finds the
  // candidates and enclosureOf then decides.
  const float up[3] = {0, 1, 0};
  const int hits = selectInScene(m_pView, "no related selection limit, no selection sorting", [&] {
    return ZC_Compute_Selection_By_Ray("v", "./scene/overwrite", moved.data(), up);
  });
  if (hits > 0) ProcessSelectionResults(shell, moved.data());
  return 0;
}

std::vector<long> ZOpObjectClash::hitPath() {
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  std::vector<long> path(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) ZC_Show_Selection_Original_Keys(&count, path.data());
  // The second call may change the count, so the path is cut to what was really delivered.
  path.resize(static_cast<size_t>(std::max(count, 0)));
  return path;
}

void ZOpObjectClash::ProcessSelectionResults(long shell, float* points) {
  // The hits are read out first: selecting and the shell tests may start searches of their own.
  struct Hit {
    long key;
    std::vector<long> path;
  };
  std::vector<Hit> hits;
  // The query has already made its first hit current, so each pass reads before asking for the
  // next. Callers therefore come here only with a positive hit count.
  do {
    Hit hit{-1, hitPath()};
    ZC_Show_Selection_Original_Key(&hit.key);
    if (hit.key != -1) hits.push_back(std::move(hit));
  } while (ZC_Find_Related_Selection());

  for (const Hit& hit : hits) {
    std::vector<long> includes;
    // Hit paths run from the inside out, while selection items list includes from the outside in,
    // hence the reverse walk. A path {shell, segment, include 2, segment, include 1} gives
    // {include 1, include 2}.
    for (auto it = hit.path.rbegin(); it != hit.path.rend(); ++it)
      if (typeOf(*it).find("include") != std::string::npos) includes.push_back(*it);
    const int n = static_cast<int>(includes.size());
    const long* inc = includes.empty() ? nullptr : includes.data();
    // Done before the duplicate check: a shell already highlighted because of one dragged shell
    // can still cross another.
    if (m_bIntersection && m_SelectMode == kShell && typeOf(hit.key) == "shell")
      intersectWith(shell, points, hit.key, hit.path);
    if (m_pClashSelection->IsSelected(hit.key, n, inc)) continue;
    if (m_SelectMode != kEnclosure) {
      m_pClashSelection->Select(hit.key, n, inc, false);
    } else if (enclosureOf(shell, points, hit.key, hit.path) == 1) {
      // The face colour is changed for this one Select and then put back, so later selections keep
      // the copied colour.
      ZPixelRGBA saved;
      m_pClashSelection->GetSelectionFaceColor(saved);
      m_pClashSelection->SetSelectionFaceColor(ZPixelRGBA(255, 0, 0));
      m_pClashSelection->Select(hit.key, n, inc, false);
      m_pClashSelection->SetSelectionFaceColor(saved);
    }
  }
}

// The hit shell's points in world coordinates, along the hit's key path.
static bool hitShellInWorld(long hit, const std::vector<long>& hitPath, ShellData& data) {
  if (!data.read(hit)) return false;
  std::vector<long> path = hitPath;
  // Makes sure there is a first entry, which the next line replaces with the hit's owner.
  if (path.empty()) path.push_back(hit);
  path[0] = ownerOf(hit);  // a path starts at a segment
  float net[16];
  ZC_PShow_Net_Modelling_Matrix(static_cast<int>(path.size()), path.data(), net);
  // The untransformed points are copied so that input and output of the call do not overlap.
  std::vector<float> local = data.points;
  ZC_Compute_Transformed_Points(data.pointCount, local.data(), net, data.points.data());
  return true;
}

void ZOpObjectClash::intersectWith(long shell, float* points, long hit, const std::vector<long>& hitPath) {
  // The points come in already moved to world coordinates; the shell is read again for its face
  // list and counts.
  ShellData moved, other;
  if (!points || !moved.read(shell) || !hitShellInWorld(hit, hitPath, other)) return;
  int polylines = 0, pointCount = 0;
  // The buffers are this operator's; what does not fit is left out (and reported) by the call.
  ZC_Compute_Intersect_Polyline(moved.pointCount, points, moved.faceListLength(), moved.faces.data(), other.pointCount,
                                other.points.data(), other.faceListLength(), other.faces.data(), kMaxPolylines,
                                &polylines, m_PolylineLengths.data(), kMaxPolylineFloats / 3, &pointCount,
                                m_PolylinePoints.data());
  // The switch is tested again because IntersectPolyline can lead here with it off. The buffers
  // are then filled but nothing is drawn.
  if (!m_bIntersection || m_pView->GetIntersectPolylinesKey() == -1) return;
  zv_detail::ZOpenKey segment(m_pView->GetIntersectPolylinesKey());
  polylines = std::min(std::max(polylines, 0), kMaxPolylines);
  pointCount = std::min(std::max(pointCount, 0), kMaxPolylineFloats / 3);
  for (int i = 0, offset = 0; i < polylines; ++i) {
    const int length = m_PolylineLengths[static_cast<size_t>(i)];
    // The polylines lie end to end in one point array. With lengths 4 and 3, the second starts at
    // point 4, float 12, and ends with point 7 as the running total. An empty length or one beyond
    // the total ends the loop.
    if (length <= 0 || offset + length > pointCount) break;
    ZC_Insert_Polyline(length, m_PolylinePoints.data() + 3 * static_cast<size_t>(offset));
    offset += length;
  }
}

// Returns 1 for "in", 2 for "out" and 3 for "clash". A missing points array, an unreadable shell
// or another answer gives -1.
int ZOpObjectClash::enclosureOf(long shell, float* points, long hit, const std::vector<long>& hitPath) {
  ShellData moved, other;
  if (!points || !moved.read(shell) || !hitShellInWorld(hit, hitPath, other)) return -1;
  char result[64] = "";
  ZC_Compute_Shell_Enclosure(moved.pointCount, points, moved.faceListLength(), moved.faces.data(), other.pointCount,
                             other.points.data(), other.faceListLength(), other.faces.data(), result);
  if (std::strcmp(result, "clash") == 0) return 3;
  if (std::strcmp(result, "in") == 0) return 1;
  if (std::strcmp(result, "out") == 0) return 2;
  return -1;
}

// Works on the library's current selection, so it has to follow a query with hits and come before
// the next one; without a current hit it does nothing.
void ZOpObjectClash::IntersectPolyline(long shell, float* points) {
  long hit = -1;
  ZC_Show_Selection_Original_Key(&hit);
  if (hit != -1) intersectWith(shell, points, hit, hitPath());
}

// Depends on the current selection in the same way and gives -1 when there is no hit.
int ZOpObjectClash::TestEnclosure(long shell, float* points) {
  long hit = -1;
  ZC_Show_Selection_Original_Key(&hit);
  return hit == -1 ? -1 : enclosureOf(shell, points, hit, hitPath());
}
