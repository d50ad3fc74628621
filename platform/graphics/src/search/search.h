#pragma once
// Contents searches, segment searches and existence counts. Search results are fixed when the search
// begins; searches nest (each begin pushes, each end pops); items deleted since the begin are skipped.

#include "core/item.h"
#include "core/open_stack.h"

#include <string>
#include <string_view>

namespace zelvar {

// Contents of the segment(s) a path names ("." the open item, "..." it and everything below) that the
// filter picks, in document order. False (reported) on a bad path or filter; an empty search is
// still pushed so that the end call pairs up.
bool beginContentsSearch(std::string_view path, std::string_view filter, const char* routine);
// The next live result; false at the end or with no search open.
bool findContents(std::string& type, Key& key);
void endContentsSearch();
// Size of the innermost search's result list; 0 with none.
int contentsCount();

// Full paths of the segments matching a pattern ("*" any one name, "..." any depth below, "*" inside
// a name any run of characters), in document order.
bool beginSegmentSearch(std::string_view pattern, const char* routine);
bool findSegment(std::string& path);
void endSegmentSearch();

// The count ZC_Show_Existence gives for the item (null: it does not exist) and, with subtree, every
// segment below it. sub: the open face, vertex or edge of the item, else null. 0 (reported) on a
// malformed filter.
long existence(Item* item, bool subtree, std::string_view filter, const OpenFrame* sub,
               const char* routine);

}  // namespace zelvar
