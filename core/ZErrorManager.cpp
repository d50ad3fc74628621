/*
 * Collects graphics errors and decides which are kept, reported or silenced. Once Init has swapped
 * the handlers, ZErrorManager copies each incoming error into m_UpdateErrorList; SpoolUpdateErrors
 * later moves those that are not suppressed to m_ErrorList and tells the user callback. Splitting
 * the work this way keeps the callback out of the error handler itself. ZImErrorHandler is a
 * separate filter that uses its own pass and block lists to report an error at once or drop it.
 */
#include "core/ZErrorManager.h"

#include <cstring>
#include <string>

#include "zelvar/zc.h"
#include "zelvar/zic.h"

namespace {

// Returns a deep copy that freeLines must release with the same count. A null line becomes an
// empty string, and a null array or a count of zero or less gives null.
char** copyLines(int count, const char* const* lines) {
  if (count <= 0 || !lines) return nullptr;
  char** out = new char*[count];
  for (int i = 0; i < count; ++i) {
    const char* s = lines[i] ? lines[i] : "";
    const size_t n = std::strlen(s) + 1;
    out[i] = new char[n];
    std::memcpy(out[i], s, n);
  }
  return out;
}

void freeLines(int count, char** lines) {
  if (!lines) return;
  for (int i = 0; i < count; ++i) delete[] lines[i];
  delete[] lines;
}

bool validSeverity(int severity) { return severity >= 0 && severity <= 3; }

}  // namespace

// ---- ZErrorNode ----------------------------------------------------------------------------------

ZErrorNode::ZErrorNode(int category, int specific, int severity, int msgCount, const char* const* msgs,
                       int stackCount, const char* const* stack, double time) {
  assign(category, specific, severity, msgCount, msgs, stackCount, stack, time);
}

ZErrorNode::ZErrorNode(const ZErrorNode& o) {
  assign(o.m_Category, o.m_Specific, o.m_Severity, o.m_MessageCount, o.m_Messages, o.m_StackCount, o.m_Stack,
         o.m_Time);
}

ZErrorNode& ZErrorNode::operator=(const ZErrorNode& o) {
  if (this != &o) {
    // The strings are duplicated before release() frees the old ones, and the temporary frees its
    // own set when the block ends.
    ZErrorNode copy(o);
    release();
    assign(copy.m_Category, copy.m_Specific, copy.m_Severity, copy.m_MessageCount, copy.m_Messages,
           copy.m_StackCount, copy.m_Stack, copy.m_Time);
  }
  return *this;
}

ZErrorNode::~ZErrorNode() { release(); }

// Overwrites the pointers without freeing them, so it may only run on a new node or straight after
// release().
void ZErrorNode::assign(int category, int specific, int severity, int msgCount, const char* const* msgs,
                        int stackCount, const char* const* stack, double time) {
  m_Category = category;
  m_Specific = specific;
  m_Severity = severity;
  m_Time = time;
  m_Messages = copyLines(msgCount, msgs);
  // The count drops to zero when there is no array, which keeps the bounds check in GetMessage
  // valid.
  m_MessageCount = m_Messages ? msgCount : 0;
  m_Stack = copyLines(stackCount, stack);
  m_StackCount = m_Stack ? stackCount : 0;
}

void ZErrorNode::release() {
  freeLines(m_MessageCount, m_Messages);
  freeLines(m_StackCount, m_Stack);
  m_Messages = m_Stack = nullptr;
  m_MessageCount = m_StackCount = 0;
}

const char* ZErrorNode::GetMessage(int i) const {
  return i >= 0 && i < m_MessageCount ? m_Messages[i] : nullptr;
}

const char* ZErrorNode::GetStack(int i) const { return i >= 0 && i < m_StackCount ? m_Stack[i] : nullptr; }

// Passes the stored error to ZC_Report_Error, the same function that Init removes as a handler.
void ZErrorNode::Report() const {
  ZC_Report_Error(m_Category, m_Specific, m_Severity, m_MessageCount, m_Messages, m_StackCount, m_Stack);
}

// ---- ZErrorManager -------------------------------------------------------------------------------

