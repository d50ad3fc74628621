#pragma once
// What a reader sees on the pages the PDF writer makes: the 3D page (header, link buttons, CAE legend,
// the 3D annotation with its poster, 3D stream and default view) and a portfolio's cover page.
#include <ctime>
#include <string>

#include "foundation/ZExport.h"

class ZPDFArray;
class ZPDFDeflateStream;
class ZPDFDictionary;
class ZPDFOptions;
class ZPDFPoster;

namespace zv_pdf {

struct Rect {
  float left, bottom, right, top;
};

// The clock of the header's date (null: the system's); for tests.
Z_API void SetDateClock(std::time_t (*clock)());

void BuildPageResources(ZPDFDictionary* resources);
// data: the 3D data its handler made, being compressed; format "PRC" or "U3D".
void BuildPage(ZPDFDictionary* resources, ZPDFDictionary* page, ZPDFOptions* options, const char* format,
               ZPDFDeflateStream& data, bool cae);
void DrawHeader(ZPDFOptions* options, ZPDFDictionary* contents);
// alignment: ">" ends the button at x (else it starts there), "^" hangs it below y (else it stands on y).
Z_API void AddLinkButton(const char* label, const char* script, ZPDFDictionary* page, ZPDFArray* annots, int x, int y,
                   const char* alignment, int size);
void DrawLegend(const Rect& rect, ZPDFDictionary* page);
void BuildAppearance(const Rect& rect, ZPDFDictionary* appearance, ZPDFOptions* options);
void BuildPosterImage(ZPDFDictionary* image, const Rect& rect, ZPDFOptions* options);
// Raises the write failure when the size is not positive, absurdly large or cannot be rendered.
void RenderPoster(ZPDFPoster* poster, const Rect& rect, ZPDFOptions* options);
void BuildCoverPage(ZPDFDictionary* page);
void Build3DAnnotation(ZPDFDictionary* annotation, ZPDFDictionary* page, const char* format, ZPDFDeflateStream& data,
                       ZPDFOptions* options, bool cae);
void Build3DStream(const char* format, ZPDFDeflateStream& data, ZPDFDictionary* stream, ZPDFOptions* options);
void BuildDefaultView(ZPDFDictionary* view, ZPDFOptions* options);
// The 3D annotation's rectangle in points (the legend's room taken off for a CAE model).
Rect AnnotationRect(ZPDFOptions* options, bool cae);
// The part of a path after its last "/" or else its last "\".
Z_API std::wstring BaseName(const std::wstring& path);

}  // namespace zv_pdf
