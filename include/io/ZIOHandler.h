#pragma once
// Handler base classes of file input and output, their result and style values, the options of one
// read or write, and the progress and information notices handed to host callbacks.
//
// Every file operation exists for a wide name, which does the work, a narrow name in the locale's
// multibyte encoding and a 16-bit name; the latter two convert and call the wide form. The base
// implementations return InputNotHandled / OutputNotHandled.
#include <map>
#include <string>
#include <deque>

#include "../foundation/ZExport.h"
#include "../foundation/Z_FORMAT_TEXT.h"

// The result and style enumerations have a fixed type so that headers below this subsystem can
// declare them without including this one ("enum ZFileInputResult : int;").
class ZBaseView;
class ZBaseModel;
class ZCamera;
class ZPoint;
class ZStreamFileToolkit;
class ZPDFOptions;

enum ZFileInputResult : int {
  InputOK = 1,
  InputVersionMismatch = 2,
  InputFail = 3,
  InputNotHandled = 4,
  InputBadFileName = 5,
  InputBadOptions = 6
};
enum ZFileOutputResult : int {
  OutputOK = 1,
  OutputVersionMismatch = 2,
  OutputFail = 3,
  OutputNotHandled = 4,
  OutputBadFileName = 5,
  OutputBadOptions = 6
};
enum ZInputHandlerStyle : int { ZInputHandlerStyleModel = 0, ZInputHandlerStyleImage = 1 };
enum ZOutputHandlerStyle : int {
  ZOutputHandlerStyleModel = 0,
  ZOutputHandlerStyleImage = 1,
  ZOutputHandlerStyleHardcopy = 2,
  ZOutputHandlerStyleHTML = 3
};
typedef int Z_OUTPUT_TYPE;

// A host's receiver of a handler's progress and information texts: input handlers hand them over wide,
// output handlers narrow; a 16-bit text is converted and handed to the wide form.
class Z_API ZIONoticeCallback {
 public:
  virtual ~ZIONoticeCallback() {}
  virtual void Notice(const unsigned short* text);
  virtual void Notice(const wchar_t* text) { (void)text; }
  virtual void Notice(const char* text) = 0;
};

// Progress of one read or write as a share from 0 to 1: 0 first, then rising steps of at least 0.01,
// then 1 once at the end, also for a read that fails. Readers measure it by the bytes taken from the
// file. A view that reads or writes draws its progress bar from the same notices.
class Z_API ZIOPercentNoticeCallback {
 public:
  virtual ~ZIOPercentNoticeCallback() {}
  virtual void Notice(float percent) = 0;
};

// Settings of a point-cloud read. Intensity levels: the number of grey levels (0: one per distinct
// intensity). When low equals high at the start of a read, the read sets both to the file's range.
// Leaves of more than the minimum shell size become shells of their own; smaller ones are packed
// into shells of up to the maximum size.
class Z_API ZPointCloudOptions {
 public:
  ZPointCloudOptions() { Defaults(); }
  virtual ~ZPointCloudOptions() {}
  void Defaults();
  int m_IntensityLevels, m_IntensityLow, m_IntensityHigh, m_MaxShellSize, m_MinShellSize;
};

// The settings of one read: the view that reads (for its camera and progress bar), the image to read
// into for image handlers, the stream toolkit and the point-cloud settings. Copied whole.
class Z_API ZInputHandlerOptions {
 public:
  ZInputHandlerOptions() {}
  ZInputHandlerOptions(const ZInputHandlerOptions* other) { if (other) *this = *other; }
  ZInputHandlerOptions(const ZInputHandlerOptions& other) = default;
  ZInputHandlerOptions& operator=(const ZInputHandlerOptions& other) = default;
  virtual ~ZInputHandlerOptions() {}

