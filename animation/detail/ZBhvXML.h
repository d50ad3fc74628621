#pragma once
// What the element readers of the animation document share while one document is read: the model, and
// the manager the document is read into (not yet the model's, so that a malformed document changes
// nothing).
#include <deque>
#include <memory>
#include <string>
#include <vector>

class ZBaseModel;
class ZBhvAnimation;
class ZBhvBehaviorManager;
class ZBhvSensor;
class ZUtilityXMLTag;

namespace zv_anim {

// What an element leaves on the parser's stack for its children. The nesting comes from the document,
// so a child checks the kind before it uses the object: a "Timeline" under a "Sensor" is dropped, and
// so is everything inside a skipped element.
struct StackItem {
  enum Kind { Skipped, Animation, Sensor } kind;
  void* object;
};

struct XMLContext {
  ZBaseModel* model;
  ZBhvBehaviorManager* manager;
  // Managers of earlier roots: their objects may still be open on the parser's stack, so they live
  // until the parse ends.
  std::vector<std::unique_ptr<ZBhvBehaviorManager>> replaced;
  // Stack items live until the parse ends (a deque keeps their addresses).
  std::deque<StackItem> items;
  StackItem* push(StackItem::Kind kind, void* object) {
    items.push_back(StackItem{kind, object});
    return &items.back();
  }
  // Set when an animation closed with interpolators that did not match its timeline.
  bool droppedInterpolators = false;
};

// The enclosing element's object when it is of the kind, else null.
ZBhvAnimation* stackAnimation(ZUtilityXMLTag* tag);
ZBhvSensor* stackSensor(ZUtilityXMLTag* tag);
// The raw stack entry of the enclosing element (null at the top level and under unknown tags).
StackItem* stackItem(ZUtilityXMLTag* tag);

// A property as text, "" when absent; values longer than limit characters are cut.
std::string property(ZUtilityXMLTag* tag, const char* name, size_t limit = 4095);

// Copies at most size - 1 characters and terminates.
void copyBounded(char* out, size_t size, const char* text);

}  // namespace zv_anim

namespace zv_anim {
// Up to n numbers, each starting at a digit or "-" and ending before a blank or "]", read in the "C"
// locale; the rest of out is 0. Returns how many were found. The span form reads [text, end) in
// place, where end is the string's end or a "]".
int readNumbers(const char* text, float* out, int n);
int readNumbers(const char* text, const char* end, float* out, int n);
// A decimal integer as atoi reads it, held to the range of int.
int toInt(const char* text);
// The number of items in the tag; the walk is cheap beside growing an array item by item.
int countItems(ZUtilityXMLTag* tag);

// One list item built in place. Numbers come out as "%f" and "%d" print them in the "C" locale:
// to_chars gives the same digits without a locale switch and a formatted print per number.
class ItemText {
 public:
  ItemText& put(const char* text);
  ItemText& fixed(float v);
  ItemText& fixed(double v);
  ItemText& integer(int v);
  const char* c_str() {
    m_text[m_used] = 0;
    return m_text;
  }

 private:
  // Room for the longest item written: a matrix of 16 floats, each at most 47 characters.
  char m_text[1024];
  size_t m_used = 0;
};
}  // namespace zv_anim
