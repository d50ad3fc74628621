/*
 * Builds the dictionaries and content streams of the 3D page and of an empty cover page. BuildPage
 * writes the header first, then the 3D annotation, then the link buttons; the annotation in turn
 * brings in the legend, the compressed 3D data, the default view, the start-up script and the
 * poster. Page drawing is gathered as operator text and appended to the page's Contents, so that
 * entry has to exist before a legend or button is drawn. Option lengths are multiplied by 72 to
 * give points. A poster that cannot be made ends the build with ZPDFWriteFailure.
 */
#include "io/pdf/ZPDFPage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "core/ZBaseView.h"
#include "foundation/Z_UTF8.h"
#include "foundation/ZCamera.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOUtilityPDF.h"
#include "io/pdf/ZPDFObject.h"
#include "io/pdf/ZPDFScripts.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zv_pdf {

namespace {

std::time_t (*g_Clock)() = nullptr;

// Page content: numbers as a text stream writes them by default, whatever the host's locale.
class Content {
 public:
  // PDF numbers need a point as decimal mark and no digit grouping; under another global locale
  // 1224.5 could come out as "1.224,5".
  Content() { m_Out.imbue(std::locale::classic()); }
  Content& MoveTo(float x, float y) { return Line() << x << ' ' << y << " m\n", *this; }
  Content& LineTo(float x, float y) { return Line() << x << ' ' << y << " l\n", *this; }
  Content& Stroke(float r, float g, float b) { return Line() << r << ' ' << g << ' ' << b << " RG\n", *this; }
  Content& Fill(float r, float g, float b) { return Line() << r << ' ' << g << ' ' << b << " rg\n", *this; }
  // "b*" closes the path, fills it by the even-odd rule and strokes it, so callers leave out the
  // last edge.
  Content& CloseFillStroke() { return Line() << "b*\n", *this; }
  Content& Font(const char* name, float size) { return Line() << '/' << name << ' ' << size << " Tf\n", *this; }
  // Leaves the text object open: MoveShow calls may follow, and EndText has to close it before any
  // path is drawn.
  Content& BeginTextAt(float x, float y) { return Line() << "BT " << x << ' ' << y << " Td ", *this; }
  // Td moves relative to the start of the current line, not to the end of the text last shown, so
  // (0, -22) means one line down at the same left edge. Going through ZPDFString escapes the text:
  // "a(1)" is written as "(a\(1\))" and cannot end the string early.
  Content& MoveShow(float x, float y, const std::string& text) {
    Line() << x << ' ' << y << " Td ";
    ZPDFString(text).Write(m_Out);
    m_Out << " Tj \n";
    return *this;
  }
  Content& EndText() { return Line() << "ET\n", *this; }
  // Appends to the page's contents and updates their length.
  void AppendTo(ZPDFDictionary* contents) {
    std::istringstream in(m_Out.str());
    // AppendStreamText puts a blank before the new text when data exists already, which keeps the
    // operators of successive batches apart. Length has to be set again after each batch.
    contents->AppendStreamText(in);
    contents->SetLengthToStream();
  }

 private:
  std::ostream& Line() { return m_Out; }
  std::ostringstream m_Out;
};

// Null when the entry is not a dictionary; the callers then leave out their drawing.
ZPDFDictionary* ContentsOf(ZPDFDictionary* page) { return dynamic_cast<ZPDFDictionary*>(page->Find("Contents")); }

void ProcSet(ZPDFDictionary* d) {
  static const char* const kSets[] = {"PDF", "Text", "ImageA", "ImageB", "ImageC"};
  d->NewArray("ProcSet")->Push(kSets, kSets + 5);
}

// The date is taken in UTC and with English month names whatever the host's settings, so it can
// differ from the local day. A clock that returns 0 gives "January 01, 1970".
std::string HeaderDate() {
  const std::time_t now = g_Clock ? g_Clock() : std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char text[64] = "";
  strftime_l(text, sizeof text, "%B %d, %Y", &utc, zv_detail::c_locale());
  return text;
}

}  // namespace

void SetDateClock(std::time_t (*clock)()) { g_Clock = clock; }

