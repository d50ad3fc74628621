#pragma once
// PDF output: the handler, its options and what it embeds.
#include <map>
#include <string>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"
#include "../io/ZIOUtilityHardcopy.h"

class ZPDFDeflateStream;
class ZPDFDictionary;
class ZPDFDocument;

enum : int { Z_OUTPUT_PORTFOLIO = 1, Z_OUTPUT_3D = 2, Z_OUTPUT_2D = 3 };

// Settings the 3D-data output handler reads.
class Z_API ZU3DOptions {
 public:
  ZU3DOptions() {}
  void Reset() { m_ExportLines = m_ExportAnnotations = false; }
  bool GetExportLines() const { return m_ExportLines; }
  void SetExportLines(bool on) { m_ExportLines = on; }
  bool GetExportAnnotations() const { return m_ExportAnnotations; }
  void SetExportAnnotations(bool on) { m_ExportAnnotations = on; }

 private:
  bool m_ExportLines = false;
  bool m_ExportAnnotations = false;
};

// PDF settings. PopulateOptions restores them all to the Reset values (which select the 2D kind); a
// host selects 3D or a portfolio by deriving and overriding PopulateOptions. Sizes are in inches.
class Z_API ZPDFOptions : public ZOutputHandlerOptions {
 public:
  ZPDFOptions();
  ZPDFOptions(const ZPDFOptions& other);
  ZPDFOptions& operator=(const ZPDFOptions& other);
  const char* GetType() override { return "ZPDFOptions"; }
  bool PopulateOptions() override {
    Reset();
    return true;
  }
  ~ZPDFOptions() override;
  // Output type 3 and the defaults below; keeps PrcInputValue, the animation data, came_from_adobe and
  // the native file name, and empties the embedded files.
  void Reset();

#define ZPDF_OPTION(Type, Name, member) \
  Type Get##Name() const { return member; } \
  void Set##Name(Type value) { member = value; }
  ZPDF_OPTION(bool, ActivateOnPageOpen, m_ActivateOnPageOpen)
  ZPDF_OPTION(float, AnnotLeft, m_AnnotLeft)
  ZPDF_OPTION(float, AnnotRight, m_AnnotRight)
  ZPDF_OPTION(float, AnnotBottom, m_AnnotBottom)
  ZPDF_OPTION(float, AnnotTop, m_AnnotTop)
  ZPDF_OPTION(float, TextX, m_TextX)
  ZPDF_OPTION(float, TextY, m_TextY)
  ZPDF_OPTION(bool, Output2d, m_Output2d)
  ZPDF_OPTION(bool, OutputNative, m_OutputNative)
  ZPDF_OPTION(bool, OutputAVI, m_OutputAVI)
  ZPDF_OPTION(bool, came_from_adobe, m_CameFromAdobe)
#undef ZPDF_OPTION
  // The output name for the page header; the pointer is stored, not copied.
  const wchar_t* Getfilename() const { return m_pFileName; }
  void Setfilename(const wchar_t* name) { m_pFileName = name; }
  ZU3DOptions& GetU3dOptions() { return m_U3dOptions; }
  const wchar_t* GetNativeFileName() const { return m_NativeFileName.c_str(); }
  void SetNativeFileName(const wchar_t* name) { m_NativeFileName = name ? name : L""; }
  void SetNativeFileName(const unsigned short* name);
  const std::map<int, std::wstring>& GetEmbeddedFiles() const { return m_EmbeddedFiles; }
  // An index already present keeps its earlier file.
  void EmbeddedFile(int index, const wchar_t* name);

  // The handed-on setting of the "PRC" reader, and the sampled animation text of the last 3D export.
  int m_PrcInputValue = 0;
  const std::string& GetAnimationData() const { return m_AnimationData; }
  void SetAnimationData(std::string text) { m_AnimationData = std::move(text); }

 private:
  void CopyOwn(const ZPDFOptions& other);
  bool m_ActivateOnPageOpen;
  float m_AnnotLeft, m_AnnotRight, m_AnnotBottom, m_AnnotTop, m_TextX, m_TextY;
  const wchar_t* m_pFileName = nullptr;
  std::string m_AnimationData;
  ZU3DOptions m_U3dOptions;
  bool m_Output2d;
  bool m_CameFromAdobe = false;
  bool m_OutputNative, m_OutputAVI;
  std::wstring m_NativeFileName;
  std::map<int, std::wstring> m_EmbeddedFiles;
};

// Bytes of 3D data read back from the 3D-data handler's file.
class Z_API ZPDFStream {
 public:
  ZPDFStream() {}
  std::string m_Data;
  size_t GetLength() const { return m_Data.size(); }
};

// The poster image of a 3D annotation: its extent in inches from the annotation's lower-left corner,
// its size in pixels and its RGB rows.
class Z_API ZPDFPoster {
 public:
  ZPDFPoster() {}
  float m_Left = 0, m_Right = 0, m_Bottom = 0, m_Top = 0;
  int m_Width = 0, m_Height = 0;
  std::string m_Pixels;
};

// PDF output: a 2D page printed through the graphics system's "pdf" hardcopy driver, a 3D PDF whose
// page carries an interactive 3D annotation (its 3D data, PRC or U3D, made by the output handler
// registered for that format), or a portfolio bundling such files with the native file, a video of
// the model and further files. The kind follows the options' output type: 1 portfolio, 2 3D, any
// other 2D. Registered for "pdf" only when the graphics system has "/driver/pdf".
class Z_API ZIOUtilityPDF : public ZIOUtilityHardcopy {
 public:
  ZIOUtilityPDF() : ZIOUtilityHardcopy("pdf", "pdf") {}
  const char* GetOutputName() override { return "ZIOUtilityPDF"; }
  const char* GetOutputTypesString() override { return "pdf"; }

  // True when the current I/O manager has an output handler for "u3d".
  static bool Has3dSupport();

  // Dispatch by the options' output type. Options that are not ZPDFOptions are copied into local
  // defaults (their window size is handed back after a 2D print). 1 written (or PopulateOptions
  // refused: nothing written); 3 failed (an existing file is kept); 5 null name.
  using ZIOUtilityHardcopy::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

  // The 2D page through "?driver/pdf/": results as the printers give them.
  ZFileOutputResult FileOutputByKey2D(const wchar_t* name, long key, ZOutputHandlerOptions* options);
  ZFileOutputResult FileOutputByKey2D(const char* name, long key, ZOutputHandlerOptions* options);
  // format: "PRC" or "U3D", the key of the handler that makes the 3D data. 1 written, 3 failed.
  ZFileOutputResult FileOutputByKey3D(const wchar_t* name, const char* format, long key, ZPDFOptions* options);
  ZFileOutputResult FileOutputByKey3D(const char* name, const char* format, long key, ZPDFOptions* options);
  // 1 written, 3 the portfolio was not written, 5 null name. Members that fail are left out with an
  // information text.
  ZFileOutputResult FileOutputByKeyPortfolio(const wchar_t* name, long key, ZPDFOptions* options);

 protected:
  void AdjustOptions(ZOutputHandlerOptions* options) override { UseLetterPageWhenUnset(options); }

 private:
  // shown: the name the page header gives (a portfolio member's recorded name).
  ZFileOutputResult Export3D(const wchar_t* name, const wchar_t* shown, const char* format, long key,
                             ZPDFOptions* options);
  bool Fetch3DData(ZPDFOptions* options, const char* format, ZPDFDeflateStream& data);
  bool RecordModelVideo(ZBaseView* view, const std::wstring& name);
};
