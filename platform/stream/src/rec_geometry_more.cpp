// NURBS surfaces, cylinders, polycylinders and spheres: byte layout, creation from the stream and
// reading back for writing.
#include "gfx.h"
#include "record_io.h"

#include <cstring>

using namespace zsf;

namespace {
// Control points of a surface: the graphics system refuses more.
constexpr long long kMaxSurfacePoints = 1ll << 24;

// Knots are optional. When present, their number must be points plus degree plus one: 4 points of
// degree 3 need exactly 8 knots.
bool knots_fit(const std::vector<float>& knots, int count, int degree) {
  return knots.empty() || knots.size() == static_cast<std::size_t>(count) + static_cast<std::size_t>(degree) + 1;
}

// Optional arrays reach the insert call as null when absent. data() of an empty vector need not be
// null, so the emptiness is tested here.
const float* or_null(const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); }

// Degrees and counts within what the graphics system takes, and arrays of the sizes they give.
bool counts_fit(const ZTK_NURBS_Surface& s) {
  // A direction needs more points than its degree, so degree 3 takes 4 points or more. Since
  // degrees start at 1, passing this test also proves both counts positive, which arrays_fit
  // relies on.
  for (int i = 0; i < 2; ++i)
    if (s.m_degrees[i] < 1 || s.m_degrees[i] > kMaxNurbsDegree || s.m_counts[i] <= s.m_degrees[i]) return false;
  // The product is formed in 64 bits, because 65536 by 65536 would overflow an int before it could
  // be compared. A grid of 4096 by 4096 is exactly at the limit and passes.
  return static_cast<long long>(s.m_counts[0]) * s.m_counts[1] <= kMaxSurfacePoints;
}
// Call this after counts_fit: a negative count would turn into a huge size in the casts below.
bool arrays_fit(const ZTK_NURBS_Surface& s) {
  const std::size_t n = static_cast<std::size_t>(s.m_counts[0]) * static_cast<std::size_t>(s.m_counts[1]);
  // A grid of 4 by 5 points needs 60 coordinates, and either 20 weights or none.
  return s.m_points.size() == 3 * n && (s.m_weights.empty() || s.m_weights.size() == n) &&
         knots_fit(s.m_u_knots, s.m_counts[0], s.m_degrees[0]) && knots_fit(s.m_v_knots, s.m_counts[1], s.m_degrees[1]);
}
}  // namespace

// ---- NURBS surface: i32 u and v degree, i32 u and v count, points, weights, u knots, v knots ----

TK_Status ZTK_NURBS_Surface::Write(BStreamFileToolkit& tk) {
  // Read takes the fields back in exactly this order, so a change here needs the same change
  // there.
  ZSF_WRITE({
    o.reserve(32 + 4 * (m_points.size() + m_weights.size() + m_u_knots.size() + m_v_knots.size()));
    o.i32(m_degrees[0]);
    o.i32(m_degrees[1]);
    o.i32(m_counts[0]);
    o.i32(m_counts[1]);
    o.vec(m_points);
    o.vec(m_weights);
    o.vec(m_u_knots);
    o.vec(m_v_knots);
    zsf::put_key(o, *this);
  });
}

TK_Status ZTK_NURBS_Surface::Read(BStreamFileToolkit& tk) {
  // Both checks are skipped once the reader has failed, since the fields may then be only partly
  // filled. The second one waits for the arrays, whose sizes it compares with the degrees and
  // counts read first.
  ZSF_READ("NURBS surface", {
    for (int& v : m_degrees) v = in.i32();
    for (int& v : m_counts) v = in.i32();
    // Counts are checked before the arrays are read: they bound what the arrays may hold.
    if (in.ok() && !counts_fit(*this)) return tk.Error("bad NURBS surface degrees or counts");
    in.vec(m_points);
    in.vec(m_weights);
    in.vec(m_u_knots);
    in.vec(m_v_knots);
    zsf::get_key(in, *this);
    if (in.ok() && !arrays_fit(*this)) return tk.Error("bad NURBS surface sizes");
  });
}