// A slash wins over a backslash wherever it stands: "a/b\c" gives "b\c", while "a\b" gives "b". A
// path that ends in its separator gives an empty name.
std::wstring BaseName(const std::wstring& path) {
  size_t cut = path.rfind(L'/');
  if (cut == std::wstring::npos) cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The right and top settings are offsets from the paper's far edges, so negative values move the
// edge inwards. Paper 8.5 wide with a right setting of -0.5 gives 612 - 36 = 576; a CAE model
// loses another 108 points there, leaving 468 and a free strip in which DrawLegend works.
Rect AnnotationRect(ZPDFOptions* o, bool cae) {
  const float pw = o->GetPaperWidth() * 72, ph = o->GetPaperHeight() * 72;
  Rect r{o->GetAnnotLeft() * 72, o->GetAnnotBottom() * 72, pw + o->GetAnnotRight() * 72, ph + o->GetAnnotTop() * 72};
  if (cae) r.right -= 108;
  return r;
}

void BuildPageResources(ZPDFDictionary* resources) {
  ProcSet(resources);
  ZPDFDictionary* fonts = resources->NewDictionary("Font");
  for (const char* base : {"Helvetica", "Times-Roman", "Courier"}) {
    ZPDFDictionary* font = resources->NewObject();
    font->Set("Type", ZPDFName("Font"));
    font->Set("Subtype", ZPDFName("TrueType"));
    font->Set("BaseFont", ZPDFName(base));
    // The resource key equals the base font's name, and the content streams select fonts by that
    // key ("/Courier 18 Tf"). Renaming a key here would leave that text without its font.
    fonts->Set(base, font);
  }
}

void DrawHeader(ZPDFOptions* o, ZPDFDictionary* contents) {
  const wchar_t* name = o->Getfilename();
  Z_UTF8 base(BaseName(name ? name : L"").c_str());
  Content c;
  c.Font("Courier", 18).BeginTextAt(o->GetTextX() * 72, o->GetTextY() * 72 - 22);
  c.MoveShow(0, 0, std::string("Filename: ") + (base.text() ? base.text() : ""));
  c.MoveShow(0, -22, "Date: " + HeaderDate());
  c.MoveShow(0, -22, "Creator: Zelvar 3D Framework");
  c.EndText();
  c.AppendTo(contents);
}

void AddLinkButton(const char* label, const char* script, ZPDFDictionary* page, ZPDFArray* annots, int x, int y,
                   const char* alignment, int size) {
  ZPDFDictionary* link = page->NewObject();
  annots->Push(link);
  link->Set("Type", ZPDFName("Annot"));
  link->Set("Subtype", ZPDFName("Link"));
  // Estimated text width: about 0.618 of the size for each character plus one spare, slightly more
  // than Courier's advance of 0.6. "Animate Model" at size 18 gives 18 * 14 / 1.618 = 155.7, cut
  // to 155.
  const int w = static_cast<int>(size * (std::strlen(label) + 1) / 1.61803399);
  float left = static_cast<float>(x), right = static_cast<float>(x + w);
  // With x = 576 and w = 155 a ">" button spans 421 to 576. Only ">" and "^" are tested, so the
  // "v" that BuildPage passes has no effect and the button stands on y.
  if (std::strchr(alignment, '>')) left = static_cast<float>(x - w), right = static_cast<float>(x);
  float bottom = static_cast<float>(y), top = static_cast<float>(y + size);
  if (std::strchr(alignment, '^')) bottom = static_cast<float>(y - size), top = static_cast<float>(y);
  const float rect[4] = {left, bottom, right, top};
  link->NewArray("Rect", rect, rect + 4);
  ZPDFDictionary* action = link->NewDictionary("A");
  action->Set("Type", ZPDFName("Action"));
  action->Set("S", ZPDFName("JavaScript"));
  action->Set("JS", ZPDFString(script));
  // The label is drawn into the page itself, beneath the link's rectangle. Without Contents the
  // link is still added, but no label is drawn.
  if (ZPDFDictionary* contents = ContentsOf(page)) {
    Content c;
    c.Fill(0, 0, 1).Font("Courier", static_cast<float>(size)).BeginTextAt(left, bottom);
    c.MoveShow(static_cast<float>(size / 3.23606798), 0, label).EndText();
    c.AppendTo(contents);
  }
  ZPDFDictionary* border = link->NewDictionary("Border");
  border->Set("Type", ZPDFName("Border"));
  border->Set("W", 0);
}

// Draws twelve colour bands from blue at the bottom to orange-red at the top, in the strip right
// of the annotation. The rectangle has to be the one already shortened for CAE, or the bands would
// run towards the paper's edge.
void DrawLegend(const Rect& r, ZPDFDictionary* page) {
  ZPDFDictionary* contents = ContentsOf(page);
  if (!contents) return;
  static const float kThird = 1.0f / 3, kTwoThirds = 2.0f / 3;
  static const float kRamp[12][3] = {{0, 0, 1}, {0, kThird, 1}, {0, kTwoThirds, 1}, {0, 1, 1},
                                     {0, 1, kTwoThirds}, {0, 1, kThird}, {0, 1, 0}, {kThird, 1, 0},
                                     {kTwoThirds, 1, 0}, {1, 1, 0}, {1, kTwoThirds, 0}, {1, kThird, 0}};
  // The bands start 108 points above the annotation's bottom and end 72 below its top, so it must
  // be more than 180 points high. A rectangle from 36 to 720 gives y0 = 144, y1 = 648 and twelve
  // bands of 42 points.
  const int y0 = static_cast<int>(r.bottom + 108), y1 = static_cast<int>(r.top - 72);
  const int x0 = static_cast<int>(r.right + 7.2f), x1 = x0 + 36;
  const int h = y1 - y0;
  Content c;
  c.Stroke(0, 0, 0);
  for (int i = 0; i < 12; ++i) {
    // Each band's top is computed by the same expression as the next one's bottom, so rounding
    // leaves neither gap nor overlap.
    const int ya = static_cast<int>(y0 + h * i / 12.0), yb = static_cast<int>(y0 + h * (i + 1) / 12.0);
    c.Fill(kRamp[i][0], kRamp[i][1], kRamp[i][2]);
    c.MoveTo(x0, ya).LineTo(x0, yb).LineTo(x1, yb).LineTo(x1, ya).CloseFillStroke();
    c.Fill(0, 0, 0).Font("Courier", 10).BeginTextAt(x1 + 7.2f, (ya + yb) / 2.0f - 5);
    char label[32];
    // Dividing by 11 rather than 12 makes the last label exactly 500: the labels run 0, 45, 91 and
    // so on.
    std::snprintf(label, sizeof label, "%.0f", i * 500 / 11.0);
    c.MoveShow(0, 0, label).EndText();
  }
  c.Fill(0, 0, 0).Font("Courier", 14).BeginTextAt(static_cast<float>(x0), y1 + 14.4f);
  c.MoveShow(0, 0, "Sample Data").EndText();
  c.AppendTo(contents);
}

void BuildPage(ZPDFDictionary* resources, ZPDFDictionary* page, ZPDFOptions* o, const char* format,
               ZPDFDeflateStream& data, bool cae) {
  const float box[4] = {0, 0, o->GetPaperWidth() * 72, o->GetPaperHeight() * 72};
  page->NewArray("MediaBox", box, box + 4);
  page->Set("Type", ZPDFName("Page"));
  page->Set("Resources", resources);
  // Creates Contents, which the legend and both buttons look up later; this has to come before
  // Build3DAnnotation and AddLinkButton.
  DrawHeader(o, page->NewDictionary("Contents"));
  ZPDFDictionary* annotation = page->NewObject();
  ZPDFArray* annots = page->NewArray("Annots");
  annots->Push(annotation);
  Build3DAnnotation(annotation, page, format, data, o, cae);
  // Without a view the plain toggleAnimation script is used; one match or more in the model
  // selects the flip-card script.
  bool flipCards = false;
  if (ZBaseView* view = o->GetView()) {
    zv_detail::ZOpenKey open(view->GetModelKey());
    flipCards = ZC_Show_Existence("user options = flip card animation") > 0;
  }
  const int x = static_cast<int>(o->GetPaperWidth() * 72 - 36);
  const int y1 = static_cast<int>(o->GetTextY() * 72 - 22), y2 = static_cast<int>(o->GetTextY() * 72 - 44);
  AddLinkButton("Animate Model",
                flipCards ? "var MyAnnote = this.getAnnots3D(0)[0];context3D = "
                            "MyAnnote.context3D;context3D.toggleFlipCardAnimation();"
                          : "var MyAnnote = this.getAnnots3D(0)[0];context3D = "
                            "MyAnnote.context3D;context3D.toggleAnimation();",
                page, annots, x, y1, "v>", 18);
  AddLinkButton("Set ISO Camera",
                "var MyAnnote = this.getAnnots3D(0)[0];context3D =  "
                "MyAnnote.context3D;context3D.alignDefaultCamera( \"Iso\" );",
                page, annots, x, y2, "v>", 18);
}

// The normal appearance is a form that shows the poster in place of the 3D scene. An image fills a
// unit square, so the matrix scales it by the annotation's width and height. A failure to render
// the poster passes through to the caller.
void BuildAppearance(const Rect& r, ZPDFDictionary* appearance, ZPDFOptions* o) {
  ZPDFDictionary* normal = appearance->NewDictionary("N");
  normal->Set("Type", ZPDFName("XObject"));
  normal->Set("Subtype", ZPDFName("Form"));
  normal->Set("FormType", 1);
  const float w = r.right - r.left, h = r.top - r.bottom;
  char text[1200];
  std::snprintf(text, sizeof text, "q %f 0 0 %f 0 0 cm /PosterImage Do Q", static_cast<double>(w),
                static_cast<double>(h));
  // snprintf follows the C locale and may write "468,000000". The format has no comma of its own,
  // so replacing each one only repairs decimal marks.
  for (char* p = text; *p; ++p)
    if (*p == ',') *p = '.';
  normal->AppendStreamData(text, std::strlen(text));
  normal->SetLengthToStream();
  const float bbox[4] = {0, 0, w, h};
  normal->NewArray("BBox", bbox, bbox + 4);
  ZPDFDictionary* xobjects = normal->NewDictionary("Resources")->NewDictionary("XObject");
  BuildPosterImage(xobjects->NewDictionary("PosterImage"), r, o);
}

// Sizes are cut to whole pixels, one per point. The limit test is written negated so that a NaN is
// refused too, and the byte limit applies besides the side limit: 16384 by 5461 passes, 16384 by
// 5462 does not.
void RenderPoster(ZPDFPoster* poster, const Rect& r, ZPDFOptions* o) {
  const double w = std::floor(r.right - r.left), h = std::floor(r.top - r.bottom);
  // Checked before anything is allocated: a poster is at most what the offscreen renderer draws.
  if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384 && w * h * 3 <= 256.0 * 1024 * 1024))
    throw ZPDFWriteFailure("the poster size is not usable");
  ZBaseView* view = o->GetView();
  if (!view) throw ZPDFWriteFailure("no view for the poster");
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  // The snapshot is taken from the live view, so its camera and axis mode are remembered here and
  // put back right after it, before the result is tested; a missing picture thus still leaves the
  // view as it was.
  ZCamera remembered;
  view->GetCamera(&remembered);
  const int axis = view->GetAxisMode();
  view->SetAxisMode(0);
  // Widen the field to the poster's shape so that the model is not squeezed.
  ZCamera fitted = remembered;
  if (fitted.field_width > 0 && fitted.field_height > 0) {
    // Only the smaller dimension grows, so nothing visible is cropped. A 600 by 300 poster has a =
    // 2; a 10 by 10 field has c = 1 and becomes 20 by 10. A 300 by 600 poster makes it 10 by 20.
    const float a = static_cast<float>(w / h), c = fitted.field_width / fitted.field_height;
    if (a > c)
      fitted.field_width *= a / c;
    else
      fitted.field_height *= c / a;
    view->SetCamera(fitted);
  }
  unsigned char* pixels = nullptr;
  ZUtility::MakeViewSnapshot(view, width, height, &pixels);
  view->SetAxisMode(axis);
  view->SetCamera(remembered);
  if (!pixels) throw ZPDFWriteFailure("the poster could not be rendered");
  // The buffer holds three bytes per pixel and is owned here. The size_t cast comes first so that
  // the product is computed in the wider type.
  poster->m_Pixels.assign(reinterpret_cast<char*>(pixels), static_cast<size_t>(width) * height * 3);
  delete[] pixels;
  poster->m_Width = width;
  poster->m_Height = height;
  poster->m_Left = 0;
  poster->m_Right = o->GetPaperWidth() + o->GetAnnotRight() - o->GetAnnotLeft();
  poster->m_Bottom = 0;
  poster->m_Top = o->GetPaperHeight() + o->GetAnnotTop() - o->GetAnnotBottom();
}

