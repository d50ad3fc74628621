/*
 * Common fixture for the graph tests. It adds to GraphicsTest a host segment in which a chart
 * draws and a recorder that collects reported errors. The helpers read the scene database by
 * segment key, so a test can check the geometry a chart really inserted and not just what its
 * getters say. Each helper closes the segments it opens, so calls can be mixed freely with a
 * test's own segment work.
 */
#pragma once
// A fresh graphics system with a host segment for the chart and a recorder of what is reported.
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

#include <memory>
#include <string>
#include <vector>

namespace zvtest {

class GraphTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    m_host = ZC_Open_Segment("/graph");
    ZC_Close_Segment();
    m_errors = std::make_unique<RecordingErrorHandler>();
  }
  void TearDown() override {
    // The recorder goes before the graphics system is taken down, the reverse of the order in
    // SetUp.
    m_errors.reset();
    GraphicsTest::TearDown();
  }

  // Items of a kind in a segment given by key, in search order.
  static std::vector<long> itemsIn(long segment, const char* filter) {
    std::vector<long> keys;
    ZC_Open_Segment_By_Key(segment);
    ZC_Begin_Contents_Search(".", filter);
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) keys.push_back(key);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    return keys;
  }
  long sub(const char* path) {
    // The path is taken relative to the host, so two segments are open here and two closes are
    // needed.
    ZC_Open_Segment_By_Key(m_host);
    const long key = ZC_Open_Segment(path);
    ZC_Close_Segment();
    ZC_Close_Segment();
    return key;
  }
  static std::vector<std::string> textsIn(long segment) {
    std::vector<std::string> out;
    for (long key : itemsIn(segment, "text")) {
      char text[256] = "";
      float x, y, z;
      ZC_Show_Text(key, &x, &y, &z, text);
      out.emplace_back(text);
    }
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const ReportedError& e : m_errors->errors())
      for (const std::string& m : e.messages) out.push_back(m);
    return out;
  }
  static int colorIndexOf(long segment) {
    ZC_Open_Segment_By_Key(segment);
    char targets[256] = "";
    int index = -1;
    // Asking first keeps a segment without a colour from being queried; the result is then -1.
    if (ZC_Show_Existence("color")) ZC_Show_Color_By_Index(targets, &index);
    ZC_Close_Segment();
    return index;
  }

  long m_host = -1;
  std::unique_ptr<RecordingErrorHandler> m_errors;
};

}  // namespace zvtest
