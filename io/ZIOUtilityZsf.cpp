#include "io/ZIOUtilityZsf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/Z_UTF8.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "io/TK_Dispatch_XML.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOOutputFile.h"
#include "io/detail/ZIOReadUndo.h"
#include "rendering/ZMaterialLibrary.h"
#include "rendering/ZTK_Material.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"
#include "zelvar_stream/toolkit.h"

// Camera record of the view: reading a record named "default" sets the view's camera; as prewalk
// handler it writes the view's camera ahead of the tree.
class ZsfViewCameraHandler : public TK_Camera {
 public:
  ZsfViewCameraHandler(int opcode, ZBaseView* view) : TK_Camera(opcode), m_pView(view) {}

  TK_Status Execute(BStreamFileToolkit&) override {
    if (!m_pView || m_name != "default") return TK_Normal;
    const char* projection = m_projection == 0 ? "o" : m_projection == 1 ? "p" : "s";
    const float* s = m_settings;
    m_pView->SetCamera(ZPoint(s[0], s[1], s[2]), ZPoint(s[3], s[4], s[5]), ZPoint(s[6], s[7], s[8]), s[9],
                       s[10], projection);
    m_pView->CameraPositionChanged(false, false);
    m_pView->HasInitialView(true);
    return TK_Normal;
  }

  using TK_Camera::Interpret;
  TK_Status Interpret(BStreamFileToolkit&, long, int) override {
    if (!m_pView) return TK_Error;
    char projection[256] = "";
    ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
    const bool has =
                     ZC_Show_Camera(&m_settings[0], &m_settings[3], &m_settings[6], &m_settings[9], &m_settings[10],
                                    projection);
    ZC_Close_Segment();
    // A view without a camera of its own writes a record that no reader applies.
    if (!has) {
      m_name.clear();
      return TK_Normal;
    }
    bool oblique = std::strstr(projection, "oblique") != nullptr;
    if (oblique) {
      const char* paren = std::strchr(projection, '(');
      if (paren) {
        // Numbers in files are always "C"-locale.
        zv_detail::ZLocaleSwitch c;
        std::sscanf(paren + 1, "%f, %f", &m_oblique[0], &m_oblique[1]);
      }
    }
    const char first = oblique ? (std::strlen(projection) > 8 ? projection[8] : '\0') : projection[0];
    m_projection = first == 'o' ? 0 : first == 'p' ? 1 : 2;
    if (oblique) m_projection += 0x0C;
    m_name = "default";
    return TK_Normal;
  }

 private:
  ZBaseView* m_pView;
};

// Records the library does not use: read whole and dropped.
class ZsfSkipRecordHandler : public TK_Skip_Record {
 public:
  TK_Status Execute(BStreamFileToolkit&) override { return TK_Normal; }
};

namespace {

// Two postwalk records in a row (the toolkit has one postwalk place): owns both.
class ZsfPostwalkPair : public BBaseOpcodeHandler {
 public:
  ZsfPostwalkPair(BBaseOpcodeHandler* first, BBaseOpcodeHandler* second)
      : BBaseOpcodeHandler(0), m_first(first), m_second(second) {}
  ~ZsfPostwalkPair() override {
    delete m_first;
    delete m_second;
  }
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant) override {
    m_which = 0;
    TK_Status s = m_first ? m_first->Interpret(tk, key, variant) : TK_Normal;
    return s != TK_Normal ? s : m_second ? m_second->Interpret(tk, key, variant) : TK_Normal;
  }
  using BBaseOpcodeHandler::Interpret;
  TK_Status Write(BStreamFileToolkit& tk) override {
    if (m_which == 0) {
      const TK_Status s = m_first ? m_first->Write(tk) : TK_Normal;
      if (s != TK_Normal) return s;
      m_which = 1;
    }
    return m_second ? m_second->Write(tk) : TK_Normal;
  }
  void Reset() override {
    BBaseOpcodeHandler::Reset();
    if (m_first) m_first->Reset();
    if (m_second) m_second->Reset();
    m_which = 0;
  }

 private:
  BBaseOpcodeHandler* m_first;
  BBaseOpcodeHandler* m_second;
  int m_which = 0;
};

// Records whose effect reaches past the segment read into (the view's camera, the model's
// animations, the library's materials) wait until the whole stream has read, so that a bad file
// changes none of them: each record read keeps its handler, and a fresh one takes the next.
class HeldRecords : public BBaseOpcodeHandler {
 public:
  using Make = std::function<BBaseOpcodeHandler*()>;
  HeldRecords(int opcode, Make make, std::vector<BBaseOpcodeHandler*>& held)
      : BBaseOpcodeHandler(opcode), m_make(std::move(make)), m_held(held) {}
  ~HeldRecords() override { delete m_current; }
  HeldRecords(const HeldRecords&) = delete;
  HeldRecords& operator=(const HeldRecords&) = delete;

