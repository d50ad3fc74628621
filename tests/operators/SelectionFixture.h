#pragma once
// A view with a selection set, a shared-key table and boxes in segments of their own, for the
// selection operators; records the data of every signal 3 the view raises.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZSelectionItem.h"
#include "core/ZSharedKey.h"
#include "utility/ZUtility.h"

namespace zvtest {

class SelectionOperatorTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    view->SetCamera(ZPoint(0, 0, 10), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 8, 6, "orthographic");
    if (!view->GetSelection()) {
      auto* set = new ZSelectionSet(view.get());
      set->Init();
      view->SetSelection(set);  // the view deletes it
    }
    view->StartSharedKey();
    view->GetSharedKey()->Reset();
    view->SetSignalNotify(3, &recordSignal, &signals);
  }
  // A unit box centred at (x, y, z) in a new segment below the model; returns the segment, what the
  // set selects at its default (segment) level.
  long addBox(const char* name, float x, float y, float z = 0, float half = 0.5f) {
    ZC_Open_Segment_By_Key(model->GetModelKey());
    const long segment = ZC_Open_Segment(name);
    const ZPoint a(x - half, y - half, z - half), b(x + half, y + half, z + half);
    const long shell = ZUtility::InsertBox(&a, &b);
    ZC_Close_Segment();
    ZC_Close_Segment();
    view->GetSharedKey()->AssociateKey(shell);
    view->GetSharedKey()->AssociateKey(segment);
    return segment;
  }
  // The shell of a box segment, its faces all put in region 1.
  long regionShell(long boxSegment) {
    long shell = -1;
    char type[64];
    ZC_Open_Segment_By_Key(boxSegment);
    ZC_Begin_Contents_Search(".", "shells");
    ZC_Find_Contents(type, &shell);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    int faces = 0;
    ZC_Show_Shell_Face_Count(shell, &faces);
    const std::vector<int> regions(static_cast<size_t>(faces), 1);
    ZC_MSet_Face_Regions(shell, 0, faces, regions.data());
    return shell;
  }
  void clickAt(const ZPoint& world, unsigned flags = 0) {
    const ZPoint p = pixelOf(world);
    click(static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f), flags);
  }
  // The selected keys, in selection order.
  std::vector<long> selected() {
    std::vector<long> keys;
    ZSelectionSet* set = view->GetSelection();
    for (int i = 0; i < set->GetSize(); ++i) keys.push_back(set->GetSelectionItemAt(i)->GetKey());
    return keys;
  }
  // A segment's own modelling matrix, the identity when it has none.
  static std::array<float, 16> matrixOf(long segment) {
    std::array<float, 16> m;
    ZC_Open_Segment_By_Key(segment);
    ZUtility::ShowModellingMatrix(m.data());
    ZC_Close_Segment();
    return m;
  }
  static std::vector<long> sortedKeys(std::vector<long> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  std::vector<long> includesOf(int i) {
    ZSelectionItem* item = view->GetSelection()->GetSelectionItemAt(i);
    std::vector<long> out(static_cast<size_t>(item->GetIncludeCount()));
    if (!out.empty()) item->GetIncludeKeys(out.data());
    return out;
  }

  std::vector<void*> signals;

 private:
  static bool recordSignal(int, void* data, void* user) {
    static_cast<std::vector<void*>*>(user)->push_back(data);
    return true;
  }
};

}  // namespace zvtest
