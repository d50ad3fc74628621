/*
 * Checks two helpers that keep track of geometry handed to the graphics system. The sparse shell
 * takes a global point array and a face list, inserts a shell and then translates both ways
 * between a global index and pairs of shell key and local index. The fixture supplies eight shared
 * points and an open segment for the insertions. The tests follow the translations through
 * inserts, edits and deletes, up to the point where insertion is refused. The last two tests check
 * that the topology finds its faces, edges and vertices by identifier and leaves its markers
 * behind when it is destroyed.
 */
#include "utility/ZUtilitySparseShell.h"
#include "utility/BREP_Topology.h"

#include "support/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class ZUtilitySparseShellTest : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The x coordinate equals the global index, so a coordinate read back from a shell names the
    // vertex it came from.
    for (int i = 0; i < 8; ++i) points.emplace_back(float(i), float(i % 2), 0);
    ZC_Open_Segment("/s");
  }
  void TearDown() override {
    ZC_Close_Segment();
    GraphicsTest::TearDown();
  }
  std::vector<ZPoint> points;
};

TEST_F(ZUtilitySparseShellTest, ASharedGlobalVertexHasOnePairPerShell) {
  ZUtilitySparseShell sparse;
  // Each list is one triangle: the leading 3 is the corner count. In a, globals 7, 3, 5 become
  // locals 0, 1, 2; in b, globals 5, 6, 2 do. Global 5 therefore has the pairs (first, 2) and
  // (second, 0), in order of insertion.
  const int a[] = {3, 7, 3, 5}, b[] = {3, 5, 6, 2};
  const long first = sparse.KInsertShell(8, points.data(), 4, a);
  const long second = sparse.KInsertShell(8, points.data(), 4, b);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  ASSERT_EQ(sparse.GetPairCount(5), 2);
  long key = 0;
  int local = -1;
  ASSERT_TRUE(sparse.GetPair(5, 0, &key, &local));
  EXPECT_EQ(key, first);
  EXPECT_EQ(local, 2);
  ASSERT_TRUE(sparse.GetPair(5, 1, &key, &local));
  EXPECT_EQ(key, second);
  EXPECT_EQ(local, 0);
  int global = -1;
  EXPECT_TRUE(sparse.GetIndex(first, 1, &global));
  EXPECT_EQ(global, 3);
  // Locals follow first use: 7 → 0, 3 → 1.
  float p[9];
  // Room for three points and one triangle only: the shell must hold just the vertices its list
  // uses, not all eight.
  int pc = 0, fl = 0, f[4];
  ZC_Show_Shell(first, &pc, p, &fl, f);
  EXPECT_FLOAT_EQ(p[0], 7);
  EXPECT_EQ(f[1], 0);

  // Deleting takes away the shell and its pairs, so the second shell's pair for global 5 moves
  // from position 1 to 0.
  sparse.DeleteByKey(first);
  EXPECT_EQ(ZC_Show_Existence_By_Key(first, "self"), 0);
  EXPECT_EQ(sparse.GetPairCount(5), 1);
  EXPECT_EQ(sparse.GetPairCount(7), 0);
  EXPECT_FALSE(sparse.GetIndex(first, 0, &global));
  ASSERT_TRUE(sparse.GetPair(5, 0, &key, &local));
  EXPECT_EQ(key, second);
}

TEST_F(ZUtilitySparseShellTest, LocalsAboveOneBlockComeBackWhole) {
  const int n = 70000;
  std::vector<ZPoint> many(n);
  for (int i = 0; i < n; ++i) many[i].Set(float(i % 300), float(i / 300), 0);
  std::vector<int> list;
  // The last full triple is 69996 to 69998, which leaves vertex 69999 over; the triangle added
  // after the loop uses it. First uses run in ascending order, so each local index equals its
  // global one, also beyond 65535.
  for (int i = 0; i + 2 < n; i += 3) list.insert(list.end(), {3, i, i + 1, i + 2});
  list.insert(list.end(), {3, n - 1, 0, 1});
  ZUtilitySparseShell sparse;
  const long key = sparse.KInsertShell(n, many.data(), int(list.size()), list.data());
  ASSERT_NE(key, -1);
  long k = 0;
  int local = -1, global = -1;
  ASSERT_TRUE(sparse.GetPair(69998, 0, &k, &local));
  EXPECT_EQ(k, key);
  EXPECT_EQ(local, 69998);
  EXPECT_TRUE(sparse.GetIndex(key, 65537, &global));
  EXPECT_EQ(global, 65537);
}

TEST_F(ZUtilitySparseShellTest, BadListsInsertNothing) {
  ZUtilitySparseShell sparse;
  // In turn: an index equal to the point count, a negative index, a count that runs past the end
  // of the list, a count of zero, and a hole with no face before it.
  const std::vector<std::vector<int>> lists = {{3, 0, 1, 8}, {3, 0, -1, 2}, {4, 0, 1, 2}, {0}, {-3, 0, 1, 2}};
  for (const std::vector<int>& l : lists)
    EXPECT_EQ(sparse.KInsertShell(8, points.data(), int(l.size()), l.data()), -1);
  EXPECT_EQ(ZC_Show_Existence("shells"), 0);
  EXPECT_EQ(sparse.GetPairCount(0), 0);
  // A hole is read by its absolute value.
  const int holed[] = {4, 0, 2, 4, 6, -3, 1, 3, 5};
  const long key = sparse.KInsertShell(8, points.data(), 9, holed);
  ASSERT_NE(key, -1);
  EXPECT_EQ(sparse.GetPairCount(3), 1);
  sparse.DeleteByKey(key);
  EXPECT_EQ(sparse.GetPairCount(3), 0);
}