  ZBaseView* m_pView = nullptr;
  const char* m_pImageName = nullptr;
  const char* m_pImageFormat = nullptr;
  bool m_bLocalImage = false;
  ZStreamFileToolkit* m_pToolkit = nullptr;
  bool m_bUnused = false;
  int m_iUnused = 0;
  ZPointCloudOptions* m_pPointCloudOptions = nullptr;
  // Settings only plug-in readers interpret.
  bool m_bPlugin1 = false;
  double m_dPlugin1 = 10.0;
  bool m_bPlugin2 = false;
  int m_iPlugin1 = 0;
  int m_iPlugin2 = 0;
  bool m_bPlugin3 = false;
  double m_dPlugin2 = 0.0;
  bool m_bPlugin4 = false;
  bool m_bPlugin5 = false;
  int m_iPlugin3 = 0;
  bool m_bPlugin6 = false;
  double m_dPlugin3 = 10.0;
  double m_dPlugin4 = 45.0;
  bool m_bPlugin7 = false;
  int m_iPlugin4 = 0;
  bool m_bPlugin8 = false;
  int m_iPlugin5 = 0;
  int m_iPlugin6 = 0;
  int m_iPlugin7 = 0;
  bool m_bPlugin9 = false;
  bool m_bPlugin10 = false;
  int m_iPlugin8 = 0;
  bool m_bPluginA[4] = {false, true, false, false};
  bool m_bPluginB[4] = {false, false, true, false};
  int m_iPlugin9 = 2;
  float m_fPlugin[3] = {0, 0, 0};
};

// Names by key for a write; keeps the first name given to a key.
class Z_API ExportNameMap {
 public:
  ExportNameMap() : m_pMap(new std::map<long, Z_FORMAT_TEXT>) {}
  ExportNameMap(const ExportNameMap& other) : m_pMap(new std::map<long, Z_FORMAT_TEXT>(*other.m_pMap)) {}
  ExportNameMap& operator=(const ExportNameMap& other) {
    *m_pMap = *other.m_pMap;
    return *this;
  }
  ~ExportNameMap() { delete m_pMap; }
  // A copy of the name, or "not found".
  Z_FORMAT_TEXT lookup(long key) const;
  void tag(long key, const char* name);

 private:
  std::map<long, Z_FORMAT_TEXT>* m_pMap;
};

#define ZV_OPTION(Type, Name, member) \
  Type Get##Name() const { return member; } \
  void Set##Name(Type value) { member = value; }

// The settings of one write or print: what to write (view, model, camera, key), the window and paper
// sizes, resolutions, colours and the format's own choices.
class Z_API ZOutputHandlerOptions {
 public:
  ZOutputHandlerOptions() {}
  // Copies as Init does: Key -1, Ascii, margins and names not copied.
  ZOutputHandlerOptions(const ZOutputHandlerOptions* other) { Init(other); }
  ZOutputHandlerOptions(const ZOutputHandlerOptions& other) { Init(&other); }
  ZOutputHandlerOptions& operator=(const ZOutputHandlerOptions& other) = default;
  virtual const char* GetType() { return "ZOutputHandlerOptions"; }
  virtual bool PopulateOptions() { return true; }
  virtual ~ZOutputHandlerOptions() {}
  void Init(const ZOutputHandlerOptions* other);

