#pragma once
// ZRQXOptions: the values of a settings file saved as a registry hive (the binary "regf" layout), as
// option texts by name: "/key/subkey/value" (a value without a name: "/key/subkey" and a blank).
// Texts (types 1 and 7) lose their zero bytes; 32-bit numbers (type 4) are printed in decimal; other
// types give no option.
//
// The file is outside input: every offset, count and length is checked against the file, cycles and
// deep nesting are cut, and a damaged branch is skipped while what was read elsewhere stays. A file
// that cannot be read, or is not a hive, gives no options. The option texts together (names and data)
// are bounded by 16 times the file's size: past that, the rest of the file is left unread and an error
// is reported through ZDB::ReportError; the options read before stay.
#include <map>
#include <string>

#include "../foundation/ZExport.h"

class Z_API ZRQXOptions {
 public:
  explicit ZRQXOptions(const char* path);
  // The same from a hive already in memory (size bytes at data).
  ZRQXOptions(const unsigned char* data, std::size_t size);
  ~ZRQXOptions();
  ZRQXOptions(const ZRQXOptions&) = delete;
  ZRQXOptions& operator=(const ZRQXOptions&) = delete;

  // The option's text, valid while this object lives, or null when the file has no such option.
  const char* getOption(const char* name) const;
  // Every option read, by name.
  const std::map<std::string, std::string>& GetOptions() const { return *m_pOptions; }

 private:
  void read(const unsigned char* data, std::size_t size);
  std::map<std::string, std::string>* m_pOptions;
};
