#pragma once
// The PMI segment format shared by every entity kind: binding checks, polyline subsegments ("leader",
// "frame") and text lists below "text". Readers treat the tree as outside input: they never create a
// missing segment, size every buffer from the stored data, and bound every text they keep.
#include <string>
#include <vector>

#include "markup/pmi/PMIValues.h"

namespace PMI {
namespace detail {

// Keys are 32-bit: anything outside binds nothing (-1) rather than some other segment.
long BindableKey(long key);

// True when the key names a live segment (not -1, not geometry or another item).
bool IsSegmentKey(long key);

// Opens the entity segment for the guard's scope when the key names one; ok() says whether it did.
class OpenEntity {
 public:
  explicit OpenEntity(long key);
  ~OpenEntity();
  OpenEntity(const OpenEntity&) = delete;
  OpenEntity& operator=(const OpenEntity&) = delete;
  bool ok() const { return m_open; }

 private:
  bool m_open;
};

// Opens an existing subsegment of the open segment by a relative path ("text/labels"), never making
// it; ok() is false when it is missing.
class OpenExisting {
 public:
  explicit OpenExisting(const char* path);
  ~OpenExisting();
  OpenExisting(const OpenExisting&) = delete;
  OpenExisting& operator=(const OpenExisting&) = delete;
  bool ok() const { return m_open; }

 private:
  bool m_open;
};

// The value of a local user option of the open segment; false when it is absent.
bool LocalUserOption(const char* name, std::string& value);

// Polyline subsegments of "leader" or "frame".
unsigned int CountPolylines(long key, const char* sub);
void WritePolylines(long key, const char* sub, unsigned int count, const Polyline* lines);
void ReadPolylines(long key, const char* sub, std::vector<Polyline>& lines);
// A frame in subsegment "frame"; reading empties the frame first.
void WriteFrame(long key, const Frame& frame);
void ReadFrame(long key, Frame& frame);

// True when the existing segment at path below the entity has the local user option.
bool HasOptionAt(long key, const std::string& path, const char* option);

// Text lists below "text".
unsigned int CountList(long key, const char* list);
// strings and attributes hold count elements; a null attributes array writes defaults.
void WriteList(long key, const char* list, unsigned int count, const String* strings,
               const TextAttributes* attributes);
// Fills the vectors given (either may be null) in the order written.
void ReadList(long key, const char* list, std::vector<String>* strings, std::vector<TextAttributes>* attributes);
// The kind-level getter: count first, then at most count elements of each array given.
void GetListInto(long key, const char* list, unsigned int& count, String* strings, TextAttributes* attributes);

}  // namespace detail
}  // namespace PMI
