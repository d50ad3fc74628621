#pragma once
// Optional replacements for the graphics system's own error reporter.
//
// ZErrorManager collects errors instead of showing them: errors raised during a view's update are
// queued, then moved by SpoolUpdateErrors into the kept list (newest first), where suppressed ones
// are dropped and a host callback hears of each kept one. ZImErrorHandler is a filter a host may
// install as an error handler: it reports only passed errors, or each error once.
//
// Severities: 0 information, 1 warning, 2 error, 3 fatal error. Other values are never a class.
#include <list>

#include "../foundation/ZExport.h"

// One error as the graphics system reported it: category, specific code, severity, its message and
// stack texts (copied; the node owns them) and the time it came.
class Z_API ZErrorNode {
 public:
  ZErrorNode(int category, int specific, int severity, int msgCount, const char* const* msgs,
             int stackCount, const char* const* stack, double time);
  ZErrorNode(const ZErrorNode& other);
  ZErrorNode& operator=(const ZErrorNode& other);
  ~ZErrorNode();

  int GetCategory() const { return m_Category; }
  int GetSpecific() const { return m_Specific; }
  int GetSeverity() const { return m_Severity; }
  int GetMessageCount() const { return m_MessageCount; }
  // Null outside 0 .. count - 1.
  const char* GetMessage(int i) const;
  int GetStackCount() const { return m_StackCount; }
  const char* GetStack(int i) const;
  double GetTime() const { return m_Time; }
  // Hands the error to the graphics system's own reporter.
  void Report() const;

 private:
  friend class ZErrorManager;
  void assign(int category, int specific, int severity, int msgCount, const char* const* msgs,
              int stackCount, const char* const* stack, double time);
  void release();

  int m_Category;
  int m_Specific;
  int m_Severity;
  int m_MessageCount;
  double m_Time;
  char** m_Messages;
  int m_StackCount;
  char** m_Stack;
};

typedef void (*ZErrorCallback)(ZErrorNode* node, void* userData);

// Collects the graphics system's errors in place of its reporter: queued during updates, kept newest
// first, filtered by suppressions, and told to a host callback. All static; one collection per process.
class Z_API ZErrorManager {
 public:
  // Installs CallbackEntryPoint in place of the graphics system's reporter. Calling it again keeps
  // the errors and suppressions already held.
  static void Init();
  // Puts the graphics system's reporter back and frees everything; during a spool it only asks the
  // spool to stop.
  static void Cleanup();
  static void CallbackEntryPoint(int category, int specific, int severity, int msgCount,
                                 const char* const* msgs, int stackCount, const char* const* stack);
  static void SpoolUpdateErrors();

  static void BeginErrorIteration();
  static ZErrorNode* GetNextError();
  static ZErrorNode* GetLastError();
  static void DeleteLastError();
  static void ShowAllErrors();
  static void Flush();
  static void AllowAllErrors();
  // Category 0 with specific 0 suppresses the whole class of that severity.
  static void SuppressError(int severity, int category, int specific);

  static void SetErrorCallback(ZErrorCallback callback, void* userData);
  static void SetShowDialog(bool show) { m_bShowDialog = show; }
  static bool GetShowDialog() { return m_bShowDialog; }
  static void SetSpoolUpdateErrors(bool spool) { m_bSpoolUpdateErrors = spool; }
  static bool GetSpoolUpdateErrors() { return m_bSpoolUpdateErrors; }
  static bool GetDialogRunning() { return m_bDialogRunning; }

 private:
  struct Suppression {
    int severity, category, specific;
  };
  static void defineClassOptions();

  static std::list<ZErrorNode*>* m_ErrorList;
  static std::list<ZErrorNode*>* m_UpdateErrorList;
  static std::list<Suppression>* m_SuppressList;
  static bool* m_ErrorClass;
  static std::list<ZErrorNode*>::iterator m_Cursor;
  static ZErrorCallback m_pfError;
  static void* m_UserData;
  static bool m_bBlocked;
  static bool m_bDialogRunning;
  static bool m_bInterrupted;
  static bool m_bShowDialog;
  static bool m_bSpoolUpdateErrors;
};

// An error class ZImErrorHandler blocks or passes; a negative value matches any.
struct ZErrorDescriptorNode {
  int category, specific, severity;
};

// An error filter a host installs as the graphics system's error handler: errors it passes go to the
// system's reporter, those it blocks are dropped; any other is dropped when blocking is the default, and
// otherwise reported once, then blocked.
class Z_API ZImErrorHandler {
 public:
  explicit ZImErrorHandler(bool blockByDefault = false);
  ~ZImErrorHandler();
  void SetBlockByDefault(bool block) { m_BlockByDefault = block; }
  static bool BlockByDefault() { return m_BlockByDefault; }
  // Negative values match anything.
  static void Block(int category, int specific, int severity);
  static void Pass(int category, int specific, int severity);
  static void CallbackEntryPoint(int category, int specific, int severity, int msgCount,
                                 const char* const* msgs, int stackCount, const char* const* stack);
  // The class has no draw-time callbacks.
  static void RegisterCallbacks() {}

 private:
  static bool IsBlocked(int category, int specific, int severity);
  static bool IsPassed(int category, int specific, int severity);

  static std::list<ZErrorDescriptorNode>* m_Pass;
  static std::list<ZErrorDescriptorNode>* m_Block;
  static bool m_BlockByDefault;
};