std::list<ZErrorNode*>* ZErrorManager::m_ErrorList = nullptr;
// Errors waiting for SpoolUpdateErrors, in order of arrival. The kept list above is the reverse,
// newest first.
std::list<ZErrorNode*>* ZErrorManager::m_UpdateErrorList = nullptr;
std::list<ZErrorManager::Suppression>* ZErrorManager::m_SuppressList = nullptr;
// One flag per severity, 0 to 3; true means the whole class is suppressed.
bool* ZErrorManager::m_ErrorClass = nullptr;
// Position of the next GetNextError. Code that removes nodes from m_ErrorList must move it first
// or reset it, as the iterator would otherwise point at a freed element.
std::list<ZErrorNode*>::iterator ZErrorManager::m_Cursor;
ZErrorCallback ZErrorManager::m_pfError = nullptr;
void* ZErrorManager::m_UserData = nullptr;
// True while SpoolUpdateErrors is working through the queue. Errors raised in that time are
// dropped, and Cleanup is held off.
bool ZErrorManager::m_bBlocked = false;
bool ZErrorManager::m_bDialogRunning = false;
bool ZErrorManager::m_bInterrupted = false;
bool ZErrorManager::m_bShowDialog = true;
bool ZErrorManager::m_bSpoolUpdateErrors = true;

void ZErrorManager::Init() {
  // A second enable must not drop what is already kept.
  if (!m_ErrorList) {
    m_ErrorList = new std::list<ZErrorNode*>;
    m_Cursor = m_ErrorList->end();
  }
  if (!m_UpdateErrorList) m_UpdateErrorList = new std::list<ZErrorNode*>;
  if (!m_SuppressList) m_SuppressList = new std::list<Suppression>;
  // The default handler is taken out so that errors are queued rather than reported right away;
  // Cleanup puts it back.
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&ZErrorManager::CallbackEntryPoint);
  if (!m_ErrorClass) m_ErrorClass = new bool[4]{false, false, false, false};
}

void ZErrorManager::Cleanup() {
  // A user callback may call this in the middle of a spool. Freeing the lists then would pull them
  // from under the loop, so only a request is recorded and the loop reacts to it.
  if (m_bBlocked) {
    m_bInterrupted = true;
    return;
  }
  m_bInterrupted = false;
  ZC_UnDefine_Error_Handler(&ZErrorManager::CallbackEntryPoint);
  ZC_Define_Error_Handler(&ZC_Report_Error);
  if (m_ErrorList)
    for (ZErrorNode* n : *m_ErrorList) delete n;
  if (m_UpdateErrorList)
    for (ZErrorNode* n : *m_UpdateErrorList) delete n;
  delete m_ErrorList;
  delete m_UpdateErrorList;
  delete m_SuppressList;
  delete[] m_ErrorClass;
  m_ErrorList = m_UpdateErrorList = nullptr;
  m_SuppressList = nullptr;
  m_ErrorClass = nullptr;
}

// Only queues a copy with its time of arrival. Errors that come before Init or during a spool are
// discarded.
void ZErrorManager::CallbackEntryPoint(int category, int specific, int severity, int msgCount,
                                       const char* const* msgs, int stackCount, const char* const* stack) {
  m_bDialogRunning = true;
  if (!m_bBlocked && m_UpdateErrorList)
    m_UpdateErrorList->push_back(
        new ZErrorNode(category, specific, severity, msgCount, msgs, stackCount, stack, ZIC_Show_Time()));
  m_bDialogRunning = false;
}

