/*
 * Holds one XML element: its name, properties, list items and comments, stored as copies that the
 * tag owns. Create makes whichever containers are absent, FreeMemory drops them all, and Init does
 * both to empty the tag for reuse. Properties are read through a temporary list between
 * StartPropertyQuery and CleanupPropertyList, while list items use the cursor of their own list,
 * so a tag supports one walk of each kind at a time.
 */
#include "foundation/ZUtilityXMLTag.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/vhash.h"
#include "foundation/vlist.h"

namespace {

// The list holds strdup copies, so each text is freed before the list itself.
void free_texts(vlist_t* list) {
  if (!list) return;
  while (void* item = vlist_remove_first(list)) free(item);
  vlist_delete(list);
}

void delete_property(void* item, const char*, void*) {
  delete static_cast<ZUtilityXMLProperty*>(item);
}

void copy_property(void* item, const char* name, void* user) {
  vhash_insert_string_key(static_cast<vhash_t*>(user), name,
                          new ZUtilityXMLProperty(*static_cast<ZUtilityXMLProperty*>(item)));
}

void copy_text(void* item, void* user) {
  vlist_add_last(static_cast<vlist_t*>(user), strdup(static_cast<char*>(item)));
}

}  // namespace

ZUtilityXMLTag::ZUtilityXMLTag(ZUtilityXMLParser* parser)
    : m_properties(nullptr),
      m_propertyQuery(nullptr),
      m_listItems(nullptr),
      m_comments(nullptr),
      m_parser(parser),
      m_tagname(nullptr),
      m_open(false) {
  Create();
}

ZUtilityXMLTag::ZUtilityXMLTag(const ZUtilityXMLTag& other)
    : m_properties(nullptr),
      m_propertyQuery(nullptr),
      m_listItems(nullptr),
      m_comments(nullptr),
      m_parser(other.m_parser),
      m_tagname(nullptr),
      m_open(other.m_open) {
  Create();
  CopyFrom(other);
}

ZUtilityXMLTag& ZUtilityXMLTag::operator=(const ZUtilityXMLTag& other) {
  if (this != &other) {
    Init();
    m_parser = other.m_parser;
    m_open = other.m_open;
    CopyFrom(other);
  }
  return *this;
}

ZUtilityXMLTag::~ZUtilityXMLTag() {
  FreeMemory();
}

void ZUtilityXMLTag::Create() {
  if (!m_properties) m_properties = vhash_create(8, malloc, free);
  if (!m_listItems) m_listItems = vlist_create(malloc, free);
  if (!m_comments) m_comments = vlist_create(malloc, free);
}

// Adds to what is already there, so the tag must be freshly created or emptied by Init. The
// parser, the open flag and a running property query are not taken over.
void ZUtilityXMLTag::CopyFrom(const ZUtilityXMLTag& other) {
  SetTagname(other.m_tagname);
  if (other.m_properties) vhash_string_key_map_function(other.m_properties, copy_property, m_properties);
  if (other.m_listItems) vlist_map_function(other.m_listItems, copy_text, m_listItems);
  if (other.m_comments) vlist_map_function(other.m_comments, copy_text, m_comments);
}

void ZUtilityXMLTag::FreeMemory() {
  // Goes first because the query records point to properties that are deleted next.
  CleanupPropertyList();
  if (m_properties) {
    vhash_string_key_map_function(m_properties, delete_property, nullptr);
    vhash_delete(m_properties);
    m_properties = nullptr;
  }
  free_texts(m_listItems);
  m_listItems = nullptr;
  free_texts(m_comments);
  m_comments = nullptr;
  free(m_tagname);
  m_tagname = nullptr;
}

// The open flag and the parser are left as they were.
void ZUtilityXMLTag::Init() {
  FreeMemory();
  Create();
}

// The caller owns the result. Its open flag is false whatever this tag's is, as CopyFrom leaves
// the flag out.
ZUtilityXMLTag* ZUtilityXMLTag::Clone() const {
  ZUtilityXMLTag* tag = new ZUtilityXMLTag(m_parser);
  tag->CopyFrom(*this);
  return tag;
}

void ZUtilityXMLTag::SetTagname(const char* name) {
  // Copying before freeing lets the caller pass this tag's own name.
  char* copy = name ? strdup(name) : nullptr;
  free(m_tagname);
  m_tagname = copy;
}

// Returns true for a new name. When the name exists, the new value takes the place of the old one
// and the result is false; a null name also gives false, but stores nothing.
bool ZUtilityXMLTag::AddProperty(const char* name, const char* value, bool quoted) {
  if (!name) return false;
  Create();
  void* old = nullptr;
  int result =
      vhash_replace_string_key_item(m_properties, name, new ZUtilityXMLProperty(value, quoted), &old);
  if (result == 1) {
    delete static_cast<ZUtilityXMLProperty*>(old);
    return false;
  }
  return true;
}

