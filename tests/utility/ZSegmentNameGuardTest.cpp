// Outside names that become segment names.
#include "utility/ZSegmentNameGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A row passes only if the name itself is acceptable and fits the component count given with it.
TEST(SegmentNameGuard, AcceptsOnlyPlainRelativeNames) {
  struct Case {
    std::string name;
    // Passed as the second argument: "a/b" passes with 2 and fails with 1. "a/" and "a//b" get 2
    // and 3, so the count cannot be what rejects them.
    int components;
    bool ok;
  };
  // The last two rows pin the length limit: 1024 characters pass, 1025 fail.
  const Case cases[] = {
      {"l1", 1, true},          {"my layer", 1, true},   {"a.b", 1, true},        {"a/b", 2, true},
      {"a/b", 1, false},        {"", 1, false},          {"/a", 1, false},        {"..", 1, false},
      {".", 1, false},          {"...", 1, false},       {"../x", 2, false},      {"?Picture", 1, false},
      {"@0000abcd", 1, false},  {"a*", 1, false},        {"'q'", 1, false},       {"a,b", 1, false},
      {" a", 1, false},         {"a/", 2, false},        {"a//b", 3, false},      {"x\ty", 1, false},
      {std::string(1025, 'n'), 1, false},                {std::string(1024, 'n'), 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.ok, ZSegmentNameGuard::IsRelativeName(c.name.c_str(), c.components)) << c.name.substr(0, 16);
  EXPECT_FALSE(ZSegmentNameGuard::IsRelativeName(nullptr));
}

}  // namespace
