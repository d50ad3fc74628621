/*
 * Gives file readers and writers their common ground: file names are widened and forwarded to the
 * wide-character form, which here only answers that the file is not handled. Around that call run
 * the reports: a current progress text, a percentage from 0 to 1 and a queue of information
 * messages, each passed to a callback when one is set. The handler owns every text it stores and
 * frees it when it is replaced, fetched past, or cleared by the next start. The two guards at the
 * end turn running out of memory into a failed result with a message.
 */
#include "io/ZIOHandler.h"

#include <cstring>
#include <new>
#include <cwchar>
#include <utility>

#include "foundation/Z_LOCALE_TEXT.h"
#include "foundation/Z_UTF16.h"
#include "foundation/Z_WIDE_TEXT.h"
#include "io/detail/ZIOOutOfMemory.h"
#include "io/detail/ZIOReadUndo.h"
#include "io/detail/ZIOShownText.h"

namespace {

// The text must not be null; the caller owns the copy and frees it with delete[].
wchar_t* copyWide(const wchar_t* text) {
  const size_t n = std::wcslen(text) + 1;
  wchar_t* copy = new wchar_t[n];
  std::wmemcpy(copy, text, n);
  return copy;
}

char* copyNarrow(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

// A wide copy of a name that keeps null as null and "" as "".
struct WideName {
  explicit WideName(const char* s) : text(s), null(!s) {}
  explicit WideName(const unsigned short* s) : text(s), null(!s) {}
  // The pointer belongs to this object, so callers keep the WideName as a local for the whole of
  // the forwarded call.
  const wchar_t* get() const {
    if (null) return nullptr;
    return text.text() ? text.text() : L"";
  }
  Z_WIDE_TEXT text;
  bool null;
};

// One run from 0 to 1 per read: a step of at least 0.01 is notified, the end (1) always and once, and
// a step back is ignored, so that a host's bar never runs twice or stops short. After the end, a
// report below 1 begins the next read's run.
bool stepPercent(float& percent, float& lastNotified, float p) {
  if (!(p >= 0)) p = 0;  // also NaN
  if (p > 1) p = 1;
  // A run that reached 1 is over: a second 1 is dropped, while 0.3 after it resets the state and
  // is notified as the first step of a new run.
  if (lastNotified >= 1.0f) {
    if (p >= 1.0f) return false;
    percent = 0;
    lastNotified = -1.0f;
  }
  if (p < percent) return false;
  percent = p;
  // The step is measured from the last notified value, not the last reported one, so small steps
  // add up: after a notified 0, a report of 0.005 is silent and 0.012 is notified. A following
  // 0.011 is below percent and ignored.
  if (p >= 1.0f || static_cast<double>(p) - static_cast<double>(lastNotified) >= 0.01) {
    lastNotified = p;
    return true;
  }
  return false;
}

// With -1 as the last notified value, a first report of 0 counts as a step of 1 and is notified.
// Without this reset, a run abandoned at 0.6 would make the next run's reports look like steps
// back until they passed 0.6.
void startPercent(float& percent, float& lastNotified) {
  percent = 0;
  lastNotified = -1.0f;
}

}  // namespace

// The widened text lives only until this call returns, so a callback that needs it longer must
// copy it.
void ZIONoticeCallback::Notice(const unsigned short* text) {
  WideName w(text);
  Notice(w.get());
}

void ZPointCloudOptions::Defaults() {
  m_IntensityLevels = 512;
  m_IntensityLow = 0;
  m_IntensityHigh = 0;
  m_MaxShellSize = 10000;
  m_MinShellSize = 2000;
}

// A missing key yields the text "not found" rather than an empty result or an error, and adds
// nothing to the map.
Z_FORMAT_TEXT ExportNameMap::lookup(long key) const {
  auto it = m_pMap->find(key);
  return it == m_pMap->end() ? Z_FORMAT_TEXT("not found") : it->second;
}

// The first name given to a key stays; later ones and null names are ignored.
void ExportNameMap::tag(long key, const char* name) {
  if (!name || m_pMap->count(key)) return;
  // The name goes in as an argument to "%s", so a percent sign within it stays plain text.
  m_pMap->emplace(key, Z_FORMAT_TEXT("%s", name));
}

// Plain assignment member by member, making no duplicate here of what a pointer refers to. A null
// source leaves everything as it was, m_Key included.
void ZOutputHandlerOptions::Init(const ZOutputHandlerOptions* o) {
  if (!o) return;
  m_pView = o->m_pView;
  m_pModel = o->m_pModel;
  m_pCamera = o->m_pCamera;
  m_pHSRAOptions = o->m_pHSRAOptions;
  m_bUseWindowColor = o->m_bUseWindowColor;
  m_pWindowColor = o->m_pWindowColor;
  m_WindowWidth = o->m_WindowWidth;
  m_WindowHeight = o->m_WindowHeight;
  m_PaperWidth = o->m_PaperWidth;
  m_PaperHeight = o->m_PaperHeight;
  m_bForceGrayscale = o->m_bForceGrayscale;
  m_bFastPrint = o->m_bFastPrint;
  m_bConserveMemory = o->m_bConserveMemory;
  m_ImageDpi = o->m_ImageDpi;
  m_PaperDpi = o->m_PaperDpi;
  m_pExtendedData = o->m_pExtendedData;
  m_Version = o->m_Version;
  m_bUseSubscreen = o->m_bUseSubscreen;
  m_bWindowFrame = o->m_bWindowFrame;
  m_bOutput3d = o->m_bOutput3d;
  m_bWriteAnimations = o->m_bWriteAnimations;
  m_Reserved1 = o->m_Reserved1;
  m_Reserved2 = o->m_Reserved2;
  m_OutputType = o->m_OutputType;
  // The key is not taken over from the source: it starts again at -1.
  m_Key = -1;
}

// ---- ZInputHandler -------------------------------------------------------------------------------

ZInputHandler::ZInputHandler()
    : m_Ops(1), m_pModuleDirectory(nullptr), m_pProgress(nullptr), m_Percent(0), m_LastNotified(-1.0f),
      m_pHandedOut(nullptr), m_pProgressCallback(nullptr), m_pInformationCallback(nullptr),
      m_pPercentCallback(nullptr) {}

// A message handed out has already left m_Pending, so freeing m_pHandedOut and then the queue
// frees each text once. The callbacks are not deleted: they remain the caller's.
ZInputHandler::~ZInputHandler() {
  delete m_pModuleDirectory;
  delete[] m_pProgress;
  delete[] m_pHandedOut;
  for (wchar_t* t : m_Pending) delete[] t;
}

ZFileInputResult ZInputHandler::FileInputByKey(const unsigned short* name, long key, ZInputHandlerOptions* options) {
  WideName w(name);
  // The wide form runs inside the guard, so a std::bad_alloc during the read comes back as
  // InputFail with a message instead of leaving this call.
  return zv_io::ReadWithinMemory(*this, key, [&] { return FileInputByKey(w.get(), key, options); });
}
ZFileInputResult ZInputHandler::FileInputByKey(const wchar_t*, long, ZInputHandlerOptions*) { return InputNotHandled; }
ZFileInputResult ZInputHandler::FileInputByKey(const char* name, long key, ZInputHandlerOptions* options) {
  WideName w(name);
  return zv_io::ReadWithinMemory(*this, key, [&] { return FileInputByKey(w.get(), key, options); });
}
ZFileInputResult ZInputHandler::FileInputToImageKey(const unsigned short* name, long* imageKey, long key,
                                                    ZInputHandlerOptions* options) {
  WideName w(name);
  return FileInputToImageKey(w.get(), imageKey, key, options);
}
ZFileInputResult ZInputHandler::FileInputToImageKey(const wchar_t*, long*, long, ZInputHandlerOptions*) {
  return InputNotHandled;
}
ZFileInputResult ZInputHandler::FileInputToImageKey(const char* name, long* imageKey, long key,
                                                    ZInputHandlerOptions* options) {
  WideName w(name);
  return FileInputToImageKey(w.get(), imageKey, key, options);
}

// Null clears the directory. Any other argument leaves a string behind, an empty one if the
// conversion gives no text, so the getter then returns a non-null pointer.
void ZInputHandler::SetModuleDirectory(const wchar_t* directory) {
  delete m_pModuleDirectory;
  m_pModuleDirectory = nullptr;
  if (!directory) return;
  Z_UTF16 units(directory);
  const unsigned short* u = units.text();
  m_pModuleDirectory = new std::u16string;
  for (; u && *u; ++u) m_pModuleDirectory->push_back(static_cast<char16_t>(*u));
}

void ZInputHandler::SetModuleDirectory(const char* directory) {
  WideName w(directory);
  SetModuleDirectory(w.get());
}

// The pointer looks into the stored string and ends with the next SetModuleDirectory or with the
// handler.
const unsigned short* ZInputHandler::GetModuleDirectory() const {
  return m_pModuleDirectory ? reinterpret_cast<const unsigned short*>(m_pModuleDirectory->c_str()) : nullptr;
}

// Messages come out oldest first, and each stays valid until the next call, the next start or the
// handler's end; the caller must not free it. With A and B waiting, the first call returns A, the
// second frees A and returns B, the third frees B and returns null.
const wchar_t* ZInputHandler::GetInputInformation() {
  delete[] m_pHandedOut;
  m_pHandedOut = nullptr;
  if (m_Pending.empty()) return nullptr;
  m_pHandedOut = m_Pending.front();
  m_Pending.pop_front();
  return m_pHandedOut;
}

// The previous callback is returned, so that a caller can put it back afterwards.
ZIONoticeCallback* ZInputHandler::SetInputProgressNoticeCallback(ZIONoticeCallback* callback) {
  return std::exchange(m_pProgressCallback, callback);
}

ZIOPercentNoticeCallback* ZInputHandler::SetInputPercentProgressNoticeCallback(ZIOPercentNoticeCallback* callback) {
  return std::exchange(m_pPercentCallback, callback);
}

ZIONoticeCallback* ZInputHandler::SetInputInformationNoticeCallback(ZIONoticeCallback* callback) {
  return std::exchange(m_pInformationCallback, callback);
}

// Only the latest text is kept; null clears it without a notice. The callback receives the stored
// copy, which the next progress report frees.
void ZInputHandler::ReportInputProgress(const wchar_t* text) {
  delete[] m_pProgress;
  m_pProgress = nullptr;
  if (!text) return;
  m_pProgress = copyWide(text);
  if (m_pProgressCallback) m_pProgressCallback->Notice(static_cast<const wchar_t*>(m_pProgress));
}

void ZInputHandler::ReportInputProgress(const char* text) {
  WideName w(text);
  ReportInputProgress(w.get());
}

void ZInputHandler::ReportInputPercentProgress(float percent) {
  // The stored value is passed on, not the argument, so a callback sees 1 for a report of 1.7. The
  // state advances even with no callback set.
  if (stepPercent(m_Percent, m_LastNotified, percent) && m_pPercentCallback) m_pPercentCallback->Notice(m_Percent);
}

void ZInputHandler::ReportInputInformation(const wchar_t* text) {
  if (!text) return;
  wchar_t* copy = copyWide(zv_io::ShownText(text).c_str());
  // Queued before the notice, so a callback can already fetch the message with
  // GetInputInformation.
  m_Pending.push_back(copy);
  if (m_pInformationCallback) m_pInformationCallback->Notice(static_cast<const wchar_t*>(copy));
}

void ZInputHandler::ReportInputInformation(const char* text) {
  WideName w(text);
  ReportInputInformation(w.get());
}

void ZInputHandler::SetStartingInput(const wchar_t* text) {
  // This text is replaced at once by "starting", so it is seen only through the callback.
  if (text) ReportInputProgress(text);
  ReportInputProgress(L"starting");
  startPercent(m_Percent, m_LastNotified);
  ReportInputPercentProgress(0);
  delete[] m_pHandedOut;
  m_pHandedOut = nullptr;
  // Messages nobody fetched from the previous read are dropped, and so are those a callback queued
  // during the notices just above.
  for (wchar_t* t : m_Pending) delete[] t;
  m_Pending.clear();
}

void ZInputHandler::SetStartingInput(const char* text) {
  WideName w(text);
  SetStartingInput(w.get());
}

void ZInputHandler::SetFinishedInput() {
  // Gives no second notice when the read itself has already reported 1.
  ReportInputPercentProgress(1.0f);
  ReportInputProgress(L"finished");
}

// ---- ZOutputHandler ------------------------------------------------------------------------------

ZOutputHandler::ZOutputHandler()
    : m_Ops(1), m_pModuleDirectory(nullptr), m_pProgress(nullptr), m_Percent(0), m_LastNotified(-1.0f),
      m_pHandedOut(nullptr), m_pProgressCallback(nullptr), m_pPercentCallback(nullptr),
      m_pInformationCallback(nullptr) {}

ZOutputHandler::~ZOutputHandler() {
  // The directory is a char array on this side, hence delete[], where the input handler deletes a
  // string object.
  delete[] m_pModuleDirectory;
  delete[] m_pProgress;
  delete[] m_pHandedOut;
  for (char* t : m_Pending) delete[] t;
}

ZFileOutputResult ZOutputHandler::FileOutputByKey(const unsigned short* name, long key,
                                                  ZOutputHandlerOptions* options) {
  WideName w(name);
  return zv_io::WriteWithinMemory(*this, [&] { return FileOutputByKey(w.get(), key, options); });
}
ZFileOutputResult ZOutputHandler::FileOutputByKey(const wchar_t*, long, ZOutputHandlerOptions*) {
  return OutputNotHandled;
}
ZFileOutputResult ZOutputHandler::FileOutputByKey(const char* name, long key, ZOutputHandlerOptions* options) {
  WideName w(name);
  return zv_io::WriteWithinMemory(*this, [&] { return FileOutputByKey(w.get(), key, options); });
}
ZFileOutputResult ZOutputHandler::FileOutputFromImageKey(const wchar_t*, long, ZOutputHandlerOptions*) {
  return OutputNotHandled;
}
ZFileOutputResult ZOutputHandler::FileOutputFromImageKey(const char* name, long imageKey,
                                                         ZOutputHandlerOptions* options) {
  WideName w(name);
  return FileOutputFromImageKey(w.get(), imageKey, options);
}

void ZOutputHandler::SetModuleDirectory(const char* directory) {
  delete[] m_pModuleDirectory;
  m_pModuleDirectory = directory ? copyNarrow(directory) : nullptr;
}

void ZOutputHandler::SetModuleDirectory(const wchar_t* directory) {
  // The converted text ends with this function; the narrow form called next makes its own copy.
  Z_LOCALE_TEXT narrow(directory);
  SetModuleDirectory(narrow.text());
}

// Same order and lifetime as on the input side: the text returned is freed by the next call or the
// next start.
const char* ZOutputHandler::GetOutputInformation() {
  delete[] m_pHandedOut;
  m_pHandedOut = nullptr;
  if (m_Pending.empty()) return nullptr;
  m_pHandedOut = m_Pending.front();
  m_Pending.pop_front();
  return m_pHandedOut;
}

ZIONoticeCallback* ZOutputHandler::SetOutputProgressNoticeCallback(ZIONoticeCallback* callback) {
  return std::exchange(m_pProgressCallback, callback);
}

ZIOPercentNoticeCallback* ZOutputHandler::SetOutputPercentProgressNoticeCallback(ZIOPercentNoticeCallback* callback) {
  return std::exchange(m_pPercentCallback, callback);
}

ZIONoticeCallback* ZOutputHandler::SetOutputInformationNoticeCallback(ZIONoticeCallback* callback) {
  return std::exchange(m_pInformationCallback, callback);
}

void ZOutputHandler::ReportOutputProgress(const char* text) {
  delete[] m_pProgress;
  m_pProgress = nullptr;
  if (!text) return;
  m_pProgress = copyNarrow(text);
  if (m_pProgressCallback) m_pProgressCallback->Notice(static_cast<const char*>(m_pProgress));
}

void ZOutputHandler::ReportOutputPercentProgress(float percent) {
  if (stepPercent(m_Percent, m_LastNotified, percent) && m_pPercentCallback) m_pPercentCallback->Notice(m_Percent);
}

void ZOutputHandler::ReportOutputInformation(const char* text) {
  if (!text) return;
  // The message is queued as given, without the ShownText step that input messages pass through.
  char* copy = copyNarrow(text);
  m_Pending.push_back(copy);
  if (m_pInformationCallback) m_pInformationCallback->Notice(static_cast<const char*>(copy));
}

void ZOutputHandler::SetStartingOutput() {
  ReportOutputProgress("starting");
  startPercent(m_Percent, m_LastNotified);
  ReportOutputPercentProgress(0);
  delete[] m_pHandedOut;
  m_pHandedOut = nullptr;
  for (char* t : m_Pending) delete[] t;
  m_Pending.clear();
}

void ZOutputHandler::SetFinishedOutput() {
  // The text comes before the final percentage here, the reverse of SetFinishedInput, so a host's
  // callbacks must not rely on one order for both.
  ReportOutputProgress("finished");
  ReportOutputPercentProgress(1.0f);
}

namespace zv_io {

ZFileInputResult ReadWithinMemory(ZInputHandler& handler, long key, const std::function<ZFileInputResult()>& read) {
  {
    // Declared outside the try block, so it outlives the catch and ends with the inner block,
    // before the message below is reported. It is told Keep for InputOK and KeepModel for any
    // other result; after an exception it is told neither.
    ReadUndo undo(key);
    try {
      // A graphics call that runs out throws here, rather than end alone with the read going on.
      const zelvar::ThrowingCalls throwing;
      const ZFileInputResult result = read();
      if (result == InputOK)
        undo.Keep();
      else
        undo.KeepModel();
      return result;
    } catch (const std::bad_alloc&) {
    }
  }
  // Reached only after std::bad_alloc; other exceptions pass on to the caller. By now
  // ThrowingCalls has ended too, so it does not cover the report.
  handler.ReportInputInformation(
      "the read ran out of memory and is ended: what it read is left out of the model");
  return InputFail;
}

// There is no undo on this side: what was written before memory ran out is left as it is, and the
// message tells the user so.
ZFileOutputResult WriteWithinMemory(ZOutputHandler& handler, const std::function<ZFileOutputResult()>& write) {
  try {
    const zelvar::ThrowingCalls throwing;
    return write();
  } catch (const std::bad_alloc&) {
  }
  handler.ReportOutputInformation("the write ran out of memory and is ended: the file is not whole");
  return OutputFail;
}

}  // namespace zv_io
