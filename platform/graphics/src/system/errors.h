#pragma once
// The one way the graphics system reports a fault: through the error-handler list, after the system
// options' class filters ("warnings = (on, disable = (c/s))").

#include <cstddef>
#include <string>

namespace zelvar {

enum Severity : int { kInfo = 0, kWarning = 1, kError = 2, kFatal = 3 };

// Categories of the graphics system's own reports.
namespace category {
constexpr int kSegments = 1;      // segments and paths
constexpr int kKeys = 2;
constexpr int kOpenClose = 3;
constexpr int kOptionText = 4;
constexpr int kAttributes = 5;
constexpr int kGeometry = 6;
constexpr int kSearch = 7;
constexpr int kSelection = 8;
constexpr int kDrivers = 9;       // drivers and update
constexpr int kDefinitions = 10;
constexpr int kCallbacks = 11;
constexpr int kMetafile = 12;
constexpr int kShellOps = 13;
constexpr int kSystem = 14;
}  // namespace category

// Specific codes shared by every category.
namespace specific {
constexpr int kInvalidKey = 1;       // a key that names nothing
constexpr int kBadPath = 2;          // malformed path or alias
constexpr int kNotFound = 3;         // a path, name or item that does not exist
constexpr int kBadOptionText = 4;    // malformed option, attribute or filter text
constexpr int kUnknownName = 5;      // a name outside the vocabulary where one is required
constexpr int kNothingOpen = 6;      // the call needs an open item of another kind
constexpr int kWrongKind = 7;        // the key or frame is of the wrong kind for the call
constexpr int kBadArgument = 8;      // null pointer, negative count, index out of range
constexpr int kDuplicate = 9;        // renumbering to a key already used, a name defined twice
constexpr int kTruncated = 10;       // an output text cut to its buffer
constexpr int kUnsupported = 11;     // valid but not done by this system
constexpr int kInternal = 12;
constexpr int kLeftOut = 13;         // work past one of the system's bounds, left out (with a note)
constexpr int kOutOfMemory = 14;     // an allocation failed: the call's work is ended
}  // namespace specific

// Sends one report to every defined handler in definition order, unless the class of `severity` is
// off or disables category/specific. `routine` names the C call ("ZC_Open_Segment"). The message is
// handed on with its control and bidirectional characters escaped (ShownText); when memory runs out
// for that, a fixed text says so in its place.
void reportError(int category, int specific, int severity, const std::string& message,
                 const char* routine);

// The text as ShownText gives it, put in `buffer` only when it must be escaped; a fixed text says
// so in its place when memory runs out for that.
const char* shownForReport(const char* text, size_t length, std::string& buffer);

// Our own words, quoting nothing from a file or a peer, handed on as they are. Allocates nothing while
// the handler list is short, so that memory running out can be said.
void reportOwnWords(int category, int specific, int severity, const char* message, const char* routine);

// A walk (what: "drawing", "selection") that ran out of memory: reported as an error of its category,
// so the caller's process goes on and the scene is as it was. Allocates nothing, as reportOwnWords.
void reportOutOfMemory(int category, const std::string& what, const char* routine);

}  // namespace zelvar