// Drains the queue in order of arrival. Each error is either dropped as suppressed or put at the
// front of m_ErrorList and handed to the user callback.
void ZErrorManager::SpoolUpdateErrors() {
  if (!m_UpdateErrorList || m_bDialogRunning) return;
  m_bDialogRunning = true;
  if (m_bBlocked) return;
  m_bBlocked = true;
  while (m_UpdateErrorList && !m_UpdateErrorList->empty()) {
    ZErrorNode* queued = m_UpdateErrorList->front();
    // Taken off the queue before the callback runs, so a Flush from inside the callback cannot
    // free this node a second time.
    m_UpdateErrorList->pop_front();
    ZErrorNode* copy = new ZErrorNode(*queued);
    copy->m_Time = 0;
    bool suppressed = false;
    // An entry must match category, specific code and severity exactly. The class flags are
    // consulted only when this list has entries, which is why SuppressError adds one even for a
    // whole class.
    if (m_SuppressList && !m_SuppressList->empty()) {
      for (const Suppression& s : *m_SuppressList)
        if (s.category == copy->GetCategory() && s.specific == copy->GetSpecific() &&
            s.severity == copy->GetSeverity())
          suppressed = true;
      // The severity comes from the reporter unchecked, so it is tested before it is used as an
      // index.
      if (validSeverity(copy->GetSeverity()) && m_ErrorClass && m_ErrorClass[copy->GetSeverity()])
        suppressed = true;
    }
    if (suppressed || !m_ErrorList) {
      delete copy;
    } else {
      // Added before the callback runs, so GetLastError returns this error there. The callback may
      // also delete it, since the pointer is not used afterwards.
      m_ErrorList->push_front(copy);
      if (m_pfError) m_pfError(copy, m_UserData);
    }
    delete queued;
    if (m_bInterrupted) {
      for (ZErrorNode* n : *m_UpdateErrorList) delete n;
      m_UpdateErrorList->clear();
      // The request is served; later spools must not stop after their first error.
      m_bInterrupted = false;
      break;
    }
  }
  m_bBlocked = false;
  m_bDialogRunning = false;
}

void ZErrorManager::BeginErrorIteration() {
  if (m_ErrorList) m_Cursor = m_ErrorList->begin();
}

// Walks from newest to oldest and returns null at the end. The list still owns the node. Errors
// added during a walk go in front of the cursor and are not visited.
ZErrorNode* ZErrorManager::GetNextError() {
  if (!m_ErrorList || m_Cursor == m_ErrorList->end()) return nullptr;
  return *m_Cursor++;
}

ZErrorNode* ZErrorManager::GetLastError() {
  return m_ErrorList && !m_ErrorList->empty() ? m_ErrorList->front() : nullptr;
}

void ZErrorManager::DeleteLastError() {
  if (!m_ErrorList || m_ErrorList->empty()) return;
  // Steps off the node about to be freed, so a running iteration carries on with the next older
  // error.
  if (m_Cursor == m_ErrorList->begin()) ++m_Cursor;
  delete m_ErrorList->front();
  m_ErrorList->pop_front();
}

void ZErrorManager::ShowAllErrors() {
  if (!m_ErrorList) return;
  for (ZErrorNode* n : *m_ErrorList) n->Report();
}

// Empties both error lists but leaves the suppressions, class flags and handlers as they are.
void ZErrorManager::Flush() {
  if (m_ErrorList) {
    for (ZErrorNode* n : *m_ErrorList) delete n;
    m_ErrorList->clear();
    m_Cursor = m_ErrorList->end();
  }
  if (m_UpdateErrorList) {
    for (ZErrorNode* n : *m_UpdateErrorList) delete n;
    m_UpdateErrorList->clear();
  }
}

// Opens both filters: the options inside ZC and the manager's own suppression tables.
void ZErrorManager::AllowAllErrors() {
  ZC_Define_System_Options("warnings = on, errors = on, fatal errors = on, info = on");
  if (m_ErrorClass)
    for (int i = 0; i < 4; ++i) m_ErrorClass[i] = false;
  if (m_SuppressList) m_SuppressList->clear();
}

void ZErrorManager::SuppressError(int severity, int category, int specific) {
  // The class tables have one entry per severity the graphics system knows.
  if (!validSeverity(severity) || !m_SuppressList || !m_ErrorClass) return;
  // Zero for both codes stands for the whole severity class, so (1, 0, 0) turns all warnings off.
  if (category == 0 && specific == 0) m_ErrorClass[severity] = true;
  m_SuppressList->push_back({severity, category, specific});
  defineClassOptions();
}

