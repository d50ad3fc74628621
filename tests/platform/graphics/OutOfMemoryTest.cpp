// Memory that runs out in the middle of a call, at one point after another: the calls after it go on
// from what it left. Allocations are made to fail in the process itself, at any chosen point. The
// instrumented build keeps its own allocator (the C++ library's frees would reach it with blocks it
// did not hand out): there these tests run by hand, built with ZV_FAIL_ALLOCATIONS defined and run
// with ASAN_OPTIONS=alloc_dealloc_mismatch=0.
#include "support/GraphicsTest.h"
#include "support/Sanitizers.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations fail on demand, on any thread: from the one after `limit` on, while a FailAllocations
// lives. Memory then runs out at a chosen point of a call, also in the instrumented build, whose
// allocator reserves more address space than any limit would leave.
std::atomic<bool> g_failing{false};
std::atomic<long> g_allocations{0};
long g_limit = 0;

struct FailAllocations {
  explicit FailAllocations(long limit) {
    g_limit = limit;
    g_allocations = 0;
    g_failing = true;
  }
  ~FailAllocations() { g_failing = false; }
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
};

[[maybe_unused]] bool allocationFails() {
  return g_failing.load(std::memory_order_relaxed) &&
         g_allocations.fetch_add(1, std::memory_order_relaxed) >= g_limit;
}

[[maybe_unused]] void* allocate(std::size_t size, std::size_t alignment) {
  if (allocationFails()) return nullptr;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size ? size : 1);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// Out of line: a compiler that sees free() given what operator new returned would warn.
[[maybe_unused, gnu::noinline]] void release(void* p) { std::free(p); }

// Reports counted with nothing allocated: a handler that kept their text could itself run out.
int g_outOfMemory = 0;
void countReport(int, int specific, int severity, int, const char* const*, int, const char* const*) {
  if (severity >= 2 && specific == 14) ++g_outOfMemory;
}

class OutOfMemory : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
#if defined(ZV_ADDRESS_SANITIZER) && !defined(ZV_FAIL_ALLOCATIONS)
    GTEST_SKIP() << "allocations fail on demand only with the test's own allocator";
#endif
    GraphicsTest::SetUp();
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler(&countReport);
  }
  void TearDown() override {
    ZC_UnDefine_Error_Handler(&countReport);
    GraphicsTest::TearDown();
  }
  static int count(long key, const char* what) {
    return ZC_QShow_Existence((pathOf(key) + "/...").c_str(), what);
  }
};

// A grid of n x n points as one shell below the open segment.
void grid(int n) {
  std::vector<float> points;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) points.insert(points.end(), {float(x) / n - 0.5f, float(y) / n - 0.5f, 0.0f});
  std::vector<int> faces;
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x;
      faces.insert(faces.end(), {4, a, a + 1, a + n + 1, a + n});
    }
  ZC_Insert_Shell(n * n, points.data(), int(faces.size()), faces.data());
}

// A draw, and then a selection, that run out at one point after another: the selection, a pick and
// the next draw that follow go on from what each left, and that draw shows the scene.
TEST_F(OutOfMemory, SelectionPickingAndDrawingGoOnAfterADrawThatRanOut) {
  const char* const driver = "/driver/image/out of memory";
  std::vector<unsigned char> pixels(size_t(64) * 64 * 4, 0);
  ZC_Open_Segment("/driver/null/images");
  const long image = ZC_Insert_Image(0, 0, 0, "rgba", 64, 64, pixels.data());
  ZC_Close_Segment();
  char options[128];
  std::snprintf(options, sizeof options, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  ZC_QSet_Driver_Options(driver, options);
  ZC_Open_Segment(driver);
  ZC_Set_Camera_By_Volume("orthographic", -1, 1, -1, 1);
  ZC_Set_Color("faces = red, edges = black");
  ZC_Open_Segment("grid");
  grid(60);
  ZC_Close_Segment();
  const long front = ZC_Open_Segment("front");
  ZC_Insert_Marker(0.25f, 0.25f, 0.1f);
  ZC_Insert_Text(-0.25f, -0.25f, 0.1f, "text");
  ZC_Close_Segment();
  ZC_Open_Segment("uses");
  ZC_Include_Segment_By_Key(front);
  ZC_Close_Segment();
  ZC_Close_Segment();
  auto draw = [&] {
    ZC_Control_Update(driver, "redraw everything");
    ZC_Update_One_Display(driver);
  };
  auto select = [&] { return ZC_Compute_Selection_By_Area(driver, ".", "v", -1, 1, -1, 1); };
  long drawAllocations = 0, selectAllocations = 0;
  {
    const FailAllocations counting(LONG_MAX);
    draw();
    drawAllocations = g_allocations;
    g_allocations = 0;
    select();
    selectAllocations = g_allocations;
  }
  ASSERT_GT(drawAllocations, 0);
  ASSERT_GT(selectAllocations, 0);
  constexpr int kSteps = 24;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("failing from allocation " + std::to_string(step) + "/" + std::to_string(kSteps));
    g_outOfMemory = 0;
    {
      const FailAllocations failing(drawAllocations * step / kSteps);
      draw();
    }
    {
      const FailAllocations failing(selectAllocations * step / kSteps);
      select();
    }
    if (step == 0) {
      EXPECT_GT(g_outOfMemory, 0);
    }
    EXPECT_GT(select(), 0);
    EXPECT_GT(ZC_Compute_Selection(driver, ".", "v", 0, 0), 0);
    g_outOfMemory = 0;
    draw();
    EXPECT_EQ(g_outOfMemory, 0);
    float x, y, z;
    char format[64];
    int w = 0, h = 0;
    ZC_Show_Image(image, &x, &y, &z, format, &w, &h, pixels.data());
    bool shown = false;
    for (size_t i = 0; i < size_t(64) * 64 && !shown; ++i) shown = pixels[i * 4] != pixels[0];
    EXPECT_TRUE(shown);
  }
}