void BuildPosterImage(ZPDFDictionary* image, const Rect& r, ZPDFOptions* o) {
  image->Set("Type", ZPDFName("XObject"));
  image->Set("Subtype", ZPDFName("Image"));
  image->Set("BitsPerComponent", 8);
  image->Set("ColorSpace", ZPDFName("DeviceRGB"));
  ZPDFPoster poster;
  RenderPoster(&poster, r, o);
  image->Set("Width", poster.m_Width);
  image->Set("Height", poster.m_Height);
  ZPDFDeflateStream deflate;
  deflate.Write(poster.m_Pixels.data(), poster.m_Pixels.size());
  // Frees the raw pixels before the compressed data is moved, to keep peak memory down; the
  // deflate stream has already consumed them. A 468 by 684 poster takes 960336 bytes.
  poster.m_Pixels.clear();
  poster.m_Pixels.shrink_to_fit();
  // Also sets Filter and Length, which is why they are not set here.
  deflate.MoveInto(image, 1000);
}

// The cover draws nothing: its contents are zero bytes with a Length of 0.
void BuildCoverPage(ZPDFDictionary* page) {
  page->Set("Type", ZPDFName("Page"));
  ZPDFDictionary* contents = page->NewDictionary("Contents");
  contents->AppendStreamData("", 0);
  contents->Set("Length", 0);
  ProcSet(page->NewDictionary("Resources"));
  const float box[4] = {0, 0, 300, 300};
  page->NewArray("MediaBox", box, box + 4);
}