  TK_Status Read(BStreamFileToolkit& tk) override { return Current()->Read(tk); }
  TK_Status Execute(BStreamFileToolkit&) override {
    m_held.push_back(Current());
    m_current = nullptr;
    return TK_Normal;
  }
  void Reset() override {
    BBaseOpcodeHandler::Reset();
    if (m_current) m_current->Reset();
  }

 private:
  BBaseOpcodeHandler* Current() {
    if (!m_current) m_current = m_make();
    return m_current;
  }
  Make m_make;
  std::vector<BBaseOpcodeHandler*>& m_held;
  BBaseOpcodeHandler* m_current = nullptr;
};

// The records held by a read, in stream order; those not executed are dropped with it.
struct HeldList {
  std::vector<BBaseOpcodeHandler*> records;
  HeldList() = default;
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;
  ~HeldList() { Drop(); }
  void Drop() {
    for (BBaseOpcodeHandler* h : records) delete h;
    records.clear();
  }
  // With the segment read into open, as during the read.
  TK_Status Execute(BStreamFileToolkit& tk) {
    TK_Status status = TK_Normal;
    for (BBaseOpcodeHandler* h : records)
      if (status == TK_Normal) status = h->Execute(tk);
    Drop();
    return status;
  }
};

// Installs on a toolkit of our own what a read with a view takes from the view, the model and the
// material library. With held, the records that reach past the segment are held (see HeldRecords).
void InstallReadHandlers(ZStreamFileToolkit& tk, ZInputHandlerOptions* options, HeldList* held) {
  auto install = [&](int opcode, HeldRecords::Make make) {
    tk.SetOpcodeHandler(opcode, held ? new HeldRecords(opcode, make, held->records) : make());
  };
  // Materials the file carries are rebuilt through the host's material library.
  if (ZMaterialLibrary* library = ZDB::GetMaterialLibrary())
    install(TKE_Material, [library] { return new ZTK_Material_Composite(library); });
  if (!options || !options->m_pView) return;
  ZBaseView* view = options->m_pView;
  tk.SetOpcodeHandler(TKE_Skip_Record, new ZsfSkipRecordHandler());
  install(TKE_Camera, [view] { return new ZsfViewCameraHandler(TKE_Camera, view); });
  tk.SetPrewalkHandler(new ZsfViewCameraHandler(TKE_Camera, view));
  if (ZBaseModel* model = view->GetModel()) {
    ZBhvUtility::SetupAnimationReadFromZSF(&tk, model);
    // Each copy belongs to the toolkit (or the held list); the handlers stay with the model's dispatcher.
    install(TKE_XML, [model] { return model->GetDispatchXML()->MakeCopy(); });
  }
}

// Definitions a segment may hold as its own.
const char* const kLocalDefinitions[] = {"textures", "named styles", "shaders"};

// Names of the open segment's own definitions of one type.
std::vector<std::string> LocalDefinitions(const char* type) {
  std::vector<std::string> names;
  ZC_Begin_Definition_Search(type, "local");
  char name[4096], definition[4096];
  ZC_KEY key = -1;
  while (ZC_Find_Definition(name, definition, &key)) names.emplace_back(name);
  ZC_End_Definition_Search();
  return names;
}

// Whether the segment holds nothing at all: no items, no attributes, no definitions of its own. A
// read into it is undone by emptying it again.
bool HoldsNothing(long key) {
  static const char kAttributes[] =
      "color, color map, visibility, selectability, heuristics, rendering options, driver options, text font, "
      "geometry options, camera, window, window frame, window pattern, handedness, text alignment, text path, "
      "text spacing, line weight, edge weight, marker size, marker symbol, line pattern, edge pattern, "
      "face pattern, streaming mode, modelling matrix, conditions, conditional actions, callbacks, "
      "user options, user value, user indices, user data";
  if (ZC_Show_Existence_By_Key(key, "everything") != 0 || ZC_Show_Existence_By_Key(key, kAttributes) != 0)
    return false;
  ZC_Open_Segment_By_Key(key);
  bool none = true;
  for (const char* type : kLocalDefinitions) none = none && LocalDefinitions(type).empty();
  ZC_Close_Segment();
  return none;
}

