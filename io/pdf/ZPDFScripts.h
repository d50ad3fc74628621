#pragma once
// The two fixed scripts of a 3D PDF and the sampled animation data the instantiation script plays.
#include <string>

#include "foundation/ZExport.h"

class ZOutputHandler;
class ZPDFDictionary;
class ZPDFOptions;

namespace zv_pdf {

// The document-level script: waits for the 3D annotation to become active and sets its lighting.
Z_API const char* DocumentScript();
// The 3D annotation's instantiation script (flip cards, sampled playback, camera alignment).
Z_API const char* InstantiationScript();
// Fills the catalog's names dictionary with the document-level script.
void BuildDocumentScript(ZPDFDictionary* names);
// "var animationData = \"...\";\n" sampled from the options' view's model, or "" when the model has
// no animations. Leaves the model at the last sample. More than kMaxTracks tracks are cut, said
// through the handler's information text.
enum { kMaxTracks = 256 };
Z_API std::string BuildAnimationData(ZPDFOptions* options, ZOutputHandler* handler);
// A key as the scripts and the 3D-data handlers name it: eight upper-case hex digits.
Z_API std::string KeyName(long key);

}  // namespace zv_pdf
