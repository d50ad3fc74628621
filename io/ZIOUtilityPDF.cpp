/*
 * Writes a model view out as a PDF in one of three shapes: a printed 2D page, a page holding 3D
 * data, or a portfolio that embeds several files. FileOutputByKey settles the options and picks
 * the shape. The portfolio path calls the 2D and 3D paths to make members in temporary files, then
 * assembles them with any existing files the options name. The 3D path has another output handler
 * write its format to a temporary file and streams that, compressed, into the document. One
 * ZPDFOptions object carries settings and view through these steps and is changed along the way.
 */
#include "io/ZIOUtilityPDF.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZCamera.h"
#include "foundation/Z_LOCALE_TEXT.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_UTF8.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vlist.h"
#include "foundation/vtemp.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/pdf/ZPDFObject.h"
#include "io/pdf/ZPDFPage.h"
#include "io/pdf/ZPDFScripts.h"
#include "zelvar/input_file.h"
#include "zelvar/zc.h"

// ---- options ----------------------------------------------------------------------------------------

ZPDFOptions::ZPDFOptions() { Reset(); }

ZPDFOptions::ZPDFOptions(const ZPDFOptions& other) : ZOutputHandlerOptions(other) { CopyOwn(other); }

ZPDFOptions& ZPDFOptions::operator=(const ZPDFOptions& other) {
  if (this == &other) return *this;
  ZOutputHandlerOptions::operator=(other);
  CopyOwn(other);
  return *this;
}

// Shared by the copy constructor and the assignment, which each copy the base part themselves. A
// new field of this class has to be added here, or both kinds of copy will silently drop it.
void ZPDFOptions::CopyOwn(const ZPDFOptions& other) {
  m_ActivateOnPageOpen = other.m_ActivateOnPageOpen;
  m_AnnotLeft = other.m_AnnotLeft;
  m_AnnotRight = other.m_AnnotRight;
  m_AnnotBottom = other.m_AnnotBottom;
  m_AnnotTop = other.m_AnnotTop;
  m_TextX = other.m_TextX;
  m_TextY = other.m_TextY;
  m_pFileName = other.m_pFileName;
  m_PrcInputValue = other.m_PrcInputValue;
  m_AnimationData = other.m_AnimationData;
  m_U3dOptions = other.m_U3dOptions;
  m_Output2d = other.m_Output2d;
  m_CameFromAdobe = other.m_CameFromAdobe;
  m_OutputNative = other.m_OutputNative;
  m_OutputAVI = other.m_OutputAVI;
  m_NativeFileName = other.m_NativeFileName;
  m_EmbeddedFiles = other.m_EmbeddedFiles;
}

ZPDFOptions::~ZPDFOptions() = default;

// The constructor relies on this for its defaults: plain 2D output and, should the type be
// switched to a portfolio, a 2D member but no native file and no video.
void ZPDFOptions::Reset() {
  SetOutputType(Z_OUTPUT_2D);
  m_ActivateOnPageOpen = false;
  m_AnnotLeft = 0.5f;
  m_AnnotRight = -0.5f;
  m_AnnotBottom = 2.0f;
  m_AnnotTop = -0.5f;
  m_TextX = 0.5f;
  m_TextY = 2.0f;
  m_pFileName = nullptr;
  m_U3dOptions.Reset();
  m_Output2d = true;
  m_OutputNative = false;
  m_OutputAVI = false;
  m_EmbeddedFiles.clear();
}

// A name that converts to no text is stored as an empty string, which the portfolio path tests for
// before adding the native file as a member.
void ZPDFOptions::SetNativeFileName(const unsigned short* name) {
  Z_WIDE_TEXT wide(name);
  m_NativeFileName = wide.text() ? wide.text() : L"";
}

// A null name is ignored, so the loop that later turns these entries into portfolio members can
// build strings from them without a check.
void ZPDFOptions::EmbeddedFile(int index, const wchar_t* name) {
  if (name) m_EmbeddedFiles.emplace(index, name);
}

// ---- helpers ----------------------------------------------------------------------------------------