// Empties the open segment, which held nothing before the read.
void EmptyAgain() {
  // Definitions first, while the segments named styles name are there to list them by.
  for (const char* type : kLocalDefinitions)
    for (const std::string& name : LocalDefinitions(type)) {
      if (type[0] == 't') ZC_UnDefine_Local_Texture(name.c_str());
      else if (type[0] == 'n') ZC_UnDefine_Named_Style(name.c_str());
      else ZC_UnDefine_Shader(name.c_str());
    }
  ZC_Flush_Contents(".", "everything");
}

// One pass of a read or a write as a share of the whole, by bytes: the check pass of a read in two
// passes takes the file's bytes for its first half, the read into the model the same bytes again for
// its second. Each step goes to the handler's percent notice (and from there to the view's progress bar).
struct ProgressPass {
  ZInputHandler* input = nullptr;
  ZOutputHandler* output = nullptr;
  float from = 0, share = 1;
};

bool HandlerProgress(unsigned long done, unsigned long total, void* data) {
  if (data && total) static_cast<ZInputHandler*>(data)->ReportInputPercentProgress(float(done) / float(total));
  return true;
}

bool PassProgress(unsigned long done, unsigned long total, void* data) {
  if (!data || !total) return true;
  ProgressPass& pass = *static_cast<ProgressPass*>(data);
  // The end of the whole is the handler's to tell, once the read or write is done with the bytes.
  const float whole = std::min(0.99f, pass.from + pass.share * (done < total ? float(done) / float(total) : 1.0f));
  if (pass.input) pass.input->ReportInputPercentProgress(whole);
  if (pass.output) pass.output->ReportOutputPercentProgress(whole);
  return true;
}

std::string Narrow(const wchar_t* name) {
  Z_UTF8 utf8(name);
  return utf8.text() ? utf8.text() : "";
}

// Bytes of a stream as read: left as they come (no zeroing of a block about to be filled), large
// blocks from the large-page allocator.
template <class T>
struct Uninitialised : zelvar::LargePageAllocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <class U>
  Uninitialised(const Uninitialised<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using StreamBytes = std::vector<char, Uninitialised<char>>;

// Reads the file through the toolkit into the open segment, into bytes when given (for a second
// pass). Stops at the terminator without waiting for the end of a pipe, and at the first piece the
// toolkit refuses, so that endless input is not kept. A regular file is read into one block of its
// size and parsed where it lies, so that no record is copied together from pieces.
TK_Status ReadOnce(const std::string& name, BStreamFileToolkit& tk, StreamBytes* kept) {
  // "cannot open NAME: No such file or directory": the file and the system's reason.
  auto failure = [&](const char* what, int error) {
    return tk.Error((std::string(what) + " " + name + ": " + std::strerror(error)).c_str());
  };
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure("cannot open", errno);
  // A pipe has no size: its progress stays at 0 until the end.
  struct stat st;
  const unsigned long total = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<unsigned long>(st.st_size) : 0;
  StreamBytes local;
  StreamBytes& bytes = kept ? *kept : local;
  bytes.clear();
  // Within reason: a stream may end long before its file does.
  bool whole = total > 0 && total <= (1ul << 30);
  if (whole) {
    try {
      bytes.resize(total);
    } catch (const std::bad_alloc&) {
      whole = false;  // read in pieces as they come instead
    }
  }
  // Pieces of a large file are larger, but still a fine step of its progress.
  const std::size_t pieceSize = whole ? std::min<std::size_t>(std::max<std::size_t>(64 * 1024, total / 128), 8u << 20)
                                      : 64 * 1024;
  std::vector<char> piece(whole ? 0 : pieceSize);
  unsigned long done = 0;
  TK_Status status = TK_Normal;
  int readError = 0;
  bool inPlace = whole;
  while (status == TK_Normal) {
    // Past the size the file had when opened (it grew), pieces are parsed as they come.
    if (inPlace && done >= total) {
      tk.EndInPlace();
      inPlace = false;
      piece.resize(64 * 1024);
    }
    char* into = inPlace ? bytes.data() + done : piece.data();
    const std::size_t want = inPlace ? std::min<std::size_t>(pieceSize, total - done) : piece.size();
    const ssize_t n = read(fd, into, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    if (inPlace) {
      status = tk.ParseBufferInPlace(into, static_cast<int>(n));
    } else {
      if (kept) bytes.insert(bytes.end(), into, into + n);
      status = tk.ParseBuffer(into, static_cast<int>(n), 0);
    }
    done += static_cast<unsigned long>(n);
    if (auto progress = tk.GetReadProgressCallback())
      if (!progress(done, total, tk.GetReadProgressData())) {
        status = tk.Error("reading cancelled");
        break;
      }
  }
  if (inPlace) tk.EndInPlace();
  close(fd);
  if (whole && done < total) bytes.resize(done);
  if (status != TK_Normal && status != TK_Complete) return status;
  if (readError) return failure("cannot read", readError);
  if (status != TK_Normal) return status;
  if (done == 0) return tk.Error((name + " is empty, not a stream").c_str());
  return tk.Error(
      (name + ": the stream ends before its terminator, after " + std::to_string(done) + " bytes").c_str());
}

// The failure of a read that left the model as it was, for the host's error report.
ZFileInputResult Refused(const std::string& name, TK_Status status, const BStreamFileToolkit& tk) {
  const std::string message =
      (status == TK_Version ? "ZSF file written by a newer version: " : "Cannot read ZSF file: ") + name +
      (tk.GetLastError().empty() ? "" : " (" + tk.GetLastError() + ")");
  ZDB::ReportError(message.c_str());
  return status == TK_Version ? InputVersionMismatch : InputFail;
}

}  // namespace

ZIOUtilityZsf::ZIOUtilityZsf() {
  ZInputHandler::SetInputOps(2);
  ZOutputHandler::SetOutputOps(2);
}

ZIOUtilityZsf::~ZIOUtilityZsf() {}

void ZIOUtilityZsf::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("zsf", this); }
void ZIOUtilityZsf::RegisterOutputHandlerTypes() { ZDB::GetZIOManager()->RegisterOutputHandler("zsf", this); }

