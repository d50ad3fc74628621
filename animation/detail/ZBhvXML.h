#pragma once
// What the element readers of the animation document share while one document is read: the model, and
// the manager the document is read into (not yet the model's, so that a malformed document changes
// nothing).
#include <memory>
#include <string>
#include <vector>

class ZBaseModel;
class ZBhvBehaviorManager;
class ZUtilityXMLTag;

namespace zv_anim {

struct XMLContext {
  ZBaseModel* model;
  ZBhvBehaviorManager* manager;
  // Managers of earlier roots: their objects may still be open on the parser's stack, so they live
  // until the parse ends.
  std::vector<std::unique_ptr<ZBhvBehaviorManager>> replaced;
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
// A decimal integer as atoi reads it, held to the range of int.
int toInt(const char* text);
}  // namespace zv_anim
