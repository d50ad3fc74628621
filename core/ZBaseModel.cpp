/*
 * Ties a model to one segment of the graphics database and reads files into it. Read turns a
 * narrow name into a wide one, picks an input handler by extension, lets the view or the handler
 * fill the segment, sets the kind flags from the segment's user value and ends in
 * SetFileLoadComplete, which prepares notes and the cubemap for the view. Helper objects such as
 * the event manager are made on first request and deleted with the model; a key of -1 stands for
 * no segment.
 */
#include "core/ZBaseModel.h"

#include "core/detail/ZFileExtension.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvKeyframeGenerator.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventListener.h"
#include "core/ZObjectManager.h"
#include "foundation/Z_UTF32.h"
#include "io/TK_Dispatch_XML.h"
#include "io/detail/ZIOOutOfMemory.h"
#include "io/ZIOManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "rendering/ZSmoothShadow.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

ZBaseModel::ZBaseModel(const char* segmentName)
    : m_ModelKey(-1), m_bBRep(false), m_bFEA(false), m_bVector(false), m_bFileLoadComplete(true),
      m_bFirstFitComplete(false), m_pBhvBehaviorManager(nullptr), m_pEventManager(nullptr) {
  if (segmentName) {
    m_ModelKey = ZC_Create_Segment(segmentName);
  } else {
    char name[64];
    // The counter makes each unnamed model's segment distinct: with m_nextUID at 7 the name ends
    // in model_7 and the next model gets 8.
    std::snprintf(name, sizeof name, "?Include Library/model_%d", ZDB::m_nextUID++);
    m_ModelKey = ZC_Create_Segment(name);
  }
}

ZBaseModel::~ZBaseModel() {
  delete m_pKeyframeGenerator;
  if (m_pBhvBehaviorManager) {
    m_pBhvBehaviorManager->SetActiveView(nullptr);
    delete m_pBhvBehaviorManager;
  }
  char status[64] = "";
  if (m_ModelKey != -1) ZC_Show_Key_Status(m_ModelKey, status);
  // The host may have deleted the segment already.
  if (m_ModelKey != -1 && std::strcmp(status, "invalid") != 0) {
    // What it includes and the model itself in one deletion; what another model still includes (a
    // definition it used by name) stays, and what its definitions include goes with them.
    ZCX_Delete_Included_Segments(m_ModelKey, 1);
  }
  FreeFile();
  delete m_pEventManager;
  ZSmoothShadow::UnDefineAllShadowTextures(m_ModelKey);
  delete m_pDispatchXML;
}

void ZBaseModel::Init() { InitFile(); }

void ZBaseModel::SetFileLoadComplete(bool complete, ZBaseView* view) {
  m_bFileLoadComplete = complete;
  // Clearing the flag does nothing more; the work below belongs to a finished load.
  if (!complete) return;
  if (m_bObjectCheck) ZObjectManager::FileLoadZObjectCheck(m_ModelKey);
  if (!view) return;
  if (m_bObjectCheck) {
    // Notes with a size in pixels take it at once, and again after every window resize.
    view->SetAnnotationResize(true);
    ZUtilityAnnotation::WindowResizeCallback(0, nullptr, view);
  }
  ZC_Open_Segment_By_Key(m_ModelKey);
  if (ZC_QShow_Existence("cubemap_images", "self")) {
    const long cubemap = ZC_Create_Segment("cubemap_images");
    if (!ZC_Show_Existence_By_Key(view->GetViewKey(), "style")) {
      // Only a view without a style gets here, so loading again does not add the two styles twice.
      char cubemapPath[4096] = "", scenePath[4096] = "";
      ZC_Show_Segment(cubemap, cubemapPath);
      ZC_Show_Segment(view->GetSceneKey(), scenePath);
      ZC_Open_Segment_By_Key(view->GetViewKey());
      ZC_Style_Segment(cubemapPath);
      ZC_Style_Segment(scenePath);
      ZC_Close_Segment();
    }
    view->SetWindowMaterial("cubemap", false);
  }
  ZC_Close_Segment();
}

void ZBaseModel::SetBhvBehaviorManager(ZBhvBehaviorManager* manager) {
  // Without this test, handing back the current manager would delete it and keep a dangling
  // pointer. The model owns what it is given.
  if (manager == m_pBhvBehaviorManager) return;
  delete m_pBhvBehaviorManager;
  m_pBhvBehaviorManager = manager;
}

TK_Dispatch_XML* ZBaseModel::GetDispatchXML() {
  if (!m_pDispatchXML) m_pDispatchXML = new TK_Dispatch_XML(this);
  return m_pDispatchXML;
}