// The copy is allocated with new and handed out through h, so whoever receives it has to delete
// it.
TK_Status ZTK_NURBS_Surface::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const {
  *h = new ZTK_NURBS_Surface(*this);
  return TK_Normal;
}

void ZTK_NURBS_Surface::Reset() {
  TK_Keyed_Record::Reset();
  m_degrees[0] = m_degrees[1] = m_counts[0] = m_counts[1] = 0;
  // Swapping with an empty temporary gives up the storage as well; clear() would keep the capacity
  // of a large surface for as long as the handler lives.
  for (auto* v : {&m_points, &m_weights, &m_u_knots, &m_v_knots}) std::vector<float>().swap(*v);
}

TK_Status ZTK_NURBS_Surface::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int w = 0, uk = 0, vk = 0;
  // Sizes come first: the second call writes through raw pointers, so the vectors must have their
  // final lengths before it.
  ZC_Show_NURBS_Surface_Size(key, &m_degrees[0], &m_degrees[1], &m_counts[0], &m_counts[1], &w, &uk, &vk);
  // Negative sizes are refused here because the casts to size_t below would make them enormous.
  if (m_counts[0] < 0 || m_counts[1] < 0 || w < 0 || uk < 0 || vk < 0) return tk.Error("NURBS surface size");
  m_points.resize(3 * static_cast<std::size_t>(m_counts[0]) * static_cast<std::size_t>(m_counts[1]));
  m_weights.resize(static_cast<std::size_t>(w));
  m_u_knots.resize(static_cast<std::size_t>(uk));
  m_v_knots.resize(static_cast<std::size_t>(vk));
  ZC_Show_NURBS_Surface(key, nullptr, nullptr, nullptr, nullptr, m_points.data(), m_weights.data(),
                        m_u_knots.data(), m_v_knots.data());
  return TK_Normal;
}

TK_Status ZTK_NURBS_Surface::Execute(BStreamFileToolkit& tk) {
  // Checked again because the members can also come from Interpret, which does not apply these
  // limits. The order matters: arrays_fit runs only after counts_fit has shown the counts to be
  // positive.
  if (!counts_fit(*this) || !arrays_fit(*this)) return tk.Error("NURBS surface sizes disagree with its arrays");
  // The scope lives until the return, so the insert and the call to created both happen inside it.
  ContextScope context(tk);
  if (!context.ok()) return tk.Error("the segment a record belongs to was deleted");
  long key = ZC_Insert_NURBS_Surface(m_degrees[0], m_degrees[1], m_counts[0], m_counts[1], m_points.data(),
                                     or_null(m_weights), or_null(m_u_knots), or_null(m_v_knots));
  return created(tk, *this, key, "NURBS surface");
}

// ---- cylinder and polycylinder: points, radii, caps text ----

TK_Status ZTK_PolyCylinder::Write(BStreamFileToolkit& tk) {
  // Cylinders and polycylinders share this layout, and nothing written here tells them apart; the
  // other methods go by m_opcode.
  ZSF_WRITE(o.vec(m_points); o.vec(m_radii); o.str(m_caps); zsf::put_key(o, *this));
}

TK_Status ZTK_PolyCylinder::Read(BStreamFileToolkit& tk) {
  constexpr std::uint32_t kMaxCapsText = 64;
  // A cylinder needs exactly two points and one radius. A polycylinder needs at least two points
  // and from one radius up to one per point: 15 floats are 5 points and allow 1 to 5 radii, while
  // 14 floats are refused as no whole number of points.
  ZSF_READ("cylinder or polycylinder", {
    in.vec(m_points);
    in.vec(m_radii);
    in.str(m_caps, kMaxCapsText);
    zsf::get_key(in, *this);
    const std::size_t n = m_points.size() / 3;
    const bool single = m_opcode == TKE_Cylinder;
    if (in.ok() && (m_points.size() % 3 != 0 || n < 2 || (single && n != 2) || m_radii.empty() ||
                    m_radii.size() > n || (single && m_radii.size() != 1)))
      return tk.Error("bad cylinder point or radius count");
  });
}

