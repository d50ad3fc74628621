// Numbered scene files to animations: a series of frame files read through the model becomes either
// hidden sibling frames switched one per tick, or per-shell point arrays across the frames.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "foundation/ZPoint.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/detail/ZSceneWalk.h"
#include "foundation/vlist.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

// Position in the morph list of the next shell to be gathered. It returns to zero for each frame
// file, so the k-th shell of every frame lands in the same list entry. This matches shells by the
// order of the walk, not by key.
int ZBhvUtility::searchcounter = 0;

namespace {

const int kSegSwitchFrames = 52;
const int kMorphFrames = 10;

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// The name "a/b/c" gives "c"; a name without a slash comes back whole.
std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Found {
  std::string type;
  long key;
};

// The contents of the segment's subtree ("...") of the types, gathered before anything changes them.
std::vector<Found> contents(long key, const char* types) {
  std::vector<long> keys;
  {
    zv_detail::ZOpenKey open(key);
    // The block ends here so that the segment is closed again before the key types are asked for.
    keys = zutility::FindKeys("...", types);
  }
  std::vector<Found> out;
  for (long k : keys) {
    char type[64] = "";
    ZC_Show_Key_Type(k, type);
    out.push_back({type, k});
  }
  return out;
}

long includedSegment(long include) {
  char path[4096] = "";
  return ZC_Show_Include_Segment(include, path);
}

// What the subtree holds of the types, in order, with each included segment's walked where its
// include stands. Each segment once: includes may be shared many times over, or form a cycle. Without
// recursion: a chain of includes may be thousands of levels deep.
template <class Visit>
void walkIncludes(long key, const char* types, zv_detail::ZSegmentsSeen& seen, Visit visit) {
  // One level of the walk: the contents of a segment and the position of the next item to handle.
  // It stands in for a recursive call, so a list holding shell A, an include and shell B visits A,
  // then the included contents, then B.
  struct Frame {
    std::vector<Found> found;
    size_t next;
  };
  std::vector<Frame> stack;
  auto open = [&](long segment) {
    // A segment met before is not pushed, which is what ends a cycle of includes.
    if (seen.First(segment)) stack.push_back({contents(segment, types), 0});
  };
  open(key);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.found.size()) {
      stack.pop_back();
      continue;
    }
    // The item is copied and next is advanced before anything is opened. Opening may push onto the
    // stack and move its frames, after which f would no longer be valid.
    const Found item = f.found[f.next++];
    if (item.type == "include")
      open(includedSegment(item.key));
    else
      visit(item);
  }
}

void clearAll(long key, zv_detail::ZSegmentsSeen& seen) {
  walkIncludes(key, "includes, segments", seen, [](const Found& f) {
    if (f.type == "segment") ZBhvUtility::ClearSegmentAttributes(f.key);
  });
}

void collect(long key, vlist_s* list, zv_detail::ZSegmentsSeen& seen) {
  walkIncludes(key, "includes, shells, segments", seen, [list](const Found& f) {
    if (f.type == "shell") {
      // A shell already gathered in this frame is skipped and does not advance the counter, so
      // later shells still meet their own entries.
      if (!ZBhvUtility::KeyExists(f.key, list)) {
        ZBhvUtility::AddShellToMorphList(f.key, list);
        ++ZBhvUtility::searchcounter;
      }
    } else if (f.type == "segment") {
      ZBhvUtility::ClearSegmentAttributes(f.key);
    }
  });
}

// The cursor belongs to the list itself, so f must not start a second walk over the same list.
template <class F>
void forEachInfo(vlist_s* list, F f) {
  vlist_reset_cursor(list);
  while (auto* info = static_cast<ZBhvUtility::ShellMorphInfo*>(vlist_peek_cursor(list))) {
    vlist_advance_cursor(list);
    f(info);
  }
}

// A frame segment below "ao" of the segment: "frame  1" ... "frame 52".
long frameSegment(long parent, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "ao/frame%3d", n);
  zv_detail::ZOpenKey open(parent);
  return ZC_Create_Segment(name);
}