void Build3DAnnotation(ZPDFDictionary* annotation, ZPDFDictionary* page, const char* format, ZPDFDeflateStream& data,
                       ZPDFOptions* o, bool cae) {
  annotation->Set("Type", ZPDFName("Annot"));
  annotation->Set("Subtype", ZPDFName("3D"));
  // Selects the initial view by name, so it must stay equal to the "IN" string that
  // BuildDefaultView writes.
  annotation->Set("3DV", ZPDFString("Zelvar Default View"));
  annotation->Set("P", page);
  const Rect r = AnnotationRect(o, cae);
  if (cae) DrawLegend(r, page);
  const float rect[4] = {r.left, r.bottom, r.right, r.top};
  annotation->NewArray("Rect", rect, rect + 4);
  Build3DStream(format, data, annotation->NewDictionary("3DD"), o);
  BuildAppearance(r, annotation->NewDictionary("AP"), o);
  annotation->NewDictionary("3DA")->SetActivation3D();
}

void Build3DStream(const char* format, ZPDFDeflateStream& data, ZPDFDictionary* stream, ZPDFOptions* o) {
  stream->Set("Type", ZPDFName("3D"));
  stream->Set("Subtype", ZPDFName(format));
  // Finishes the compression and moves the output out, so data can serve just one stream and takes
  // no more writes afterwards.
  data.MoveInto(stream, 1000);
  ZPDFArray* views = stream->NewArray("VA");
  ZPDFDictionary* view = stream->NewObject();
  views->Push(view);
  BuildDefaultView(view, o);
  ZPDFDictionary* script = stream->NewDictionary("OnInstantiate");
  const std::string& animation = o->GetAnimationData();
  // The animation data precedes the fixed script, so the script can use what the data defines.
  // Nothing is put between the two, so the data has to end where new script text may begin.
  script->AppendStreamData(animation.data(), animation.size());
  const char* text = InstantiationScript();
  script->AppendStreamData(text, std::strlen(text));
  script->SetLengthToStream();
}