namespace {

ZIOManager* Manager() { return ZDB::GetZIOManager(); }

std::string Lower(const char* text) {
  std::string s = text ? text : "";
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF, which a signed char above 127 would give.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Tests by opening the file; the temporary closes again at the end of the expression, so no handle
// stays behind.
bool Readable(const std::string& path) { return zelvar::InputFile(path.c_str()).isOpen(); }

// The output name without ".pdf" (any case) when it ends so, else whole.
std::wstring Stem(const std::wstring& name) {
  if (name.size() >= 4) {
    const std::wstring tail = name.substr(name.size() - 4);
    // Setting bit 0x20 folds an ASCII capital to its small letter: 'P' is 0x50 and becomes 0x70,
    // 'p'. Thus "Report.PDF" gives "Report", from which the portfolio makes "Report2d.pdf" and
    // "Report3d.pdf", while "Report.txt" comes back whole.
    if (tail.size() == 4 && tail[0] == L'.' && (tail[1] | 0x20) == L'p' && (tail[2] | 0x20) == L'd' &&
        (tail[3] | 0x20) == L'f')
      return name.substr(0, name.size() - 4);
  }
  return name;
}

// A new empty file of a unique name in the folder of target, so that a member made for the portfolio
// never overwrites a file of the user's. Empty when the folder refuses.
std::wstring UniqueBeside(const std::wstring& target, const char* suffix) {
  std::string path = zv_io::PathOf(target.c_str());
  const size_t slash = path.rfind('/');
  // Three cases: "out.pdf" has no slash and gives ".", "/out.pdf" keeps the one slash and gives
  // "/", and "/a/b/out.pdf" gives "/a/b".
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  std::string pattern = folder + "/.zpdf-member-XXXXXX" + suffix;
  // mkstemps overwrites the six X's in place, so it needs a writable, null-terminated copy. It
  // also needs the suffix length to find them, 4 for ".pdf".
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) return std::wstring();
  // Only the name is wanted here. The empty file stays on disk to hold it until an exporter writes
  // there, so the caller has to remove it even when the export fails.
  close(fd);
  Z_WIDE_TEXT wide(buffer.data());
  return wide.text() ? wide.text() : L"";
}

void Remove(const std::wstring& name) {
  if (!name.empty()) std::remove(zv_io::PathOf(name.c_str()).c_str());
}

// PRC is preferred when both handlers are registered. Null means that no 3D data can be made, and
// both callers check for it before exporting.
const char* ThreeDFormat() {
  if (Manager()->GetOutputHandler("PRC")) return "PRC";
  if (Manager()->GetOutputHandler("U3D")) return "U3D";
  return nullptr;
}

// A member of a portfolio: the file read and the name the portfolio records for it.
struct Member {
  std::wstring path;
  std::wstring recorded;
};

// Fills one file specification and embeds the file's bytes in it. Failures are thrown rather than
// returned, which abandons the whole portfolio: the caller has already filtered out unreadable
// members, so one that fails here became unreadable in between.
void BuildFileSpec(const Member& member, ZPDFDictionary* spec) {
  const std::wstring base = zv_pdf::BaseName(member.recorded);
  spec->Set("Type", ZPDFName("Filespec"));
  Z_LOCALE_TEXT narrow(base.c_str());
  const std::string local = narrow.text() ? narrow.text() : "";
  spec->Set("Desc", ZPDFString(local));
  spec->Set("F", ZPDFString(local));
  spec->Set("UF", ZPDFTextString(base.c_str()));
  ZPDFDictionary* file = spec->NewDictionary("EF")->NewDictionary("F");
  file->Set("Type", ZPDFName("EmbeddedFile"));
  std::ifstream in(zv_io::PathOf(member.path.c_str()), std::ios::binary);
  if (!in) throw ZPDFWriteFailure("a portfolio member could not be opened");
  ZPDFDeflateStream deflate;
  std::vector<char> piece(64 * 1024);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes still count, hence
    // gcount instead of the stream state. A file of 150,000 bytes arrives as 65,536, 65,536 and
    // 18,928.
    if (in.gcount() > 0) deflate.Write(piece.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end also leaves the stream in a failed state, so only bad() tells a real read
  // error from a normal finish.
  if (in.bad()) throw ZPDFWriteFailure("a portfolio member could not be read");
  deflate.MoveInto(file, 64 * 1024);
}

// Builds the portfolio around a single cover page, since the members are attachments and not
// pages. Returns false only when the output cannot be opened; later failures come out as
// exceptions. An empty member list is accepted and leaves just the cover.
bool AssemblePortfolio(const std::wstring& name, const std::vector<Member>& members) {
  ZPDFDocument document(zv_io::PathOf(name.c_str()));
  if (!document.IsOpen()) return false;
  ZPDFDictionary* catalog = document.NewTrailerEntry("Root");
  ZPDFDictionary* pages = catalog->NewDictionary("Pages");
  ZPDFDictionary* cover = pages->NewObject();
  cover->Set("Parent", pages);
  zv_pdf::BuildCoverPage(cover);
  pages->NewArray("Kids")->Push(cover);
  pages->Set("Count", 1);
  pages->Set("Type", ZPDFName("Pages"));

  ZPDFDictionary* collection = catalog->NewDictionary("Collection");
  ZPDFDictionary* sort = collection->NewDictionary("Sort");
  sort->Set("Type", ZPDFName("CollectionSort"));
  ZPDFArray* order = sort->NewArray("S");
  for (const Member& m : members) order->Push(ZPDFString(Z_UTF8(m.recorded.c_str()).text()));
  collection->Set("Type", ZPDFName("Collection"));
  // Names the document to show first, which is the first member in the order the caller added
  // them, not in sorted order. The text must be spelled as the key pushed into the name list
  // below, or a viewer cannot find it.
  if (!members.empty()) collection->Set("D", ZPDFString(Z_UTF8(members.front().recorded.c_str()).text()));
  collection->Set("View", ZPDFName("T"));

  ZPDFDictionary* names = catalog->NewDictionary("Names");
  ZPDFDictionary* tree = names->NewDictionary("EmbeddedFiles");
  std::vector<const Member*> sorted;
  for (const Member& m : members) sorted.push_back(&m);
  // A PDF name tree needs its keys in order and without repeats. Sorting stably before dropping
  // repeats keeps the member added first: with b.pdf, a.pdf and a second b.pdf, the list becomes
  // a.pdf and the first b.pdf.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) { return a->recorded < b->recorded; });
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const Member* a, const Member* b) { return a->recorded == b->recorded; }),
               sorted.end());
  ZPDFArray* list = tree->NewArray("Names");
  for (const Member* m : sorted) {
    list->Push(ZPDFString(Z_UTF8(m->recorded.c_str()).text()));
    ZPDFDictionary* spec = tree->NewObject();
    list->Push(spec);
    BuildFileSpec(*m, spec);
  }
  catalog->Set("Type", ZPDFName("Catalog"));
  document.NewTrailerEntry("Info")->Set("Producer", ZPDFString("dez++"));
  document.WriteFile();
  return true;
}

}  // namespace