// Reads frame n into the model and moves it into its frame segment; the include segment likewise.
void readFrame(const char* name, ZBaseModel* model, int n) {
  model->Read(ZBhvUtility::MakeNumberedFileName(name, n).c_str(), nullptr, true, nullptr);
  const long modelKey = model->GetModelKey();
  ZBhvUtility::ClearAllAttributes(modelKey);
  ZBhvUtility::ClearSegmentAttributes(modelKey);
  ZBhvUtility::Move_Segments_To_Segment(modelKey, frameSegment(modelKey, n));
  const long include = model->GetModelIncludeKey();
  // A model with no include segment, or one whose key no longer exists, is finished at this point.
  if (include == -1 || !ZC_Show_Existence_By_Key(include, "self")) return;
  ZBhvUtility::ClearAllAttributes(include);
  ZBhvUtility::ClearSegmentAttributes(include);
  const long frame = frameSegment(include, n);
  ZBhvUtility::Move_Segments_To_Segment(include, frame);
  zv_detail::ZOpenKey open(frame);
  ZC_Set_Visibility("everything = off");
}

}  // namespace

ZBhvUtility::ShellMorphInfo::ShellMorphInfo() : pointArrays(vlist_create(malloc, free)), firstKey(-1), currentKey(-1) {}

ZBhvUtility::ShellMorphInfo::~ShellMorphInfo() {
  while (auto* points = static_cast<ZPoint*>(vlist_remove_first(pointArrays))) delete[] points;
  vlist_delete(pointArrays);
}

// Puts the number before the extension and turns the extension to lower case: "part.ZSF" with 3
// gives "part3.zsf". A dot inside a directory name is no extension, so "v1.2/part" gives
// "v1.2/part3".
std::string ZBhvUtility::MakeNumberedFileName(const char* name, int number) {
  const std::string text(name ? name : "");
  const size_t dot = text.find_last_of('.');
  const size_t slash = text.find_last_of("/\\");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return text + digits;
  std::string extension = text.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.substr(0, dot) + digits + "." + extension;
}

// Compares only the keys of the current frame. After ResetMorphData each entry holds -1, so a key
// seen in an earlier frame does not count as present.
bool ZBhvUtility::KeyExists(long key, vlist_s* list) {
  bool found = false;
  forEachInfo(list, [&](ShellMorphInfo* info) { found = found || info->currentKey == key; });
  return found;
}

// Has to run before each frame is gathered. The point arrays and first keys stay, since they build
// up across the frames.
void ZBhvUtility::ResetMorphData(vlist_s* list) {
  searchcounter = 0;
  forEachInfo(list, [](ShellMorphInfo* info) { info->currentKey = -1; });
}

void ZBhvUtility::AddShellToMorphList(long shell, vlist_s* list) {
  // Past the end of the list there is no entry yet, so one is made. With shells A and B in frame
  // 1, entries 0 and 1 are created; the first shell of frame 2 then adds its points to entry 0.
  auto* info = static_cast<ShellMorphInfo*>(vlist_nth_item(list, searchcounter));
  if (!info) {
    info = new ShellMorphInfo;
    info->firstKey = shell;
    vlist_add_last(list, info);
  }
  int count = 0, faces = 0;
  ZC_Show_Shell_Size(shell, &count, &faces);
  // An empty shell still gets an array of one point, so every gathered shell adds exactly one
  // array to its entry.
  auto* points = new ZPoint[count > 0 ? count : 1];
  if (count > 0) {
    std::vector<int> faceList(static_cast<size_t>(faces > 0 ? faces : 1));
    int n = count, f = faces;
    ZC_Show_Shell(shell, &n, &points[0].x, &f, faceList.data());
  }
  vlist_add_last(info->pointArrays, points);
  info->currentKey = shell;
}

