/*
 * Sets options on a segment and reads them there and from its child, by plain and by net lookup.
 * Each lookup updates what IsValid reports.
 */
#include "utility/ZUserOptions.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "zelvar/zc.h"

namespace {

TEST(ZUserOptions, FoundMissingNetAndCopies) {
  ZC_Reset_System();
  ZC_Open_Segment("/top");
  ZC_Set_User_Options("color_of = red, other = my_name_here");
  ZC_Open_Segment("child");
  ZUserOptions o;
  // The child has no options of its own, so only the net lookup reaches those of /top.
  EXPECT_STREQ(o.Show_One_User_Option("color_of"), "");
  EXPECT_FALSE(o.IsValid());
  EXPECT_STREQ(o.Show_One_Net_User_Option("color_of"), "red");
  EXPECT_TRUE(o.IsValid());
  // The name occurs only inside another value: the net query still runs and finds nothing.
  EXPECT_STREQ(o.Show_One_Net_User_Option("name"), "");
  EXPECT_FALSE(o.IsValid());
  // Copied after a failed lookup, so it holds no text.
  ZUserOptions empty(o);
  EXPECT_STREQ(empty.Show_User_Options(), "");
  ZC_Close_Segment();
  ZUserOptions a;
  a.Show_One_User_Option("other");
  ZUserOptions b(a);
  a.Show_One_User_Option("color_of");
  EXPECT_STREQ(b.Show_One_User_Option("other"), "my_name_here");
  ZC_Close_Segment();

  ZC_Open_Segment("/top");
  ZUnicodeOptions u;
  // A missing Unicode option gives null, not an empty string.
  EXPECT_EQ(u.Show_One_Unicode_Option(L"absent"), nullptr);
  EXPECT_FALSE(u.IsValid());
  ZC_Close_Segment();
}

}  // namespace
