#pragma once
// A fixture that starts each test on a fresh graphics system with nothing open.

#include "zelvar/zc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvtest {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { ZC_Reset_System(); }
  void TearDown() override { ZC_Reset_System(); }

  // Path of a key's segment.
  static std::string pathOf(ZC_KEY key) {
    char buf[4096] = "";
    ZC_Show_Segment(key, buf);
    return buf;
  }
  static std::string typeOf(ZC_KEY key) {
    char buf[64] = "";
    ZC_Show_Key_Type(key, buf);
    return buf;
  }
  static std::string statusOf(ZC_KEY key) {
    char buf[64] = "";
    ZC_Show_Key_Status(key, buf);
    return buf;
  }
  // Every (type, key) a contents search yields.
  static std::vector<std::pair<std::string, ZC_KEY>> contents(const char* path, const char* filter) {
    std::vector<std::pair<std::string, ZC_KEY>> out;
    ZC_Begin_Contents_Search(path, filter);
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) out.emplace_back(type, key);
    ZC_End_Contents_Search();
    return out;
  }
  // Every segment path below the root, in document order.
  static std::vector<std::string> allSegments() {
    std::vector<std::string> out;
    ZC_Begin_Segment_Search("/...");
    char path[100];
    while (ZC_Find_Segment(path)) out.emplace_back(path);
    ZC_End_Segment_Search();
    return out;
  }
};

}  // namespace zvtest
