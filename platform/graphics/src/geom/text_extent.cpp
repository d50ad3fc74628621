#include "geom/text_extent.h"

#include "attrs/net.h"
#include "geom/text.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/drivers.h"
#include "traverse/traversal.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

bool computeTextExtent(const std::vector<const Item*>& chain, const std::u32string& text, float& x, float& y) {
  x = y = 0;
  if (chain.empty()) return false;
  // The window: the first driver met from the inside out (a path through includes reaches the view).
  double w = 640, h = 480, dpi = 96;
  for (size_t i = chain.size(); i-- > 0;) {
    if (chain[i]->kind != Kind::Segment) continue;
    if (const Segment* driver = driverOf(static_cast<const Segment&>(*chain[i]))) {
      render::Device d = render::deviceOf(*driver);
      w = std::max(1, d.width);
      h = std::max(1, d.height);
      dpi = d.dpi > 0 ? d.dpi : 96;
      break;
    }
  }
  Net net(chain);
  double px = 0.03 * h;  // the renderer's size when no font sets one
  OptionTree font = net.TextFont();
  if (const OptNode* n = font.Find("size")) {
    double v = 0;
    std::string_view rest;
    if (n->hasScalar && ParseLeadingNumber(n->scalar, v, &rest) && v > 0 && v < 1e6) {
      std::string unit = ToLower(Trim(rest));
      if (unit == "pt" || unit == "pts" || unit == "points") px = v * dpi / 72.0;
      else if (unit == "px" || unit == "pixel" || unit == "pixels") px = v;
      else if (unit == "oru" || unit == "wru" || unit == "wsu") {
        // World size against the camera's field height.
        std::optional<CameraValue> cam = net.Camera();
        double field = cam && cam->height > 0 ? cam->height : 2.0;
        px = v / field * h;
      } else {
        px = v * h;  // "sru" and bare numbers: fractions of the window height
      }
    }
  }
  px = std::min(px, 4096.0);
  double spacing = 1;
  if (std::optional<float> s = net.FloatValue(&RareAttributes::textSpacing, "text spacing")) spacing = *s;
  double wEm = 0, hEm = 0;
  textExtentEm(text, spacing, wEm, hEm);
  x = static_cast<float>(wEm * px / w);
  y = static_cast<float>(hEm * px / h);
  return true;
}

}  // namespace zelvar