bool ZUtilityXMLTag::AddPropertyInt(const char* name, int value) {
  // The longest int text, "-2147483648", needs 12 characters with its zero.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return AddProperty(name, text, false);
}

bool ZUtilityXMLTag::AddPropertyFloat(const char* name, float value) {
  char text[64];
  {
    // The inner block limits the locale switch to the formatting. "%f" writes six decimals, so 0.5
    // becomes "0.500000"; the largest float has 39 digits before the point and still fits.
    zv_detail::ZLocaleSwitch locale;
    snprintf(text, sizeof text, "%f", static_cast<double>(value));
  }
  return AddProperty(name, text, false);
}

// The property stays owned by the tag, so the pointer is good only until the property is replaced
// or the tag is emptied. Pass a null out to test for presence.
bool ZUtilityXMLTag::GetProperty(const char* name, ZUtilityXMLProperty** out) const {
  if (!name || !m_properties) return false;
  void* item = nullptr;
  if (!vhash_lookup_string_key_item(m_properties, name, &item)) return false;
  if (out) *out = static_cast<ZUtilityXMLProperty*>(item);
  return true;
}

bool ZUtilityXMLTag::GetProperty(const char* name, char* out, unsigned int size) const {
  ZUtilityXMLProperty* property;
  if (!out || !GetProperty(name, &property)) return false;
  size_t n = strlen(property->GetValue());
  // The closing zero counts: "abc" needs a size of 4. When the room is too small nothing is
  // written.
  if (n + 1 > size) return false;
  memcpy(out, property->GetValue(), n + 1);
  return true;
}

bool ZUtilityXMLTag::GetProperty(const char* name, int& out) const {
  ZUtilityXMLProperty* property;
  if (!GetProperty(name, &property)) return false;
  // Text that does not start with a number gives 0, and the result is still true.
  out = atoi(property->GetValue());
  return true;
}

bool ZUtilityXMLTag::GetProperty(const char* name, bool& out) const {
  ZUtilityXMLProperty* property;
  if (!GetProperty(name, &property)) return false;
  // Only a number above 0 counts as true: "1" does, while "0", "-1" and the word "true" do not.
  out = atoi(property->GetValue()) > 0;
  return true;
}

// Drops an unfinished earlier query, then lists the properties present now; ones added later are
// not part of this walk.
void ZUtilityXMLTag::StartPropertyQuery() {
  CleanupPropertyList();
  m_propertyQuery = vlist_create(malloc, free);
  if (m_properties) vhash_string_key_to_vlist(m_properties, m_propertyQuery, nullptr);
  vlist_reset_cursor(m_propertyQuery);
}

bool ZUtilityXMLTag::GetNextPropertyItem(char** name, ZUtilityXMLProperty** property) {
  if (!m_propertyQuery) return false;
  vhash_string_key_pair_t* pair = static_cast<vhash_string_key_pair_t*>(vlist_peek_cursor(m_propertyQuery));
  if (!pair) return false;
  vlist_advance_cursor(m_propertyQuery);
  if (name) *name = const_cast<char*>(pair->string);
  if (property) *property = static_cast<ZUtilityXMLProperty*>(pair->item);
  return true;
}

void ZUtilityXMLTag::CleanupPropertyList() {
  if (!m_propertyQuery) return;
  while (void* record = vlist_remove_first(m_propertyQuery)) {
    vhash_string_key_pair_t* pair = static_cast<vhash_string_key_pair_t*>(record);
    // A record may bring its own release function; plain free is for those without one.
    if (pair->free_fn)
      pair->free_fn(pair);
    else
      free(pair);
  }
  vlist_delete(m_propertyQuery);
  m_propertyQuery = nullptr;
}

void ZUtilityXMLTag::AddListItem(const char* item) {
  if (!item) return;
  Create();
  vlist_add_last(m_listItems, strdup(item));
}

void ZUtilityXMLTag::StartListItemsQuery() {
  if (m_listItems) vlist_reset_cursor(m_listItems);
}

bool ZUtilityXMLTag::GetNextListItem(char** item) {
  if (!m_listItems) return false;
  char* text = static_cast<char*>(vlist_peek_cursor(m_listItems));
  if (!text) return false;
  vlist_advance_cursor(m_listItems);
  if (item) *item = text;
  return true;
}

bool ZUtilityXMLTag::HasMoreItems() {
  return m_listItems && vlist_peek_cursor(m_listItems) != nullptr;
}

// Also sets the cursor back to the first item, so a call in the middle of a walk restarts it;
// HasMoreItems leaves the cursor alone.
bool ZUtilityXMLTag::HasListItems() {
  StartListItemsQuery();
  return m_listItems && vlist_count(m_listItems) > 0;
}

void ZUtilityXMLTag::CleanListItems() {
  if (!m_listItems) return;
  while (void* item = vlist_remove_first(m_listItems)) free(item);
}

void ZUtilityXMLTag::AddComment(const char* comment) {
  if (!comment) return;
  Create();
  vlist_add_last(m_comments, strdup(comment));
}
