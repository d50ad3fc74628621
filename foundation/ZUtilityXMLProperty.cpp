/*
 * Keeps one property value as its own heap copy, with a flag for quoting; a null value becomes
 * empty text.
 */
#include "foundation/ZUtilityXMLProperty.h"

#include <stdlib.h>
#include <string.h>

ZUtilityXMLProperty::ZUtilityXMLProperty(const char* value, bool quoted)
    : m_value(strdup(value ? value : "")), m_quoted(quoted) {}

ZUtilityXMLProperty::ZUtilityXMLProperty(const ZUtilityXMLProperty& other)
    : m_value(strdup(other.m_value)), m_quoted(other.m_quoted) {}

ZUtilityXMLProperty& ZUtilityXMLProperty::operator=(const ZUtilityXMLProperty& other) {
  if (this != &other) {
    // Copied first, so the old text is freed only afterwards.
    char* copy = strdup(other.m_value);
    free(m_value);
    m_value = copy;
    m_quoted = other.m_quoted;
  }
  return *this;
}

ZUtilityXMLProperty::~ZUtilityXMLProperty() {
  free(m_value);
}