// ---- handler ----------------------------------------------------------------------------------------

bool ZIOUtilityPDF::Has3dSupport() { return Manager()->GetOutputHandler("u3d") != nullptr; }

// Entry point for all three shapes. The caller's object is used directly when it reports itself as
// ZPDFOptions, so changes made during export reach the caller; any other options type is read into
// a local copy. Exceptions end here as OutputFail.
ZFileOutputResult ZIOUtilityPDF::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  zv_detail::ZLocaleSwitch numbers;
  try {
    ZPDFOptions local;
    ZPDFOptions* pdf = &local;
    if (options && std::strcmp(options->GetType(), "ZPDFOptions") == 0)
      pdf = static_cast<ZPDFOptions*>(options);
    else if (options)
      local.Init(options);
    // A false return ends the export with OutputOK and nothing written, before output is announced
    // as started.
    if (!pdf->PopulateOptions()) return OutputOK;
    SetStartingOutput();
    ZFileOutputResult result = OutputFail;
    switch (pdf->GetOutputType()) {
      case Z_OUTPUT_PORTFOLIO:
        ReportOutputInformation("Exporting PDF Portfolio");
        result = FileOutputByKeyPortfolio(name, key, pdf);
        break;
      case Z_OUTPUT_3D:
        ReportOutputInformation("Exporting 3D PDF");
        // Without a PRC or U3D handler, result keeps its initial OutputFail.
        if (const char* format = ThreeDFormat()) result = FileOutputByKey3D(name, format, key, pdf);
        break;
      default:
        ReportOutputInformation("Exporting 2D PDF");
        // Null options give 3 here, as the 2D path does for options without a view.
        result = options ? FileOutputByKey2D(name, key, pdf) : (name ? OutputFail : OutputBadFileName);
        if (pdf == &local && options) {
          // Printing worked on the local copy, so the window size has to be carried back by hand
          // for callers that passed another options type.
          options->SetWindowWidth(local.GetWindowWidth());
          options->SetWindowHeight(local.GetWindowHeight());
        }
        break;
    }
    SetFinishedOutput();
    return result;
  } catch (...) {
    SetFinishedOutput();
    return OutputFail;
  }
}

