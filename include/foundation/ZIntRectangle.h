#pragma once
// ZIntRectangle: a pixel rectangle: left, right, bottom, top, in that order, as the graphics system orders
// window extents. Users fill and read the four integers directly.
#include "../foundation/ZExport.h"

class Z_API ZIntRectangle {
public:
    int left, right, bottom, top;
};