bool ZBaseModel::GetStaticModelOn() {
  if (!ZC_Show_Existence_By_Key(m_ModelKey, "heuristics=static model")) return false;
  char value[256] = "";
  ZC_Open_Segment_By_Key(m_ModelKey);
  ZC_Show_One_Heuristic("static model", value);
  ZC_Close_Segment();
  // Only the first two characters are compared, so any value beginning with "on" counts.
  return value[0] == 'o' && value[1] == 'n';
}

void ZBaseModel::Update(bool antialias, bool immediate) {
  // Tests the member instead of calling GetEventManager, so an update never creates a manager just
  // to find no listener.
  if (!m_pEventManager) return;
  auto* dispatcher = static_cast<ZUpdateListener*>(m_pEventManager->GetEventListenerManager(ZUpdateListenerType));
  if (dispatcher) dispatcher->UpdateEvent(antialias, immediate);
}

ZFileInputResult ZBaseModel::Read(const char* name, ZBaseView* view, bool cleanIncludes,
                                  ZInputHandlerOptions* options) {
  if (!name) return InputBadFileName;
  // Narrow names are UTF-8 whatever the locale.
  Z_UTF32 wide(name);
  if (!wide.text()) return InputBadFileName;
  // The converted text is held by wide, which has to live until this call returns.
  return Read(reinterpret_cast<const wchar_t*>(wide.text()), view, cleanIncludes, options);
}

ZFileInputResult ZBaseModel::Read(const wchar_t* name, ZBaseView* view, bool cleanIncludes,
                                  ZInputHandlerOptions* options) {
  // The longest name accepted is 4097 characters.
  if (!name || std::wcslen(name) >= 4098) return InputBadFileName;
  std::wstring ext = zv_detail::ModelFileExtension(name);
  if (ext == L"qsf") ext = L"zsf";
  ZInputHandler* handler = ZDB::GetZIOManager()->GetInputHandler(ext.c_str());
  // Returns before the load flags change, so an unknown extension leaves the model's state as it
  // was.
  if (!handler) return InputNotHandled;
  m_bFileLoadComplete = false;
  m_bFirstFitComplete = false;
  ZFileInputResult result = InputNotHandled;
  const int style = handler->GetInputStyle();
  if (view) {
    result = view->FileInput(name, handler, options);
  } else if (style == ZInputHandlerStyleModel) {
    result = zv_io::ReadWithinMemory(*handler, m_ModelKey,
                                     [&] { return handler->FileInputByKey(name, m_ModelKey, options); });
  } else if (style == ZInputHandlerStyleImage) {
    long image = -1;
    result = handler->FileInputToImageKey(name, &image, m_ModelKey, options);
  } else {
    // This way out skips SetFileLoadComplete, so the flag cleared above is set again here.
    m_bFileLoadComplete = true;
    return InputNotHandled;
  }
  if (result == InputOK) {
    ZC_Open_Segment_By_Key(m_ModelKey);
    if (cleanIncludes) CleanIncludes();
    long value = 0;
    if (ZC_Show_Existence_By_Key(m_ModelKey, "user value")) {
      ZC_Show_User_Value(&value);
      if (value == 1) m_bBRep = true;
      if (value == 2) m_bFEA = true;
      if (value == 3) m_bVector = true;
    } else {
      m_bBRep = m_bFEA = m_bVector = false;
    }
    ZC_Close_Segment();
  }
  // Reached after a failed read too, so the model does not stay marked as loading.
  SetFileLoadComplete(true, view);
  return result;
}

ZEventManager* ZBaseModel::GetEventManager() {
  if (!m_pEventManager) m_pEventManager = new ZEventManager();
  return m_pEventManager;
}

void ZBaseModel::MakeAnimationSnapshot(int) {
  // The first call makes the generator and starts its frames once; every call, the first included,
  // then adds a frame.
  if (!m_pKeyframeGenerator) {
    m_pKeyframeGenerator = new ZBhvKeyframeGenerator(this);
    m_pKeyframeGenerator->StartFrames();
  }
  m_pKeyframeGenerator->NewFrame();
}

ZBhvBehaviorManager* ZBaseModel::GetBhvBehaviorManager() {
  // Also covers the state after SetBhvBehaviorManager(nullptr), when the next request makes a new
  // manager.
  if (!m_pBhvBehaviorManager) m_pBhvBehaviorManager = new ZBhvBehaviorManager(this, 10, 0, nullptr, nullptr, nullptr);
  return m_pBhvBehaviorManager;
}
