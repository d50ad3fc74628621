// Real files of the Debian package assimp-testmodels (installed by the test command): the readers
// load what other programs wrote.
#include <gtest/gtest.h>

#include <cwchar>
#include <unistd.h>

#include <string>

#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityStl.h"
#include "support/GraphicsTest.h"

namespace {

// Ends in a slash because the tests append the format's folder and file name to it directly.
const std::string kModels = "/usr/share/assimp/models/";

class TestModels : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // One file stands for the whole package. The skip returns from SetUp at once, so target stays
    // -1, and the test body does not run.
    if (access((kModels + "STL/Spider_binary.stl").c_str(), R_OK) != 0)
      GTEST_SKIP() << "assimp-testmodels is not installed";
    target = ZC_Create_Segment("/model");
  }
  // Sums the face counts of the shells found in /model, so an empty model gives 0 and a file split
  // over several shells counts as one total.
  int faces() {
    int total = 0;
    for (auto& c : contents("/model", "shells")) {
      int n = 0;
      ZC_Show_Shell_Face_Count(c.second, &n);
      total += n;
    }
    return total;
  }
  ZC_KEY target = -1;
};

TEST_F(TestModels, StlFilesOfBothForms) {
  ZIOUtilityStl stl;
  for (const char* name : {"Spider_binary.stl", "Spider_ascii.stl", "sphereWithHole.stl", "Wuson.stl",
                           "triangle_with_two_solids.stl", "3DSMaxExport.STL"}) {
    // Empties the segment but keeps target in use; otherwise faces left by the previous file would
    // satisfy the count check below.
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(InputOK, stl.FileInputByKey((kModels + "STL/" + name).c_str(), target, nullptr)) << name;
    EXPECT_GT(faces(), 0) << name;
  }
}

TEST_F(TestModels, PlyFiles) {
  ZIOUtilityPly ply;
  for (const char* name : {"cube_binary.ply", "cube.ply", "Wuson.ply"}) {
    ZC_Flush_Contents("/model", "everything");
    EXPECT_EQ(InputOK, ply.FileInputByKey((kModels + "PLY/" + name).c_str(), target, nullptr)) << name;
    EXPECT_GT(faces(), 0) << name;
  }
  // A scan without a face element, 69 bytes short of its last vertices: it fails and says so.
  ZC_Flush_Contents("/model", "everything");
  EXPECT_EQ(InputFail, ply.FileInputByKey((kModels + "PLY/pond.0.ply").c_str(), target, nullptr));
  // The failed read must leave no partial shell behind, which the flush before it makes provable.
  EXPECT_TRUE(contents("/model", "shells").empty());
  const wchar_t* told = ply.GetInputInformation();
  ASSERT_TRUE(told);
  // Narrows the wide message one character at a time, which holds only while the text is plain
  // ASCII.
  EXPECT_EQ("Cannot read PLY file " + kModels + "PLY/pond.0.ply: 70051 vertices counted, more than the file holds "
            "(at byte 276)",
            std::string(told, told + std::wcslen(told)));
}

}  // namespace
