// Handle constraints read back from a scene: the bytes give the texts of "Z_HANDLE_C_TYPE",
// "Z_HANDLE_C_PARAM", "Z_HANDLE_C_MMLEVEL" and "gpos" (one per line), the depth the handle is nested
// at and where it sits (loose, or in a manipulator of a scene object, with the kinds of handle it has). Reading, dragging, showing,
// resetting and clearing such handles must not crash, must leave every modelling matrix finite and
// must never walk past the root.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZObjectManager.h"
#include "operators/ZUtilityGeomHandle.h"
#include "quiet_errors.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

namespace {

// Every segment below key has a finite matrix, or none.
void checkMatrices(long key) {
  std::vector<long> keys{key};
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY k;
  while (ZC_Find_Contents(type, &k)) keys.push_back(k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (long s : keys) {
    float m[16];
    ZC_Open_Segment_By_Key(s);
    const bool has = ZC_Show_Modelling_Matrix(m);
    ZC_Close_Segment();
    if (!has) continue;
    for (float v : m)
      if (!std::isfinite(v)) std::abort();
  }
}

// A user option name = text, the text kept to what an option value can hold.
void setOption(const char* name, const std::string& text) {
  std::string value;
  for (char c : text)
    if (c != ',' && c != '=' && c != '\n' && c != '\0') value += c;
  if (value.empty()) return;
  ZC_Set_User_Options((std::string(name) + " = " + value).c_str());
}

// One model and view for the process (making them costs more than most inputs); each input starts on
// an empty model.
ZBaseModel* model = nullptr;
ZBaseView* view = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietErrors();
  (new ZDB)->Init();  // lives as long as the process
  model = new ZBaseModel;
  model->Init();
  view = new ZBaseView(model, nullptr, "image", "fuzz");
  view->Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 2048) return 0;
  const int depth = data[0] % 40;
  const bool inManipulator = data[1] & 1;
  const bool withView = data[1] & 2;
  std::vector<std::string> fields(4);
  std::size_t field = 0;
  for (std::size_t i = 2; i < size && field < fields.size(); ++i) {
    if (data[i] == '\n')
      ++field;
    else
      fields[field] += static_cast<char>(data[i]);
  }

  ZBaseView* v = withView ? view : nullptr;
  view->SetHasObjects(false);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  const long object = ZC_Open_Segment("object");
  ZObjectManager::SetZObjectSegment("object");
  const ZPoint lo(-1, -1, -1), hi(1, 1, 1);
  ZUtility::InsertBox(&lo, &hi);
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Each of the higher bits leaves one kind of handle out of the manipulator.
  const auto part = [&](int bit) { return !(data[1] & (1 << bit)); };
  const long geom = inManipulator ? ZUtilityGeomHandle::SetupManipulator(object, v, nullptr, part(2), part(3), part(4),
                                                                         part(5), part(6), part(7))
                                  : -1;

  ZUtilityGeomHandle h;
  ZC_Open_Segment_By_Key(geom != -1 ? geom : object);
  for (int i = 0; i < depth; ++i) ZC_Open_Segment("n");
  const long handle = h.Insert(ZPoint(0.1f, 0.2f, 0.3f), false, 4);
  ZC_Open_Segment_By_Key(handle);
  setOption("Z_HANDLE_C_TYPE", fields[0]);
  setOption("Z_HANDLE_C_PARAM", fields[1]);
  setOption("Z_HANDLE_C_MMLEVEL", fields[2]);
  ZC_Close_Segment();
  // The "geom" beside the handle's owner is where a deep handle finds its offset.
  ZC_Open_Segment("..");
  ZC_Open_Segment("geom");
  setOption("gpos", fields[3]);
  ZC_Close_Segment();
  ZC_Close_Segment();
  for (int i = 0; i < depth; ++i) ZC_Close_Segment();
  ZC_Close_Segment();

  h.GetConstraintParameters(handle);
  const long mm = ZUtilityGeomHandle::GetMMSegment(handle);
  if (mm == -1 || !ZUtility::IsSegmentKey(mm)) std::abort();
  h.Move(handle, ZPoint(0.5f, -0.25f, 2), view->GetSceneKey(), v);
  h.Rotate(handle, 37.5f);
  h.Scale(handle, 0.5f, 2, 1e-4f);
  h.Scale(handle, 1.5f, 1.5f, 1.5f);
  h.ShowHandle(handle, 0.7f, v);
  h.ResetHandle(handle, 0.5f, v);
  ZPoint p(0.3f, 0.3f, 0.3f);
  h.AdjustPointToRay(handle, p, view->GetSceneKey(), v);
  checkMatrices(ZC_Create_Segment("/"));
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZUtilityGeomHandle::ClearAllHandles(nullptr);
  if (ZUtility::IsSegmentKey(handle)) std::abort();
  // The next input starts on an empty model again.
  ZC_Flush_Contents(".", "segments, geometry");
  ZC_Close_Segment();
  return 0;
}
