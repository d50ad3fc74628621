// The built-in stroke font: ASCII 32-126 on a 6 × 9 grid (x 0-4 drawn, advance 6; y 0 the bottom of
// descenders, 2 the baseline, 9 the cap height), and a box for every other character. Text layout
// uses the same metrics, so extents match what is drawn.
#include "render/stroke_font.h"

#include "render/raster.h"

#include <cmath>

namespace zelvar {
namespace render {

namespace {

// Each glyph: strokes separated by blanks, each stroke a run of (x, y) digit pairs; a stroke of one
// point is a dot.
const char* const kGlyphs[95] = {
    "",                                   // space
    "2924 22",                            // !
    "1918 3938",                          // "
    "1318 3338 0646 0444",                // #
    "483919080716364543321203 2129",      // $
    "0249 0818 3343",                     // %
    "4217182938370403122244",             // &
    "2927",                               // '
    "392816152332",                       // (
    "192836352312",                       // )
    "2327 0446 0644",                     // *
    "2327 0545",                          // +
    "2211",                               // ,
    "0545",                               // -
    "22",                                 // .
    "0249",                               // /
    "193948433212030819 0348",            // 0
    "182922 1232",                        // 1
    "08193948470242",                     // 2
    "08193948473626 364543321203",        // 3
    "32390444",                           // 4
    "490906364543321203",                 // 5
    "4839190803123243453606",             // 6
    "094912",                             // 7
    "16070819394847361605031232434536",   // 8
    "4616070819394843321203",             // 9
    "26 22",                              // :
    "26 2211",                            // ;
    "480542",                             // <
    "0646 0444",                          // =
    "084502",                             // >
    "08193948472524 22",                  // ?
    "34141636334348391908031232",         // @
    "0215293542 1535",                    // A
    "02093948473606 3645433202",          // B
    "4839190803123243",                   // C
    "02092947442202",                     // D
    "49090242 0636",                      // E
    "490902 0636",                        // F
    "48391908031232434525",               // G
    "0209 4942 0646",                     // H
    "1939 2922 1232",                     // I
    "4943321203",                         // J
    "0209 4905 1642",                     // K
    "090242",                             // L
    "0209254942",                         // M
    "02094249",                           // N
    "193948433212030819",                 // O
    "02093948473606",                     // P
    "193948433212030819 2441",            // Q
    "02093948473606 2642",                // R
    "483919080716364543321203",           // S
    "0949 2922",                          // T
    "090312324349",                       // U
    "092249",                             // V
    "0912263249",                         // W
    "0942 0249",                          // X
    "092549 2522",                        // Y
    "09490242",                           // Z
    "39191232",                           // [
    "0942",                               // backslash
    "19393212",                           // ]
    "072947",                             // ^
    "0141",                               // _
    "1928",                               // `
    "0617374642 45150403123243",          // a
    "09023243463707",                     // b
    "4637170603123243",                   // c
    "49421203061747",                     // d
    "05454637170603123243",               // e
    "4839291812 0737",                    // f
    "4741301001 4637170604133344",        // g
    "0902 0617374642",                    // h
    "2722 29",                            // i
    "3731201001 39",                      // j
    "0902 3704 1542",                     // k
    "192922 1232",                        // l
    "0207 06172622 26374642",             // m
    "0207 0617374642",                    // n
    "173746433212030617",                 // o
    "0700 0617374643321203",              // p
    "4740 4637170603123243",              // q
    "0702 052747",                        // r
    "46371706054443321203",               // s
    "19132232 0737",                      // t
    "0703123243 4742",                    // u
    "072247",                             // v
    "0712253247",                         // w
    "0742 0247",                          // x
    "0723 472310",                        // y
    "07470242",                           // z
    "39282615242332",                     // {
    "2921",                               // |
    "19282635242312",                     // }
    "06173647",                           // ~
};
const char* const kBoxGlyph = "0209494202";

const char* glyphData(char32_t ch) { return (ch >= 32 && ch <= 126) ? kGlyphs[ch - 32] : kBoxGlyph; }

}  // namespace

StrokeGlyph strokeGlyph(char32_t c) {
  StrokeGlyph strokes;
  for (const char* q = glyphData(c); *q;) {
    strokes.emplace_back();
    while (q[0] >= '0' && q[0] <= '9' && q[1] >= '0' && q[1] <= '9') {
      strokes.back().push_back({q[0] - '0', q[1] - '0'});
      q += 2;
    }
    if (strokes.back().empty()) strokes.pop_back();
    if (*q && *q != ' ') break;
    while (*q == ' ') ++q;
  }
  return strokes;
}

void drawStrokeText(Target& t, const std::u32string& text, const TextPlacement& p, const Rgba& color,
                    const LineState& s, const std::vector<float>* advances) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.size) || p.size <= 0) return;
  const float unit = std::min(p.size, 1.0e5f) / kStrokeEm;
  const float advance = kStrokeAdvance * unit * p.spacing;
  SVert base;
  base.z = p.z;
  base.r = color.r, base.g = color.g, base.b = color.b, base.a = color.a;
  std::vector<SVert> stroke;
  float pen = 0;
  if (advances && advances->size() != text.size()) advances = nullptr;
  for (size_t k = 0; k < text.size(); ++k) {
    const char32_t ch = text[k];
    const char* g = glyphData(ch);
    for (const char* q = g; *q;) {
      stroke.clear();
      while (q[0] >= '0' && q[0] <= '9' && q[1] >= '0' && q[1] <= '9') {
        const float gx = static_cast<float>(q[0] - '0') * unit + pen;
        const float gy = static_cast<float>(q[1] - '0' - kStrokeBaseline) * unit;
        SVert v = base;
        v.x = p.x + p.dirX * gx + p.upX * gy;
        v.y = p.y + p.dirY * gx + p.upY * gy;
        stroke.push_back(v);
        q += 2;
      }
      if (!stroke.empty()) drawPolyline(t, stroke.data(), stroke.size(), s);
      if (*q && *q != ' ') break;  // a malformed table entry ends the glyph
      while (*q == ' ') ++q;
    }
    pen += advances ? (*advances)[k] : advance;
  }
}

}  // namespace render
}  // namespace zelvar
