// Every reader's progress on a file of a few megabytes: by the bytes it has taken, from 0 up to 1 in
// small rising steps, 1 once at the end; and 1 also when the file cannot be read at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "support/FileBytes.h"
#include "support/ModelTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"

namespace {

struct Steps : ZIOPercentNoticeCallback {
  void Notice(float p) override { seen.push_back(p); }
  std::vector<float> seen;
};

// n triangles side by side, as point coordinates and zero-based corner indices.
struct Grid {
  explicit Grid(int n) {
    for (int i = 0; i < n; ++i) {
      // Triangle i has corners (i,0,0), (i+1,0,0) and (i,1,0). Neighbours share no points, so
      // there are 3n points and triangle 2 uses indices 6, 7 and 8.
      points.insert(points.end(), {float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0});
      faces.insert(faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
  }
  // Writes all points and then all faces. Both callables format into the one buffer passed to them
  // and return it, so each line is appended before the next overwrites it. The callers' limit of
  // 128 must not exceed the buffer's size.
  template <class Point, class Face>
  std::string text(Point point, Face face) const {
    std::string out;
    char line[128];
    for (size_t i = 0; i < points.size(); i += 3) out += point(line, points[i], points[i + 1], points[i + 2]);
    for (size_t i = 0; i < faces.size(); i += 3) out += face(line, faces[i], faces[i + 1], faces[i + 2]);
    return out;
  }
  std::vector<float> points;
  std::vector<int> faces;
};

// An 80-byte header and a 4-byte count come before 50 bytes per triangle: twelve floats and a
// two-byte attribute. 80000 triangles make 4,000,084 bytes.
std::string binaryStl(int n) {
  zvtest::Bytes b(80, 0);
  zvtest::putLE<uint32_t>(b, uint32_t(n));
  for (int i = 0; i < n; ++i) {
    const float v[12] = {0, 0, 1, float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
    for (float f : v) zvtest::putLE<float>(b, f);
    zvtest::putLE<uint16_t>(b, 0);
  }
  return std::string(b.begin(), b.end());
}

std::string asciiStl(int n) {
  std::string out = "solid grid\n";
  char facet[256];
  for (int i = 0; i < n; ++i) {
    std::snprintf(facet, sizeof facet,
                  " facet normal 0 0 1\n  outer loop\n   vertex %d 0 0\n   vertex %d 0 0\n   vertex %d 1 0\n"
                  "  endloop\n endfacet\n",
                  i, i + 1, i);
    out += facet;
  }
  return out + "endsolid grid\n";
}

std::string asciiPly(int n) {
  const Grid g(n);
  // The counts in the header must match the lines that follow, 3n vertices and n faces, or the
  // reader would stop early or run out of input. Each face line starts with its corner count, and
  // the indices stay zero-based.
  return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(3 * n) +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(n) +
         "\nproperty list uchar int vertex_indices\nend_header\n" +
         g.text([](char* l, float x, float y, float z) { return std::snprintf(l, 128, "%g %g %g\n", x, y, z), l; },
                [](char* l, int a, int b, int c) { return std::snprintf(l, 128, "3 %d %d %d\n", a, b, c), l; });
}

std::string obj(int n) {
  const Grid g(n);
  return g.text([](char* l, float x, float y, float z) { return std::snprintf(l, 128, "v %g %g %g\n", x, y, z), l; },
                [](char* l, int a, int b, int c) {
                  // OBJ counts vertices from 1, so the grid's first triangle 0, 1, 2 is written as
                  // "f 1 2 3".
                  return std::snprintf(l, 128, "f %d %d %d\n", a + 1, b + 1, c + 1), l;
                });
}

std::string xyz(int n) {
  std::string out;
  char line[64];
  for (int i = 0; i < n; ++i) {
    // The remainders keep the coordinates short while the points still vary: i = 12345 gives
    // "345.25 12.5 4.75".
    std::snprintf(line, sizeof line, "%d.25 %d.5 %d.75\n", i % 1000, i / 1000, i % 7);
    out += line;
  }
  return out;
}

// The points and indices of an indexed face set, in the syntax the Inventor and VRML readers share.
std::string faceSetLists(int n) {
  const Grid g(n);
  std::string points = "point [\n", indices = "coordIndex [\n";
  char line[128];
  for (size_t i = 0; i < g.points.size(); i += 3) {
    std::snprintf(line, sizeof line, "%g %g %g,\n", g.points[i], g.points[i + 1], g.points[i + 2]);
    points += line;
  }
  for (size_t i = 0; i < g.faces.size(); i += 3) {
    // The -1 ends each face, so a reader does not join the triangles into one polygon.
    std::snprintf(line, sizeof line, "%d, %d, %d, -1,\n", g.faces[i], g.faces[i + 1], g.faces[i + 2]);
    indices += line;
  }
  return points + "]\n" + indices + "]\n";
}

std::string inventor(int n) {
  const std::string lists = faceSetLists(n);
  // The word occurs once, since the point list holds only numbers after its own heading. The text
  // before it goes into the coordinate node and the rest into the face set.
  const size_t split = lists.find("coordIndex");
  return "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 { " + lists.substr(0, split) + "}\nIndexedFaceSet { " +
         lists.substr(split) + "}\n}\n";
}

std::string vrml(int n) {
  const std::string lists = faceSetLists(n);
  const size_t split = lists.find("coordIndex");
  // Here the coordinate node sits inside the face set as its coord field, whereas the Inventor
  // text places it before the face set as a node of its own.
  return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\ncoord Coordinate { " + lists.substr(0, split) + "}\n" +
         lists.substr(split) + "} }\n";
}

// A metafile of the graphics system's own writing, of a segment made for it and gone again.
std::string metafile(int n) {
  const Grid g(n);
  std::vector<int> list;
  // The shell wants the corner count before each triangle, so the three indices per face become
  // four integers.
  for (size_t i = 0; i < g.faces.size(); i += 3) list.insert(list.end(), {3, g.faces[i], g.faces[i + 1], g.faces[i + 2]});
  const long key = ZC_Open_Segment("/metafile source");
  ZC_Insert_Shell(int(g.points.size() / 3), g.points.data(), int(list.size()), list.data());
  ZC_Close_Segment();
  // The first call has no buffer and only asks for the length. One more byte makes room for the
  // terminating null, which pop_back removes after the second call has filled the string.
  std::string text(size_t(ZCX_Write_Metafile_Text("/metafile source", "", nullptr, 0)) + 1, '\0');
  ZCX_Write_Metafile_Text("/metafile source", "", &text[0], long(text.size()));
  text.pop_back();
  ZC_Delete_By_Key(key);
  return text;
}

class ReadProgress : public zvtest::ModelTest {
 protected:
  // The notices of one read of the file through the model, which succeeds or fails as told.
  std::vector<float> read(const std::string& file, bool succeeds) {
    ZInputHandler* reader = ZDB::GetZIOManager()->GetInputHandler(file.c_str());
    EXPECT_NE(reader, nullptr) << file;
    // A failed EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
    // value, so the null reader is left here explicitly.
    if (!reader) return {};
    Steps steps;
    reader->SetInputPercentProgressNoticeCallback(&steps);
    zvtest::RecordingErrorHandler quiet;
    EXPECT_EQ(model->Read(file.c_str()) == InputOK, succeeds) << file;
    // The reader outlives this call but steps does not, so the callback is removed before the
    // local goes out of scope.
    reader->SetInputPercentProgressNoticeCallback(nullptr);
    // Takes out the notes that are left, because the same reader serves the next file of its type
    // and would otherwise still hold them.
    while (reader->GetInputInformation()) {
    }
    model->Flush();
    return steps.seen;
  }
  zvtest::TempDir dir;
};

TEST_F(ReadProgress, EveryReaderRisesInSmallStepsByBytesAndEndsOnce) {
  const struct {
    const char* name;
    // Each file is built only when its turn comes, so the texts of several megabytes are not all
    // in memory together.
    std::function<std::string()> make;
  } cases[] = {
      {"binary.stl", [] { return binaryStl(80000); }},
      {"ascii.stl", [] { return asciiStl(30000); }},
      {"grid.ply", [] { return asciiPly(80000); }},
      {"grid.obj", [] { return obj(60000); }},
      {"cloud.xyz", [] { return xyz(250000); }},
      {"grid.iv", [] { return inventor(60000); }},
      {"grid.wrl", [] { return vrml(60000); }},
      {"grid.zmf", [] { return metafile(70000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name), bytes = c.make();
    // The bound is 3,145,728 bytes. A file too small would let a reader take it in a few pieces
    // and make the limits on steps below meaningless.
    EXPECT_GT(bytes.size(), 3u << 20);
    zvtest::writeFile(file, bytes);
    const std::vector<float> steps = read(file, true);
    EXPECT_GT(steps.size(), 10u);
    // front and back are undefined on an empty vector, and the EXPECT above does not stop the
    // test. The loop goes on with the next format.
    if (steps.empty()) continue;
    EXPECT_EQ(steps.front(), 0.0f);
    EXPECT_EQ(steps.back(), 1.0f);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1.0f), 1);
    float gap = 0;
    for (size_t i = 1; i < steps.size(); ++i) {
      // Strictly rising also rules out repeated values, so 0 can appear only as the first notice.
      EXPECT_GT(steps[i], steps[i - 1]) << "at notice " << i;
      gap = std::max(gap, steps[i] - steps[i - 1]);
    }
    // No single step may cover more than a tenth of the run; for the binary STL that is about
    // 400,000 bytes.
    EXPECT_LE(gap, 0.1f);
    // Nothing there: the run still ends, so that a host's progress line is closed.
    const std::vector<float> missing = read(dir.file(std::string("missing.") + (std::strrchr(c.name, '.') + 1)), false);
    // A reader may refuse a missing file without any notice. Once it has sent one, though, the
    // last must be 1.
    if (!missing.empty()) {
      EXPECT_EQ(missing.back(), 1.0f);
    }
  }
}

}  // namespace
