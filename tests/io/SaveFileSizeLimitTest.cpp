// Every save stops at the process's file-size limit as at a full disk: the save fails with the
// system's cause, the file it would have replaced stays whole, and the limit's signal, left at its
// default, never comes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "io/ZIOManager.h"
#include "support/FileSizeLimit.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SaveFileSizeLimit : public zvtest::ModelTest {
 protected:
  // A grid of side n as one shell: 2 n^2 triangles.
  void insertGrid(int n) {
    std::vector<float> points;
    std::vector<int> faces;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) points.insert(points.end(), {float(x), float(y), float((x * y) % 3)});
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int a = y * (n + 1) + x;
        faces.insert(faces.end(), {3, a, a + 1, a + n + 2, 3, a, a + n + 2, a + n + 1});
      }
    ZC_Open_Segment_By_Key(model->GetModelKey());
    ZC_Insert_Shell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
    ZC_Close_Segment();
  }
};

// What a child saw of one save; the child's end is what the test is about.
struct Outcome {
  int result = -1;
  char information[512] = {};
};

TEST_F(SaveFileSizeLimit, ASavePastTheLimitFailsWithItsCauseAndKeepsTheOldFile) {
  zvtest::TempDir dir;
  insertGrid(60);  // 7,200 triangles: each format writes well over the limit
  ZBaseView* view = makeView("limit");
  ZC_Open_Segment("/images");
  std::vector<unsigned char> pixels(200 * 200 * 3, 77);
  std::mt19937 noise(7);  // that no coder packs it below the limit
  for (unsigned char& p : pixels) p = static_cast<unsigned char>(noise());
  const long image = ZC_Insert_Image(0, 0, 0, "rgb", 200, 200, pixels.data());
  ZC_Close_Segment();
  const rlim_t kLimit = 16 << 10;
  const std::string old = "the old file, whole\n";

  for (const char* format : {"stl", "obj", "ply", "zsf", "ps", "png", "tiff"}) {
    const bool picture = !std::strcmp(format, "png") || !std::strcmp(format, "tiff");
    const bool print = !std::strcmp(format, "ps");
    ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler(format);
    ASSERT_NE(writer, nullptr) << format;
    for (bool limited : {true, false}) {
      SCOPED_TRACE(std::string(format) + (limited ? " past the limit" : " without a limit"));
      const std::string path = dir.file(std::string(limited ? "past." : "under.") + format);
      { std::ofstream(path, std::ios::binary) << old; }
      int channel[2];
      ASSERT_EQ(pipe(channel), 0);
      const std::string ended = zvtest::InChildUnderFileSizeLimit(limited ? kLimit : 0, [&] {
        close(channel[0]);
        ZOutputHandlerOptions options;
        options.SetView(view);
        Outcome got;
        got.result = picture ? writer->FileOutputFromImageKey(path.c_str(), image, &options)
                     : print ? writer->FileOutputByKey(path.c_str(), view->GetSceneKey(), &options)
                             : writer->FileOutputByKey(path.c_str(), model->GetModelKey(), &options);
        std::string information;
        while (const char* text = writer->GetOutputInformation()) information += std::string(text) + "\n";
        std::strncpy(got.information, information.c_str(), sizeof got.information - 1);
        return ::write(channel[1], &got, sizeof got) == ssize_t(sizeof got) ? 0 : 1;
      });
      close(channel[1]);
      Outcome got;
      const bool told = ::read(channel[0], &got, sizeof got) == ssize_t(sizeof got);
      close(channel[0]);
      ASSERT_EQ("", ended);
      ASSERT_TRUE(told);
      if (limited) {
        EXPECT_NE(got.result, OutputOK);
        EXPECT_NE(std::string(got.information).find(path + ": File too large"), std::string::npos)
            << got.information;
        EXPECT_EQ(slurp(path), old);
      } else {
        EXPECT_EQ(got.result, OutputOK) << got.information;
        EXPECT_GT(slurp(path).size(), size_t(kLimit));
      }
    }
  }
}

}  // namespace
