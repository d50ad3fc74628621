#pragma once
// The points and face list of a shell key, as the graphics system shows them.
#include <vector>

#include "foundation/ZPoint.h"
#include "zelvar/zc.h"

namespace zvtest {

struct ShellContents {
  std::vector<ZPoint> points;
  std::vector<int> faces;
};

inline ShellContents ReadShell(long key) {
  ShellContents s;
  int count = 0, length = 0;
  ZC_Show_Shell_Size(key, &count, &length);
  s.points.resize(static_cast<size_t>(count > 0 ? count : 0));
  s.faces.resize(static_cast<size_t>(length > 0 ? length : 0));
  ZC_Show_Shell(key, &count, s.points.empty() ? nullptr : &s.points[0].x, &length, s.faces.data());
  return s;
}

}  // namespace zvtest