TEST_F(ZUtilitySparseShellTest, EditsKeepTheRemainingTranslations) {
  ZUtilitySparseShell sparse;
  const int a[] = {4, 4, 5, 6, 7};
  const long key = sparse.KInsertShell(8, points.data(), 5, a);
  const ZPoint moved[] = {{9, 9, 9}};
  // Replacing one point by one moves it without touching its translation.
  sparse.EditShellPoints(key, 1, 1, 1, moved);
  EXPECT_EQ(sparse.GetPairCount(5), 1);
  sparse.EditShellPoints(key, 1, 1, 0, nullptr);  // local 1 (global 5) goes, 2 and 3 move down
  EXPECT_EQ(sparse.GetPairCount(5), 0);
  long k = 0;
  int local = -1, global = -1;
  ASSERT_TRUE(sparse.GetPair(7, 0, &k, &local));
  EXPECT_EQ(local, 2);
  EXPECT_TRUE(sparse.GetIndex(key, 2, &global));
  EXPECT_EQ(global, 7);

  // -1 appends behind the former points; the old translations stay where they were.
  const ZPoint extra[] = {{1, 2, 3}, {4, 5, 6}};
  // Three points were left, so the new ones become locals 3 and 4 and the total is 5.
  sparse.EditShellPoints(key, -1, 0, 2, extra);
  int pc = 0, fl = 0;
  ZC_Show_Shell_Size(key, &pc, &fl);
  ASSERT_EQ(pc, 5);
  float last[3] = {};
  ZC_Show_Partial_Shell(key, 4, 1, last);
  EXPECT_FLOAT_EQ(last[2], 6);
  ASSERT_TRUE(sparse.GetPair(7, 0, &k, &local));
  EXPECT_EQ(local, 2);
}

TEST_F(ZUtilitySparseShellTest, WithoutIndexListsIndicesAreUnknownAndDeletesKeepTranslations) {
  // With these flags the pairs are still recorded, but there is no way back from a local index to
  // a global one, and a delete leaves the pairs standing.
  ZUtilitySparseShell sparse(false, true);
  const int a[] = {3, 0, 1, 2};
  const long key = sparse.KInsertShell(8, points.data(), 4, a);
  int global = -1;
  EXPECT_FALSE(sparse.GetIndex(key, 0, &global));
  sparse.DeleteByKey(key);
  EXPECT_EQ(sparse.GetPairCount(1), 1);
}

TEST_F(ZUtilitySparseShellTest, InsertionsStopBeforeTheBlockIndexReachesBit31) {
  ZUtilitySparseShell sparse(false, true);
  const int triangle[] = {3, 0, 1, 2};
  // The loop's limit of 40000 lies well above the expected 32767, so it is the refused insertion
  // that ends the loop.
  int inserted = 0;
  while (inserted < 40000 && sparse.KInsertShell(8, points.data(), 4, triangle) != -1) ++inserted;
  EXPECT_EQ(inserted, 32767);
  EXPECT_EQ(sparse.GetPairCount(0), 32767);
  long key = 0;
  int local = -1;
  EXPECT_TRUE(sparse.GetPair(0, 32766, &key, &local));
  EXPECT_EQ(local, 0);
}

class BREPTopology : public zvtest::GraphicsTest {};

TEST_F(BREPTopology, IdentifiersKeepTheirHighBitsAndEdgesTheirFirstKey) {
  BREP_Topology topology;
  EXPECT_EQ(topology.GetCurrentFace(), nullptr);
  // The two identifiers differ only in bit 40, so a lookup that cut them to 32 bits would take
  // them for the same one. They serve as plain values with no object behind them.
  void* low = reinterpret_cast<void*>(uintptr_t(0x12345678));
  void* high = reinterpret_cast<void*>(uintptr_t(0x12345678) | (uintptr_t(1) << 40));
  BREP_Face* one = topology.AddFace(1);
  BREP_Face* two = topology.AddFace(2);
  EXPECT_EQ(topology.GetCurrentFace(), two);
  EXPECT_EQ(topology.GetFace(1), one);
  EXPECT_EQ(topology.GetFace(3), nullptr);
  BREP_Edge* e = one->AddCoEdge(&topology, low, 10);
  // A known identifier gives back the existing edge, and the key 20 passed here is dropped.
  EXPECT_EQ(two->AddCoEdge(&topology, low, 20), e);
  EXPECT_EQ(e->m_Key, 10);
  BREP_Edge* other = two->AddCoEdge(&topology, high, 30);
  EXPECT_NE(other, e);
  EXPECT_EQ(topology.FindEdge(high)->m_Key, 30);
  ZC_Open_Segment("/b");
  const long marker = topology.AddVertex(high, ZPoint(1, 2, 3));
  ZC_Close_Segment();
  EXPECT_EQ(topology.FindVertex(high), marker);
  EXPECT_EQ(topology.FindVertex(low), -1);
}

TEST_F(BREPTopology, MarkersOutliveTheTopology) {
  long marker = -1;
  {
    BREP_Topology topology;
    ZC_Open_Segment("/b");
    // The address of the local variable serves merely as a unique identifier.
    marker = topology.AddVertex(&marker, ZPoint(0, 0, 0));
    ZC_Close_Segment();
  }
  EXPECT_EQ(ZC_Show_Existence_By_Key(marker, "self"), 1);
}

}  // namespace