ZFileOutputResult ZIOUtilityPDF::FileOutputByKey2D(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  // The printers' path: the name quoted as one driver segment, the driver deleted by key, and a print
  // counted only when a new file stands at the name.
  return Print(name, key, options);
}

ZFileOutputResult ZIOUtilityPDF::FileOutputByKey2D(const char* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  Z_WIDE_TEXT wide(name);
  return FileOutputByKey2D(wide.text(), key, options);
}

ZFileOutputResult ZIOUtilityPDF::FileOutputByKey3D(const char* name, const char* format, long key,
                                                   ZPDFOptions* options) {
  if (!name) return OutputBadFileName;
  Z_WIDE_TEXT wide(name);
  return FileOutputByKey3D(wide.text(), format, key, options);
}

ZFileOutputResult ZIOUtilityPDF::FileOutputByKey3D(const wchar_t* name, const char* format, long key,
                                                   ZPDFOptions* options) {
  return Export3D(name, name, format, key, options);
}

// Has the handler for format write the view's model to a temporary file, then feeds that file into
// data. It also refreshes the animation data on the options, which Export3D hands to the page
// builder afterwards. The options must have a view; Export3D checks this.
bool ZIOUtilityPDF::Fetch3DData(ZPDFOptions* options, const char* format, ZPDFDeflateStream& data) {
  ZOutputHandler* handler = format ? Manager()->GetOutputHandler(format) : nullptr;
  // A format that resolves to this same handler would send the export back into itself, so it
  // counts as having no handler.
  if (!handler || handler == this) return false;
  // A fresh name of our own in the temporary folder: nothing planted or shared can be written or
  // removed in its place.
  const std::string extension = "." + Lower(format);
  char temp[VTEMP_NAME_MAX];
  if (!make_temp_file_name(temp, extension.c_str())) return false;
  // Removes the temporary file on every return from here on. The input stream is declared later
  // and is therefore destroyed first, so the file is closed before it is deleted.
  struct Cleanup {
    const char* path;
    ~Cleanup() { std::remove(path); }
  } cleanup{temp};
  handler->FileOutputByKey(temp, options->GetView()->GetModelKey(), options);
  options->SetAnimationData(std::string());
  options->SetAnimationData(zv_pdf::BuildAnimationData(options, this));
  // Straight into the compressor: the data is never held whole.
  std::ifstream in(temp, std::ios::binary);
  if (!in) return false;
  std::vector<char> piece(64 * 1024);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (in.gcount() > 0) data.Write(piece.data(), static_cast<size_t>(in.gcount()));
  }
  return !in.bad();
}

