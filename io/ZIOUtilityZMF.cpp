/*
 * Moves a segment's contents to and from "zmf" metafiles, registering one handler object for both
 * directions. Each direction turns the wide name into a path, has the options text built from it,
 * then runs one graphics system call inside the target segment while that system's messages are
 * gathered. Reading first loads the whole file into memory and hands over the bytes, while writing
 * passes the bare file name and leaves the folder to the options. Once a start has been signalled,
 * each return signals the finish first, and failures after that point are mostly reported as text
 * before the result code.
 */
#include "io/ZIOUtilityZMF.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOGraphicsReports.h"
#include "io/detail/ZIOOutputFile.h"
#include "io/detail/ZIOReadFailure.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

// A metafile call in the segment of key, gathering what the graphics system reports during it.
template <class Call>
bool InSegment(long key, std::string& reports, Call call) {
  // Built before the segment is opened, so messages from opening and closing it are gathered along
  // with those of the call.
  zv_io::ReportsDuring during(reports);
  ZC_Open_Segment_By_Key(key);
  const bool ok = call();
  ZC_Close_Segment();
  return ok;
}

}  // namespace

ZIOUtilityZMF::ZIOUtilityZMF() {
  SetInputOps(2);
  SetOutputOps(2);
}
ZIOUtilityZMF::~ZIOUtilityZMF() = default;

void ZIOUtilityZMF::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("zmf", this); }
void ZIOUtilityZMF::RegisterOutputHandlerTypes() { ZDB::GetZIOManager()->RegisterOutputHandler("zmf", this); }

bool ZIOUtilityZMF::MetafileOptions(const std::string& path, bool reading, std::string& options, std::string& file) {
  // Either part can be as long as the whole path, plus its terminator; both are then cut back to
  // the first null.
  std::string directory(path.size() + 1, '\0'), name(path.size() + 1, '\0');
  ZUtility::FindFileNameAndDirectory(path.c_str(), &directory[0], int(directory.size()), &name[0], int(name.size()));
  directory.resize(directory.find('\0'));
  name.resize(name.find('\0'));
  options = reading ? "restore state = (color names, fonts, textures)"
                    : "use color names, follow cross-references, save state = texture";
  // Set before the folder is quoted, so that after a false return an empty file means the path
  // named none, and a filled one means the quoting failed.
  file = name;
  if (!directory.empty()) {
    // Quoted by the guard: a quote in the directory cannot end the item and add options.
    std::string quoted;
    if (!ZSegmentPathGuard::QuoteName(directory, quoted)) return false;
    options += ", directory=" + quoted;
  }
  return !file.empty();
}

ZFileInputResult ZIOUtilityZMF::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) {
  (void)options;
  if (!name) return InputBadFileName;
  // Returns ahead of the starting signal, so no finishing signal is owed here.
  if (key == -1) return InputFail;
  const std::string path = zv_io::PathOf(name);
  SetStartingInput(path.c_str());
  std::string text, file;
  if (!MetafileOptions(path, true, text, file)) {
    SetFinishedInput();
    return InputBadFileName;
  }
  // Taken in here rather than by the graphics system, so that progress follows the bytes read.
  std::string bytes;
  {
    zv_io::ZIOByteReader in;
    if (!in.Open(path)) {
      ReportInputInformation(zv_io::ReadFailureText("ZMF", path, in.OpenFailure()).c_str());
      SetFinishedInput();
      return InputFail;
    }
    in.SetProgress(this);
    bytes.reserve(size_t(in.Size()));
    // No more than the file held when opened: one that grows while it is read is not followed.
    for (size_t got = 1; got > 0 && in.Left() > 0;) {
      const unsigned char* p = in.Peek(size_t(std::min<uint64_t>(zv_io::ZIOByteReader::kBufferSize, in.Left())), &got);
      bytes.append(reinterpret_cast<const char*>(p), got);
      in.Advance(got);
    }
    // A read error also ends the loop, so this check keeps a partly loaded file from reaching the
    // segment.
    if (in.Failed()) {
      ReportInputInformation(zv_io::ReadFailureText("ZMF", path, "read error", "byte", in.Position()).c_str());
      SetFinishedInput();
      return InputFail;
    }
  }
  std::string reports;
  const bool ok = InSegment(key, reports, [&] {
    return ZCX_Read_Metafile_Text(bytes.data(), long(bytes.size()), ".", text.c_str());
  });
  if (!ok) {
    // The graphics system speaks of "the text"; the information text names the file already.
    const std::string prefix = "the text ";
    // Only a leading match is cut: "the text is empty" becomes "is empty".
    if (reports.compare(0, prefix.size(), prefix) == 0) reports.erase(0, prefix.size());
    ReportInputInformation(
        zv_io::ReadFailureText("ZMF", path, reports.empty() ? std::string("the graphics system refused it") : reports)
            .c_str());
  }
  SetFinishedInput();
  return ok ? InputOK : InputFail;
}

ZFileOutputResult ZIOUtilityZMF::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  (void)options;
  if (!name) return OutputBadFileName;
  const std::string path = zv_io::PathOf(name);
  SetStartingOutput();
  // Unlike on input, this comes after the starting signal, so the refusal is reported and the
  // finish signalled.
  if (key == -1) {
    ReportOutputInformation(zv_io::WriteFailureText("ZMF", path, "the key names no segment").c_str());
    SetFinishedOutput();
    return OutputFail;
  }
  std::string text, file;
  if (!MetafileOptions(path, false, text, file)) {
    ReportOutputInformation(
        zv_io::WriteFailureText("ZMF", path,
                                file.empty() ? "it names no file" : "its folder's name cannot be quoted")
            .c_str());
    SetFinishedOutput();
    return OutputBadFileName;
  }
  std::string reports;
  const bool ok = InSegment(key, reports, [&] { return ZC_Write_Metafile(".", file.c_str(), text.c_str()); });
  if (!ok)
    ReportOutputInformation(
        zv_io::WriteFailureText("ZMF", path,
                                reports.empty() ? "the graphics system refused it" : zv_io::CauseOf(reports))
            .c_str());
  SetFinishedOutput();
  return ok ? OutputOK : OutputFail;
}