// Deletions need no memory: with every allocation failing, a segment with what includes and styles
// it, what a read made since a mark, and a model with what it includes all go, and the scene is
// whole after.
TEST_F(OutOfMemory, DeletionsEndWithNoMemoryToBeHad) {
  const long library = ZC_Create_Segment("/library");
  const long uses = ZC_Create_Segment("/uses");
  const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int face[] = {3, 0, 1, 2};
  // n definitions in the library, each a chain of three segments holding a triangle, each included
  // from "uses", every fourth styled too.
  auto define = [&](const char* prefix, int n) {
    for (int i = 0; i < n; ++i) {
      ZC_Open_Segment_By_Key(library);
      const long d = ZC_Open_Segment((prefix + std::to_string(i)).c_str());
      ZC_Open_Segment("a");
      ZC_Open_Segment("b");
      ZC_Insert_Shell(3, corners, 4, face);
      ZC_Close_Segment();
      ZC_Close_Segment();
      ZC_Close_Segment();
      ZC_Close_Segment();
      ZC_Open_Segment_By_Key(uses);
      ZC_Open_Segment("");
      ZC_Include_Segment_By_Key(d);
      if (i % 4 == 0) ZC_Style_Segment_By_Key(d);
      ZC_Close_Segment();
      ZC_Close_Segment();
    }
  };
  define("old ", 40);
  const long mark = ZCX_Show_Creation_Mark();
  define("new ", 40);
  ASSERT_EQ(count(uses, "includes"), 80);
  ASSERT_EQ(count(uses, "styles"), 20);
  {
    const FailAllocations failing(0);
    ZCX_Delete_Made_Since(library, mark, -1);
    ZCX_Delete_Made_Since(uses, mark, -1);
  }
  EXPECT_EQ(count(library, "segments"), 40 * 3);
  EXPECT_EQ(count(uses, "includes"), 40);
  EXPECT_EQ(count(uses, "styles"), 10);
  {
    const FailAllocations failing(0);
    ZC_Delete_By_Key(library);
  }
  EXPECT_EQ(statusOf(library), "invalid");
  EXPECT_EQ(count(uses, "includes"), 0);
  EXPECT_EQ(count(uses, "styles"), 0);
  // A model with what only it includes, and a segment of its own that something else includes.
  const long model = ZC_Create_Segment("/model");
  const long kept = ZC_Create_Segment("/model/kept");
  ZC_Open_Segment("/model/part");
  ZC_Include_Segment("/elsewhere");
  ZC_Close_Segment();
  ZC_Open_Segment("/elsewhere");
  ZC_Include_Segment_By_Key(kept);
  ZC_Close_Segment();
  {
    const FailAllocations failing(0);
    ZCX_Delete_Included_Segments(model, 1);
  }
  EXPECT_EQ(statusOf(model), "invalid");
  EXPECT_GT(ZC_QShow_Existence("/...", "everything"), 0);
}

}  // namespace

// Every allocation of the test program goes through allocate(), so that FailAllocations reaches the
// graphics system's allocations too.
#if !defined(ZV_ADDRESS_SANITIZER) || defined(ZV_FAIL_ALLOCATIONS)
void* operator new(std::size_t size) {
  if (void* p = allocate(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate(size, std::size_t(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, std::size_t(alignment));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
#endif