TK_Status ZTK_PolyCylinder::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const {
  *h = new ZTK_PolyCylinder(*this);
  return TK_Normal;
}

void ZTK_PolyCylinder::Reset() {
  TK_Keyed_Record::Reset();
  std::vector<float>().swap(m_points);
  m_radii.clear();
  m_caps.clear();
}

TK_Status ZTK_PolyCylinder::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char caps[kTextSize] = "";
  // The two end points of a cylinder sit in one array, the second starting at float 3. Execute
  // expects the same packing, and the sizes are fixed, so no count is asked for.
  if (m_opcode == TKE_Cylinder) {
    m_points.resize(6);
    m_radii.resize(1);
    ZC_Show_Cylinder(key, m_points.data(), m_points.data() + 3, m_radii.data(), caps);
  } else {
    int n = 0, r = 0;
    // The counts size the vectors before the second call fills them.
    ZC_Show_PolyCylinder_Count(key, &n, &r);
    if (n < 0 || r < 0) return tk.Error("polycylinder size");
    m_points.resize(3 * static_cast<std::size_t>(n));
    m_radii.resize(static_cast<std::size_t>(r));
    ZC_Show_PolyCylinder(key, &n, m_points.data(), &r, m_radii.data(), caps);
  }
  m_caps = caps;
  return TK_Normal;
}

TK_Status ZTK_PolyCylinder::Execute(BStreamFileToolkit& tk) {
  // Six floats and one radius are the least both branches below need: the cylinder branch reads p
  // to p + 5 and m_radii[0] without further tests.
  if (m_points.size() < 6 || m_radii.empty()) return tk.Error("cylinder without points or radius");
  ContextScope context(tk);
  if (!context.ok()) return tk.Error("the segment a record belongs to was deleted");
  const float* p = m_points.data();
  long key = m_opcode == TKE_Cylinder
                 ? ZC_Insert_Cylinder(p, p + 3, m_radii[0], m_caps.c_str())
                 : ZC_Insert_PolyCylinder(static_cast<int>(m_points.size() / 3), p, static_cast<int>(m_radii.size()),
                                          m_radii.data(), m_caps.c_str());
  return created(tk, *this, key, m_opcode == TKE_Cylinder ? "cylinder" : "polycylinder");
}

// ---- sphere: centre, radius, axis, ortho ----

TK_Status ZTK_Sphere::Write(BStreamFileToolkit& tk) {
  // Ten floats of fixed number, so no counts are written, and Read needs no size checks.
  ZSF_WRITE(o.floats(m_center, 3); o.f32(m_radius); o.floats(m_axis, 3); o.floats(m_ortho, 3);
            zsf::put_key(o, *this));
}

TK_Status ZTK_Sphere::Read(BStreamFileToolkit& tk) {
  ZSF_READ("sphere", in.floats(m_center, 3); m_radius = in.f32(); in.floats(m_axis, 3); in.floats(m_ortho, 3);
           zsf::get_key(in, *this));
}

TK_Status ZTK_Sphere::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const {
  *h = new ZTK_Sphere(*this);
  return TK_Normal;
}

void ZTK_Sphere::Reset() {
  TK_Keyed_Record::Reset();
  m_radius = 0.0f;
  // The three members are arrays of three floats, hence the fixed byte count; zero bytes read as
  // 0.0f.
  for (float* v : {m_center, m_axis, m_ortho}) std::memset(v, 0, 3 * sizeof(float));
}

TK_Status ZTK_Sphere::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  // The members have fixed sizes, so they are filled directly, with no size call before.
  ZC_Show_Sphere(key, m_center, &m_radius, m_axis, m_ortho);
  return TK_Normal;
}

TK_Status ZTK_Sphere::Execute(BStreamFileToolkit& tk) {
  ContextScope context(tk);
  if (!context.ok()) return tk.Error("the segment a record belongs to was deleted");
  return created(tk, *this, ZC_Insert_Sphere(m_center, m_radius, m_axis, m_ortho), "sphere");
}
