#pragma once
// A read or write that runs out of memory ends with the handler's failure and a note, never the
// process. A read takes back what it added below its segment, so the model is as it was.
#include <functional>

#include "io/ZIOHandler.h"

namespace zv_io {

ZFileInputResult ReadWithinMemory(ZInputHandler& handler, long key, const std::function<ZFileInputResult()>& read);
ZFileOutputResult WriteWithinMemory(ZOutputHandler& handler, const std::function<ZFileOutputResult()>& write);

}  // namespace zv_io