// Writes a one-page 3D PDF to name, while shown is the file name put on the options for the page
// builder. A direct export passes the same text twice; a portfolio passes a temporary path and,
// say, "Report3d.pdf". A key of -1 is refused, but the model exported is the one belonging to the
// options' view.
ZFileOutputResult ZIOUtilityPDF::Export3D(const wchar_t* name, const wchar_t* shown, const char* format, long key,
                                          ZPDFOptions* options) {
  if (!name) return OutputBadFileName;
  if (key == -1 || !options || !options->GetView() || !format) return OutputFail;
  zv_detail::ZLocaleSwitch numbers;
  try {
    bool cae = false;
    {
      // The inner block ends the open key before the format handler runs; just the yes or no
      // answer is kept.
      zv_detail::ZOpenKey open(options->GetView()->GetModelKey());
      cae = ZC_Show_Existence("user options = cae model") > 0;
    }
    // Format names are the handlers' keys; the stream records the upper-case form.
    std::string subtype = format;
    for (char& c : subtype) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ZPDFDeflateStream data;
    // The data is fetched before the document is created, so a handler that delivers nothing makes
    // the export return before the output name is touched.
    if (!Fetch3DData(options, format, data)) {
      ReportOutputInformation("The 3D data handler left no data");
      return OutputFail;
    }
    options->Setfilename(shown);
    ZPDFDocument document(zv_io::PathOf(name));
    if (!document.IsOpen()) {
      ReportOutputInformation(("Cannot write " + zv_io::PathOf(name)).c_str());
      return OutputFail;
    }
    ZPDFDictionary* resources = document.NewObject();
    zv_pdf::BuildPageResources(resources);
    ZPDFDictionary* catalog = document.NewTrailerEntry("Root");
    zv_pdf::BuildDocumentScript(catalog->NewDictionary("Names"));
    ZPDFDictionary* pages = catalog->NewDictionary("Pages");
    ZPDFDictionary* page = pages->NewObject();
    page->Set("Parent", pages);
    zv_pdf::BuildPage(resources, page, options, subtype.c_str(), data, cae);
    pages->NewArray("Kids")->Push(page);
    pages->Set("Count", 1);
    pages->Set("Type", ZPDFName("Pages"));
    catalog->Set("Type", ZPDFName("Catalog"));
    document.NewTrailerEntry("Info")->Set("Producer", ZPDFTextString(L"Zelvar 3D Application Framework"));
    document.WriteFile();
    options->Setfilename(nullptr);
    return OutputOK;
  } catch (const std::exception& e) {
    options->Setfilename(nullptr);
    ReportOutputInformation(e.what());
    return OutputFail;
  } catch (...) {
    options->Setfilename(nullptr);
    return OutputFail;
  }
}

// Records the first animation in the model's list as a video. When the list is empty, it builds a
// short camera tour, records that and deletes it again.
bool ZIOUtilityPDF::RecordModelVideo(ZBaseView* view, const std::wstring& name) {
  ZBhvBehaviorManager* m = view->GetModel() ? view->GetModel()->GetBhvBehaviorManager() : nullptr;
  if (!m) return false;
  auto record = [&]() {
    ZOutputHandler* avi = Manager()->GetOutputHandler("avi");
    vlist_s* list = m->GetAnimationList();
    auto* first = list ? static_cast<ZBhvAnimation*>(vlist_peek_first(list)) : nullptr;
    if (!avi || !first) return false;
    // Passed to the handler as an untyped pointer, so the array has to outlive the FileOutputByKey
    // call below, and its element order is part of the agreement with that handler.
    int range[3] = {first->GetFirstTick(), first->GetLastTick(), 33};
    ZOutputHandlerOptions video;
    video.SetWindowWidth(640);
    video.SetWindowHeight(480);
    video.SetExtendedData(static_cast<void*>(range));
    video.SetView(view);
    return avi->FileOutputByKey(name.c_str(), view->GetModelKey(), &video) == OutputOK;
  };
  if (vlist_count(m->GetAnimationList()) > 0) return record();
  // Checked before the view is disturbed, so that no tour is built when there is nothing to record
  // it with.
  if (!Manager()->GetOutputHandler("avi")) return false;
  // A camera tour stands in for the missing animation while the video is made.
  view->FitWorld();
  view->ForceUpdate();
  view->SetSuppressUpdate(true);
  ZCamera camera;
  view->GetCamera(&camera);
  const bool smooth = view->GetSmoothTransition();
  m->SetCurrentTick(0);
  view->SetSmoothTransition(false);
  // Each pass moves the view and captures the result as a camera keyframe. Smooth transitions were
  // turned off above and are restored after recording.
  for (int mode : {20, 21, 9}) {
    view->SetViewMode(mode, false, true);
    ZBhvUtility::MakeCameraKeyframe(view, 100, true);
  }
  view->SetSuppressUpdate(false);
  view->SetCamera(camera);
  const bool recorded = record();
  view->SetCamera(camera);
  view->SetSmoothTransition(smooth);
  // Deleting everything is acceptable only because this point is reached with a list that was
  // empty on entry, so the tour is all it can hold.
  m->DeleteAllAnimations();
  return recorded;
}

