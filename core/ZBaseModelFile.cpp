// The model's writing, its file-kind flags, its stream toolkit and its statistics.
#include <cwchar>
#include <cwctype>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZModelInfo.h"
#include "foundation/Z_UTF32.h"
#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Names longer than the graphics system's paths are refused before any lookup.
constexpr size_t kMaxNameLength = 4098;

std::wstring Extension(const wchar_t* name) {
  std::wstring ext;
  const wchar_t* dot = std::wcsrchr(name, L'.');
  if (dot)
    for (const wchar_t* p = dot + 1; *p; ++p) ext += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
  if (ext.empty()) ext = L"zmf";
  return ext;
}

}  // namespace

void ZBaseModel::InitFile() {
  if (!m_pModelInfo) m_pModelInfo = new ZModelInfo(m_ModelKey);
  // Allocated and freed through the toolkit's own operators.
  if (!m_pStreamFileTK) m_pStreamFileTK = new ZStreamFileToolkit();
}

void ZBaseModel::FreeFile() {
  delete m_pModelInfo;
  m_pModelInfo = nullptr;
  delete m_pStreamFileTK;
  m_pStreamFileTK = nullptr;
}

ZModelInfo* ZBaseModel::GetZModelInfo() {
  if (!m_pModelInfo) m_pModelInfo = new ZModelInfo(-1);
  m_pModelInfo->ComputeModelInfo(m_ModelKey, true);
  return m_pModelInfo;
}

ZFileInputResult ZBaseModel::Read(const unsigned short* name, ZBaseView* view, bool cleanIncludes,
                                  ZInputHandlerOptions* options) {
  if (!name) return InputBadFileName;
  Z_UTF32 wide(name);
  if (!wide.text()) return InputBadFileName;
  return Read(reinterpret_cast<const wchar_t*>(wide.text()), view, cleanIncludes, options);
}

ZFileOutputResult ZBaseModel::WriteWithOptions(const char* name, ZBaseView* view, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  Z_UTF32 wide(name);
  if (!wide.text()) return OutputBadFileName;
  return WriteWithOptions(reinterpret_cast<const wchar_t*>(wide.text()), view, options);
}

ZFileOutputResult ZBaseModel::WriteWithOptions(const unsigned short* name, ZBaseView* view,
                                               ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  Z_UTF32 wide(name);
  if (!wide.text()) return OutputBadFileName;
  return WriteWithOptions(reinterpret_cast<const wchar_t*>(wide.text()), view, options);
}

ZFileOutputResult ZBaseModel::WriteWithOptions(const wchar_t* name, ZBaseView* view,
                                               ZOutputHandlerOptions* options) {
  if (!name || std::wcslen(name) >= kMaxNameLength) return OutputBadFileName;
  ZOutputHandler* handler = ZDB::GetZIOManager()->GetOutputHandler(Extension(name).c_str());
  if (!handler) return OutputNotHandled;
  const long kind = m_bBRep ? 1 : m_bFEA ? 2 : m_bVector ? 3 : 0;
  if (kind) {
    ZC_Open_Segment_By_Key(m_ModelKey);
    ZC_Set_User_Value(kind);
    ZC_Close_Segment();
  }
  if (view) return view->FileOutput(name, handler, options);
  if (handler->GetOutputStyle() != ZOutputHandlerStyleModel) return OutputNotHandled;
  return handler->FileOutputByKey(name, m_ModelKey, options);
}

namespace {

template <typename Name>
ZFileOutputResult WriteSized(ZBaseModel* model, const Name* name, ZBaseView* view, float width, float height,
                             bool animations) {
  ZOutputHandlerOptions options;
  options.SetWindowWidth(width);
  options.SetPaperWidth(width);
  options.SetWindowHeight(height);
  options.SetPaperHeight(height);
  if (animations) {
    options.SetModel(model);
    options.SetWriteAnimations(true);
  }
  return model->WriteWithOptions(name, view, &options);
}

}  // namespace

ZFileOutputResult ZBaseModel::Write(const char* name, ZBaseView* view, float width, float height) {
  return WriteSized(this, name, view, width, height, false);
}
ZFileOutputResult ZBaseModel::Write(const unsigned short* name, ZBaseView* view, float width, float height) {
  return WriteSized(this, name, view, width, height, false);
}
ZFileOutputResult ZBaseModel::Write(const wchar_t* name, ZBaseView* view, float width, float height) {
  return WriteSized(this, name, view, width, height, false);
}

ZFileOutputResult ZBaseModel::WriteWithAnimation(const char* name, ZBaseView* view, float width, float height) {
  return WriteSized(this, name, view, width, height, true);
}
ZFileOutputResult ZBaseModel::WriteWithAnimation(const unsigned short* name, ZBaseView* view, float width,
                                                 float height) {
  return WriteSized(this, name, view, width, height, true);
}
ZFileOutputResult ZBaseModel::WriteWithAnimation(const wchar_t* name, ZBaseView* view, float width, float height) {
  return WriteSized(this, name, view, width, height, true);
}
