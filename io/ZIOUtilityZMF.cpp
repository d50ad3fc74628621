#include "io/ZIOUtilityZMF.h"

#include <string>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOReadFailure.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zc_errors.h"

namespace {

// What the graphics system reports while a metafile is read: its errors say why the file was refused
// and where, for the information text.
thread_local std::string* t_Reports = nullptr;
void RecordReport(int, int, int severity, int count, const char* const* messages, int, const char* const*) {
  if (!t_Reports || severity < 2 || !messages) return;
  for (int i = 0; i < count; ++i)
    if (messages[i] && *messages[i]) {
      if (!t_Reports->empty()) *t_Reports += "; ";
      *t_Reports += messages[i];
    }
}
class ReportsDuring {
 public:
  explicit ReportsDuring(std::string& into) : m_Outer(t_Reports) {
    t_Reports = &into;
    if (!m_Outer) ZC_Define_Error_Handler(&RecordReport);
  }
  ~ReportsDuring() {
    if (!m_Outer) ZC_UnDefine_Error_Handler(&RecordReport);
    t_Reports = m_Outer;
  }
  ReportsDuring(const ReportsDuring&) = delete;
  ReportsDuring& operator=(const ReportsDuring&) = delete;

 private:
  std::string* m_Outer;
};

}  // namespace

ZIOUtilityZMF::ZIOUtilityZMF() {
  SetInputOps(2);
  SetOutputOps(2);
}
ZIOUtilityZMF::~ZIOUtilityZMF() = default;

void ZIOUtilityZMF::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("zmf", this); }
void ZIOUtilityZMF::RegisterOutputHandlerTypes() { ZDB::GetZIOManager()->RegisterOutputHandler("zmf", this); }

bool ZIOUtilityZMF::MetafileOptions(const std::string& path, bool reading, std::string& options, std::string& file) {
  std::string directory(path.size() + 1, '\0'), name(path.size() + 1, '\0');
  ZUtility::FindFileNameAndDirectory(path.c_str(), &directory[0], int(directory.size()), &name[0], int(name.size()));
  directory.resize(directory.find('\0'));
  name.resize(name.find('\0'));
  options = reading ? "restore state = (color names, fonts, textures)"
                    : "use color names, follow cross-references, save state = texture";
  if (!directory.empty()) {
    // Quoted by the guard: a quote in the directory cannot end the item and add options.
    std::string quoted;
    if (!ZSegmentPathGuard::QuoteName(directory, quoted)) return false;
    options += ", directory=" + quoted;
  }
  file = name;
  return !file.empty();
}

ZFileInputResult ZIOUtilityZMF::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) {
  (void)options;
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  const std::string path = zv_io::PathOf(name);
  SetStartingInput(path.c_str());
  std::string text, file;
  if (!MetafileOptions(path, true, text, file)) {
    SetFinishedInput();
    return InputBadFileName;
  }
  std::string reports;
  bool ok;
  {
    ReportsDuring during(reports);
    ZC_Open_Segment_By_Key(key);
    ok = ZC_Read_Metafile(file.c_str(), ".", text.c_str());
    ZC_Close_Segment();
  }
  if (!ok)
    ReportInputInformation(
        zv_io::ReadFailureText("ZMF", path, reports.empty() ? std::string("the graphics system refused it") : reports)
            .c_str());
  SetFinishedInput();
  return ok ? InputOK : InputFail;
}

ZFileOutputResult ZIOUtilityZMF::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  (void)options;
  if (!name) return OutputBadFileName;
  if (key == -1) return OutputFail;
  const std::string path = zv_io::PathOf(name);
  SetStartingOutput();
  std::string text, file;
  if (!MetafileOptions(path, false, text, file)) return OutputBadFileName;
  ZC_Open_Segment_By_Key(key);
  const bool ok = ZC_Write_Metafile(".", file.c_str(), text.c_str());
  ZC_Close_Segment();
  if (!ok) ReportOutputInformation(("Cannot write ZMF file: " + path).c_str());
  SetFinishedOutput();
  return ok ? OutputOK : OutputFail;
}
