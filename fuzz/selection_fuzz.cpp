// A loaded scene carries what selection reads back: region and edge markers, sharing counters,
// saved attributes and highlight links. The bytes are read as ZSF into a model; then every shell,
// mesh and segment is selected in one highlight mode at one level (whole, by region, by subentities,
// old-style), with or without the net-attribute cache, all three picked by the input's last byte
// (one input in every mode costs a dozen times one), deselected, selected again at the subentity level,
// and finally the selection is deleted.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionItem.h"
#include "core/ZSelectionSet.h"
#include "core/ZVHashPShowCache.h"
#include "utility/ZShellObject.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "FuzzTempFile.h"
#include "fresh_system.h"
#include "FuzzSanitizerOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bounded, so a large scene still runs quickly.
const size_t kMaxKeys = 24;
const int kMaxRegions = 6;

std::vector<long> keysBelow(long model) {
  std::vector<long> keys;
  char type[64];
  ZC_KEY key = -1;
  ZC_Open_Segment_By_Key(model);
  ZC_Begin_Contents_Search("...", "shells, meshes, segments");
  while (keys.size() < kMaxKeys && ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return keys;
}

std::string typeOf(long key) {
  char status[64] = "";
  ZC_Show_Key_Status(key, status);
  if (std::string(status) == "invalid") return "";
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  return type;
}

void selectEverything(ZSelectionSet& set, const std::vector<long>& keys, long link) {
  for (long key : keys) {
    const std::string type = typeOf(key);
    if (type.empty()) continue;
    set.Select(key, 1, &link, false);
    if (type == "segment") {
      char path[4096] = "";
      ZC_Show_Segment(key, path);
      set.Select(key, path, -1, -1, false);
      continue;
    }
    if (type == "shell") {
      int lowest = 0, highest = 0;
      ZC_Show_Region_Range(key, &lowest, &highest);
      for (int r = lowest; r <= highest && r < lowest + kMaxRegions; ++r) set.SelectRegion(ZShellObject(key), 1, &link, r, false);
    }
    int points = 0, flist = 0;
    ZC_Show_Shell_Size(key, &points, &flist);
    // Faces, vertex pairs and a few indices beyond the shell.
    const int faces[] = {0, 1, 2, points + 5}, first[] = {0, 1, points, -3}, second[] = {1, -1, 2, points};
    set.SelectSubentity(key, 1, &link, 4, faces, first, second, false);
    set.DeSelectSubentity(key, 1, &link, 2, faces + 1, first + 1, second + 1, false);
  }
}

}  // namespace

// The global object is made before the first input: its set-up is not what is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::FreshSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const unsigned pick = size ? data[size - 1] : 0;
  const int modes = HighlightColoredTransparentModel - HighlightConditional + 1;
  const int levels = SelectLevelSubentity - SelectLevelSegment + 1;
  const int mode = HighlightConditional + int(pick % unsigned(modes));
  const int level = SelectLevelSegment + int(pick / unsigned(modes) % unsigned(levels));
  const bool cached = pick & 0x80;
  char name[] = "/tmp/zv_fuzz_selection_XXXXXX.zsf";
  WithTempFile(data, size, name, 4, [&](const char* file) {
    fuzz::FreshSystem();
    unsigned char window = 0;
    ZCX_Register_Window(&window, 32, 32);
    {
      ZBaseModel model;
      model.Init();
      ZBaseView view(&model, nullptr, "image", "fuzz", &window);
      view.Init();
      auto* set = new ZSelectionSet(&view);
      set->Init();
      view.SetSelection(set);
      if (cached) set->SetPShowCache(new ZVHashPShowCache);
      model.Read(file, &view);
      const long link = view.GetIncludeLinkKey();
      const std::vector<long> keys = keysBelow(model.GetModelKey());
      set->SetHighlightMode(mode);
      set->SetSelectionLevel(level);
      selectEverything(*set, keys, link);
      set->DeSelectAll();
      set->SetSelectionLevel(SelectLevelSubentity);
      selectEverything(*set, keys, link);
      set->DeleteSelection();
    }
    ZCX_Register_Window(&window, 0, 0);
    fuzz::DropInput();
  });
  return 0;
}
