#pragma once
// ZUtilityXMLProperty: the value of one XML attribute and whether it is written in double quotes.
#include "../foundation/ZExport.h"

class Z_API ZUtilityXMLProperty {
 public:
  ZUtilityXMLProperty(const char* value, bool quoted);
  ZUtilityXMLProperty(const ZUtilityXMLProperty& other);
  ZUtilityXMLProperty& operator=(const ZUtilityXMLProperty& other);
  virtual ~ZUtilityXMLProperty();

  const char* GetValue() const { return m_value; }
  bool GetQuoted() const { return m_quoted; }

 private:
  char* m_value;
  bool m_quoted;
};
