#pragma once
// ZBaseModel: one loaded scene. A segment (by default a numbered one below "?Include Library")
// that views include into their scene, with the objects that belong to the scene: its event
// manager, through which every view of the model is told to update, and its behaviour manager.
//
// Members: lifetime; keys; file load state; update; reading; helpers made on first use.
#include "foundation/ZExport.h"
enum ZFileInputResult : int;  // io/ZIOHandler.h; core headers may not include io

class ZBaseView;
class ZEventManager;
class ZBhvBehaviorManager;
class ZInputHandlerOptions;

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

  ZEventManager* GetEventManager();
  virtual ZBhvBehaviorManager* GetBhvBehaviorManager();
  // The behaviour manager when one was made, without making it.
  ZBhvBehaviorManager* PeekBhvBehaviorManager() const { return m_pBhvBehaviorManager; }

 private:
  long m_ModelKey;
  bool m_bBRep, m_bFEA, m_bVector;
  bool m_bFileLoadComplete;
  bool m_bFirstFitComplete;
  ZBhvBehaviorManager* m_pBhvBehaviorManager;
  ZEventManager* m_pEventManager;
};