  ZV_OPTION(ZBaseView*, View, m_pView)
  ZV_OPTION(ZBaseModel*, Model, m_pModel)
  ZV_OPTION(ZCamera*, Camera, m_pCamera)
  ZV_OPTION(long, Key, m_Key)
  ZV_OPTION(const char*, HSRAOptions, m_pHSRAOptions)
  ZV_OPTION(ZPoint*, WindowColor, m_pWindowColor)
  ZV_OPTION(bool, UseWindowColor, m_bUseWindowColor)
  ZV_OPTION(float, WindowWidth, m_WindowWidth)
  ZV_OPTION(float, WindowHeight, m_WindowHeight)
  ZV_OPTION(float, PaperWidth, m_PaperWidth)
  ZV_OPTION(float, PaperHeight, m_PaperHeight)
  ZV_OPTION(bool, ForceGrayscale, m_bForceGrayscale)
  ZV_OPTION(bool, FastPrint, m_bFastPrint)
  ZV_OPTION(bool, ConserveMemory, m_bConserveMemory)
  ZV_OPTION(bool, WriteAnimations, m_bWriteAnimations)
  ZV_OPTION(bool, WindowFrame, m_bWindowFrame)
  ZV_OPTION(bool, UseSubscreen, m_bUseSubscreen)
  ZV_OPTION(int, ImageDpi, m_ImageDpi)
  ZV_OPTION(int, PaperDpi, m_PaperDpi)
  ZV_OPTION(void*, ExtendedData, m_pExtendedData)
  void SetExtendedData(ZPDFOptions* options) { m_pExtendedData = options; }
  ZV_OPTION(int, Version, m_Version)
  ZV_OPTION(Z_OUTPUT_TYPE, OutputType, m_OutputType)
  ZV_OPTION(bool, Output3d, m_bOutput3d)
  ZV_OPTION(bool, Ascii, m_bAscii)
  ExportNameMap& GetExportNameMap() { return m_ExportNames; }

  float m_LeftMargin = 0, m_RightMargin = 0, m_BottomMargin = 0, m_TopMargin = 0;
  int m_Reserved1 = 0, m_Reserved2 = 0;

 private:
  ZBaseView* m_pView = nullptr;
  ZBaseModel* m_pModel = nullptr;
  ZCamera* m_pCamera = nullptr;
  long m_Key = -1;
  const char* m_pHSRAOptions = nullptr;
  ZPoint* m_pWindowColor = nullptr;
  bool m_bUseWindowColor = false;
  float m_WindowWidth = 0, m_WindowHeight = 0;
  float m_PaperWidth = 8.5f, m_PaperHeight = 11.0f;
  bool m_bForceGrayscale = false, m_bFastPrint = false, m_bConserveMemory = false;
  bool m_bWriteAnimations = false, m_bWindowFrame = false, m_bUseSubscreen = true;
  int m_ImageDpi = 100, m_PaperDpi = 300;
  void* m_pExtendedData = nullptr;
  int m_Version = 0;
  Z_OUTPUT_TYPE m_OutputType = 0;
  bool m_bOutput3d = false, m_bAscii = false;
  ExportNameMap m_ExportNames;
};
#undef ZV_OPTION

