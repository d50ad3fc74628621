#pragma once
// The PDF writer's object model: values, dictionaries that are at once indirect objects (and may
// carry stream data), and the document that numbers, owns and serialises them. Writes PDF 1.7 and
// reads nothing. Exported only so the tests can drive it; hosts never see it.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ZExport.h"

namespace zv_io {
class ZIOOutputFile;
}

class ZPDFDocument;

// Raised inside the writer when the output or a piece the page needs fails; the handlers catch it.
class Z_API ZPDFWriteFailure : public std::runtime_error {
 public:
  explicit ZPDFWriteFailure(const char* what) : std::runtime_error(what) {}
};

class Z_API ZPDFObject {
 public:
  virtual ~ZPDFObject() {}
  // Gives up an object the document does not own: scalars are deleted, containers let go of theirs.
  virtual void Release() { delete this; }
  virtual bool IsDocumentOwned() const { return false; }
  virtual void Write(std::ostream& out) const = 0;
  virtual ZPDFObject* Clone() const = 0;
};

class Z_API ZPDFInteger : public ZPDFObject {
 public:
  explicit ZPDFInteger(int32_t value) : m_Value(value) {}
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return new ZPDFInteger(m_Value); }
  int32_t Value() const { return m_Value; }

 private:
  int32_t m_Value;
};

class Z_API ZPDFReal : public ZPDFObject {
 public:
  explicit ZPDFReal(double value) : m_Value(value) {}
  explicit ZPDFReal(float value) : m_Value(value) {}
  // Six digits after the point, always with a point.
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return new ZPDFReal(m_Value); }
  double Value() const { return m_Value; }

 private:
  double m_Value;
};

class Z_API ZPDFName : public ZPDFObject {
 public:
  explicit ZPDFName(std::string name) : m_Name(std::move(name)) {}
  // The writer's own names are plain letters and pass unchanged; any other byte (blank, delimiter,
  // '#', control or non-ASCII) is written as #xx so that no name can end early or inject syntax.
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return new ZPDFName(m_Name); }
  const std::string& Text() const { return m_Name; }

 private:
  std::string m_Name;
};

class Z_API ZPDFString : public ZPDFObject {
 public:
  explicit ZPDFString(std::string bytes) : m_Bytes(std::move(bytes)) {}
  // "(" bytes ")": "(", ")" and "\" get a backslash; a carriage return is written \r, since a reader
  // turns a raw one into a line feed.
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return new ZPDFString(m_Bytes); }
  const std::string& Bytes() const { return m_Bytes; }
  // The escaped body of a literal string, without the parentheses.
  static void WriteEscaped(std::ostream& out, const char* bytes, size_t count);

 private:
  std::string m_Bytes;
};

class Z_API ZPDFTextString : public ZPDFObject {
 public:
  explicit ZPDFTextString(std::u16string units) : m_Units(std::move(units)) {}
  // Wide text is taken as it is (characters past the 16-bit range become surrogate pairs).
  explicit ZPDFTextString(const wchar_t* text);
  // Narrow text in the locale's multibyte encoding.
  explicit ZPDFTextString(const char* text);
  // UTF-16 big-endian after the byte-order mark, each byte escaped as in a literal string.
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return new ZPDFTextString(m_Units); }

 private:
  std::u16string m_Units;
};

class Z_API ZPDFArray : public ZPDFObject {
 public:
  ZPDFArray() {}
  ~ZPDFArray() override;
  void Release() override;
  bool IsDocumentOwned() const override { return true; }
  void Write(std::ostream& out) const override;
  // Shares the element pointers; not registered with any document.
  ZPDFObject* Clone() const override;

  void Push(float value);
  void Push(const ZPDFString& value);
  void Push(const ZPDFName& value);
  // Scalars pushed by pointer are owned from now on; dictionaries and arrays only referenced.
  void Push(ZPDFObject* value);
  void Push(const float* first, const float* last);
  void Push(const char* const* first, const char* const* last);  // names
  size_t Size() const { return m_Items.size(); }

 private:
  std::vector<ZPDFObject*> m_Items;
  bool m_Shares = false;
};

class Z_API ZPDFDictionary : public ZPDFObject {
 public:
  ZPDFDictionary(int32_t number, ZPDFDocument* document) : m_Number(number), m_Document(document) {}
  ~ZPDFDictionary() override;
  void Release() override;
  bool IsDocumentOwned() const override { return true; }
  // As a value: "N 0 R".
  void Write(std::ostream& out) const override;
  ZPDFObject* Clone() const override { return const_cast<ZPDFDictionary*>(this); }

