#pragma once
// The segments that hold the VRML and Inventor readers' definitions below a library segment, found by
// a name's exact spelling. File names are case-sensitive, segment names are not: a name takes the
// segment of its own spelling when no other spelling holds it, else "name <case>", the case of each
// letter in hex. A redefinition moves the old definition, which earlier uses include by key, aside to
// "<its segment name> ~n", and back again when the read fails. No token of a file holds a blank, so
// no name a file defines can take either.
#include <string>

namespace zv_io {

// One read's library of definitions, made on first use.
class DefinitionLibrary {
 public:
  explicit DefinitionLibrary(std::string path) : m_Path(std::move(path)) {}

  long Key();
  // The definition of name; -1 when there is none.
  long Find(const std::string& name);
  // A new, empty definition of name, the old one moved aside (*redefined then true). -1, with why,
  // when the name cannot name a segment or the graphics system did not take the name.
  long New(const std::string& name, bool* redefined, std::string* why);

 private:
  long Define(const std::string& name, bool* redefined, std::string* why);

  std::string m_Path;
  long m_Key = -1;
  // The library was empty when this read began and only this read has named in it since: a spelling
  // whose own segment is free then has no case twin either, and needs no look-up of one.
  bool m_Fresh = false;
};

}  // namespace zv_io
