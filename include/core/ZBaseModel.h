#pragma once
// ZBaseModel: one loaded scene. A segment (by default a numbered one below "?Include Library")
// that views include into their scene, with the objects that belong to the scene: its event
// manager, through which every view of the model is told to update, and its behaviour manager.
//
// Members: lifetime; keys; file load state; update; reading; helpers made on first use.
#include "../foundation/ZExport.h"
enum ZFileInputResult : int;  // io/ZIOHandler.h; core headers may not include io
enum ZFileOutputResult : int;

class ZBaseView;
class ZEventManager;
class ZBhvBehaviorManager;
class ZInputHandlerOptions;
class ZOutputHandlerOptions;
class ZStreamFileToolkit;
class ZModelInfo;
class TK_Dispatch_XML;
class ZBhvKeyframeGenerator;

class Z_API ZBaseModel {
 public:
  // Creates the model segment; null names it "?Include Library/model_<n>".
  explicit ZBaseModel(const char* segmentName = nullptr);
  ZBaseModel(const ZBaseModel&) = delete;
  ZBaseModel& operator=(const ZBaseModel&) = delete;
  virtual ~ZBaseModel();
  virtual void Init();

  virtual long GetModelKey() { return m_ModelKey; }

  bool GetFileLoadComplete() const { return m_bFileLoadComplete; }
  void SetFileLoadComplete(bool complete, ZBaseView* view = nullptr);
  bool GetStaticModelOn();

  // Asks every view of the model to update.
  void Update(bool antialias = false, bool immediate = false);

  // Reads a file into the model segment through the I/O manager's handler for its extension.
  virtual ZFileInputResult Read(const char* name, ZBaseView* view = nullptr, bool cleanIncludes = true,
                                ZInputHandlerOptions* options = nullptr);
  virtual ZFileInputResult Read(const wchar_t* name, ZBaseView* view = nullptr, bool cleanIncludes = true,
                                ZInputHandlerOptions* options = nullptr);

  // The same for a name of 16-bit units.
  virtual ZFileInputResult Read(const unsigned short* name, ZBaseView* view = nullptr, bool cleanIncludes = true,
                                ZInputHandlerOptions* options = nullptr);

  // ---- writing, file kinds and statistics ----
  virtual ZFileOutputResult WriteWithOptions(const char* name, ZBaseView* view, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult WriteWithOptions(const unsigned short* name, ZBaseView* view,
                                             ZOutputHandlerOptions* options);
  virtual ZFileOutputResult WriteWithOptions(const wchar_t* name, ZBaseView* view, ZOutputHandlerOptions* options);
  virtual ZFileOutputResult Write(const char* name, ZBaseView* view = nullptr, float width = 0,
                                  float height = 0);
  virtual ZFileOutputResult Write(const unsigned short* name, ZBaseView* view = nullptr, float width = 0,
                                  float height = 0);
  virtual ZFileOutputResult Write(const wchar_t* name, ZBaseView* view = nullptr, float width = 0,
                                  float height = 0);
  // As Write, with the model's animations.
  virtual ZFileOutputResult WriteWithAnimation(const char* name, ZBaseView* view = nullptr, float width = 0,
                                               float height = 0);
  virtual ZFileOutputResult WriteWithAnimation(const unsigned short* name, ZBaseView* view = nullptr,
                                               float width = 0, float height = 0);
  virtual ZFileOutputResult WriteWithAnimation(const wchar_t* name, ZBaseView* view = nullptr, float width = 0,
                                               float height = 0);
  virtual ZStreamFileToolkit* GetStreamFileTK() { return m_pStreamFileTK; }
  virtual long GetBBoxKey() { return m_BBoxKey; }
  virtual bool IsBRepGeometry() { return m_bBRep; }
  virtual void SetBRepGeometry(bool on) { m_bBRep = on; }
  virtual bool IsFEAGeometry() { return m_bFEA; }
  virtual void SetFEAGeometry(bool on) { m_bFEA = on; }
  virtual bool IsVectorGeometry() { return m_bVector; }
  virtual void SetVectorGeometry(bool on) { m_bVector = on; }
  bool GetObjectCheck() const { return m_bObjectCheck; }
  void SetObjectCheck(bool on) { m_bObjectCheck = on; }
  bool GetFirstFitComplete() const { return m_bFirstFitComplete; }
  void SetFirstFitComplete(bool on) { m_bFirstFitComplete = on; }
  virtual long GetModelIncludeKey() { return m_ModelIncludeKey; }
  // "model_include" below the model segment: invisible, excluded from bounding.
  virtual void CreateIncludeSegment();
  // Moves the segments of "?Include Library" that are no model's own below "model_include".
  virtual void CleanIncludes();
  virtual void DeleteIncludedSegments();
  // Empties the model segment, keeping its cube-map images.
  virtual void Flush();
  void SetStaticModel(bool on);
  bool GetStaticModel();
  void SetLMVModel(bool on);
  bool GetLMVModel();
  // Counts of the model's tree, fresh on every call.
  ZModelInfo* GetZModelInfo();

  // ---- helpers made on first use ----
  ZEventManager* GetEventManager();
  virtual ZBhvBehaviorManager* GetBhvBehaviorManager();
  // The behaviour manager when one was made, without making it.
  ZBhvBehaviorManager* PeekBhvBehaviorManager() const { return m_pBhvBehaviorManager; }
  // Deletes the current behaviour manager and takes ownership of the new one (may be null).
  void SetBhvBehaviorManager(ZBhvBehaviorManager* manager);
  // The model's dispatcher of XML stream blocks, made on first use; the model deletes it.
  TK_Dispatch_XML* GetDispatchXML();
  // Records the modelling-matrix and path changes of the model's segments since the last snapshot as
  // keyframes of the behaviour manager's animations, one tick per call. The argument is not used.
  void MakeAnimationSnapshot(int unused = 0);

 private:
  long m_ModelKey;
  bool m_bBRep, m_bFEA, m_bVector;
  bool m_bFileLoadComplete;
  bool m_bFirstFitComplete;
  ZBhvBehaviorManager* m_pBhvBehaviorManager;
  ZEventManager* m_pEventManager;
  // Made by Init and freed by the destructor (ZBaseModelFile.cpp).
  void InitFile();
  void FreeFile();
  ZStreamFileToolkit* m_pStreamFileTK = nullptr;
  ZModelInfo* m_pModelInfo = nullptr;
  long m_BBoxKey = -1;
  long m_ModelIncludeKey = -1;
  bool m_bObjectCheck = false;
  TK_Dispatch_XML* m_pDispatchXML = nullptr;
  ZBhvKeyframeGenerator* m_pKeyframeGenerator = nullptr;
};