void ZBhvUtility::CollectShellMorphData(long key, vlist_s* list) {
  zv_detail::ZSegmentsSeen seen;
  collect(key, list, seen);
}

// Segments named triad, legend or title keep their attributes. In others each attribute is unset
// only where it exists on the segment.
void ZBhvUtility::ClearSegmentAttributes(long key) {
  const std::string name = lastComponent(pathOf(key));
  if (name == "triad" || name == "legend" || name == "title") return;
  zv_detail::ZOpenKey open(key);
  if (ZC_Show_Existence("camera")) ZC_UnSet_Camera();
  if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
  if (ZC_Show_Existence("window")) ZC_UnSet_Window();
  if (ZC_Show_Existence("rendering options")) ZC_UnSet_Rendering_Options();
}

void ZBhvUtility::ClearAllAttributes(long key) {
  zv_detail::ZSegmentsSeen seen;
  clearAll(key, seen);
}

void ZBhvUtility::Move_Segments_To_Segment(long from, long to) {
  // The names are gathered before any segment is renamed, because moving children during the
  // search would change what is being searched.
  std::vector<std::string> children;
  {
    zv_detail::ZOpenKey open(from);
    ZC_Begin_Segment_Search("*");
    char path[4096];
    while (ZC_Find_Segment(path)) children.push_back(path);
    ZC_End_Segment_Search();
  }
  zv_detail::ZOpenKey open(to);
  for (const std::string& child : children)
    if (lastComponent(child).compare(0, 2, "ao") != 0) ZC_Rename_Segment(child.c_str(), "./*");
}

void ZBhvUtility::ConvertZSFtoSegSwitch(const char* name, ZBaseModel* model) {
  if (!name || !model) return;
  // The model is emptied once, before the loop, since all the frames have to remain in it side by
  // side.
  model->Flush();
  for (int n = 1; n <= kSegSwitchFrames; ++n) readFrame(name, model, n);
  ZBhvBehaviorManager* manager = model->GetBhvBehaviorManager();
  char animationName[32];
  std::snprintf(animationName, sizeof animationName, "%d", manager->GetFreeName());
  const std::string target = ZBhvTargetObject::CreateTargetString("SPATH", "MODEL", false);
  auto* interpolator = new ZBhvInterpolatorSegSwitch(nullptr, animationName);
  auto* timeline = new ZBhvTimeline(nullptr);
  ZBhvAnimation* animation = manager->AddAnimation(animationName, target.c_str(), timeline, interpolator);
  for (int n = 1; n <= kSegSwitchFrames; ++n) {
    // Asks again for the frame made while reading; the same name leads back to the same segment.
    const long frame = frameSegment(model->GetModelKey(), n);
    {
      zv_detail::ZOpenKey open(frame);
      ZC_Set_Visibility("everything = off");
      ZC_Set_Rendering_Options("attribute lock = (visibility)");
    }
    bool existed = false;
    // Ticks count from zero, so frame 1 is at tick 0 and frame 52 at tick 51. Each key's index
    // therefore equals its tick.
    const int index = animation->GetTimeline()->AddKeyframe(n - 1, existed);
    interpolator->Insert(pathOf(frame).c_str(), index);
  }
}

void ZBhvUtility::ConvertZSFtoMorph(const char* name, ZBaseModel* model) {
  if (!name || !model) return;
  vlist_s* list = vlist_create(malloc, free);
  for (int n = 1; n <= kMorphFrames; ++n) {
    // Flushing before each read leaves only one file's shells in the model, so the gathering order
    // starts afresh for each frame.
    model->Flush();
    model->Read(MakeNumberedFileName(name, n).c_str(), nullptr, true, nullptr);
    ResetMorphData(list);
    CollectShellMorphData(model->GetModelKey(), list);
    ClearSegmentAttributes(model->GetModelKey());
  }
  // Nothing takes the gathered points yet.
  while (auto* info = static_cast<ShellMorphInfo*>(vlist_remove_first(list))) delete info;
  vlist_delete(list);
}