  void Set(const std::string& key, int value);
  void Set(const std::string& key, double value);
  void Set(const std::string& key, const ZPDFTextString& value);
  void Set(const std::string& key, const ZPDFString& value);
  void Set(const std::string& key, const ZPDFName& value);
  // The pointer itself: a dictionary or array is referenced, a scalar owned from now on.
  void Set(const std::string& key, ZPDFObject* value);
  ZPDFDictionary* NewDictionary(const std::string& key);
  ZPDFDictionary* NewObject();
  ZPDFArray* NewArray(const std::string& key);
  ZPDFArray* NewArray(const std::string& key, const float* first, const float* last);
  ZPDFObject* Find(const std::string& key) const;

  void AppendStreamData(const void* bytes, size_t count);
  // Everything the stream gives, after one blank when stream data exists already.
  void AppendStreamText(std::istream& in);
  // Becomes the stream data, replacing any.
  void TakeStreamData(std::string&& bytes) { m_Stream.reset(new std::string(std::move(bytes))); }
  size_t GetStreamSize() const { return m_Stream ? m_Stream->size() : 0; }
  const std::string* StreamData() const { return m_Stream.get(); }
  // Sets "Length" to the stream's size.
  void SetLengthToStream() { Set("Length", static_cast<int>(GetStreamSize())); }

  void WriteBody(std::ostream& out) const;
  void WriteObject(std::ostream& out) const;
  void SetActivation3D();
  int32_t Number() const { return m_Number; }

 private:
  struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  int32_t m_Number;
  ZPDFDocument* m_Document;
  std::unique_ptr<std::string> m_Stream;
  std::map<std::string, ZPDFObject*, KeyLess> m_Entries;
};

// zlib's deflate at level 9 in the zlib format, as the FlateDecode filter expects.
class Z_API ZPDFFilterStream {
 public:
  virtual ~ZPDFFilterStream() {}
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual void Write(const void* data, size_t count) = 0;
  virtual size_t GetReadCount() const = 0;
  virtual const char* GetFilterName() const = 0;
};

class Z_API ZPDFDeflateStream : public ZPDFFilterStream {
 public:
  ZPDFDeflateStream();
  ~ZPDFDeflateStream() override;
  ZPDFDeflateStream(const ZPDFDeflateStream&) = delete;
  ZPDFDeflateStream& operator=(const ZPDFDeflateStream&) = delete;
  // Ignored once finished.
  void Write(const void* data, size_t count) override;
  // The first call finishes the compression; each copies up to count bytes of the output.
  size_t Read(void* buffer, size_t count) override;
  size_t GetReadCount() const override { return m_LastRead; }
  const char* GetFilterName() const override { return "FlateDecode"; }

  // Finishes, then moves the whole output into the dictionary's stream data (taken over whole when
  // the dictionary has none yet, else appended in pieces of the given size) and sets its "Filter" and
  // "Length".
  void MoveInto(ZPDFDictionary* dictionary, size_t piece);

 private:
  void Finish();
  struct State;
  std::unique_ptr<State> m_State;
  std::string m_Output;
  size_t m_ReadPos = 0;
  size_t m_LastRead = 0;
  bool m_Finished = false;
};

class Z_API ZPDFDocument {
 public:
  // Opens an output file written beside the target and put in its place only when written whole;
  // a name whose folder refuses leaves the document unopened.
  explicit ZPDFDocument(const std::string& fileName);
  // A document without a file: Write goes to any stream.
  ZPDFDocument();
  ~ZPDFDocument();
  ZPDFDocument(const ZPDFDocument&) = delete;
  ZPDFDocument& operator=(const ZPDFDocument&) = delete;

  bool IsOpen() const;
  ZPDFDictionary* NewObject();
  ZPDFDictionary* NewTrailerEntry(const std::string& key);
  ZPDFArray* NewArray();
  ZPDFArray* NewArray(const float* first, const float* last);
  // Raises ZPDFWriteFailure when the stream fails.
  void Write(std::ostream& out);
  // Writes into the opened file and puts it in place; raises ZPDFWriteFailure on any failure (the
  // target is then as it was).
  void WriteFile();

  bool HasOffset(int32_t number) const { return m_Offsets.count(number) != 0; }
  void RecordOffset(int32_t number, long long offset) { m_Offsets[number] = offset; }
  int32_t NextNumber() const { return m_Next; }

 private:
  float m_Version = 1.7f;
  int32_t m_Next = 1;
  std::unique_ptr<ZPDFDictionary> m_Trailer;
  std::map<int32_t, long long> m_Offsets;
  std::vector<ZPDFDictionary*> m_Objects;
  std::vector<ZPDFArray*> m_Arrays;
  std::unique_ptr<zv_io::ZIOOutputFile> m_File;
};
