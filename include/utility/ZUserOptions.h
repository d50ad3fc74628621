#pragma once
// Holders for reading user options of the open segment. Each query replaces the held text, which
// stays valid until the next query or the holder's end.
#include "../foundation/ZExport.h"

// The holder of user options read as text: the open segment's own, or those it inherits (net).
class Z_API ZUserOptions {
 public:
  ZUserOptions();
  ZUserOptions(const ZUserOptions& other);
  ZUserOptions& operator=(const ZUserOptions& other);
  ~ZUserOptions();

  bool IsValid() const { return m_bValid; }
  // Never null after a query: the empty text (valid false) when nothing was found.
  const char* Show_User_Options();
  const char* Show_One_User_Option(const char* name);
  const char* Show_Net_User_Options();
  const char* Show_One_Net_User_Option(const char* name);

 private:
  void clear();
  void setEmpty();
  char* m_pText;
  int m_Length;
  bool m_bValid;
};

// The holder of Unicode user options read as wide text: the open segment's own, or those it inherits
// (net).
class Z_API ZUnicodeOptions {
 public:
  ZUnicodeOptions();
  ZUnicodeOptions(const ZUnicodeOptions& other);
  ZUnicodeOptions& operator=(const ZUnicodeOptions& other);
  ~ZUnicodeOptions();

  bool IsValid() const { return m_bValid; }
  // Null when nothing was found.
  const wchar_t* Show_Unicode_Options();
  const wchar_t* Show_One_Unicode_Option(const wchar_t* name);
  const wchar_t* Show_One_Unicode_Option(const unsigned short* name);
  const wchar_t* Show_Net_Unicode_Options();
  const wchar_t* Show_One_Net_Unicode_Option(const wchar_t* name);
  const wchar_t* Show_One_Net_Unicode_Option(const unsigned short* name);

 private:
  void clear();
  void take(const unsigned short* units);
  template <class Fill>
  const wchar_t* keep(int length, Fill fill);
  wchar_t* m_pText;
  int m_Length;
  bool m_bValid;
};
