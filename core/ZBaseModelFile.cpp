// The model's writing, its file-kind flags, its stream toolkit and its statistics.
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZModelInfo.h"
#include "core/detail/ZFileExtension.h"
#include "foundation/Z_UTF32.h"
#include "io/ZIOHandler.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOOutOfMemory.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar_stream/toolkit.h"

namespace {

// Names longer than the graphics system's paths are refused before any lookup.
constexpr size_t kMaxNameLength = 4098;

}  // namespace

// Creates only what is still null, so a repeated call keeps the objects already there and their
// contents.
void ZBaseModel::InitFile() {
  if (!m_pModelInfo) m_pModelInfo = new ZModelInfo(m_ModelKey);
  // Allocated and freed through the toolkit's own operators.
  if (!m_pStreamFileTK) m_pStreamFileTK = new ZStreamFileToolkit();
}

// Both pointers are cleared after the delete, so a second call does nothing and InitFile or
// GetZModelInfo can build the objects again.
void ZBaseModel::FreeFile() {
  delete m_pModelInfo;
  m_pModelInfo = nullptr;
  delete m_pStreamFileTK;
  m_pStreamFileTK = nullptr;
}

// Works without InitFile by building the object on demand. The placeholder key -1 does no harm,
// because the real key goes into ComputeModelInfo on every call, which also means that each call
// computes again. The model keeps ownership: the returned pointer is dead after FreeFile.
ZModelInfo* ZBaseModel::GetZModelInfo() {
  if (!m_pModelInfo) m_pModelInfo = new ZModelInfo(-1);
  m_pModelInfo->ComputeModelInfo(m_ModelKey, true);
  return m_pModelInfo;
}

// Converts the 16-bit name and hands it to the wide overload. The cast relies on wchar_t being 32
// bits wide, and the converter object has to stay alive until the inner call returns. A null name
// and a failed conversion give the same result.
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

// The narrow and 16-bit overloads end up here, so the checks and the choice of handler are made
// once. The extension of the name picks the handler; a view, if given, then does the writing, and
// otherwise the model is written straight from its segment.
ZFileOutputResult ZBaseModel::WriteWithOptions(const wchar_t* name, ZBaseView* view,
                                               ZOutputHandlerOptions* options) {
  // The terminator is not counted, so a name of 4097 characters passes and one of 4098 is refused.
  if (!name || std::wcslen(name) >= kMaxNameLength) return OutputBadFileName;
  ZOutputHandler* handler = ZDB::GetZIOManager()->GetOutputHandler(zv_detail::ModelFileExtension(name).c_str());
  if (!handler) return OutputNotHandled;
  // The tests run in order and the first flag set wins: a model with both m_bBRep and m_bVector
  // gets 1, not 3. With no flag set the kind is 0 and the segment's user value is left untouched.
  const long kind = m_bBRep ? 1 : m_bFEA ? 2 : m_bVector ? 3 : 0;
  if (kind) {
    ZC_Open_Segment_By_Key(m_ModelKey);
    ZC_Set_User_Value(kind);
    ZC_Close_Segment();
  }
  if (view) return view->FileOutput(name, handler, options);
  // Without a view there is only a segment key to offer, so handlers of another output style are
  // turned down.
  if (handler->GetOutputStyle() != ZOutputHandlerStyleModel) return OutputNotHandled;
  return zv_io::WriteWithinMemory(*handler,
                                  [&] { return handler->FileOutputByKey(name, m_ModelKey, options); });
}

