#pragma once
// ZUtilityXMLTag: one XML element as the parser hands it to callbacks and the generator writes it:
// a name, properties (attributes), text items and the comments met before it.
//
// Members: lifetime (Init, FreeMemory, Clone); name and state; properties (AddProperty*,
// GetProperty, property query); text items (AddListItem, list query); comments.
#include "../foundation/ZExport.h"

class ZUtilityXMLParser;
class ZUtilityXMLProperty;
struct vhash_s;
struct vlist_s;

class Z_API ZUtilityXMLTag {
 public:
  explicit ZUtilityXMLTag(ZUtilityXMLParser* parser = nullptr);
  ZUtilityXMLTag(const ZUtilityXMLTag& other);
  ZUtilityXMLTag& operator=(const ZUtilityXMLTag& other);
  virtual ~ZUtilityXMLTag();

  // Frees properties, queries, items, comments and name.
  void FreeMemory();
  // FreeMemory, then empty tables and lists; the open flag is kept.
  void Init();
  // A new tag of the same parser with copies of name, properties, items and comments; the caller
  // deletes it.
  ZUtilityXMLTag* Clone() const;

  void SetTagname(const char* name);
  const char* GetTagname() const { return m_tagname; }
  bool GetOpen() const { return m_open; }
  void SetOpen(bool open) { m_open = open; }
  ZUtilityXMLParser* GetXMLParser() const { return m_parser; }
  // Owned texts, in the order met.
  vlist_s* GetCommentList() const { return m_comments; }

  // True when the name was new; false when it replaced (and deleted) an earlier property.
  bool AddProperty(const char* name, const char* value, bool quoted);
  bool AddPropertyInt(const char* name, int value);
  bool AddPropertyFloat(const char* name, float value);
  bool GetProperty(const char* name, ZUtilityXMLProperty** out) const;
  // Copies the value and its terminator into out; false, with out untouched, when absent or when
  // it needs more than `size` characters. Every form leaves its out-value untouched when false.
  bool GetProperty(const char* name, char* out, unsigned int size) const;
  bool GetProperty(const char* name, int& out) const;
  bool GetProperty(const char* name, bool& out) const;

  // Walk over the properties; the name stays owned by the tag.
  void StartPropertyQuery();
  bool GetNextPropertyItem(char** name, ZUtilityXMLProperty** property);
  void CleanupPropertyList();

  void AddListItem(const char* item);
  void StartListItemsQuery();
  bool GetNextListItem(char** item);
  bool HasMoreItems();
  // Rewinds the item walk; whether there are items.
  bool HasListItems();
  void CleanListItems();

  void AddComment(const char* comment);

 private:
  void Create();
  void CopyFrom(const ZUtilityXMLTag& other);

  vhash_s* m_properties;
  vlist_s* m_propertyQuery;
  vlist_s* m_listItems;
  vlist_s* m_comments;
  ZUtilityXMLParser* m_parser;
  char* m_tagname;
  bool m_open;
};
