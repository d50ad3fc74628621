#pragma once
// A read or write that runs out of memory ends with the handler's failure and a note, never the
// process; the graphics calls it makes throw on to it while it runs (ThrowingCalls). A read that
// fails for any reason takes back what it made (ReadUndo), so the model and
// the include library are as they were.
#include <functional>

#include "io/ZIOHandler.h"
#include "zelvar/throwing_calls.h"

namespace zv_io {

ZFileInputResult ReadWithinMemory(ZInputHandler& handler, long key, const std::function<ZFileInputResult()>& read);
ZFileOutputResult WriteWithinMemory(ZOutputHandler& handler, const std::function<ZFileOutputResult()>& write);

}  // namespace zv_io
