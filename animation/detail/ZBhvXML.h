#pragma once
// What the element readers of the animation document share while one document is read: the model, and
// the manager the document is read into (not yet the model's, so that a malformed document changes
// nothing).
#include <string>

class ZBaseModel;
class ZBhvBehaviorManager;
class ZUtilityXMLTag;

namespace zv_anim {

struct XMLContext {
  ZBaseModel* model;
  ZBhvBehaviorManager* manager;
};

// A property as text, "" when absent; values longer than limit characters are cut.
std::string property(ZUtilityXMLTag* tag, const char* name, size_t limit = 4095);

// Copies at most size - 1 characters and terminates.
void copyBounded(char* out, size_t size, const char* text);

}  // namespace zv_anim

namespace zv_anim {
// Up to n numbers, each starting at a digit or "-" and ending before a blank or "]", read in the "C"
// locale; the rest of out is 0. Returns how many were found.
int readNumbers(const char* text, float* out, int n);
}  // namespace zv_anim
