/*
 * Builds XML text in one growing heap buffer. AddTag writes a start tag with its comments,
 * properties and list items, then either finishes the element or leaves it open for children,
 * which the caller ends with CloseTag. WriteToBufferInternal does the actual appending and keeps a
 * zero behind the text. AddTag, CloseTag and WriteNewline share m_level as the tab depth, so a tag
 * left open needs exactly one CloseTag. Finalize comes last.
 */
#include "foundation/ZUtilityXMLGenerator.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>

#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/vlist.h"

ZUtilityXMLGenerator::ZUtilityXMLGenerator()
    : m_firstTag(true), m_level(0), m_buffer(nullptr), m_capacity(0), m_used(0) {}

ZUtilityXMLGenerator::ZUtilityXMLGenerator(const ZUtilityXMLGenerator& other)
    : m_firstTag(other.m_firstTag), m_level(other.m_level), m_buffer(nullptr), m_capacity(0), m_used(0) {
  if (other.m_buffer) WriteToBufferInternal(other.m_buffer, other.m_used);
}

ZUtilityXMLGenerator& ZUtilityXMLGenerator::operator=(const ZUtilityXMLGenerator& other) {
  if (this != &other) {
    // Frees the old text first, so self-assignment has to be kept out: the source would be gone
    // before it is copied.
    Reset();
    m_firstTag = other.m_firstTag;
    m_level = other.m_level;
    if (other.m_buffer) WriteToBufferInternal(other.m_buffer, other.m_used);
  }
  return *this;
}

ZUtilityXMLGenerator::~ZUtilityXMLGenerator() {
  Reset();
}

void ZUtilityXMLGenerator::Reset() {
  free(m_buffer);
  m_buffer = nullptr;
  m_capacity = 0;
  m_used = 0;
}

void ZUtilityXMLGenerator::WriteToBuffer(const char* text) {
  if (text) WriteToBufferInternal(text, static_cast<int>(strlen(text)));
}

void ZUtilityXMLGenerator::WriteToBufferInternal(const char* text, int n) {
  if (n <= 0) return;
  // The extra 1 leaves room for the closing zero. A first write of 1 byte asks for 200001 bytes;
  // the factor 1.5 wins once the capacity passes 400000 + 2n.
  if (m_used + n + 1 >= m_capacity) {
    // At least the fixed step, but geometric: a large document grown by a fixed step is copied again
    // and again as it grows.
    long long capacity = std::max(m_capacity + n + 200000LL, m_capacity * 3LL / 2);
    if (capacity > INT_MAX) return;
    char* grown = static_cast<char*>(realloc(m_buffer, size_t(capacity)));
    // A failed realloc leaves the old block alone, so the earlier text survives and just this
    // piece is dropped.
    if (!grown) return;
    m_buffer = grown;
    m_capacity = int(capacity);
  }
  memcpy(m_buffer + m_used, text, n);
  m_used += n;
  m_buffer[m_used] = 0;  // keeps the text readable before Finalize
}

void ZUtilityXMLGenerator::Finalize() {
  // Counts the closing zero into m_used. Text written afterwards would land behind that zero and
  // be cut off for string functions.
  WriteToBufferInternal("", 1);
}

void ZUtilityXMLGenerator::WriteTagname(const char* name) {
  WriteToBuffer("<");
  WriteToBuffer(name);
}

void ZUtilityXMLGenerator::WriteComment(const char* text) {
  WriteToBuffer("<");
  WriteToBuffer(text);
  WriteToBuffer(">");
}

void ZUtilityXMLGenerator::WriteEndtag(const char* name) {
  WriteToBuffer("</");
  WriteToBuffer(name);
  WriteToBuffer(">");
}

void ZUtilityXMLGenerator::WriteProperty(const char* name, const ZUtilityXMLProperty* property) {
  if (!name || !property) return;
  WriteToBuffer(name);
  if (property->GetQuoted()) {
    WriteToBuffer(" = \"");
    WriteToBuffer(property->GetValue());
    WriteToBuffer("\" ");
  } else {
    WriteToBuffer(" = ");
    WriteToBuffer(property->GetValue());
    WriteToBuffer(" ");
  }
}

void ZUtilityXMLGenerator::WriteNewline(int extra) {
  WriteToBuffer("\n");
  for (int i = 0; i < extra + m_level; ++i) WriteToBuffer("\t");
}

void ZUtilityXMLGenerator::WriteListItems(ZUtilityXMLTag* tag) {
  WriteNewline(1);
  tag->StartListItemsQuery();
  int onLine = 0;
  char* item;
  while (tag->GetNextListItem(&item)) {
    WriteToBuffer(item);
    WriteToBuffer(" ");
    onLine += static_cast<int>(strlen(item)) + 1;
    // With items of 9 characters each counts as 10, so the line breaks after the seventh, at 70.
    // Without the check for more items a full last line would be followed by an empty one.
    if (onLine > 60 && tag->HasMoreItems()) {
      WriteNewline(1);
      onLine = 0;
    }
  }
}

void ZUtilityXMLGenerator::CloseTag(ZUtilityXMLTag* tag) {
  WriteNewline(0);
  WriteEndtag(tag->GetTagname());
  --m_level;
}

void ZUtilityXMLGenerator::AddTag(ZUtilityXMLTag* tag) {
  if (m_firstTag) {
    m_firstTag = false;
  } else {
    // The first tag stays at level 0 and a child of it gets level 1. Finishing an element takes
    // its step back, so after the first tag is closed the level is -1 and a following tag is at 0
    // again.
    ++m_level;
    WriteNewline(0);
  }
  if (vlist_s* comments = tag->GetCommentList()) {
    vlist_reset_cursor(comments);
    while (char* comment = static_cast<char*>(vlist_peek_cursor(comments))) {
      WriteComment(comment);
      WriteNewline(0);
      vlist_advance_cursor(comments);
    }
  }
  WriteTagname(tag->GetTagname());
  tag->StartPropertyQuery();
  char* name;
  ZUtilityXMLProperty* property;
  bool first = true;
  while (tag->GetNextPropertyItem(&name, &property)) {
    if (first) WriteToBuffer(" ");
    first = false;
    WriteProperty(name, property);
  }
  tag->CleanupPropertyList();
  bool items = tag->HasListItems();
  if (tag->GetOpen() || items) {
    WriteToBuffer(">");
    if (items) {
      WriteListItems(tag);
      WriteNewline(0);
      WriteEndtag(tag->GetTagname());
      --m_level;
    }
  } else {
    WriteToBuffer("/>");
    --m_level;
  }
}