namespace {

// Shared by the six public writers; the template parameter lets overload resolution pick the
// matching WriteWithOptions. Window and paper get the same size. The options live on the stack, so
// their address is good only for the duration of the call.
template <typename Name>
ZFileOutputResult WriteSized(ZBaseModel* model, const Name* name, ZBaseView* view, float width, float height,
                             bool animations) {
  ZOutputHandlerOptions options;
  options.SetWindowWidth(width);
  options.SetPaperWidth(width);
  options.SetWindowHeight(height);
  options.SetPaperHeight(height);
  // The model goes into the options only for animated output; a plain write leaves both settings
  // at their defaults.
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

// Holds the segments that the model includes. It is hidden, with the visibility locked, and left
// out of the bounding, so definitions stored here neither draw by themselves nor enlarge the
// model. Flush calls this again after emptying the model, to get a valid m_ModelIncludeKey.
void ZBaseModel::CreateIncludeSegment() {
  ZC_Open_Segment_By_Key(m_ModelKey);
  m_ModelIncludeKey = ZC_Open_Segment("model_include");
  ZC_Set_Visibility("off");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Set_Heuristics("exclude bounding");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZBaseModel::SetStaticModel(bool on) {
  ZC_Open_Segment_By_Key(m_ModelKey);
  // The heuristic is unset only if it is present on the segment, so switching off twice is
  // harmless.
  if (on) ZC_Set_Heuristics("static model");
  else if (ZC_Show_Existence("heuristics=static model")) ZC_UnSet_One_Heuristic("static model");
  ZC_Close_Segment();
}

bool ZBaseModel::GetStaticModel() {
  ZC_Open_Segment_By_Key(m_ModelKey);
  const bool on = ZC_Show_Existence("heuristics=static model") != 0;
  ZC_Close_Segment();
  return on;
}

// Switching off removes the model type heuristic whatever its value is, not just when it says lmv.
void ZBaseModel::SetLMVModel(bool on) {
  ZC_Open_Segment_By_Key(m_ModelKey);
  if (on) ZC_Set_Heuristics("model type=lmv");
  else if (ZC_Show_Existence("heuristics=model type")) ZC_UnSet_One_Heuristic("model type");
  ZC_Close_Segment();
}

bool ZBaseModel::GetLMVModel() {
  bool lmv = false;
  ZC_Open_Segment_By_Key(m_ModelKey);
  if (ZC_Show_Existence("heuristics=model type")) {
    char value[256] = "";
    ZC_Show_One_Heuristic("model type", value);
    // A substring test, so lmv is found even when the value holds other words too.
    lmv = std::strstr(value, "lmv") != nullptr;
  }
  ZC_Close_Segment();
  return lmv;
}

// Moves the segments of the shared include library under this model. The names are gathered first
// and the moves made afterwards, because renaming segments during an open search would change the
// very list being walked.
void ZBaseModel::CleanIncludes() {
  CreateIncludeSegment();
  std::vector<std::string> names;
  ZC_Open_Segment("?Include Library");
  ZC_Begin_Segment_Search("*");
  char path[4096];
  while (ZC_Find_Segment(path)) names.emplace_back(path);
  ZC_End_Segment_Search();
  ZC_Close_Segment();
  char includePath[4096] = "";
  ZC_Show_Segment(m_ModelIncludeKey, includePath);
  char modelPath[4096] = "";
  ZC_Show_Segment(m_ModelKey, modelPath);
  for (const std::string& full : names) {
    const size_t slash = full.rfind('/');
    // Keeps the part after the last slash: /include library/bolt gives bolt.
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    // Names of this form are left where they are unless they contain the word include. For example
    // model_7 and references_2 are skipped, while model_include goes on to the next test.
    if ((name.compare(0, 6, "model_") == 0 || name.compare(0, 10, "references") == 0) &&
        name.find("include") == std::string::npos)
      continue;
    // The model's own tree is never moved into itself.
    if (full == modelPath || std::string(includePath).compare(0, full.size() + 1, full + "/") == 0) continue;
    ZC_Open_Segment_By_Key(m_ModelIncludeKey);
    // A segment of the same name is already there, so the newcomer goes into a fresh unnamed child
    // instead. It keeps its own name, and the path becomes include path, holder, name.
    if (ZC_QShow_Existence(name.c_str(), "self")) {
      const long holder = ZC_Open_Segment("");
      char holderPath[4096] = "";
      ZC_Show_Segment(holder, holderPath);
      ZC_Close_Segment();
      ZC_Rename_Segment(full.c_str(), (std::string(holderPath) + "/" + name).c_str());
    } else {
      ZC_Rename_Segment(full.c_str(), (std::string(includePath) + "/" + name).c_str());
    }
    ZC_Close_Segment();
  }
}

void ZBaseModel::DeleteIncludedSegments() {
  char modelStatus[64] = "";
  ZC_Show_Key_Status(m_ModelKey, modelStatus);
  // A key of -1 or a segment that no longer exists leaves nothing to walk.
  if (m_ModelKey == -1 || std::strcmp(modelStatus, "invalid") == 0) return;
  // All at once: an included segment may lie inside the tree walked, be included twice, or be shared
  // with another model, which keeps it; and a reader's definitions are thousands of children of one
  // segment, each included and styled by its parent, which one deletion at a time would search again
  // and again.
  ZCX_Delete_Included_Segments(m_ModelKey, 0);
}

// Empties the model but keeps its own segment and the cube map images. The included segments go
// first, while the includes that lead to them still exist; after the flush they could not be found
// from the model.
void ZBaseModel::Flush() {
  DeleteIncludedSegments();
  ZC_Open_Segment_By_Key(m_ModelKey);
  const bool cubemap = ZC_QShow_Existence("cubemap_images", "self") != 0;
  ZC_Close_Segment();
  char modelPath[4096] = "";
  ZC_Show_Segment(m_ModelKey, modelPath);
  const std::string cubemapPath = std::string(modelPath) + "/cubemap_images";
  // Parked outside the model's tree, since the flush below would otherwise take the images along.
  if (cubemap) ZC_Rename_Segment(cubemapPath.c_str(), "/tmp_cubemap_images");
  ZC_Flush_Contents(modelPath, "everything");
  CreateIncludeSegment();
  if (cubemap) ZC_Rename_Segment("/tmp_cubemap_images", cubemapPath.c_str());
  SetFileLoadComplete(true, nullptr);
  // The next contents need a first fit of their own, so the flag is reset.
  m_bFirstFitComplete = false;
}
