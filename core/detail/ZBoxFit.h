#pragma once
// A camera placed to see a box, worked out in double. The corners are floats, but their difference,
// the diagonal's squares and the distance back from the centre can each pass what a float holds long
// before the corners do (points at 1e20 square to 1e40). A fit whose camera a float cannot hold says
// why instead of handing the graphics system numbers that are not finite.
#include <cfloat>
#include <cmath>
#include <string>

#include "foundation/ZPoint.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "zelvar/zcx.h"

namespace zv_detail {

struct ZBoxView {
  ZPoint centre, position;
  float size = 0;  // the box's diagonal, the field of the fitted camera
};

inline bool FitsFloat(double v) { return std::fabs(v) <= FLT_MAX; }

// |a - b| of float points, which a float may not hold.
inline double Distance(const ZPoint& a, const ZPoint& b) {
  const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// Views the box from the side of `from` (seen from `to`: a camera's position and target), 2.5 sizes
// back from its centre; a size below `least` is raised to it. The position is the centre when the
// size stays 0. False, with the cause in `why` (the box named as `what`), when the centre, the size
// or the position is past a float.
inline bool ViewOfBox(const ZPoint& min, const ZPoint& max, const ZPoint& from, const ZPoint& to,
                      double least, const char* what, ZBoxView& out, std::string& why) {
  double size = Distance(max, min);
  if (size < least) size = least;
  const double cx = (double(min.x) + max.x) / 2, cy = (double(min.y) + max.y) / 2,
               cz = (double(min.z) + max.z) / 2;
  const double vx = double(from.x) - to.x, vy = double(from.y) - to.y, vz = double(from.z) - to.z;
  const double v = std::sqrt(vx * vx + vy * vy + vz * vz);
  const double back = v > 0 ? 2.5 * size / v : 0;
  const double px = cx + vx * back, py = cy + vy * back, pz = cz + vz * back;
  Z_FORMAT_TEXT text;
  if (!std::isfinite(size) || !std::isfinite(cx + cy + cz))
    text = Z_FORMAT_TEXT("the extent of the %s is not a finite number", what);
  else if (!FitsFloat(size))
    text = Z_FORMAT_TEXT("the extent of the %s (%g across) is past what a float holds (%g)", what, size,
                         double(FLT_MAX));
  else if (!FitsFloat(px) || !FitsFloat(py) || !FitsFloat(pz))
    text = Z_FORMAT_TEXT(
        "a camera that shows the %s (%g across) would stand %g from its centre, past what a float "
        "holds (%g)",
        what, size, 2.5 * size, double(FLT_MAX));
  else {
    out.size = static_cast<float>(size);
    out.centre = ZPoint(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
    out.position = ZPoint(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
    return true;
  }
  why = text.text();
  return false;
}

// A scene with an extent below the smallest field a fit sets (`floor`, the zoom limit) is fitted to
// that field, where it may be too small to see: said as a warning, so that a picture without it is
// never left unexplained.
inline void ReportBelowFloor(const ZPoint& min, const ZPoint& max, double floor, const char* what,
                             const char* routine) {
  const double size = Distance(max, min);
  if (!(size > 0) || size >= floor) return;
  ZCX_Report_Error(6, 11, 1,
                   Z_FORMAT_TEXT("the %s is %g across, below the smallest field a fit sets (%g): it is fitted "
                                 "to that field and shown at %g of its size",
                                 what, size, floor, size / floor)
                       .text(),
                   routine);
}

// A fit that cannot be made, told to the host through the graphics system's error handlers; the
// camera is left as it was.
inline void ReportUnfittable(const std::string& why, const char* routine) {
  ZCX_Report_Error(6, 11, 2, (why + "; the camera is left as it was").c_str(), routine);
}

}  // namespace zv_detail
