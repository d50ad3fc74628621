/*
 * Defines members for text classes that store their content through set_points. Formatting first
 * builds the whole result as code points and then stores it. An edit converts both texts to
 * Z_UTF32, works on that copy and passes its code points back, so positions and counts are those
 * of the Z_UTF32 copy, not of the units the class stores.
 */
#pragma once
// Members every Unicode text class defines alike: formatting, and (for the classes other than
// Z_UTF32) editing on a Z_UTF32 copy that is then re-encoded.
#include <stdarg.h>

#include "foundation/Z_UTF32.h"
#include "foundation/detail/ZTextCodec.h"
#include "foundation/detail/ZWideFormat.h"

// The result is complete before set_points runs, so an argument that points into this object's own
// text is still read intact.
#define ZV_DEFINE_TEXT_FORMAT_ONE(Class, FormatType)                       \
  void Class::format(const FormatType* format, ...) {                      \
    va_list args;                                                          \
    va_start(args, format);                                                \
    zv_detail::CodePoints points = zv_detail::format_points(format, args); \
    va_end(args);                                                          \
    set_points(points);                                                    \
  }

// ZV_DEFINE_TEXT_EDITS already expands this, so a class uses one macro or the other; both together
// would define format twice.
#define ZV_DEFINE_TEXT_FORMAT(Class)               \
  ZV_DEFINE_TEXT_FORMAT_ONE(Class, wchar_t)        \
  ZV_DEFINE_TEXT_FORMAT_ONE(Class, unsigned short) \
  ZV_DEFINE_TEXT_FORMAT_ONE(Class, char)

// collect stops at the first zero, so it depends on the terminator of the copy. A copy whose
// text() is null leaves the object as it was. append is an insert at the largest 32-bit int.
#define ZV_DEFINE_TEXT_EDITS(Class)                                    \
  void Class::insert(int position, const Class& text) {                \
    Z_UTF32 points(*this);                                             \
    points.insert(position, Z_UTF32(text));                            \
    if (points.text()) set_points(zv_detail::collect(points.begin())); \
  }                                                                    \
  void Class::erase(int position, int count) {                         \
    Z_UTF32 points(*this);                                             \
    points.erase(position, count);                                     \
    if (points.text()) set_points(zv_detail::collect(points.begin())); \
  }                                                                    \
  void Class::replace(int position, const Class& text) {               \
    Z_UTF32 points(*this);                                             \
    points.replace(position, Z_UTF32(text));                           \
    if (points.text()) set_points(zv_detail::collect(points.begin())); \
  }                                                                    \
  int Class::find(const Class& text) const {                           \
    return Z_UTF32(*this).find(Z_UTF32(text));                         \
  }                                                                    \
  void Class::append(const Class& text) {                              \
    insert(0x7FFFFFFF, text);                                          \
  }                                                                    \
  ZV_DEFINE_TEXT_FORMAT(Class)