// Collects members in a fixed order: 2D, 3D, native, video, then embedded files. The first
// readable one becomes the document shown first. A part that returns failure is simply left out;
// an exception or an output that cannot be written fails the export.
ZFileOutputResult ZIOUtilityPDF::FileOutputByKeyPortfolio(const wchar_t* name, long key, ZPDFOptions* options) {
  if (!name) return OutputBadFileName;
  if (key == -1 || !options || !options->GetView()) return OutputFail;
  zv_detail::ZLocaleSwitch numbers;
  const std::wstring output = name;
  const std::wstring stem = Stem(output);
  std::vector<Member> members;
  // Holds just the temporary files made here. Native, converted and embedded files belong to the
  // user and must not be added, since everything in this list is deleted at the end.
  std::vector<std::wstring> generated;
  bool written = false;
  try {
    if (options->GetOutput2d()) {
      ReportOutputProgress("Generating 2d pdf");
      const std::wstring temp = UniqueBeside(output, ".pdf");
      if (!temp.empty()) {
        // Registered before the export runs, so the file is removed even if the export fails or
        // throws.
        generated.push_back(temp);
        if (FileOutputByKey2D(temp.c_str(), key, options) == OutputOK) members.push_back({temp, stem + L"2d.pdf"});
      }
    }
    if (options->GetOutput3d()) {
      if (options->Getcame_from_adobe()) {
        const std::wstring native = options->GetNativeFileName();
        ZInputHandlerOptions reader;
        reader.m_iPlugin5 = options->m_PrcInputValue;
        reader.m_bPlugin10 = true;
        if (ZInputHandler* prc = Manager()->GetInputHandler("PRC"))
          prc->FileInputByKey(native.c_str(), options->GetView()->GetModelKey(), &reader);
        const size_t dot = native.rfind(L'.');
        const size_t slash = native.find_last_of(L"/\\");
        // The dot must belong to the file name and not to a folder. "/work/part.prc" leads to
        // "/work/part_prc.pdf", whereas "/work.v2/part" has its last dot before the last slash and
        // adds no member. Whether the conversion worked is judged by that file being readable.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
          const std::wstring converted = native.substr(0, dot) + L"_prc.pdf";
          if (Readable(zv_io::PathOf(converted.c_str()))) members.push_back({converted, converted});
        }
      } else {
        ReportOutputProgress("Generating 3d pdf");
        const char* format = ThreeDFormat();
        const std::wstring temp = format ? UniqueBeside(output, ".pdf") : std::wstring();
        if (!temp.empty()) {
          generated.push_back(temp);
          const std::wstring recorded = stem + L"3d.pdf";
          if (Export3D(temp.c_str(), recorded.c_str(), format, key, options) == OutputOK)
            members.push_back({temp, recorded});
        }
      }
    }
    if (options->GetOutputNative() && *options->GetNativeFileName())
      members.push_back({options->GetNativeFileName(), options->GetNativeFileName()});
    if (options->GetOutputAVI()) {
      ReportOutputProgress("Recording model video");
      const std::wstring temp = UniqueBeside(output, ".avi");
      if (!temp.empty()) {
        generated.push_back(temp);
        if (RecordModelVideo(options->GetView(), temp)) members.push_back({temp, stem + L".avi"});
      }
    }
    for (const auto& entry : options->GetEmbeddedFiles()) members.push_back({entry.second, entry.second});

    // A member that cannot be read is left out and named; the rest still make the portfolio.
    std::vector<Member> readable;
    for (const Member& m : members) {
      if (Readable(zv_io::PathOf(m.path.c_str()))) {
        readable.push_back(m);
      } else {
        ReportOutputInformation(("Wasn't able to open input pdf " + zv_io::PathOf(m.recorded.c_str())).c_str());
      }
    }
    ReportOutputProgress("Assembling PDF Portfolio");
    written = AssemblePortfolio(output, readable);
    if (!written) ReportOutputInformation(("Cannot write " + zv_io::PathOf(name)).c_str());
  } catch (const std::exception& e) {
    ReportOutputInformation(e.what());
    written = false;
  } catch (...) {
    written = false;
  }
  ReportOutputProgress("Cleaning up");
  // Has to follow the assembly, which reads the members' bytes from these files. Standing after
  // the handlers, it runs on success and failure alike.
  for (const std::wstring& g : generated) Remove(g);
  return written ? OutputOK : OutputFail;
}