// The base of every file reader. A reader registers itself with the I/O manager for the extensions it
// reads and reads a file into a segment given by key (or an image); it reports its progress and keeps
// information texts (what it met, why it stopped) for the host to fetch or to receive by callback.
class Z_API ZInputHandler {
 public:
  ZInputHandler();
  ZInputHandler(const ZInputHandler&) = delete;
  ZInputHandler& operator=(const ZInputHandler&) = delete;
  virtual ~ZInputHandler();
  virtual const char* GetInputName() = 0;
  virtual void RegisterInputHandlerTypes() = 0;
  virtual ZInputHandlerStyle GetInputStyle() = 0;
  virtual ZFileInputResult FileInputByKey(const unsigned short* name, long key, ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInputByKey(const char* name, long key, ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInputToImageKey(const unsigned short* name, long* imageKey, long key,
                                               ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInputToImageKey(const wchar_t* name, long* imageKey, long key,
                                               ZInputHandlerOptions* options);
  virtual ZFileInputResult FileInputToImageKey(const char* name, long* imageKey, long key,
                                               ZInputHandlerOptions* options);
  virtual const char* GetInputTypesString() = 0;

  unsigned long GetInputOps() const { return m_Ops; }
  void SetModuleDirectory(const wchar_t* directory);
  void SetModuleDirectory(const char* directory);
  // The directory a plug-in handler was loaded from, as 16-bit units; null when none.
  const unsigned short* GetModuleDirectory() const;
  const wchar_t* GetInputProgress() const { return m_pProgress; }
  float GetInputPercentProgress() const { return m_Percent; }
  // The oldest unread information text, or null; valid until the next call.
  const wchar_t* GetInputInformation();
  ZIONoticeCallback* SetInputProgressNoticeCallback(ZIONoticeCallback* callback);
  ZIOPercentNoticeCallback* SetInputPercentProgressNoticeCallback(ZIOPercentNoticeCallback* callback);
  ZIONoticeCallback* SetInputInformationNoticeCallback(ZIONoticeCallback* callback);
  void ReportInputProgress(const wchar_t* text);
  void ReportInputProgress(const char* text);
  void ReportInputPercentProgress(float percent);
  // Control characters of the text (a file's bytes in a note) are kept as escapes such as "\x1b".
  void ReportInputInformation(const wchar_t* text);
  void ReportInputInformation(const char* text);

 protected:
  void SetInputOps(unsigned long ops) { m_Ops = ops; }
  void SetStartingInput(const wchar_t* text = nullptr);
  void SetStartingInput(const char* text);
  void SetFinishedInput();

 private:
  unsigned long m_Ops;
  std::u16string* m_pModuleDirectory;
  wchar_t* m_pProgress;
  float m_Percent;
  float m_LastNotified;
  wchar_t* m_pHandedOut;
  std::deque<wchar_t*> m_Pending;
  ZIONoticeCallback* m_pProgressCallback;
  ZIONoticeCallback* m_pInformationCallback;
  ZIOPercentNoticeCallback* m_pPercentCallback;
};

// The base of every file writer and printer. A writer registers itself with the I/O manager for the
// extensions it writes and writes the segment given by key (or an image); it reports its progress and
// keeps information texts for the host to fetch or to receive by callback.
class Z_API ZOutputHandler {
 public:
  ZOutputHandler();
  ZOutputHandler(const ZOutputHandler&) = delete;
  ZOutputHandler& operator=(const ZOutputHandler&) = delete;
  virtual ~ZOutputHandler();
  virtual const char* GetOutputName() = 0;
  virtual void RegisterOutputHandlerTypes() = 0;
  virtual ZFileOutputResult FileOutputByKey(const unsigned short* name, long key, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult FileOutputByKey(const char* name, long key, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult FileOutputFromImageKey(const wchar_t* name, long imageKey, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult FileOutputFromImageKey(const char* name, long imageKey, ZOutputHandlerOptions* options);
  virtual const char* GetOutputTypesString() = 0;
  virtual ZOutputHandlerStyle GetOutputStyle() = 0;
  virtual const char* GetOutputDefaultHSRA() { return nullptr; }

  unsigned long GetOutputOps() const { return m_Ops; }
  void SetModuleDirectory(const char* directory);
  void SetModuleDirectory(const wchar_t* directory);
  const char* GetModuleDirectory() const { return m_pModuleDirectory; }
  const char* GetOutputProgress() const { return m_pProgress; }
  float GetOutputPercentProgress() const { return m_Percent; }
  const char* GetOutputInformation();
  ZIONoticeCallback* SetOutputProgressNoticeCallback(ZIONoticeCallback* callback);
  ZIOPercentNoticeCallback* SetOutputPercentProgressNoticeCallback(ZIOPercentNoticeCallback* callback);
  ZIONoticeCallback* SetOutputInformationNoticeCallback(ZIONoticeCallback* callback);
  void ReportOutputProgress(const char* text);
  void ReportOutputPercentProgress(float percent);
  void ReportOutputInformation(const char* text);

 protected:
  void SetOutputOps(unsigned long ops) { m_Ops = ops; }
  void SetStartingOutput();
  void SetFinishedOutput();

 private:
  unsigned long m_Ops;
  char* m_pModuleDirectory;
  char* m_pProgress;
  float m_Percent;
  float m_LastNotified;
  char* m_pHandedOut;
  std::deque<char*> m_Pending;
  ZIONoticeCallback* m_pProgressCallback;
  ZIOPercentNoticeCallback* m_pPercentCallback;
  ZIONoticeCallback* m_pInformationCallback;
};
