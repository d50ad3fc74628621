/*
 * Prints a view to a file through one of the graphics system's drivers and tells why when no file
 * comes out. Registration offers the handler for its extension only where the driver is found.
 * FileOutputByKey checks its arguments and puts Print between the start and finish notices. Print
 * names the driver's segment after the quoted file name, runs the two-pass print while the reports
 * are gathered, and compares stamps of the file from before and after to judge the result.
 */
#include "io/ZIOUtilityHardcopy.h"

#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "core/ZDB.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOGraphicsReports.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// The file at a path as (device, inode, change time); false when there is none.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed = {0, 0};
};
FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.changed = st.st_ctim;
  return s;
}
// Two missing files compare equal, since their other fields keep their zeros. The change time
// counts as well because a file system may give a freed inode number to the new file.
bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

}  // namespace

ZIOUtilityHardcopy::ZIOUtilityHardcopy(const char* driverType, const char* extension)
    : m_DriverType(driverType), m_Extension(extension) {
  SetOutputOps(2);
}
ZIOUtilityHardcopy::~ZIOUtilityHardcopy() = default;

void ZIOUtilityHardcopy::RegisterOutputHandlerTypes() {
  // Only when the graphics system has the driver. Found paths may be as long as any shown text.
  const std::string driver = std::string("/driver/") + m_DriverType;
  char found[4096] = "";
  bool present = false;
  ZC_Begin_Segment_Search(driver.c_str());
  while (!present && ZC_Find_Segment(found)) present = strcasecmp(found, driver.c_str()) == 0;
  ZC_End_Segment_Search();
  if (present) ZDB::GetZIOManager()->RegisterOutputHandler(m_Extension, this);
}

ZFileOutputResult ZIOUtilityHardcopy::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  if (key == -1 || !options || !options->GetView()) return OutputFail;
  SetStartingOutput();
  const ZFileOutputResult result = Print(name, key, options);
  SetFinishedOutput();
  return result;
}

ZFileOutputResult ZIOUtilityHardcopy::Print(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  // The same conditions as in FileOutputByKey, so a direct call of Print is held to them too.
  if (key == -1 || !options || !options->GetView()) return OutputFail;
  AdjustOptions(options);
  const std::string file = zv_io::PathOf(name);
  // The name is one quoted component of the driver's path: nothing in it can reach another segment.
  std::string quoted;
  if (file.empty() || !ZSegmentPathGuard::QuoteName(file, quoted)) {
    ReportOutputInformation(("Cannot print to " + file + ": " +
                             (file.empty() ? "no file is named" : "the name cannot be given to the driver"))
                                .c_str());
    return OutputBadFileName;
  }
  const std::string path = std::string("?driver/") + m_DriverType + "/" + quoted;
  // Taken before the driver segment exists; a later stamp could already be that of the new file.
  const FileStamp before = StampOf(file);
  std::string reports;
  ZFileOutputResult result;
  {
    zv_io::ReportsDuring during(reports);
    // A failed create gives -1: the print is still tried, and only the delete is skipped. The
    // delete stays inside the block so that its reports are gathered too.
    const long driver = ZC_Create_Segment(path.c_str());
    result = ZUtility::TwoPassPrint(path.c_str(), options);
    if (driver != -1) ZC_Delete_By_Key(driver);
  }
  // The drivers rename a fresh file into place, so a print that worked always leaves a new file.
  const FileStamp after = StampOf(file);
  if (result == OutputOK && (!after.exists || SameFile(before, after))) result = OutputFail;
  if (result != OutputOK)
    ReportOutputInformation(("Cannot print to " + file + ": " +
                             (reports.empty() ? "the driver wrote no file" : zv_io::CauseOf(reports)))
                                .c_str());
  return result;
}

void ZIOUtilityHardcopy::UseLetterPageWhenUnset(ZOutputHandlerOptions* options) {
  // One size that is not above 0 replaces both: 10 by 0 becomes 8.5 by 11, not 10 by 11.
  if (options->GetWindowWidth() <= 0 || options->GetWindowHeight() <= 0) {
    options->SetWindowWidth(8.5f);
    options->SetWindowHeight(11.0f);
  }
}
