#pragma once
// The value types of the PMI interface: texts, their placement and style, and the lines of leaders
// and frames. They live in memory only; the entity classes write them to and read them from the
// segment tree. Each keeps its data in a private record of its own: copies are deep.
//
// Index: String (Unicode text); Orientation (4 x 4 matrix); TextAttributes (insertion point, font,
// orientation, colour); Polyline (points, colour, line pattern); Frame (list of polylines).
#include "../../foundation/ZExport.h"
#include "../../foundation/ZPoint.h"

class Z_UTF16;
class Z_UTF8;

namespace PMI {

// A Unicode text, kept as UTF-16.
class Z_API String {
 public:
  String();
  // Null texts give the empty string. Narrow text is in the user's code page.
  String(const char* text);
  String(const wchar_t* text);
  String(const Z_UTF16& text);
  String(const Z_UTF8& text);
  String(const String& other);
  ~String();

  // Copies the text only (not the other's narrow copy).
  void Set(const String& other);
  String& operator=(const String& other);

  // The text in the user's code page. Each call makes a fresh copy and frees the one before; the
  // pointer holds until the next CStr on this string or its end. Never null.
  const char* CStr() const;
  // The text as 32-bit wide characters (a surrogate pair becomes one character), zero-terminated;
  // valid until the next WStr, a change of the text, or the string's end. Never null.
  const wchar_t* WStr() const;

  bool Equals(const String& other) const;
  bool operator==(const String& other) const { return Equals(other); }
  bool operator!=(const String& other) const { return !Equals(other); }

 private:
  friend struct StringAccess;
  struct Impl;
  Impl* m_pImpl;
};

// A 4 x 4 matrix of floats stored row by row, the identity after construction: rows 0, 1 and 2 are
// the X, Y and Z axes and row 3 the origin. It becomes the modelling matrix of a PMI text.
class Z_API Orientation {
 public:
  Orientation();
  Orientation(const Orientation& other);
  ~Orientation();
  void Set(const Orientation& other);
  Orientation& operator=(const Orientation& other);

  // Elements 0-2 of row 0, 1, 2 and 3 respectively; the fourth column only through the matrix.
  void GetXComponent(ZPoint& axis) const;
  void GetXComponent(float& x, float& y, float& z) const;
  void SetXComponent(const ZPoint& axis);
  void SetXComponent(float x, float y, float z);
  void GetYComponent(ZPoint& axis) const;
  void GetYComponent(float& x, float& y, float& z) const;
  void SetYComponent(const ZPoint& axis);
  void SetYComponent(float x, float y, float z);
  void GetZComponent(ZPoint& axis) const;
  void GetZComponent(float& x, float& y, float& z) const;
  void SetZComponent(const ZPoint& axis);
  void SetZComponent(float x, float y, float z);
  void GetOriginComponent(ZPoint& origin) const;
  void GetOriginComponent(float& x, float& y, float& z) const;
  void SetOriginComponent(const ZPoint& origin);
  void SetOriginComponent(float x, float y, float z);

  void GetMatrix(float matrix[16]) const;
  void SetMatrix(const float matrix[16]);

 private:
  struct Impl;
  Impl* m_pImpl;
};

// How a text is placed and styled. Defaults: insertion point (0, 0, 0), font size 0, no font name,
// identity orientation, colour (-1, -1, -1). A colour with a negative component means "no colour".
class Z_API TextAttributes {
 public:
  // Font names hold at most this many bytes (longer ones are cut), so GetFontName never writes more
  // than FontNameSize bytes.
  enum { FontNameSize = 1024 };

  TextAttributes();
  TextAttributes(const TextAttributes& other);
  ~TextAttributes();
  void Set(const TextAttributes& other);
  TextAttributes& operator=(const TextAttributes& other);

  void GetInsertionPoint(ZPoint& point) const;
  void GetInsertionPoint(float& x, float& y, float& z) const;
  void SetInsertionPoint(const ZPoint& point);
  void SetInsertionPoint(float x, float y, float z);
  float GetFontSize() const;
  void SetFontSize(float size);
  // Copies the name, or the empty text when there is none (at most FontNameSize bytes with the
  // terminator). Nothing for a null buffer.
  void GetFontName(char* name) const;
  // Replaces the name with a copy of at most FontNameSize - 1 bytes; null is ignored.
  void SetFontName(const char* name);
  void GetOrientation(Orientation& orientation) const;
  void SetOrientation(const Orientation& orientation);
  void GetRGBColor(ZPoint& color) const;
  void GetRGBColor(float& r, float& g, float& b) const;
  void SetRGBColor(const ZPoint& color);
  void SetRGBColor(float r, float g, float b);

 private:
  struct Impl;
  Impl* m_pImpl;
};

// A line of a leader or a frame: points, a colour ((-1, -1, -1) for none) and a line pattern.
class Z_API Polyline {
 public:
  enum { LinePatternSize = 1024 };  // at most 1023 characters and a terminator

  Polyline();
  Polyline(const Polyline& other);
  ~Polyline();
  void Set(const Polyline& other);
  Polyline& operator=(const Polyline& other);

  unsigned int GetPointCount() const;
  // count is always set; the points are copied only when the array is not null (three floats per
  // point in the second form). The caller sizes the array by GetPointCount.
  void GetPoints(unsigned int& count, ZPoint* points) const;
  void GetPoints(unsigned int& count, float* points) const;
  // Replace all points; a null array gives no points.
  void SetPoints(unsigned int count, const ZPoint* points);
  void SetPoints(unsigned int count, const float* points);
  void GetRGBColor(ZPoint& color) const;
  void GetRGBColor(float& r, float& g, float& b) const;
  void SetRGBColor(const ZPoint& color);
  void SetRGBColor(float r, float g, float b);
  // Copies the pattern into a buffer of LinePatternSize bytes; nothing for a null buffer.
  void GetLinePattern(char* pattern) const;
  // Keeps at most the first 1023 bytes (never cutting a UTF-8 character); null gives no pattern.
  void SetLinePattern(const char* pattern);

 private:
  struct Impl;
  Impl* m_pImpl;
};

// An ordered list of polylines, empty after construction.
class Z_API Frame {
 public:
  Frame();
  Frame(const Frame& other);
  ~Frame();
  void Set(const Frame& other);
  Frame& operator=(const Frame& other);

  unsigned int GetPolylineCount() const;
  // count is always set; the polylines are copied only when out is not null (sized by the count).
  void GetPolylines(unsigned int& count, Polyline* polylines) const;
  // Replaces the list; a null array gives an empty frame.
  void SetPolylines(unsigned int count, const Polyline* polylines);

 private:
  struct Impl;
  Impl* m_pImpl;
};

}  // namespace PMI