ZFileInputResult ZIOUtilityZsf::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  const std::string narrow = Narrow(name);
  SetStartingInput(narrow.c_str());
  BStreamFileToolkit* host = options ? options->m_pToolkit : nullptr;
  zv_io::ReadUndo undo(key);

  // A bad file must leave the segment as it was. An empty segment is read into once, through a
  // toolkit of our own, and emptied again when the stream fails.
  if (!host && HoldsNothing(key)) {
    ZStreamFileToolkit tk;
    // A model draws its own textures, whatever another model names its.
    tk.SetTexturesKeptToRoot(true);
    HeldList held;
    InstallReadHandlers(tk, options, &held);
    ProgressPass pass{this, nullptr, 0.0f, 1.0f};
    tk.SetReadProgressCallback(PassProgress, &pass);
    ZC_Open_Segment_By_Key(key);
    TK_Status status = ReadOnce(narrow, tk, nullptr);
    if (status == TK_Complete) status = held.Execute(tk) == TK_Normal ? TK_Complete : TK_Error;
    // A file that could not be opened changed nothing: the model is not marked changed either.
    if (status != TK_Complete && !HoldsNothing(key)) EmptyAgain();
    ZC_Close_Segment();
    held.Drop();
    SetFinishedInput();
    if (status != TK_Complete) return Refused(narrow, status, tk);
    undo.Keep();
    return InputOK;
  }

  // Otherwise the stream is first read into a scratch segment, and only a file that reads through is
  // read into the segment. The name is opened once, so that a pipe or FIFO works: its bytes are kept
  // for the second pass, as far as the first pass takes them.
  ProgressPass checkPass{this, nullptr, 0.0f, 0.5f};
  ProgressPass readPass{this, nullptr, 0.5f, 0.5f};
  StreamBytes bytes;
  {
    // The check leaves nothing, in the scratch segment or wherever its stream wrote.
    zv_io::ReadUndo checked(-1);
    ZStreamFileToolkit check;
    check.SetTexturesKeptToRoot(true);
    check.SetReadProgressCallback(PassProgress, &checkPass);
    char scratchName[96];
    std::snprintf(scratchName, sizeof scratchName, "?Include Library/zsf_read_check_%p", static_cast<void*>(this));
    ZC_Open_Segment(scratchName);
    const TK_Status status = ReadOnce(narrow, check, &bytes);
    ZC_Close_Segment();
    checked.Undo();
    if (status != TK_Complete) {
      SetFinishedInput();
      return Refused(narrow, status, check);
    }
  }

  BStreamFileToolkit* tk = host;
  ZStreamFileToolkit* own = nullptr;
  if (!tk) {
    tk = own = new ZStreamFileToolkit();
    InstallReadHandlers(*own, options, nullptr);
  }
  tk->SetReadProgressCallback(PassProgress, &readPass);
  const bool texturesToRoot = tk->TexturesKeptToRoot();
  tk->SetTexturesKeptToRoot(true);
  ZC_Open_Segment_By_Key(key);
  const TK_Status status = ZTK_Read_Stream_Bytes(bytes.data(), bytes.size(), tk);
  ZC_Close_Segment();
  tk->SetTexturesKeptToRoot(texturesToRoot);
  // A host's toolkit keeps no pointer to this call's pass: it goes on reporting to this handler.
  tk->SetReadProgressCallback(HandlerProgress, static_cast<ZInputHandler*>(this));
  delete own;
  SetFinishedInput();
  if (status == TK_Error) return InputFail;
  if (status == TK_Version) return InputVersionMismatch;
  undo.Keep();
  return InputOK;
}

