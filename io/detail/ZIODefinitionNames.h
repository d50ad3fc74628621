#pragma once
// The segments that hold the VRML and Inventor readers' definitions below a library segment, found by
// a name's exact spelling. File names are case-sensitive, segment names are not: a name takes the
// segment of its own spelling when no other spelling holds it, else "name <case>", the case of each
// letter in hex. A redefinition moves the old definition, which earlier uses include by key, aside to
// "<its segment name> ~n". No token of a file holds a blank, so no name a file defines can take either.
#include <string>

namespace zv_io {

// The definition of name below library; -1 when there is none.
long FindDefinition(long library, const std::string& name);

// A new, empty definition of name below library, the old one moved aside (*redefined then true). -1,
// with why, when the name cannot name a segment or the graphics system did not take the name.
long NewDefinition(long library, const std::string& name, bool* redefined, std::string* why);

}  // namespace zv_io
