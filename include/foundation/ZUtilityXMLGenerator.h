#pragma once
// ZUtilityXMLGenerator: writes XML elements, in the form ZUtilityXMLParser reads, into a buffer that
// grows as needed.
//
// Members: buffer (WriteToBuffer, Finalize, GetBuffer, GetBufferSize, Reset); pieces (WriteTagname,
// WriteComment, WriteEndtag, WriteProperty, WriteNewline, WriteListItems); elements (AddTag,
// CloseTag).
#include "../foundation/ZExport.h"

class ZUtilityXMLProperty;
class ZUtilityXMLTag;

class Z_API ZUtilityXMLGenerator {
 public:
  ZUtilityXMLGenerator();
  ZUtilityXMLGenerator(const ZUtilityXMLGenerator& other);
  ZUtilityXMLGenerator& operator=(const ZUtilityXMLGenerator& other);
  virtual ~ZUtilityXMLGenerator();

  // Frees the buffer; the nesting level and first-tag flag are kept.
  void Reset();
  void WriteToBuffer(const char* text);
  void WriteToBufferInternal(const char* text, int n);
  // Appends a terminating zero byte (counted in the size).
  void Finalize();
  const char* GetBuffer() const { return m_buffer; }
  int GetBufferSize() const { return m_used; }

  void WriteTagname(const char* name);
  void WriteComment(const char* text);
  void WriteEndtag(const char* name);
  void WriteProperty(const char* name, const ZUtilityXMLProperty* property);
  void WriteNewline(int extra);
  void WriteListItems(ZUtilityXMLTag* tag);

  // Writes the tag; an open tag without items stays open for its children until CloseTag.
  void AddTag(ZUtilityXMLTag* tag);
  void CloseTag(ZUtilityXMLTag* tag);

 private:
  bool m_firstTag;
  int m_level;
  char* m_buffer;
  int m_capacity;
  int m_used;
};