ZFileOutputResult ZIOUtilityZsf::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  if (key == -1) {
    SetStartingOutput();
    ReportOutputInformation(zv_io::WriteFailureText("ZSF", Narrow(name), "the key names no segment").c_str());
    SetFinishedOutput();
    return OutputFail;
  }
  return FileOutputCommon(name, key, options);
}

ZFileOutputResult ZIOUtilityZsf::FileOutputCommon(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  SetStartingOutput();
  BStreamFileToolkit* tk = options ? static_cast<BStreamFileToolkit*>(options->GetExtendedData()) : nullptr;
  ZStreamFileToolkit* own = nullptr;
  bool cameraInstalled = false;
  if (!tk) {
    ZBaseView* view = options ? options->GetView() : nullptr;
    ZBaseModel* model = view ? view->GetModel() : nullptr;
    if (model && model->GetStreamFileTK()) {
      tk = model->GetStreamFileTK();
    } else {
      tk = own = new ZStreamFileToolkit();
    }
    tk->Restart();
    // The view's camera goes ahead of the tree so that a read brings it back.
    if (view) {
        tk->SetPrewalkHandler(new ZsfViewCameraHandler(TKE_Camera, view));
      cameraInstalled = true;
    }
  }
  bool animationsInstalled = false;
  if (options && options->GetWriteAnimations() && options->GetModel()) {
    ZBhvUtility::SetupAnimationWriteFromZSF(tk, options->GetModel());
    animationsInstalled = true;
  }
  // The library materials the tree uses travel after it, beside the animations when both are written.
  bool materialsInstalled = false;
  if (ZMaterialLibrary* library = ZDB::GetMaterialLibrary()) {
    BBaseOpcodeHandler* composite = new ZTK_Material_Composite(library, key);
    if (animationsInstalled) {
      tk->SetPostwalkHandler(new ZsfPostwalkPair(tk->TakePostwalkHandler(), composite));
    } else {
      tk->SetPostwalkHandler(composite);
    }
    materialsInstalled = true;
  }
  if (options && options->GetVersion() > 0) tk->SetTargetVersion(options->GetVersion());

  // Streaming mode is taken out of the tree so that every segment is written whole.
  {
    std::vector<long> segments{key};
    ZC_Open_Segment_By_Key(key);
    ZC_Begin_Contents_Search("...", "segments");
    char type[64];
    ZC_KEY found = -1;
    while (ZC_Find_Contents(type, &found)) segments.push_back(found);
    ZC_End_Contents_Search();
    ZC_Close_Segment();
    for (long segment : segments) {
      ZC_Open_Segment_By_Key(segment);
      if (ZC_Show_Existence("streaming mode")) ZC_UnSet_Streaming_Mode();
      ZC_Close_Segment();
    }
  }

  ProgressPass writePass{nullptr, this, 0.0f, 1.0f};
  tk->SetWriteProgressCallback(PassProgress, &writePass);
  ZC_Open_Segment_By_Key(key);
  const TK_Status status = ZTK_Write_Stream_File(name, tk);
  ZC_Close_Segment();
  // The toolkit's reason, which names the file already ("cannot create /x/a.zsf: Is a directory").
  const std::string path = Narrow(name);
  std::string reason = status == TK_Error ? tk->GetLastError() : std::string();
  if (const size_t named = reason.find(path + ": "); named != std::string::npos)
    reason.erase(0, named + path.size() + 2);
  tk->SetWriteProgressCallback(nullptr, nullptr);
  // A toolkit that outlives the call does not keep writing this view's camera or these animations.
  if (cameraInstalled && !own) tk->SetPrewalkHandler(nullptr);
  if ((animationsInstalled || materialsInstalled) && !own) tk->SetPostwalkHandler(nullptr);
  delete own;
  SetFinishedOutput();
  if (status == TK_Error) {
    const std::string message = "Cannot write ZSF file: " + path;
    ZDB::ReportError(message.c_str());
    ReportOutputInformation(
        zv_io::WriteFailureText("ZSF", path, reason.empty() ? "the stream toolkit failed" : reason).c_str());
    return OutputFail;
  }
  return OutputOK;
}
