#pragma once
// ZIOUtilityPointCloud: reads text point clouds ("pts", "ptx", "xyz") into many small point shells below the
// segment given by key, so that the graphics system can cull and draw them piece by piece. Three passes over
// disk: the text becomes a temporary record file; the records are sorted in batches into BSP trees (one for
// coloured points, one per intensity level, one for points with neither) whose leaves go to a temporary
// shells file; that file is read back into shells. Points with colour go below "color point cloud", the
// others into one unnamed segment per grey level. Both temporary files are removed at the end of every read.
#include <string>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

namespace zv_io {
struct PCPoint;
struct BSPData;
}  // namespace zv_io

class Z_API ZIOUtilityPointCloud : public ZInputHandler {
 public:
  ZIOUtilityPointCloud();
  ~ZIOUtilityPointCloud() override;

  const char* GetInputName() override { return "ZIOUtilityPointCloud"; }
  const char* GetInputTypesString() override { return "pts,ptx,xyz"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;

  // 1 read; 3 key -1, another extension, a file that cannot be parsed (an empty line), bad options,
  // a temporary file that cannot be written, or corrupt temporary data; 5 null name or no points.
  // Messages go out through the progress notices; every failure is also told in the information
  // text with the file, the reason and the line or byte where the reader stopped.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;

  // Points sorted per pass (5,000,000): bounds the memory of a read.
  static void SetBatchSize(int points);

 private:
  bool Initialize(const wchar_t* name);
  ZFileInputResult SpatiallySortPointCloud(long key);
  bool InsertShells(zv_io::BSPData& data);
  float GetScaledIntensity(const zv_io::PCPoint& point) const;
  static void WriteShellsToFile(void* tree, int key, zv_io::BSPData& data);
  static int GetShellsFromBSP(void* container, void* data);
  void RemoveTemporaryFiles();
  void ReportFailure(const std::string& reason, const char* unit = nullptr, uint64_t at = 0);

  int m_Kind = 1;  // 1 none, 2 pts, 3 ptx, 4 xyz
  unsigned long m_DeclaredCount = 0;
  float m_Bounds[6] = {0, 0, 0, 0, 0, 0};
  float m_Matrix[16];
  int m_IntensityMin = 0, m_IntensityMax = 0;
  ZBaseView* m_pView = nullptr;
  ZPointCloudOptions* m_pOptions = nullptr;
  std::string m_Path;  // of the file being read
  std::string m_RecordFile, m_ShellsFile;
  long m_Target = -1;
};