void BuildDefaultView(ZPDFDictionary* view, ZPDFOptions* o) {
  view->Set("Type", ZPDFName("3DView"));
  view->Set("XN", ZPDFString("Zelvar Default View"));
  view->Set("IN", ZPDFString("Zelvar Default View"));
  // "M" tells the reader to take the camera's placement from the C2W matrix below.
  view->Set("MS", ZPDFName("M"));
  ZCamera camera;
  if (o->GetView()) o->GetView()->GetCamera(&camera);
  float m[16];
  ZUtility::GetMatrixFromCamera(camera.target, camera.position, camera.up_vector, camera.position, m);
  // C2W takes twelve numbers, so the fourth element of each group of four (m[3], m[7], m[11],
  // m[15]) is dropped; the last three kept are the translation.
  const float c2w[12] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
  view->NewArray("C2W", c2w, c2w + 12);
  const ZPoint d = camera.target - camera.position;
  // The distance from camera to target, which becomes the orbit centre's distance. The products
  // are formed in double so that large coordinates do not overflow a float.
  const double co = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  view->Set("CO", co);
  ZPDFDictionary* lights = view->NewDictionary("LS");
  lights->Set("Type", ZPDFName("3DLightingScheme"));
  lights->Set("Subtype", ZPDFName("CAD"));
  ZPDFDictionary* projection = view->NewDictionary("P");
  projection->Set("Subtype", ZPDFName("P"));
  // The full angle that the field's height spans at the target, in degrees: height 10 at distance
  // 5 gives 2 * atan(1), about 90. A camera that sits on its target gets 0 instead of a division
  // by zero.
  projection->Set("FOV", co > 0 ? 2 * std::atan(camera.field_height * 0.5 / co) * 57.295827908797776 : 0.0);
  projection->Set("N", 1);
  projection->Set("PS", ZPDFName("W"));
}

}  // namespace zv_pdf