// Rebuilds the ZC options for the four classes from the flags and the suppression list.
// Suppressing 104/419 at severity 2 yields "errors = (on, disable = (104/419))".
void ZErrorManager::defineClassOptions() {
  static const char* const names[4] = {"info", "warnings", "errors", "fatal errors"};
  for (int cls = 0; cls < 4; ++cls) {
    // Option texts come back in buffers of the graphics system's text size.
    char value[4096] = "";
    ZC_Show_One_System_Option(names[cls], value);
    value[sizeof value - 1] = '\0';
    // A class already switched off elsewhere is adopted here; otherwise the second loop would turn
    // it back on.
    if (std::strcmp(value, "off") == 0) m_ErrorClass[cls] = true;
  }
  for (int cls = 0; cls < 4; ++cls) {
    std::string text = names[cls];
    if (m_ErrorClass[cls]) {
      text += " = off";
    } else {
      std::string disabled;
      for (const Suppression& s : *m_SuppressList)
        if (s.severity == cls) disabled += std::to_string(s.category) + "/" + std::to_string(s.specific) + ",";
      if (disabled.empty()) {
        text += " = on";
      } else {
        // Replaces the trailing comma and closes the inner list: "5/7,8/9," becomes "5/7,8/9)".
        disabled.back() = ')';
        text += " = (on, disable = (" + disabled + ")";
      }
    }
    ZC_Define_System_Options(text.c_str());
  }
}

void ZErrorManager::SetErrorCallback(ZErrorCallback callback, void* userData) {
  m_pfError = callback;
  m_UserData = userData;
}

// ---- ZImErrorHandler -----------------------------------------------------------------------------

std::list<ZErrorDescriptorNode>* ZImErrorHandler::m_Pass = nullptr;
std::list<ZErrorDescriptorNode>* ZImErrorHandler::m_Block = nullptr;
bool ZImErrorHandler::m_BlockByDefault = true;

// The lists are static, so constructing another handler throws away the rules of the previous one.
ZImErrorHandler::ZImErrorHandler(bool blockByDefault) {
  delete m_Pass;
  delete m_Block;
  m_Pass = new std::list<ZErrorDescriptorNode>;
  m_Block = new std::list<ZErrorDescriptorNode>;
  m_BlockByDefault = blockByDefault;
}

ZImErrorHandler::~ZImErrorHandler() {
  delete m_Pass;
  delete m_Block;
  m_Pass = m_Block = nullptr;
}

void ZImErrorHandler::Block(int category, int specific, int severity) {
  if (!m_Block) m_Block = new std::list<ZErrorDescriptorNode>;
  m_Block->push_front({category, specific, severity});
}

void ZImErrorHandler::Pass(int category, int specific, int severity) {
  if (!m_Pass) m_Pass = new std::list<ZErrorDescriptorNode>;
  m_Pass->push_front({category, specific, severity});
}

namespace {

// A negative field in an entry matches any value, so {104, -1, -1} covers the whole of category
// 104. The match is moved to the front, where repeated errors find it sooner.
bool findAndRaise(std::list<ZErrorDescriptorNode>* list, int category, int specific, int severity) {
  if (!list) return false;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if ((it->category < 0 || it->category == category) && (it->specific < 0 || it->specific == specific) &&
        (it->severity < 0 || it->severity == severity)) {
      list->splice(list->begin(), *list, it);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ZImErrorHandler::IsBlocked(int category, int specific, int severity) {
  return findAndRaise(m_Block, category, specific, severity);
}

bool ZImErrorHandler::IsPassed(int category, int specific, int severity) {
  return findAndRaise(m_Pass, category, specific, severity);
}

// Pass rules win over block rules. With m_BlockByDefault off, an error with no rule is reported
// once and then blocked, so its repeats stay silent; with it on, only passed errors are reported.
void ZImErrorHandler::CallbackEntryPoint(int category, int specific, int severity, int msgCount,
                                         const char* const* msgs, int stackCount, const char* const* stack) {
  if (IsPassed(category, specific, severity)) {
    ZC_Report_Error(category, specific, severity, msgCount, msgs, stackCount, stack);
  } else if (!IsBlocked(category, specific, severity) && !m_BlockByDefault) {
    ZC_Report_Error(category, specific, severity, msgCount, msgs, stackCount, stack);
    Block(category, specific, severity);
  }
}
